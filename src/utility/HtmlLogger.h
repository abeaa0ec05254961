// Diagnostic messages as rows of an HTML table (running number, local time,
// printf-formatted text), mirrored to the debug output. The game opens its
// graphics log in the player's state folder and passes the refusals of files
// on to the player as reported problems; a log never opened returns from
// every call at once.
#pragma once

#include <cstdarg>
#include <fstream>
#include <functional>
#include <set>
#include <string>

class HtmlLogger {
public:
    enum Level : int { LOG_INFO = 0, LOG_ALLOC = 1, LOG_RELEASE = 2, LOG_WARNING = 3, LOG_ERROR = 4 };
    // Receives each message of an open log followed by "\n".
    using DebugOutput = std::function<void(const std::string&)>;

    explicit HtmlLogger(std::string fileName);
    ~HtmlLogger();
    HtmlLogger(const HtmlLogger&) = delete;
    HtmlLogger& operator=(const HtmlLogger&) = delete;

    // Does nothing (the message is not even formatted) unless the log is open.
    void Log(int level, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    // A file the game refused or read only in part (level: LOG_WARNING or
    // LOG_ERROR): logged as Log does and, when forwarding is on, also told
    // to the player. One line that names the file, what was wrong and what is
    // drawn instead.
    void Refusal(int level, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;

    // Creates the file and writes the head of the page.
    bool Open();
    // The same on another file (the name the log is known by changes).
    bool Open(const std::string& fileName);
    // When open: a "Log End" row, the end of the page, and the file is closed.
    void Close();

    bool IsOpen() const { return m_open; }
    int GetCounter() const { return m_counter; }
    const std::string& GetFileName() const { return m_fileName; }
    // Where messages are mirrored; empty restores standard error.
    void SetDebugOutput(DebugOutput out);
    // When on, refusals are passed on as reported problems
    // (Utility::ReportWarning/ReportError: the terminal and the game's log),
    // each distinct text once, even when the file is not open; nothing is
    // mirrored to the debug output, and the file still gets every row.
    void SetForwardProblems(bool on);
    static const char* ClassName(int level);

private:
    void Write(int level, bool refusal, const char* format, va_list args);

    int m_counter = 0;
    std::string m_fileName;
    std::ofstream m_file;
    bool m_open = false;
    DebugOutput m_debug;
    bool m_forward = false;
    std::set<std::string> m_forwarded;
};

// The two logs of the game, on "Logs/GfxLog.html" and "Logs/networkingLog.html"
// until opened elsewhere (the game puts the graphics log in its state folder).
extern HtmlLogger GfxLog;
extern HtmlLogger NetworkingLog;
