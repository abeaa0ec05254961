/*
 * Reads INI text into a list of Line records, one per text line, each keeping its kind, section,
 * key, value, comment and raw text, so the file can be written back with comments and unknown
 * lines kept. Parsing runs top to bottom, carrying the current section from each header to the
 * lines under it. Look-ups scan the lines in file order and take the first exact match. Set edits
 * the list in memory, and Save renders the lines again and swaps the result in through a temporary
 * file. ReadIni and the other free functions open a fresh IniFile for each call.
 */
#include "ini/IniFile.h"

#include <cstdio>
#include <fstream>
#include <type_traits>

#include "ini/RangeWarning.h"
#include "utility/Diagnostics.h"
#include "utility/StringUtil.h"
#include "utility/TextFile.h"

namespace Utility {

namespace {

using Kind = IniFile::Line::Kind;

// Classifies one line and updates currentSection on a header, so later key lines get the right
// section. The comment is cut off first: "path = a#b" gives value "a" and comment "b", and
// "[Video] # x" gives section "Video". A key line needs a non-empty key, so "= 5" is Other. A line
// holding only a comment is Blank with its comment kept.
IniFile::Line ParseLine(const std::string& raw, std::string& currentSection) {
    IniFile::Line line;
    line.raw = raw;
    std::string s = Trim(raw);
    // A blank line keeps the default kind Blank and no comment.
    if (s.empty()) return line;

    const size_t hash = s.find('#');
    if (hash != std::string::npos) {
        line.commentChar = '#';
        line.comment = Trim(s.substr(hash + 1));
        s.erase(hash);
    }

    if (s.find('[') != std::string::npos) {
        // The first character is taken to be the '['; the name runs to the
        // first ']' (or the end of the text when there is none).
        std::string name = s.substr(1);
        const size_t close = name.find(']');
        if (close != std::string::npos) name.erase(close);
        line.kind = Kind::Header;
        line.section = name;
        currentSection = name;
        return line;
    }

    const size_t eq = s.find('=');
    if (eq != std::string::npos) {
        std::string key = Trim(s.substr(0, eq));
        if (!key.empty()) {
            line.kind = Kind::KeyValue;
            line.section = currentSection;
            line.key = std::move(key);
            line.value = Trim(s.substr(eq + 1));
            return line;
        }
    }
    line.kind = Trim(s).empty() ? Kind::Blank : Kind::Other;
    return line;
}

// The text of a line that the reader did not understand, without its comment.
std::string OtherText(const IniFile::Line& line) {
    // Worked out again from raw, since only raw keeps the text of an Other line.
    std::string s = Trim(line.raw);
    const size_t hash = s.find('#');
    if (hash != std::string::npos) s.erase(hash);
    return Trim(s);
}

// A header or key line of the section. For the empty name this matches key lines above the first
// header, so HasSection("") is true when such keys exist.
bool Holds(const IniFile::Line& line, const std::string& section) {
    return (line.kind == Kind::Header || line.kind == Kind::KeyValue) && line.section == section;
}

// Linear scan in file order with exact matching; a later duplicate of the key is never reached.
const IniFile::Line* FindFirst(const std::vector<IniFile::Line>& lines, const Key& key, const Section& section) {
    for (const auto& line : lines)
        if (line.kind == Kind::KeyValue && line.section == section.name && line.key == key.name) return &line;
    return nullptr;
}

// Used by Set so a value cannot split into two lines when rendered.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// What is wrong with a value that is no T.
template <class T>
const char* MalformedText() {
    // bool is tested first because std::is_unsigned_v<bool> is also true; without that order bool
    // would get the unsigned message.
    if constexpr (std::is_same_v<T, bool>)
        return "is neither 0 nor 1";
    else if constexpr (std::is_unsigned_v<T>)
        return "is not a whole number of 0 or more";
    else if constexpr (std::is_integral_v<T>)
        return "is not a whole number";
    else
        return "is not a finite number";
}

}  // namespace

// When the file cannot be read, the lines stay empty and m_loaded stays false.
IniFile::IniFile(const std::string& fileName) : m_fileName(fileName) {
    std::string text;
    if (ReadTextFile(fileName, text)) Parse(text);
}

// Splits on '\n' only; a final newline adds no empty line, so "a\nb\n" gives two lines. Empty text
// gives no lines yet still counts as loaded.
void IniFile::Parse(const std::string& text) {
    m_lines.clear();
    std::string current;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        m_lines.push_back(ParseLine(text.substr(start, end - start), current));
        start = end + 1;
    }
    m_loaded = true;
}

