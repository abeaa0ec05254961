/*
 * Writes printf-formatted messages as rows of an HTML table, each with a running counter and the
 * local time to the millisecond. Open truncates the file and writes the page head. Close appends a
 * "Log End" row and the page foot. Log and Refusal both go through Write, which formats the text
 * once and then sends it to one place: forwarded problem reports (refusals only, each distinct
 * text once), the debug callback, or standard error. After that, Write appends the row if the file
 * is open.
 */
#include "utility/HtmlLogger.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <vector>

#include "utility/Diagnostics.h"

HtmlLogger GfxLog("Logs/GfxLog.html");
HtmlLogger NetworkingLog("Logs/networkingLog.html");

HtmlLogger::HtmlLogger(std::string fileName) : m_fileName(std::move(fileName)) {}

HtmlLogger::~HtmlLogger() { Close(); }

// Gives the CSS class used on a row and its message cell; any level not listed, LOG_INFO included,
// gets "LOG_INFO".
const char* HtmlLogger::ClassName(int level) {
    switch (level) {
        case LOG_ALLOC: return "LOG_ALLOC";
        case LOG_RELEASE: return "LOG_RELEASE";
        case LOG_WARNING: return "LOG_WARNING";
        case LOG_ERROR: return "LOG_ERROR";
        default: return "LOG_INFO";
    }
}

void HtmlLogger::SetDebugOutput(DebugOutput out) { m_debug = std::move(out); }

// The set of texts already told is cleared on every switch, so a text told before is told again
// once forwarding is turned back on.
void HtmlLogger::SetForwardProblems(bool on) {
    m_forward = on;
    m_forwarded.clear();
}

bool HtmlLogger::Open(const std::string& fileName) {
    // Closing first gives the old file its "Log End" row and page foot before the name changes.
    Close();
    m_fileName = fileName;
    return Open();
}

bool HtmlLogger::Open() {
    if (m_open) return true;
    // Trunc discards earlier content; the counter restarts at 0, so the first row is numbered 1.
    m_file.open(m_fileName, std::ios::out | std::ios::trunc);
    if (!m_file) return false;
    m_open = true;
    m_counter = 0;
    m_file << "<HTML><head><title>" << m_fileName << "</title></head><body><pre><TABLE>\n";
    return true;
}

void HtmlLogger::Close() {
    if (!m_open) return;
    // Written before m_open is cleared, because Log returns at once on a closed log.
    Log(LOG_RELEASE, "Log End");
    m_file << "\n</TABLE></pre></body></HTML>\n";
    m_file.close();
    m_open = false;
}

void HtmlLogger::Log(int level, const char* format, ...) {
    if (!m_open) return;
    va_list args;
    va_start(args, format);
    Write(level, false, format, args);
    va_end(args);
}

void HtmlLogger::Refusal(int level, const char* format, ...) {
    // Told to the player even when the file could not be made.
    if (!m_open && !m_forward) return;
    va_list args;
    va_start(args, format);
    Write(level, true, format, args);
    va_end(args);
}

void HtmlLogger::Write(int level, bool refusal, const char* format, va_list args) {
    // Incremented before the open check, so a refusal forwarded while the file is closed still
    // advances the count.
    ++m_counter;

    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    // Nanoseconds to whole milliseconds, e.g. 123456789 ns gives 123.
    const long ms = ts.tv_nsec / 1000000;

    // Formatted without a length limit: measure, then format.
    std::string message;
    va_list copy;
    // vsnprintf consumes the va_list it is given, so the length is measured with a copy and args
    // stays usable for the real call; a result of 0 or below leaves the message empty.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        // One extra byte holds the terminating null that vsnprintf writes; assign leaves it out.
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        message.assign(buf.data(), static_cast<size_t>(n));
    }

    if (m_forward) {
        // The same file refused again (reloaded with the level) is told once.
        // Past a thousand distinct texts the terminal has seen enough; the
        // file still has them all.
        if (refusal && m_forwarded.size() < 1000 && m_forwarded.insert(message).second) {
            if (level == LOG_ERROR)
                Utility::ReportError(message);
            else
                Utility::ReportWarning(message);
        }
    } else if (m_debug) {
        // With forwarding off the text goes to the callback if one is set, otherwise to standard
        // error; with forwarding on, neither receives it.
        m_debug(message + "\n");
    } else {
        std::cerr << message << '\n';
    }

    // A refusal arriving here on a closed log has only been forwarded.
    if (!m_open) return;
    const char* cls = ClassName(level);
    // The time fields are written unpadded, so 9:05:03 with 7 ms appears as 9::5::3::7.
    m_file << "<TR class=\"" << cls << "\">"
           << "<TD class=\"LOG_COUNTER\"><pre>[" << m_counter << "]</pre></TD>"
           << "<TD class=\"LOG_TIME\"><pre>" << local.tm_hour << "::" << local.tm_min << "::" << local.tm_sec
           << "::" << ms << "</pre></TD>";
    m_file << "<TD class=\"" << cls << "\"><pre>" << message << "</pre></TD></TR>\n";
    // Flushing each row keeps the file complete up to the latest message even if Close never runs.
    m_file.flush();
}
