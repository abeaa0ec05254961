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

// One child serves a run of requests: the same process answers each (its own
// state carries over, the caller's does not change), requests and answers
// larger than a socket's buffer come through whole, and the child is gone,
// not left behind, once the worker ends.
TEST(IsolatedWorker, OneChildServesEveryRequestAndEndsWithTheWorker) {
    int callerCount = 0;
    int childPid = -1;
    {
        int count = 0;
        Platform::IsolatedWorker worker([&](const std::string& request, std::string& reply) {
            ++count;
            ++callerCount;
            reply = std::to_string(getpid()) + " " + std::to_string(count) + " " + std::to_string(request.size()) + " ";
            reply.append(request.size() * 2, request.empty() ? 'x' : request.back());
        });
        std::string first;
        for (int i = 1; i <= 4; ++i) {
            const std::string request(i == 3 ? 700000 : static_cast<size_t>(i), static_cast<char>('a' + i));
            std::string reply, why;
            ASSERT_TRUE(worker.Run(request, reply, why)) << why;
            const std::string head = reply.substr(0, reply.find(' '));
            if (i == 1) first = head;
            EXPECT_EQ(head, first) << "one process answers every request";
            EXPECT_NE(reply.find(" " + std::to_string(i) + " " + std::to_string(request.size()) + " "), std::string::npos);
            EXPECT_EQ(reply.size() - reply.rfind(' ') - 1, request.size() * 2);
            EXPECT_EQ(reply.back(), request.back());
        }
        std::string reply, why;
        ASSERT_TRUE(worker.Run(std::string(), reply, why)) << why;
        EXPECT_EQ(worker.ChildrenStarted(), 1);
        EXPECT_EQ(callerCount, 0);
        EXPECT_EQ(count, 0);
        childPid = std::stoi(first);
        EXPECT_EQ(kill(childPid, 0), 0) << "the child waits for the next request";
    }
    EXPECT_NE(kill(childPid, 0), 0) << "the child went with the worker";
}

// A crash, a hang, an exception, an error exit or an over-long answer refuses
// that request in RunIsolated's words; the next request gets a new child.
TEST(IsolatedWorker, EachFailureRefusesItsRequestAndTheNextGetsANewChild) {
    IsolatedLimits quick;
    quick.timeoutMs = 500;
    quick.maxReplyBytes = 1000;
    Platform::IsolatedWorker worker(
        [](const std::string& request, std::string& reply) {
            if (request == "segv") std::raise(SIGSEGV);
            if (request == "abort") std::abort();
            if (request == "hang")
                for (;;) pause();
            if (request == "throw") throw 1;
            if (request == "exit") _exit(7);
            if (request == "long") reply.assign(5000, 'x');
            else reply = "fine " + request;
        },
        quick);
    const struct {
        const char* request;
        const char* why;
    } cases[] = {
        {"segv", "crashed (SIGSEGV)"},
        {"abort", "crashed (SIGABRT)"},
        {"hang", "did not finish within 1 s and was stopped"},
        {"throw", "stopped with an error (exit code 3)"},
        {"exit", "stopped with an error (exit code 7)"},
        {"long", "gave an answer longer than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        std::string reply = "old", why;
        const int before = worker.ChildrenStarted();
        EXPECT_FALSE(worker.Run(c.request, reply, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_TRUE(reply.empty());
        EXPECT_EQ(worker.ChildrenStarted(), before == 0 ? 1 : before) << "the child that was there took it";
        // The next request is answered, by a new child, which stays.
        EXPECT_TRUE(worker.Run("again", reply, why)) << why;
        EXPECT_EQ(reply, "fine again");
        const int after = worker.ChildrenStarted();
        EXPECT_EQ(after, (before == 0 ? 1 : before) + 1);
        EXPECT_TRUE(worker.Run("and again", reply, why)) << why;
        EXPECT_EQ(worker.ChildrenStarted(), after);
    }
}
