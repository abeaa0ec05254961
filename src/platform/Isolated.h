// Runs a piece of work in a short-lived child process, so that a crash, a
// hang or a memory fault inside it (a third-party reader fed a damaged file)
// cannot reach the caller; the child's answer comes back as bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Platform {

struct IsolatedLimits {
    int timeoutMs = 20000;                  // the child is killed after this
    size_t maxReplyBytes = size_t{1} << 28;  // a longer answer is refused
};

// Runs work(reply) in a forked child and hands back what it put in reply.
// True when the child finished normally within the limits; otherwise false
// with why in plain words ("crashed (SIGSEGV)", "did not finish within 20 s",
// ...). The child shares nothing with the caller after the fork: it must not
// touch windows, devices or sockets, and its changes to memory are lost.
bool RunIsolated(const std::function<void(std::string& reply)>& work, std::string& reply, std::string& why,
                 const IsolatedLimits& limits = IsolatedLimits());

}  // namespace Platform
