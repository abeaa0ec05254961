#include "platform/Isolated.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

// Set by a sanitizer runtime when one is linked: what runs when it finds a
// fault. The child clears it, so a fault inside it ends only the child.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace Platform {

namespace {

void WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) _exit(4);
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void PrepareChild() {
    // A fault ends the child with its signal, whatever handlers the caller
    // installed (crash reporters, sanitizers, fuzzers), and leaves no core.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP, SIGPIPE}) signal(sig, SIG_DFL);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Should memory run short, the child goes first, not the game.
    const int adj = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (adj >= 0) {
        (void)!::write(adj, "1000", 4);
        ::close(adj);
    }
}

[[noreturn]] void Child(int fd, const std::function<void(std::string&)>& work) {
    PrepareChild();
    int code = 0;
    try {
        std::string reply;
        work(reply);
        WriteAll(fd, reply.data(), reply.size());
    } catch (...) {
        code = 3;
    }
    // Straight out: no exit handlers, no flushing of buffers copied from the caller.
    _exit(code);
}

bool ReadAll(int fd, char* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The worker's child: a request is its length (8 bytes) and its bytes, and so
// is each answer. It ends when the caller closes its end.
[[noreturn]] void WorkerChild(int fd, const IsolatedWorker::Work& work) {
    PrepareChild();
    for (;;) {
        uint64_t n = 0;
        if (!ReadAll(fd, reinterpret_cast<char*>(&n), sizeof n)) _exit(0);
        std::string request(n, '\0');
        if (!ReadAll(fd, &request[0], request.size())) _exit(0);
        std::string reply;
        try {
            work(request, reply);
        } catch (...) {
            _exit(3);
        }
        const uint64_t m = reply.size();
        WriteAll(fd, reinterpret_cast<const char*>(&m), sizeof m);
        WriteAll(fd, reply.data(), reply.size());
    }
}

// Forks a child that runs child(fds[1]), which never returns; the caller
// keeps fds[0]. Returns the child's id, or -1 with both ends closed and the
// reason in why.
pid_t ForkChild(const int fds[2], const std::function<void(int)>& child, std::string& why) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("no child process: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(fds[0]);
        child(fds[1]);
        _exit(127);  // not reached: the child's work ends the process
    }
    ::close(fds[1]);
    return pid;
}

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        case SIGKILL: return "SIGKILL";
        default: return strsignal(sig);
    }
}

std::string HowItEnded(int status, bool timedOut, bool tooLong, const IsolatedLimits& limits) {
    if (timedOut) return "did not finish within " + std::to_string((limits.timeoutMs + 999) / 1000) + " s and was stopped";
    if (tooLong) return "gave an answer longer than " + std::to_string(limits.maxReplyBytes >> 20) + " MB";
    if (WIFSIGNALED(status)) return std::string("crashed (") + SignalName(WTERMSIG(status)) + ")";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "stopped with an error (exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return std::string();
}

}  // namespace

bool RunIsolated(const std::function<void(std::string& reply)>& work, std::string& reply, std::string& why,
                 const IsolatedLimits& limits) {
    reply.clear();
    why.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        why = std::string("no pipe for the child: ") + std::strerror(errno);
        return false;
    }
    const pid_t pid = ForkChild(fds, [&work](int fd) { Child(fd, work); }, why);
    if (pid < 0) return false;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.timeoutMs);
    bool timedOut = false, tooLong = false;
    char buf[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = r < 0 ? -1 : ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child closed its end (finished or died)
        if (reply.size() + static_cast<size_t>(n) > limits.maxReplyBytes) {
            tooLong = true;
            break;
        }
        reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut || tooLong) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    why = HowItEnded(status, timedOut, tooLong, limits);
    if (why.empty()) return true;
    reply.clear();
    return false;
}

IsolatedWorker::IsolatedWorker(Work work, const IsolatedLimits& limits) : m_work(std::move(work)), m_limits(limits) {}

IsolatedWorker::~IsolatedWorker() { Stop(true); }

bool IsolatedWorker::Start(std::string& why) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        why = std::string("no socket for the child: ") + std::strerror(errno);
        return false;
    }
    const pid_t pid = ForkChild(fds, [this](int fd) { WorkerChild(fd, m_work); }, why);
    if (pid < 0) return false;
    m_fd = fds[0];
    m_pid = pid;
    ++m_started;
    return true;
}

std::string IsolatedWorker::Stop(bool kill) {
    if (m_pid < 0) return std::string();
    // Without its caller's end the child ends by itself; one that does not
    // within a second is stopped.
    ::close(m_fd);
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; !kill && done == 0 && waited < 1000; ++waited) {
        done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == 0) ::usleep(1000);
    }
    if (done <= 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_fd = m_pid = -1;
    return kill ? std::string() : HowItEnded(status, false, false, m_limits);
}

bool IsolatedWorker::Run(const std::string& request, std::string& reply, std::string& why) {
    reply.clear();
    why.clear();
    if (m_pid < 0 && !Start(why)) return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_limits.timeoutMs);
    // Out: the length and the request; a child that went down shows as an
    // error or the end of its answer below.
    const uint64_t n = request.size();
    std::string out(reinterpret_cast<const char*>(&n), sizeof n);
    out += request;
    size_t sent = 0;
    bool timedOut = false, tooLong = false, broken = false;
    while (sent < out.size() && !broken) {
        pollfd p{m_fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, MsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            timedOut = true;
            break;
        }
        const ssize_t w = ::send(m_fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w <= 0) broken = true;
        else sent += static_cast<size_t>(w);
    }
    // In: the answer's length, then the answer.
    uint64_t want = 0;
    std::string head;
    char buf[65536];
    while (!timedOut && !broken) {
        const size_t goal = head.size() < sizeof want ? sizeof want : sizeof want + want;
        const size_t have = head.size() < sizeof want ? head.size() : sizeof want + reply.size();
        if (have >= goal) break;
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, MsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            timedOut = true;
            break;
        }
        const size_t ask = std::min(sizeof buf, goal - have);
        const ssize_t got = ::recv(m_fd, buf, ask, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            broken = true;  // the child closed its end: it went down
            break;
        }
        if (head.size() < sizeof want) {
            head.append(buf, static_cast<size_t>(got));
            if (head.size() == sizeof want) {
                std::memcpy(&want, head.data(), sizeof want);
                if (want > m_limits.maxReplyBytes) {
                    tooLong = true;
                    break;
                }
                reply.reserve(static_cast<size_t>(want));
            }
        } else {
            reply.append(buf, static_cast<size_t>(got));
        }
    }
    if (!timedOut && !tooLong && !broken) return true;
    reply.clear();
    if (timedOut || tooLong) {
        Stop(true);
        why = HowItEnded(0, timedOut, tooLong, m_limits);
    } else {
        why = Stop(false);
        if (why.empty()) why = "stopped without an answer";
    }
    return false;
}

}  // namespace Platform