std::string IniFile::DescribeUnreadLines() const {
    size_t first = 0, count = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Kind::Other) continue;
        // A line of the other common comment style is a comment to its
        // writer: kept by the reader as it is, but nothing to warn about.
        if (OtherText(m_lines[i]).rfind(';', 0) == 0) continue;
        // first is set on the first match only; count keeps rising for the rest.
        if (count++ == 0) first = i;
    }
    if (count == 0) return std::string();
    // Shown as read, short and printable, so a binary file does not garble
    // the terminal.
    std::string shown;
    for (const char c : OtherText(m_lines[first])) {
        // After 40 shown characters, "..." is added and the rest dropped.
        if (shown.size() >= 40) {
            shown += "...";
            break;
        }
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    std::string text = "line " + std::to_string(first + 1) + ": \"" + shown +
                       "\" is neither a [section] nor a key = value line";
    if (count > 1) text += " (and " + std::to_string(count - 1) + " more like it)";
    return text;
}

template <class T>
bool IniFile::GetValue(const Key& key, const Section& section, T& out) const {
    const Line* line = FindFirst(m_lines, key, section);
    if (!line) return false;
    // Strings are trimmed again with the set " \t\n" given here; other types go through
    // ParseValue, and a value it refuses leaves out untouched.
    if constexpr (std::is_same_v<T, std::string>) {
        out = Trim(line->value, " \t\n");
        return true;
    } else {
        const std::optional<T> v = ParseValue<T>(line->value);
        if (!v) return false;
        out = *v;
        return true;
    }
}

// The template body lives in this file, so only the types instantiated here can be used from other
// files without a link error.
template bool IniFile::GetValue<bool>(const Key&, const Section&, bool&) const;
template bool IniFile::GetValue<float>(const Key&, const Section&, float&) const;
template bool IniFile::GetValue<double>(const Key&, const Section&, double&) const;
template bool IniFile::GetValue<int>(const Key&, const Section&, int&) const;
template bool IniFile::GetValue<long>(const Key&, const Section&, long&) const;
template bool IniFile::GetValue<unsigned int>(const Key&, const Section&, unsigned int&) const;
template bool IniFile::GetValue<unsigned long>(const Key&, const Section&, unsigned long&) const;
template bool IniFile::GetValue<unsigned short>(const Key&, const Section&, unsigned short&) const;
template bool IniFile::GetValue<std::string>(const Key&, const Section&, std::string&) const;

// The stored value as ParseLine trimmed it, with no type check; ReadIni uses it to show a
// malformed value in its report.
std::string IniFile::GetValue(const Key& key, const Section& section) const {
    const Line* line = FindFirst(m_lines, key, section);
    return line ? line->value : std::string();
}

bool IniFile::GetTrimmedString(const Key& key, const Section& section, std::string& out) const {
    return GetValue<std::string>(key, section, out);
}

// An unparsable value is reported and replaced by the fallback, which then faces the range check
// too. With lo 1 and hi 10: "25" gives 10 with a report; "abc" with fallback 5 gives 5 with one
// report; a missing key gives the fallback silently unless it lies outside lo..hi.
template <class T>
T IniFile::GetClamped(const Key& key, const Section& section, T fallback, T lo, T hi) const {
    T v = fallback;
    if (const Line* line = FindFirst(m_lines, key, section)) {
        if (const std::optional<T> parsed = ParseValue<T>(line->value)) {
            v = *parsed;
        } else {
            ReportSettingReplaced(m_fileName, section.name, key.name, line->value, MalformedText<T>(),
                                  Utility::ToString(fallback));
        }
    }
    // NaN fails both comparisons and becomes the lower limit.
    if (!(v >= lo && v <= hi)) {
        // Anything not above hi, NaN included, goes to lo.
        const T limited = v > hi ? hi : lo;
        ReportOutOfRange(m_fileName, section.name, key.name, v, lo, hi, limited);
        v = limited;
    }
    return v;
}

