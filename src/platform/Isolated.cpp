#include "platform/Isolated.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

[[noreturn]] void Child(int fd, const std::function<void(std::string&)>& work) {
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
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("no child process: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        Child(fds[1], work);
    }
    ::close(fds[1]);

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
    if (timedOut) {
        why = "did not finish within " + std::to_string((limits.timeoutMs + 999) / 1000) + " s and was stopped";
    } else if (tooLong) {
        why = "gave an answer longer than " + std::to_string(limits.maxReplyBytes >> 20) + " MB";
    } else if (WIFSIGNALED(status)) {
        why = std::string("crashed (") + SignalName(WTERMSIG(status)) + ")";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "stopped with an error (exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    }
    if (why.empty()) return true;
    reply.clear();
    return false;
}

}  // namespace Platform
