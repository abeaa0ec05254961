// What every typed settings reader promises, checked by the settings fuzzers:
// each problem report names the file it came from, and values the reader has
// validated pass validation again without a word.
#pragma once

#include <cstdlib>
#include <string>

#include "utility/Diagnostics.h"

namespace Fuzz {

// Counts reports from here on; aborts on one that does not name the file
// (when a file is given).
class ReportWatch {
public:
    explicit ReportWatch(std::string file) : m_file(std::move(file)) {
        Utility::SetProblemSink([this](Utility::Severity, const std::string& text) {
            ++m_count;
            if (!m_file.empty() && text.find(m_file) == std::string::npos) std::abort();
        });
    }
    ~ReportWatch() { Utility::SetProblemSink([](Utility::Severity, const std::string&) {}); }
    ReportWatch(const ReportWatch&) = delete;
    ReportWatch& operator=(const ReportWatch&) = delete;
    int Count() const { return m_count; }

private:
    std::string m_file;
    int m_count = 0;
};

}  // namespace Fuzz
