// The test programs' entry point. The game reads its data relative to the
// working folder (it starts in data/), and ctest starts every test there; a
// test program started by hand from another folder goes to the source tree's
// data/ first, so that it runs as it does under ctest.
//
// A run that failed nothing but skipped a test for a missing capability
// (support/Capability.h) exits with MIRAV_MISSING_CAPABILITY_EXIT, the status
// the build names to ctest as a skip (cmake/MiravTargets.cmake). The exit
// status says it, not the output: ctest lets a skip pattern found in the
// output win over a failing exit status, and a suite that printed a skip
// beside a failure would pass by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "support/Capability.h"

namespace {

class CapabilitySkips : public testing::EmptyTestEventListener {
public:
    explicit CapabilitySkips(bool& seen) : m_seen(seen) {}
    void OnTestPartResult(const testing::TestPartResult& result) override {
        const char* m = result.message();
        if (result.skipped() && m &&
            std::strncmp(m, TestSupport::kMissingCapability, std::strlen(TestSupport::kMissingCapability)) == 0)
            m_seen = true;
    }

private:
    bool& m_seen;
};

}  // namespace

int main(int argc, char** argv) {
    if (::access("Levels/levels.ini", R_OK) != 0 && ::chdir(MIRAV_SOURCE_DIR "/data") != 0)
        std::fprintf(stderr, "tests: cannot enter %s/data; tests that read the game's data will fail\n",
                     MIRAV_SOURCE_DIR);
    testing::InitGoogleTest(&argc, argv);
    bool skippedForCapability = false;
    // gtest owns the listener; it is called only within RUN_ALL_TESTS.
    testing::UnitTest::GetInstance()->listeners().Append(new CapabilitySkips(skippedForCapability));
    const int status = RUN_ALL_TESTS();
    if (status == 0 && skippedForCapability) return MIRAV_MISSING_CAPABILITY_EXIT;
    return status;
}
