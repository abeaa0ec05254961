// Runs work in a short-lived child process (one piece, or a run of requests
// to one child), so that a crash, a hang or a memory fault inside it (a
// third-party reader fed a damaged file) cannot reach the caller; the child's
// answer comes back as bytes.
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

// The same for a run of requests to one kind of work: a single child serves
// them one after the other, so a batch costs one fork instead of one each.
// A crash, a hang (the limits hold per request), an error exit or an
// over-long answer is a refusal of that request, in the same words as
// RunIsolated, and the next request gets a new child. The child ends with the
// worker; it is started at the first request.
class IsolatedWorker {
public:
    using Work = std::function<void(const std::string& request, std::string& reply)>;
    explicit IsolatedWorker(Work work, const IsolatedLimits& limits = IsolatedLimits());
    ~IsolatedWorker();
    IsolatedWorker(const IsolatedWorker&) = delete;
    IsolatedWorker& operator=(const IsolatedWorker&) = delete;

    bool Run(const std::string& request, std::string& reply, std::string& why);
    // Children started so far (one unless some went down).
    int ChildrenStarted() const { return m_started; }

private:
    bool Start(std::string& why);
    // Ends the child (killed when still there) and says how it ended.
    std::string Stop(bool kill);

    Work m_work;
    IsolatedLimits m_limits;
    int m_fd = -1;
    int m_pid = -1;
    int m_started = 0;
};

}  // namespace Platform
