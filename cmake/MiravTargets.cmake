# The layer of each component folder: src/Layers.txt, one layer a line, lowest
# first. scripts/check-layers reads the same file.
set(MIRAV_LAYER_FOLDERS)
set(MIRAV_LAYER_INDEXES)
file(STRINGS ${PROJECT_SOURCE_DIR}/src/Layers.txt _layer_lines REGEX "^[^#]")
set(_layer 0)
foreach(_line ${_layer_lines})
  string(REGEX REPLACE "[ \t]+" ";" _folders "${_line}")
  foreach(_f ${_folders})
    if(_f)
      list(APPEND MIRAV_LAYER_FOLDERS ${_f})
      list(APPEND MIRAV_LAYER_INDEXES ${_layer})
    endif()
  endforeach()
  math(EXPR _layer "${_layer} + 1")
endforeach()

# The layer of a folder under src/: that of the longest listed folder it is in.
function(mirav_layer_of folder out)
  set(best -1)
  set(bestlen 0)
  set(i 0)
  foreach(f ${MIRAV_LAYER_FOLDERS})
    string(LENGTH "${f}" len)
    if((folder STREQUAL f OR folder MATCHES "^${f}/") AND len GREATER bestlen)
      list(GET MIRAV_LAYER_INDEXES ${i} best)
      set(bestlen ${len})
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# mirav_library(<name> DIRS <folder>... [DEPS <target>...])
# A library made of every .cpp directly inside the given folders (relative to
# src/). Folders may be empty while a component is still being built. Every
# library in DEPS must belong to a lower layer and be defined before.
function(mirav_library name)
  cmake_parse_arguments(ML "" "EXCLUDE;ONLY" "DIRS;DEPS" ${ARGN})
  list(GET ML_DIRS 0 first)
  mirav_layer_of(${first} layer)
  if(layer LESS 0)
    message(FATAL_ERROR "${name}: folder ${first} is not in src/Layers.txt")
  endif()
  foreach(d ${ML_DEPS})
    if(NOT TARGET ${d})
      message(FATAL_ERROR "${name} links ${d}, which is not defined before it (a higher layer?)")
    endif()
    get_target_property(dl ${d} MIRAV_LAYER)
    if(NOT dl LESS layer)
      message(FATAL_ERROR "${name} (layer ${layer}) links ${d} (layer ${dl}): a library links only lower layers")
    endif()
  endforeach()
  set(sources)
  foreach(d ${ML_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${d}/*.cpp)
    list(APPEND sources ${s})
  endforeach()
  if(ML_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ML_EXCLUDE}")
  endif()
  if(ML_ONLY)
    list(FILTER sources INCLUDE REGEX "${ML_ONLY}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC mirav_common ${ML_DEPS})
    # Compiled sixteen sources to a unit, which reads the shared headers once:
    # a name in a source's anonymous namespace must not repeat in another
    # source of the same library.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${MIRAV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 16)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE mirav_common ${ML_DEPS})
  endif()
  set_property(TARGET ${name} PROPERTY MIRAV_LAYER ${layer})
endfunction()

# The options of a test program's own code (and the test harness's), built
# for build speed: the work the tests check runs in the libraries, which keep
# the build type's optimisation and instrumentation. At -O3 the test sources
# took most of a release build's time, and at -O1 still three fifths of it;
# in the sanitizer build, optimising and coverage-instrumenting them took two
# thirds of it. Unoptimised, they compile in about two thirds of the -O1 time,
# and the release suite takes the same processor time as with -O1. The
# sanitizers themselves stay on. Every test unit starts from one precompiled
# gtest.
function(mirav_test_code_options name)
  if(CMAKE_BUILD_TYPE STREQUAL "Release" OR MIRAV_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  mirav_fuzz_coverage(NONE ${name})
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector> <memory> <map> <functional>)
  # Test sources are compiled sixteen to a unit: most of a test source's time
  # went into reading the same game headers as its neighbours. Names in a
  # test file's anonymous namespace therefore must not repeat in another test
  # file of its folder. gcc takes a fixture in an anonymous namespace, read
  # through the unit's include, for one in a header and warns of it.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${MIRAV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 16)
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# The tests that play in real time with several processes (the game in an X
# server, LAN games between machines) take this lock, so no two of them share
# the processor; the game in an X server counts as two processors (the LAN
# games are held to a display's rate and use little). They are started
# first: the longest tests, which would otherwise come last and run alone at
# the end.
set(MIRAV_REALTIME_PROPERTIES RESOURCE_LOCK mirav_realtime COST 10000)

# A test program exits with this status when its run skipped a test for a
# missing capability and failed nothing (tests/support/TestMain.cpp); that,
# and only that, is a skipped test. No pattern in the output makes one: ctest
# lets a skip pattern win over a failing exit status, so a suite that printed
# a skip beside a failure, or crashed after a skip, would pass.
set(MIRAV_MISSING_CAPABILITY_EXIT 77)

# mirav_test(<name> DIRS <folder under tests/>... DEPS <targets> [DRIVERS]
#            [EACH_TEST] [REALTIME <gtest filter>])
# One test program per component folder; every .cpp in it is a test source.
# Each test suite is one ctest test, its tests run in one process: most tests
# take milliseconds, and under the sanitizers starting a process for each
# cost more than the tests themselves. EACH_TEST: one ctest test per test, for
# programs whose tests are long (whole matches, pictures, the game's
# processes), so that they share the processors one by one.
# DRIVERS: the tests load the system's GL or audio drivers, which leak at exit
# from modules they have already unloaded; leak checking is off for them (the
# rest of the sanitizers stay on). REALTIME: the tests that play in real time
# (MIRAV_REALTIME_PROPERTIES).
function(mirav_test name)
  cmake_parse_arguments(MT "DRIVERS;EACH_TEST" "REALTIME" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(d ${MT_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${d}/*.cpp)
    list(APPEND sources ${s})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE mirav_testsupport ${MT_DEPS} GTest::gtest)
  mirav_test_code_options(${name})
  target_compile_definitions(${name} PRIVATE MIRAV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # A test's environment holds the video driver; ./test exports the rest
  # (the audio driver, the sanitizers' options); the source folder is
  # compiled in.
  set(test_env "SDL_VIDEODRIVER=offscreen")
  if(MT_DRIVERS AND MIRAV_SANITIZE)
    # The system's GL and audio drivers leak at exit from modules they have
    # already unloaded, and the leak checker's thread-stopping tracer can
    # crash among their threads. Switched off in the program itself, as no
    # environment reaches these tests reliably.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/sanitizer/NoLeakCheck.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/sanitizer/NoLeakCheck.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  set(rest "*")
  if(MT_REALTIME)
    set(rest "-")
    foreach(f ${MT_REALTIME})
      string(APPEND rest "${f}:")
    endforeach()
  endif()
  set(each "")
  if(MT_EACH_TEST)
    set(each EACH_TEST)
  endif()
  mirav_test_suites(${name} "${rest}" ${each} ENVIRONMENT "${test_env}")
  if(MT_REALTIME)
    mirav_test_suites(${name} "${MT_REALTIME}" ${each} ${MIRAV_REALTIME_PROPERTIES} ENVIRONMENT "${test_env}")
  endif()
endfunction()

# mirav_test_suites(<program> <gtest filter> [EACH_TEST] <property value>...)
# One ctest test per test suite of the program's tests in the filter (with
# EACH_TEST, one per test), made when ctest starts
# (cmake/MiravSuiteTests.cmake). A suite with a test that skips for want of
# something the machine lacks shows as skipped when nothing in it failed
# (MIRAV_MISSING_CAPABILITY_EXIT); a test that fails fails its suite.
# Not gtest_discover_tests for EACH_TEST: it gives every test a pattern that
# makes output with gtest's skip mark a skip, whatever the exit status, and a
# pattern given after it adds to it rather than replacing it.
function(mirav_test_suites name filter)
  set(each FALSE)
  set(values ${ARGN})
  if(values)
    list(GET values 0 first)
    if(first STREQUAL "EACH_TEST")
      set(each TRUE)
      list(REMOVE_AT values 0)
    endif()
  endif()
  get_property(count DIRECTORY PROPERTY MIRAV_SUITE_LISTS)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(DIRECTORY PROPERTY MIRAV_SUITE_LISTS ${count})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites${count}")
  set(props "")
  foreach(p ${values})
    string(APPEND props " [==[${p}]==]")
  endforeach()
  string(APPEND props " SKIP_RETURN_CODE ${MIRAV_MISSING_CAPABILITY_EXIT}")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"set(MIRAV_SUITES_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(MIRAV_SUITES_FILTER [==[${filter}]==])
set(MIRAV_SUITES_EACH ${each})
set(MIRAV_SUITES_OUT [==[${base}.cmake]==])
set(MIRAV_SUITES_DIR [==[${PROJECT_SOURCE_DIR}/data]==])
set(MIRAV_SUITES_PROPERTIES [=====[${props}]=====])
include([==[${PROJECT_SOURCE_DIR}/cmake/MiravSuiteTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# mirav_fuzz_coverage(NONE|EDGES <targets>...)
# The sanitizer build instruments its code for the fuzz targets built from
# it, but its tests run the same objects: the comparison hooks alone (a call
# on every comparison) made a bot match under the sanitizers half as long
# again. NONE: code no fuzz target links goes without coverage. EDGES: the
# simulation's hot code (physics, bots, game rules), which the fuzz targets
# reach only through the settings and files they read, keeps the edge
# counters that guide the fuzzer and leaves out the comparison hooks; the
# readers themselves (INI, tokens, events, levels, graphics files, network)
# keep both. A fuzz-only build (-DMIRAV_FUZZ=ON), for longer searches,
# instruments everything.
function(mirav_fuzz_coverage kind)
  if(NOT MIRAV_FUZZ_WITH_TESTS)
    return()
  endif()
  foreach(t ${ARGN})
    if(kind STREQUAL "NONE")
      target_compile_options(${t} PRIVATE -fno-sanitize=fuzzer-no-link)
    elseif(kind STREQUAL "EDGES")
      target_compile_options(${t} PRIVATE -fno-sanitize-coverage=trace-cmp)
    else()
      message(FATAL_ERROR "mirav_fuzz_coverage: ${kind} is neither NONE nor EDGES")
    endif()
  endforeach()
endfunction()

# mirav_fuzz(<name> <source> DEPS <targets>)
function(mirav_fuzz name source)
  cmake_parse_arguments(MF "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${MF_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# Links external imported targets to a component library, whether it is
# already a static library or still an empty (interface) one.
function(mirav_link_external name)
  get_target_property(kind ${name} TYPE)
  foreach(t ${ARGN})
    if(TARGET ${t})
      if(kind STREQUAL "INTERFACE_LIBRARY")
        target_link_libraries(${name} INTERFACE ${t})
      else()
        target_link_libraries(${name} PUBLIC ${t})
      endif()
    endif()
  endforeach()
endfunction()
