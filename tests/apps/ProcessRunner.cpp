/*
 * Runs a program as a child process and watches it from the test. The constructor forks, points
 * the child's standard output and error at files in a fresh temporary folder, changes its
 * environment and working folder, and then execs it. Wait and Signal act on the child's pid.
 * Stdout and Stderr read those files again on every call, so WaitForStderr polls their contents.
 * Every temporary folder is recorded in one static list and removed when the test program ends.
 */
#include "ProcessRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace TestApps {

namespace {
// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// Seconds on the steady clock, so deadlines are not moved by changes to the wall clock.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

namespace {
struct MadeFolders {
    std::vector<std::string> paths;
    // Runs at static destruction, when the test program exits. Removal errors are ignored.
    ~MadeFolders() {
        const char* keep = std::getenv("MIRAV_KEEP_TEMP");
        if (keep && std::string(keep) == "1") return;
        for (const std::string& p : paths) {
            std::error_code ignored;
            std::filesystem::remove_all(p, ignored);
        }
    }
};
MadeFolders& Made() {
    static MadeFolders made;
    return made;
}
}  // namespace

// mkdtemp fills in the XXXXXX. On failure the result is "" and nothing is recorded for removal.
std::string MakeTempDir() {
    char tmpl[] = "/tmp/mirav-apps-XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) return "";
    Made().paths.push_back(d);
    return d;
}

void WritePictureSize(const std::string& configHome, int width, int height) {
    std::filesystem::create_directories(configHome + "/Mirav");
    std::ofstream(configHome + "/Mirav/UserConfig.ini")
        << "[UserConfig]\nwidth = " << width << "\nheight = " << height << "\n";
}

std::string GameBinary() { return MIRAV_GAME_BINARY; }

std::string DataDir() { return std::string(MIRAV_SOURCE_DIR) + "/data"; }

Child::Child(const std::string& program, const std::string& workDir, const std::map<std::string, std::string>& env,
             const std::vector<std::string>& prefix) {
    // Made before the fork, so the parent keeps the same file paths that the child writes to.
    const std::string dir = MakeTempDir();
    m_outPath = dir + "/stdout";
    m_errPath = dir + "/stderr";
    m_pid = fork();
    if (m_pid == 0) {
        int out = open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        for (const auto& kv : env) {
            // An empty value removes an inherited variable instead of setting it to "".
            if (kv.second.empty()) unsetenv(kv.first.c_str());
            else setenv(kv.first.c_str(), kv.second.c_str(), 1);
        }
        // The exit code 126 means chdir failed and 127 means exec failed. Wait reports either one
        // as a normal exit status.
        if (chdir(workDir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const auto& a : prefix) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(const_cast<char*>(program.c_str()));
        argv.push_back(nullptr);
        // With a prefix, its first element is run with the program as an argument. execv does not
        // search PATH, so argv[0] must be a path.
        execv(argv[0], argv.data());
        _exit(127);
    }
}

Child::~Child() {
    // An unreaped child is killed and reaped, so none outlives its Child.
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

int Child::Wait(double seconds) {
    if (m_pid <= 0) return -1;
    const double deadline = Now() + seconds;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_reaped = true;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // For example, SIGKILL (9) gives -1009.
            if (WIFSIGNALED(status)) return -1000 - WTERMSIG(status);
            return -1;
        }
        if (Now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_reaped = true;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Child::Signal(int sig) {
    if (m_pid > 0 && !m_reaped) kill(m_pid, sig);
}

bool Child::WaitForStderr(const std::string& text, double seconds) {
    const double deadline = Now() + seconds;
    // One more check is made after the deadline, so text written at the very end still counts.
    while (Now() < deadline) {
        if (Stderr().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Stderr().find(text) != std::string::npos;
}

std::string Child::Stdout() const { return ReadFile(m_outPath); }
std::string Child::Stderr() const { return ReadFile(m_errPath); }

}  // namespace TestApps
