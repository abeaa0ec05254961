// A test that cannot run on this machine for want of something outside the
// code (root for network namespaces, the generated art, a built program)
// says so with MIRAV_MISSING_CAPABILITY. By hand that is a skip; where every
// test must run (./test, and so CI, sets MIRAV_REQUIRE_CAPABILITIES=1) it is
// a failure naming what is missing, so a machine that lacks it cannot pass
// CI without running the test.
//
// A test program whose run failed nothing but skipped a test for a missing
// capability exits with a status of its own (TestMain.cpp), which ctest takes
// for a skip; any failure in the same run fails it as usual.
//
// A test that only a parent test runs (its child skips when started on its
// own) is not of this kind and skips with GTEST_SKIP as before.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace TestSupport {

// The start of a capability skip's message.
inline constexpr const char kMissingCapability[] = "missing capability: ";

inline bool CapabilitiesRequired() {
    const char* v = std::getenv("MIRAV_REQUIRE_CAPABILITIES");
    return v && std::strcmp(v, "1") == 0;
}

}  // namespace TestSupport

// Ends the test (or the void function it is written in, as GTEST_SKIP does).
#define MIRAV_MISSING_CAPABILITY(what)                                                                \
    do {                                                                                              \
        if (::TestSupport::CapabilitiesRequired()) {                                                  \
            FAIL() << ::TestSupport::kMissingCapability << what                                       \
                   << " (MIRAV_REQUIRE_CAPABILITIES=1: it must run)";                                 \
        } else {                                                                                      \
            GTEST_SKIP() << ::TestSupport::kMissingCapability << what;                                \
        }                                                                                             \
    } while (0)
