#include "utility/Diagnostics.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace Utility {

namespace {
struct State {
    ProblemSink sink;
    std::FILE* log = nullptr;
    std::mutex mutex;  // threads (sound, battery) may report too
    std::set<std::string> told;
};

State& Get() {
    static State state;
    return state;
}

// One line per problem: a message with line breaks (a shader compiler's log)
// is joined, so every report stays one line on the terminal and in the log.
std::string OneLine(const std::string& message) {
    std::string line;
    line.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\r') continue;
        if (c == '\n') {
            if (i + 1 < message.size() && !line.empty()) line += " | ";
            continue;
        }
        line += c;
    }
    return line;
}

void Report(Severity severity, const std::string& message) {
    State& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    const std::string line = std::string(severity == Severity::Error ? "error" : "warning") + ": " + OneLine(message);
    // A file read twice (by the game and by its view, or again with the
    // next level) is told once. Past a thousand distinct lines repeats are
    // let through rather than remembered.
    const bool repeat = s.told.size() < 1000 && !s.told.insert(line).second;
    if (s.log && !repeat) {
        std::fprintf(s.log, "%s\n", line.c_str());
        std::fflush(s.log);
    }
    if (s.sink) {
        s.sink(severity, message);
        return;
    }
    if (!repeat) std::fprintf(stderr, "%s\n", line.c_str());
}
}  // namespace

void ReportWarning(const std::string& message) { Report(Severity::Warning, message); }
void ReportError(const std::string& message) { Report(Severity::Error, message); }

void SetProblemSink(ProblemSink sink) {
    State& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = std::move(sink);
}

bool OpenProblemLog(const std::string& path) {
    State& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.log) std::fclose(s.log);
    s.log = std::fopen(path.c_str(), "w");
    return s.log != nullptr;
}

void CloseProblemLog() {
    State& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.log) std::fclose(s.log);
    s.log = nullptr;
}

}  // namespace Utility
