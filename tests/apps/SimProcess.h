// Helpers of the tests that run mirav-sim machines on loopback: one mirav-sim
// as a child process with its output in a file, a UDP port free on several
// loopback addresses, the wall clock the machines print, and a value read out
// of their output.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRunner.h"

namespace TestApps {

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

#ifdef MIRAV_SIM_BINARY
// One mirav-sim with arguments; its standard output and error into a file.
class Sim {
public:
    // prefix: a command that runs mirav-sim (ip netns exec ...), or empty.
    Sim(const std::vector<std::string>& args, const std::string& out, const std::vector<std::string>& prefix = {})
        : m_out(out) {
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            if (chdir(DataDir().c_str()) != 0) _exit(126);
            std::vector<char*> argv;
            for (const auto& a : prefix) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(const_cast<char*>(MIRAV_SIM_BINARY));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Sim() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    std::string Output() const { return ReadAll(m_out); }
    bool Has(const std::string& text) const { return Output().find(text) != std::string::npos; }
    bool WaitForOutput(const std::string& text, double seconds) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Has(text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Resident memory in kB, 0 when it cannot be read.
    long RssKb() const {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return 0;
    }
    // Exit code, -1000 - signal when killed by one, -1 on time-out.
    int Wait(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    void Kill() {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_reaped = true;
    }

private:
    pid_t m_pid = -1;
    std::string m_out;
    bool m_reaped = false;
};
#endif

inline sockaddr_in Address(const std::string& ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

// A UDP port the system gives on 127.0.0.1 that is free on every one of ips
// as well; 0 when none is found.
inline uint16_t FreePort(const std::vector<std::string>& ips) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Address("127.0.0.1", 0);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        const uint16_t port = ntohs(a.sin_port);
        close(s);
        bool free = true;
        for (const std::string& ip : ips) {
            int t = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in b = Address(ip, port);
            free = free && bind(t, reinterpret_cast<sockaddr*>(&b), sizeof(b)) == 0;
            close(t);
        }
        if (free) return port;
    }
    return 0;
}

// Milliseconds since 1970, the clock the machines print.
inline long long UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The pattern's first group in the text, empty when it does not match.
inline std::string Capture(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
}

}  // namespace TestApps