// Numeric types only; std::string and bool have no GetClamped.
template int IniFile::GetClamped<int>(const Key&, const Section&, int, int, int) const;
template long IniFile::GetClamped<long>(const Key&, const Section&, long, long, long) const;
template unsigned int IniFile::GetClamped<unsigned int>(const Key&, const Section&, unsigned int, unsigned int,
                                                        unsigned int) const;
template unsigned long IniFile::GetClamped<unsigned long>(const Key&, const Section&, unsigned long, unsigned long,
                                                          unsigned long) const;
template unsigned short IniFile::GetClamped<unsigned short>(const Key&, const Section&, unsigned short,
                                                            unsigned short, unsigned short) const;
template float IniFile::GetClamped<float>(const Key&, const Section&, float, float, float) const;
template double IniFile::GetClamped<double>(const Key&, const Section&, double, double, double) const;

// Appends at most one line, the first match, and nothing when there is none.
void IniFile::FindLines(const Key& key, const Section& section, std::vector<Line>& out) const {
    if (const Line* line = FindFirst(m_lines, key, section)) out.push_back(*line);
}

// Headers are skipped; a section named by several headers contributes key lines from each, since
// every key line carries its section's name.
void IniFile::GetSectionLines(const Section& section, std::vector<Line>& out) const {
    for (const auto& line : m_lines)
        if (line.kind == Kind::KeyValue && line.section == section.name) out.push_back(line);
}

// One name per header in file order; a repeated header gives a repeated name, and keys above the
// first header add none.
std::vector<std::string> IniFile::GetSectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : m_lines)
        if (line.kind == Kind::Header) names.push_back(line.section);
    return names;
}

std::vector<IniFile::Line> IniFile::GetSectionHeaders() const {
    std::vector<Line> headers;
    for (const auto& line : m_lines)
        if (line.kind == Kind::Header) headers.push_back(line);
    return headers;
}

bool IniFile::HasSection(const Section& section) const {
    for (const auto& line : m_lines)
        if (Holds(line, section.name)) return true;
    return false;
}

bool IniFile::HasKey(const Key& key, const Section& section) const {
    return FindFirst(m_lines, key, section) != nullptr;
}

// Key and value are trimmed before checking and storing, matching what ParseLine would read back.
// The refused characters keep the rendered line parsing as the same kind: a '#' would start a
// comment, and a '[' would make it a header.
bool IniFile::Set(const Key& keyIn, const std::string& valueIn, const Section& section) {
    const std::string key = Trim(keyIn.name);
    const std::string value = Trim(valueIn);
    if (key.empty() || key.find_first_of("=[#") != std::string::npos || HasLineBreak(key) ||
        value.find_first_of("[#") != std::string::npos || HasLineBreak(value) ||
        section.name.find_first_of("]#") != std::string::npos || HasLineBreak(section.name))
        return false;

    for (auto& line : m_lines) {
        // Only the first matching line changes; its comment stays, since Render writes it after
        // the new value.
        if (line.kind == Kind::KeyValue && line.section == section.name && line.key == key) {
            line.value = value;
            return true;
        }
    }

    Line added;
    added.kind = Kind::KeyValue;
    added.section = section.name;
    added.key = key;
    added.value = value;

    // The new key goes right after the section's first header or key line, ahead of the section's
    // other keys.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (Holds(m_lines[i], section.name)) {
            m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, added);
            return true;
        }
    }
    if (section.name.empty()) {
        // Keys outside every section belong above the first header.
        m_lines.insert(m_lines.begin(), added);
        return true;
    }
    // A section not yet in the file is added at the end, its header followed by the key.
    Line header;
    header.kind = Kind::Header;
    header.section = section.name;
    m_lines.push_back(header);
    m_lines.push_back(added);
    return true;
}

bool IniFile::SetValue(const Key& key, const std::string& value, const Section& section) {
    // Nothing is saved when Set refuses.
    if (!Set(key, value, section)) return false;
    return Save();
}

