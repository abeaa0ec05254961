// Feeds arbitrary text as the bots' name pool and chat pool: no crash, no
// hang; names come in file order, numbered from the second pass on (or the
// fallback name when the file has none), and every chat line drawn is a value
// of its section.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quiet.h"
#include "TempFiles.h"
#include "ai/NamePool.h"
#include "ini/IniFile.h"

namespace {

std::vector<std::string> ValuesOf(const Utility::IniFile& file, const std::string& section) {
    std::vector<Utility::IniFile::Line> lines;
    file.GetSectionLines(Utility::Section(section), lines);
    std::vector<std::string> values;
    for (const auto& l : lines)
        if (!l.key.empty()) values.push_back(l.value);
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Quiet();
    const std::string path = Fuzz::WriteFile("pool.ini", data, size);
    const Utility::IniFile file(path);

    AI::NamePool names;
    names.Load(path);
    std::vector<std::string> expected = ValuesOf(file, "NAMES");
    if (names.Size() != expected.size()) std::abort();
    if (expected.empty()) expected.push_back(AI::NamePool::kFallbackName);
    const size_t n = std::min<size_t>(expected.size(), 256);
    if (n == expected.size()) {
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < n; ++i) {
                const std::string want = pass == 0 ? expected[i] : expected[i] + "1";
                if (names.NextName() != want) std::abort();
            }
        }
    }

    AI::ChatPool chat;
    chat.Load(path);
    size_t asked = 0;
    for (const std::string& section : file.GetSectionNames()) {
        if (++asked > 64) break;
        const std::vector<std::string> values = ValuesOf(file, section);
        for (int k = 0; k < 4; ++k) {
            const std::string line = chat.GetRandomChatLine(section);
            bool found = values.empty() && line.empty();
            for (const auto& v : values) found = found || v == line;
            if (!found) std::abort();
        }
    }
    if (!chat.GetRandomChatLine("no such section in any file").empty() && !file.HasSection(Utility::Section("no such section in any file")))
        std::abort();
    return 0;
}
