/*
 * Tests the INI reader and writer: loading text into a list of classified lines, saving each line
 * back in a fixed spacing, typed lookups, edits through SetValue, and the free reader helpers.
 * Each test writes its input into a fresh temporary folder that the fixture makes and later
 * deletes. The fixture also collects every message sent to the problem sink, so tests can check
 * exactly what was reported. A loaded line keeps its kind, section, key, value, comment and
 * comment character, and saving rebuilds it as "key = value # comment" from those fields.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ini/IniFile.h"
#include "utility/Diagnostics.h"

using Utility::IniFile;
using Utility::Key;
using Utility::Section;
using Kind = IniFile::Line::Kind;

namespace {

// Every test gets its own folder from mkdtemp, so file names such as "bad.ini" can repeat across
// tests without clashing.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array
        // and not a pointer to a string literal.
        char pattern[] = "/tmp/mirav-ini-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The sink captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed; otherwise a later report would write into a dead vector.
        Utility::SetProblemSink([this](Utility::Severity, const std::string& m) { m_problems.push_back(m); });
    }
    void TearDown() override {
        Utility::SetProblemSink(nullptr);
        // A recursive delete is needed because one test makes a Config subfolder. The path is in
        // single quotes so the shell treats it as one word.
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Write(const std::string& name, const std::string& text) {
        // Binary mode keeps "\r\n" line endings exactly as given. The temporary stream is flushed
        // and closed at the end of this statement, so the file is complete before any IniFile
        // opens it.
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    // Reads back the whole file in binary mode, so saved line endings are compared byte for byte.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_dir;
    std::vector<std::string> m_problems;
};

}  // namespace

// Five lines come in, and the last one has no line feed. On save, "y=2" gains spaces around the
// '=', the comment-only line "# note" gains a leading space, and a final line feed is added.
TEST_F(IniFileTest, FiveLineFileLoadsEveryLineAndSavesInItsOwnForm) {
    IniFile ini(Write("a.ini", "[A]\nx = 1 # one\n\n# note\ny=2"));
    ASSERT_TRUE(ini.IsLoaded());
    const auto& lines = ini.GetLines();
    ASSERT_EQ(lines.size(), 5u);

    EXPECT_EQ(lines[0].kind, Kind::Header);
    EXPECT_EQ(lines[0].section, "A");
    EXPECT_EQ(lines[0].key, "");

    EXPECT_EQ(lines[1].kind, Kind::KeyValue);
    EXPECT_EQ(lines[1].section, "A");
    EXPECT_EQ(lines[1].key, "x");
    EXPECT_EQ(lines[1].value, "1");
    EXPECT_EQ(lines[1].comment, "one");
    EXPECT_EQ(lines[1].commentChar, '#');
    EXPECT_EQ(lines[1].raw, "x = 1 # one");

    // A blank line with no comment has a comment character of 0, not '#'.
    EXPECT_EQ(lines[2].kind, Kind::Blank);
    EXPECT_EQ(lines[2].commentChar, 0);

    // Only header and key lines carry a section: this comment-only line sits under [A] but its
    // section is empty.
    EXPECT_EQ(lines[3].kind, Kind::Blank);
    EXPECT_EQ(lines[3].section, "");
    EXPECT_EQ(lines[3].comment, "note");

    EXPECT_EQ(lines[4].key, "y");
    EXPECT_EQ(lines[4].value, "2");

    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(Read(Path("a.ini")), "[A]\nx = 1 # one\n\n # note\ny = 2\n");
}

TEST_F(IniFileTest, LoadThenSaveLeavesAFileWithCommentsUnchanged) {
    const std::string text =
        " # Engine settings\n"
        "[Engine]\n"
        "width = 1024 # pixels\n"
        "height = 768\n"
        "\n"
        "[LOGIC] # rules\n"
        " # the pouch\n"
        "PouchSize = 5\n"
        "name = a=b\n";
    const std::string path = Write("c.ini", text);
    IniFile ini(path);
    // Nine lines of text give nine entries; the line feed at the end of the text opens no tenth,
    // empty line.
    EXPECT_EQ(ini.GetLines().size(), 9u);  // the final line feed starts no extra line
    // ToString builds the same text that Save writes, so text already in the saved form passes
    // through unchanged.
    EXPECT_EQ(ini.ToString(), text);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(Read(path), text);

    // A file in any spacing comes out in the saved form once, then stays.
    const std::string loose = Write("d.ini", "[S]\r\n  k=v   #c\r\n#x\r\n");
    ASSERT_TRUE(IniFile(loose).Save());
    const std::string once = Read(loose);
    EXPECT_EQ(once, "[S]\nk = v # c\n # x\n");
    ASSERT_TRUE(IniFile(loose).Save());
    EXPECT_EQ(Read(loose), once);
}

// There are two width keys in [Engine]; reads take the first (800), not 640. [engine] is a
// separate section from [Engine].
TEST_F(IniFileTest, TypedReadsUseTheFirstMatchAndExactCase) {
    IniFile ini(Write("t.ini",
                      "[Engine]\nwidth = 800\nwidth = 640\nratio = 1.25\nfull = 1\nwindowed = 0\n"
                      "count = 12abc\ntrunc = 3.5\nname =   Mirav Game  \n[engine]\nwidth = 1\n"));
    int width = 0;
    EXPECT_TRUE(ini.GetValue(Key("width"), Section("Engine"), width));
    EXPECT_EQ(width, 800);
    float ratio = 0;
    EXPECT_TRUE(ini.GetValue(Key("ratio"), Section("Engine"), ratio));
    EXPECT_FLOAT_EQ(ratio, 1.25f);
    bool full = false, windowed = true;
    EXPECT_TRUE(ini.GetValue(Key("full"), Section("Engine"), full));
    EXPECT_TRUE(ini.GetValue(Key("windowed"), Section("Engine"), windowed));
    EXPECT_TRUE(full);
    EXPECT_FALSE(windowed);
    // "12abc" reads as 12, because the digits before the extra text count. "3.5" read as unsigned
    // gives 3, because the fraction is dropped.
    EXPECT_EQ(ini.GetValueOr(Key("count"), Section("Engine"), 0L), 12L);
    EXPECT_EQ(ini.GetValueOr(Key("trunc"), Section("Engine"), 0u), 3u);
    std::string name;
    // GetTrimmedString strips the spaces around the value but keeps the inner one. The string
    // overload of GetValue returns the same trimmed text.
    EXPECT_TRUE(ini.GetTrimmedString(Key("name"), Section("Engine"), name));
    EXPECT_EQ(name, "Mirav Game");
    EXPECT_EQ(ini.GetValue(Key("name"), Section("Engine")), "Mirav Game");

    // Exact case for keys and sections.
    unsigned short w = 7;
    // A failed read leaves the output argument untouched, so w keeps its 7.
    EXPECT_FALSE(ini.GetValue(Key("Width"), Section("Engine"), w));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(ini.GetValueOr(Key("width"), Section("engine"), 0), 1);
    // "ENGINE" matches neither [Engine] nor [engine], so the default 5 comes back.
    EXPECT_EQ(ini.GetValueOr(Key("width"), Section("ENGINE"), 5), 5);
    EXPECT_FALSE(ini.HasKey(Key("Width"), Section("Engine")));
    EXPECT_FALSE(ini.HasSection(Section("ENGINE")));
    // The string overload returns an empty string for a missing key, with no way to tell it from
    // an empty value.
    EXPECT_EQ(ini.GetValue(Key("missing"), Section("Engine")), "");
}

// A value that is not a valid number (or bool) reads as missing, so the
// caller's default applies, instead of success with an undefined value.
TEST_F(IniFileTest, ValuesThatDoNotParseReadAsMissing) {
    const std::string path = Write("bad.ini",
                                   "[S]\nempty =\nword = abc\nbool2 = 2\nboolword = true\nneg = -1\n"
                                   "huge = 1e999\nbig = 99999999999\n");
    IniFile ini(path);
    // For unsigned int, these four values fail: an empty value, a word, a negative number, and
    // 99999999999, which is larger than the type can hold. Each time u stays 42 and
    // ReadIniOrDefault gives the default 9.
    for (const char* key : {"empty", "word", "neg", "big"}) {
        unsigned int u = 42;
        EXPECT_FALSE(ini.GetValue(Key(key), Section("S"), u)) << key;
        EXPECT_EQ(u, 42u) << key;
        EXPECT_EQ(Utility::ReadIniOrDefault<unsigned int>(Key(key), Section("S"), path, 9u), 9u) << key;
    }
    // A bool accepts only 0 or 1, so "2" and "true" fail just like an empty value or a word.
    // ReadIni then returns nullopt.
    for (const char* key : {"empty", "word", "bool2", "boolword"}) {
        bool b = true;
        EXPECT_FALSE(ini.GetValue(Key(key), Section("S"), b)) << key;
        EXPECT_EQ(Utility::ReadIni<bool>(Key(key), Section("S"), path), std::nullopt) << key;
    }
    // 1e999 overflows a float, so the read fails and the default 0.5 is used.
    EXPECT_FLOAT_EQ(ini.GetValueOr(Key("huge"), Section("S"), 0.5f), 0.5f);
    EXPECT_EQ(ini.GetValueOr(Key("neg"), Section("S"), 3), -1);  // a signed type takes it
}

// Key lines before the first header belong to Section(""). Lines that are neither headers nor key
// lines, including "= orphan value" with no key, are written back word for word, comments
// included, whenever SetValue saves.
TEST_F(IniFileTest, KeyLinesBeforeTheFirstSectionAndUnknownLinesSurviveASave) {
    const std::string path = Write("top.ini",
                                   "version = 3 # file format\n"
                                   "just some words # why\n"
                                   "= orphan value\n"
                                   "[S]\n"
                                   "k = 1\n"
                                   "another stray line\n");
    IniFile ini(path);
    EXPECT_EQ(ini.GetValueOr(Key("version"), Section(""), 0), 3);
    // SetValue saves the file itself: the file is read back right after the edit, with no call to
    // Save.
    ASSERT_TRUE(ini.SetValue(Key("k"), "2", Section("S")));
    EXPECT_EQ(Read(path),
              "version = 3 # file format\n"
              "just some words # why\n"
              "= orphan value\n"
              "[S]\n"
              "k = 2\n"
              "another stray line\n");
    // A fresh load confirms that the top-level key still reads after the rewrite.
    EXPECT_EQ(IniFile(path).GetValueOr(Key("version"), Section(""), 0), 3);
}

TEST_F(IniFileTest, OddLinesFollowTheReadingRules) {
    IniFile ini(Write("odd.ini",
                      "[S]\nkey = a=b\nx = [1]\nafter = 5\n[Open\nk2 = 6\nq[R] tail\nk3 = 7\n  [T]   # c\n"));
    EXPECT_EQ(ini.GetValue(Key("key"), Section("S")), "a=b");
    // A '[' anywhere makes a header: the first character goes, the name ends
    // at the first ']'.
    const auto names = ini.GetSectionNames();
    // Trace: "x = [1]" contains '[', so the whole line is a header. Its first character 'x' is
    // dropped and the name runs up to the first ']', giving " = [1". "q[R] tail" loses its 'q' and
    // gives "[R". "  [T]   # c" is trimmed of its spaces first, so it gives "T" with the comment
    // "c".
    EXPECT_EQ(names, (std::vector<std::string>{"S", " = [1", "Open", "[R", "T"}));
    // x is no key at all, because its line was read as a header.
    EXPECT_FALSE(ini.HasKey(Key("x"), Section("S")));
    EXPECT_EQ(ini.GetValueOr(Key("after"), Section(" = [1"), 0), 5);
    EXPECT_EQ(ini.GetValueOr(Key("k2"), Section("Open"), 0), 6);  // no ']': the rest of the line
    EXPECT_EQ(ini.GetValueOr(Key("k3"), Section("[R"), 0), 7);
    const auto headers = ini.GetSectionHeaders();
    ASSERT_EQ(headers.size(), 5u);
    EXPECT_EQ(headers[4].comment, "c");
}

TEST_F(IniFileTest, SectionQueriesListInFileOrder) {
    IniFile ini(Write("lists.ini", "[Names]\nb = Bob\na = Al\n[Other]\nz = 1\n[Names]\nc = Cy\n"));
    // A section that appears twice is listed twice, in file order.
    EXPECT_EQ(ini.GetSectionNames(), (std::vector<std::string>{"Names", "Other", "Names"}));
    std::vector<IniFile::Line> lines;
    // GetSectionLines collects the key lines of both [Names] blocks, in file order.
    ini.GetSectionLines(Section("Names"), lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].value, "Bob");
    EXPECT_EQ(lines[1].value, "Al");
    EXPECT_EQ(lines[2].value, "Cy");
    std::vector<IniFile::Line> found;
    ini.FindLines(Key("z"), Section("Other"), found);
    // FindLines does not clear its output: this second call finds nothing in [Names] and leaves
    // the earlier match in place.
    ini.FindLines(Key("z"), Section("Names"), found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].value, "1");
    EXPECT_TRUE(ini.HasSection(Section("Other")));
    EXPECT_FALSE(ini.HasSection(Section("Nope")));
}

TEST_F(IniFileTest, SetValueAddsKeysUnderTheHeaderAndChangesTheFirstMatch) {
    const std::string path = Path("UserConfig.ini");
    // The file does not exist yet, so the object is not loaded and its text is empty.
    IniFile ini(path);
    EXPECT_FALSE(ini.IsLoaded());
    EXPECT_EQ(ini.ToString(), "");
    // The first SetValue creates the file and its header. Each new key goes directly under the
    // header, so the keys end up in reverse order of being set: antialiasing, height, width.
    ASSERT_TRUE(ini.SetValue(Key("width"), "1024", Section("UserConfig")));
    ASSERT_TRUE(ini.SetValue(Key("height"), "768", Section("UserConfig")));
    ASSERT_TRUE(ini.SetValue(Key("antialiasing"), "0", Section("UserConfig")));
    EXPECT_EQ(Read(path), "[UserConfig]\nantialiasing = 0\nheight = 768\nwidth = 1024\n");
    // A successful save counts as loaded, even though no file was ever read.
    EXPECT_TRUE(ini.IsLoaded());

    const std::string dup = Write("dup.ini", "top = 1\n[S]\nk = 1\nk = 2\n");
    IniFile d(dup);
    ASSERT_TRUE(d.SetValue(Key("k"), "3", Section("S")));
    // The value " 4 " is stored trimmed as "4". A new key for Section("") goes after the existing
    // top-level lines and before the first header. Only the first k in [S] changes. The missing
    // section [T] is added at the end of the file along with its key.
    ASSERT_TRUE(d.SetValue(Key("new"), " 4 ", Section("")));
    ASSERT_TRUE(d.SetValue(Key("k"), "5", Section("T")));
    EXPECT_EQ(Read(dup), "top = 1\nnew = 4\n[S]\nk = 3\nk = 2\n[T]\nk = 5\n");
    EXPECT_EQ(IniFile(dup).GetValueOr(Key("k"), Section("S"), 0), 3);
}

// Each call below would write a line that reads back differently, so it is refused. The cases are
// an empty key, an '=' or '[' in the key, a '#', brackets or a line break in the value, and a ']'
// in the section name.
TEST_F(IniFileTest, SetRefusesWhatTheFileCouldNotReadBack) {
    const std::string path = Write("r.ini", "[S]\nk = 1\n");
    IniFile ini(path);
    EXPECT_FALSE(ini.SetValue(Key(""), "1", Section("S")));
    EXPECT_FALSE(ini.SetValue(Key("a=b"), "1", Section("S")));
    EXPECT_FALSE(ini.SetValue(Key("a[0]"), "1", Section("S")));
    EXPECT_FALSE(ini.SetValue(Key("k"), "1 # 2", Section("S")));
    EXPECT_FALSE(ini.SetValue(Key("k"), "[x]", Section("S")));
    EXPECT_FALSE(ini.SetValue(Key("k"), "1\n[T]", Section("S")));
    EXPECT_FALSE(ini.SetValue(Key("k"), "1", Section("S]")));
    // A refused SetValue changes neither the file on disk nor the lines in memory.
    EXPECT_EQ(Read(path), "[S]\nk = 1\n");
    EXPECT_EQ(ini.GetValue(Key("k"), Section("S")), "1");
}

TEST_F(IniFileTest, FilesThatCannotBeReadOrWritten) {
    IniFile missing(Path("none.ini"));
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_FALSE(missing.HasSection(Section("S")));
    EXPECT_EQ(missing.GetValueOr(Key("k"), Section("S"), 4), 4);
    // A folder or an empty path does not load; the object behaves as an empty file.
    EXPECT_FALSE(IniFile(m_dir).IsLoaded());  // a folder
    EXPECT_FALSE(IniFile("").IsLoaded());
    EXPECT_EQ(Utility::ReadIni<int>(Key("k"), Section("S"), Path("none.ini")), std::nullopt);
    // With no default given, the string form of ReadIniOrDefault returns an empty string for a
    // missing file.
    EXPECT_EQ(Utility::ReadIniOrDefault(Key("k"), Section("S"), Path("none.ini")), "");

    IniFile nowhere(Path("no/such/folder/x.ini"));
    // The folder does not exist, so the save fails, SetValue returns false, and the object stays
    // unloaded.
    EXPECT_FALSE(nowhere.SetValue(Key("k"), "1", Section("S")));
    EXPECT_FALSE(nowhere.IsLoaded());
}

TEST_F(IniFileTest, TheGameConfigurationIsReadFromTheDataFolder) {
    // Relative to the working folder (the data folder when the game runs).
    ASSERT_EQ(mkdir(Path("Config").c_str(), 0755), 0);
    Write("Config/Config.ini", "[VIEW]\nHudEnable = 1\nFlicker = 120\nAlpha = 0.25\nBad = twelve\n[MISC]\nname = x\n");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // ReadConfig finds Config/Config.ini relative to the working folder, so the test moves into
    // its temporary folder and moves back at the end.
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    EXPECT_TRUE(Utility::ReadConfig<bool>("VIEW", "HudEnable", false));
    EXPECT_EQ(Utility::ReadConfig<int>("VIEW", "Flicker", 250), 120);
    EXPECT_FLOAT_EQ(Utility::ReadConfig<float>("VIEW", "Alpha", 0.5f), 0.25f);
    EXPECT_EQ(Utility::ReadConfig<int>("VIEW", "Bad", 250), 250) << "not a number: the fallback";
    EXPECT_EQ(Utility::ReadConfig<int>("MISC", "Flicker", 250), 250) << "another section";
    EXPECT_EQ(Utility::ReadConfig<std::string>("MISC", "name", ""), "x");
    std::remove("Config/Config.ini");
    // Once the file is removed, the fallback comes back. So ReadConfig does not keep the 120 it
    // read before.
    EXPECT_EQ(Utility::ReadConfig<int>("VIEW", "Flicker", 250), 250) << "no file: the fallback";
    ASSERT_EQ(chdir(old), 0);
}

TEST_F(IniFileTest, FreeReadersAndClampedReads) {
    const std::string path = Write("cfg.ini", "[LOGIC]\nrate = 60.5\nsize = 500\nlow = -3\nname = bots \n");
    EXPECT_EQ(Utility::ReadIni<float>(Key("rate"), Section("LOGIC"), path), 60.5f);
    // "60.5" read as int gives 60, and the string read strips the trailing space from "bots".
    EXPECT_EQ(Utility::ReadIni<int>(Key("rate"), Section("LOGIC"), path), 60);
    EXPECT_EQ(Utility::ReadIni<std::string>(Key("name"), Section("LOGIC"), path), std::string("bots"));
    EXPECT_EQ(Utility::ReadIni<unsigned int>(Key("nope"), Section("LOGIC"), path), std::nullopt);
    EXPECT_EQ(Utility::ReadIniOrDefault<unsigned int>(Key("size"), Section("LOGIC"), path, 1u), 500u);
    EXPECT_EQ(Utility::ReadIniOrDefault<std::string>(Key("nope"), Section("LOGIC"), path, "x"), "x");

    EXPECT_TRUE(m_problems.empty());
    // 500 is above the maximum 64 and is clamped to it; -3 is below 0 and is clamped to 0. Each
    // clamp reports one problem, so there are two.
    EXPECT_EQ(Utility::ReadIniClamped<int>(Key("size"), Section("LOGIC"), path, 5, 1, 64), 64);
    EXPECT_EQ(Utility::ReadIniClamped<int>(Key("low"), Section("LOGIC"), path, 5, 0, 64), 0);
    EXPECT_EQ(m_problems.size(), 2u);
    // A missing key gives the default 5 with no report, and the in-range float is reported nothing
    // either, so the count stays at two.
    EXPECT_EQ(Utility::ReadIniClamped<int>(Key("nope"), Section("LOGIC"), path, 5, 0, 64), 5);
    EXPECT_FLOAT_EQ(Utility::ReadIniClamped<float>(Key("rate"), Section("LOGIC"), path, 1.f, 0.f, 100.f), 60.5f);
    EXPECT_EQ(m_problems.size(), 2u);
}

// A written value that is no number of the type is told with the file,
// section and key and the value used; a missing key is not.
TEST_F(IniFileTest, MalformedValuesAreToldWithTheValueUsedInstead) {
    const std::string path = Write("bad.ini", "[Engine]\nheight = -768\nwidth = wide\nrate = 1e999\nok = 0\n");
    const Utility::IniFile file(path);
    // Each malformed value produces one message that names the file, section, key and bad value,
    // plus the value used instead. The missing key and the valid "ok = 0" produce none. The bool
    // read of "wide" reports "using the default" instead of a number.
    EXPECT_EQ(file.GetClamped<unsigned>(Key("height"), Section("Engine"), 768u, 480u, 16384u), 768u);
    EXPECT_EQ(file.GetClamped<int>(Key("width"), Section("Engine"), 1024, 640, 16384), 1024);
    EXPECT_EQ(file.GetClamped<float>(Key("rate"), Section("Engine"), 2.0f, 0.0f, 10.0f), 2.0f);
    EXPECT_EQ(file.GetClamped<unsigned>(Key("absent"), Section("Engine"), 7u, 0u, 10u), 7u);
    EXPECT_EQ(Utility::ReadIniOrDefault<bool>(Key("width"), Section("Engine"), path, true), true);
    EXPECT_EQ(Utility::ReadIniOrDefault<bool>(Key("absent"), Section("Engine"), path, true), true);
    EXPECT_EQ(Utility::ReadIniOrDefault<int>(Key("ok"), Section("Engine"), path, 3), 0);
    EXPECT_EQ(m_problems, (std::vector<std::string>{
                              path + ": [Engine] height = -768 is not a whole number of 0 or more; using 768",
                              path + ": [Engine] width = wide is not a whole number; using 1024",
                              path + ": [Engine] rate = 1e999 is not a finite number; using 2",
                              path + ": [Engine] width = wide is neither 0 nor 1; using the default",
                          }));
}

// A comment starts at the first '#': a second one is part of the comment,
// never of the value, the header or the text before it.
TEST_F(IniFileTest, ACommentRunsFromTheFirstHashToTheEnd) {
    // One row per line to parse. For header rows, value holds the section name, and saved holds
    // the line as Save writes it.
    struct Case {
        const char* line;
        Kind kind;
        const char* value;  // the value of a key line, the name of a header
        const char* comment;
        const char* saved;
    };
    // Traces: "k = 5 #" keeps '#' as its comment character with an empty comment, and saves as "k
    // = 5 # " with a trailing space. For "##", the second '#' becomes the start of the comment "#
    // twice". A comment-only line that contains '=' is still Blank.
    const Case cases[] = {
        {"k = 5 # five # or six", Kind::KeyValue, "5", "five # or six", "k = 5 # five # or six"},
        {"k = 5 #", Kind::KeyValue, "5", "", "k = 5 # "},
        {"k = 5 ## twice", Kind::KeyValue, "5", "# twice", "k = 5 # # twice"},
        {"[H] # a # b", Kind::Header, "H", "a # b", "[H] # a # b"},
        {"# a = 1 # b", Kind::Blank, "", "a = 1 # b", " # a = 1 # b"},
    };
    for (const Case& c : cases) {
        // A default-built IniFile with Parse reads text without any file on disk.
        IniFile ini;
        ini.Parse(std::string("[S]\n") + c.line + "\n");
        ASSERT_EQ(ini.GetLines().size(), 2u) << c.line;
        const IniFile::Line& line = ini.GetLines()[1];
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(c.kind == Kind::Header ? line.section : line.value, c.value) << c.line;
        EXPECT_EQ(line.comment, c.comment) << c.line;
        EXPECT_EQ(line.commentChar, '#') << c.line;
        if (c.kind == Kind::KeyValue) {
            EXPECT_EQ(ini.GetValueOr(Key("k"), Section("S"), 0), 5) << c.line;
        }
        // Every row writes to the same file name; Write truncates the file, so no earlier row's
        // text remains.
        const std::string path = Write("hash.ini", std::string("[S]\n") + c.line + "\n");
        IniFile saved(path);
        ASSERT_TRUE(saved.Save()) << c.line;
        EXPECT_EQ(Read(path), std::string("[S]\n") + c.saved + "\n") << c.line;
    }
    // A line the reader does not understand is named without its comment.
    IniFile junk;
    junk.Parse("[S]\njunk # a # b\n");
    EXPECT_EQ(junk.DescribeUnreadLines(), "line 2: \"junk\" is neither a [section] nor a key = value line");
}

TEST_F(IniFileTest, UnreadLinesAreNamedByTheFirstAndCounted) {
    struct Case {
        const char* text;
        const char* description;
    };
    // Rows: a ';' comment counts as read, so it gives no description. Three unread lines are
    // described by the first one plus "(and 2 more like it)". Unprintable bytes show as '?', and
    // long text is cut short and ends in "...".
    const Case cases[] = {
        {"[A]\nk = v\n# comment\n\n; a comment of the other style\n", ""},
        {"[A]\nk = v\njunk here # note\n", "line 3: \"junk here\" is neither a [section] nor a key = value line"},
        {"x\n\x01\x02\nz\n", "line 1: \"x\" is neither a [section] nor a key = value line (and 2 more like it)"},
        {"\x01\xff long long long long long long long long long long text\n",
         "line 1: \"?? long long long long long long long lo...\" is neither a [section] nor a key = value line"},
    };
    for (const Case& c : cases) {
        Utility::IniFile file;
        file.Parse(c.text);
        EXPECT_EQ(file.DescribeUnreadLines(), c.description) << c.text;
    }
}