// Header and key lines are rebuilt from their fields, not copied from raw, so "k=v" comes back as
// "k = v". A comment follows any kind, so a comment-only line comes back as " # text" with a
// leading space. Every line ends in '\n'.
std::string IniFile::Render() const {
    std::string text;
    for (const auto& line : m_lines) {
        switch (line.kind) {
            case Kind::Header:
                text += '[';
                text += line.section;
                text += ']';
                break;
            case Kind::KeyValue:
                text += line.key;
                text += " = ";
                text += line.value;
                break;
            case Kind::Other:
                text += OtherText(line);
                break;
            case Kind::Blank:
                break;
        }
        if (line.commentChar) {
            text += " # ";
            text += line.comment;
        }
        text += '\n';
    }
    return text;
}

// A default-constructed file changed only by Set renders "" here until a Save succeeds.
std::string IniFile::ToString() const { return m_loaded ? Render() : std::string(); }

bool IniFile::Save() {
    if (m_fileName.empty()) return false;
    // Writing a side file and renaming it only after a successful write keeps the old file whole
    // when the write fails partway.
    const std::string temp = m_fileName + ".saving";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        const std::string text = Render();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        // A failed write or flush removes the half-written side file.
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), m_fileName.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    // After a successful save the file counts as loaded, so ToString returns the text just
    // written.
    m_loaded = true;
    return true;
}

template <class T>
std::optional<T> ReadIni(const Key& key, const Section& section, const std::string& fileName) {
    // A missing file gives no lines, so GetValue and HasKey both fail and the caller's default
    // applies without a report.
    const IniFile file(fileName);
    T value{};
    if (!file.GetValue<T>(key, section, value)) {
        // A missing key takes the default quietly; a written one that is no
        // value of the type is a mistake the player should hear of.
        if (file.HasKey(key, section))
            ReportSettingReplaced(fileName, section.name, key.name, file.GetValue(key, section), MalformedText<T>(),
                                  "the default");
        return std::nullopt;
    }
    return value;
}

template std::optional<bool> ReadIni<bool>(const Key&, const Section&, const std::string&);
template std::optional<float> ReadIni<float>(const Key&, const Section&, const std::string&);
template std::optional<double> ReadIni<double>(const Key&, const Section&, const std::string&);
template std::optional<int> ReadIni<int>(const Key&, const Section&, const std::string&);
template std::optional<long> ReadIni<long>(const Key&, const Section&, const std::string&);
template std::optional<unsigned int> ReadIni<unsigned int>(const Key&, const Section&, const std::string&);
template std::optional<unsigned long> ReadIni<unsigned long>(const Key&, const Section&, const std::string&);
template std::optional<unsigned short> ReadIni<unsigned short>(const Key&, const Section&, const std::string&);
template std::optional<std::string> ReadIni<std::string>(const Key&, const Section&, const std::string&);

template <class T>
T ReadIniClamped(const Key& key, const Section& section, const std::string& fileName, T fallback, T lo, T hi) {
    // The temporary IniFile carries fileName, so GetClamped's reports name the right file.
    return IniFile(fileName).GetClamped<T>(key, section, fallback, lo, hi);
}

template int ReadIniClamped<int>(const Key&, const Section&, const std::string&, int, int, int);
template long ReadIniClamped<long>(const Key&, const Section&, const std::string&, long, long, long);
template unsigned int ReadIniClamped<unsigned int>(const Key&, const Section&, const std::string&, unsigned int,
                                                   unsigned int, unsigned int);
template unsigned long ReadIniClamped<unsigned long>(const Key&, const Section&, const std::string&, unsigned long,
                                                     unsigned long, unsigned long);
template unsigned short ReadIniClamped<unsigned short>(const Key&, const Section&, const std::string&,
                                                       unsigned short, unsigned short, unsigned short);
template float ReadIniClamped<float>(const Key&, const Section&, const std::string&, float, float, float);
template double ReadIniClamped<double>(const Key&, const Section&, const std::string&, double, double, double);

// Read through ReadIni, so a malformed value is reported and the result is empty when the file,
// key or value is missing.
std::optional<unsigned long> ReadLogicSetting(const Key& key) {
    return ReadIni<unsigned long>(key, Section("LOGIC"), kGameConfigFile);
}

}  // namespace Utility
