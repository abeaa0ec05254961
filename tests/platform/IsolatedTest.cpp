// Work run in a child process of its own: its answer comes back whole, however
// long; a crash, a hang, an error exit or an over-long answer is a refusal in
// plain words, and the caller's process and memory are untouched.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/Isolated.h"

using Platform::IsolatedLimits;
using Platform::RunIsolated;

TEST(Isolated, AnswerComesBackWholeAndTheChildsChangesStayInTheChild) {
    int touched = 0;
    std::string reply, why;
    // Larger than a pipe's buffer many times over.
    ASSERT_TRUE(RunIsolated(
        [&](std::string& r) {
            touched = 1;
            for (int i = 0; i < 300000; ++i) r += std::to_string(i % 10);
        },
        reply, why))
        << why;
    ASSERT_EQ(reply.size(), 300000u);
    EXPECT_EQ(reply.substr(0, 12), "012345678901");
    EXPECT_EQ(touched, 0);
    EXPECT_TRUE(why.empty());
}

TEST(Isolated, CrashHangErrorAndOverLongAnswerAreRefusals) {
    IsolatedLimits quick;
    quick.timeoutMs = 500;
    quick.maxReplyBytes = 1000;
    struct Case {
        const char* what;
        std::function<void(std::string&)> work;
        const char* why;
    } cases[] = {
        {"null pointer read", [](std::string&) { std::raise(SIGSEGV); }, "crashed (SIGSEGV)"},
        {"abort", [](std::string& r) { r = "partial"; std::abort(); }, "crashed (SIGABRT)"},
        {"hang", [](std::string&) { for (;;) pause(); }, "did not finish within 1 s and was stopped"},
        {"exception", [](std::string&) { throw 1; }, "stopped with an error (exit code 3)"},
        {"error exit", [](std::string&) { _exit(7); }, "stopped with an error (exit code 7)"},
        {"over-long answer", [](std::string& r) { r.assign(5000, 'x'); }, "gave an answer longer than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reply = "old", why;
        EXPECT_FALSE(RunIsolated(c.work, reply, why, quick));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_TRUE(reply.empty());
    }
    // The caller goes on: the next piece of work runs as ever.
    std::string reply, why;
    EXPECT_TRUE(RunIsolated([](std::string& r) { r = "fine"; }, reply, why, quick)) << why;
    EXPECT_EQ(reply, "fine");
}
