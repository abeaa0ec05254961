/*
 * Checks the HTML logger and the game's problem reporting through their outcomes: what reaches the
 * debug output, the problem sink, the HTML file and the plain game log. A closed logger writes
 * nothing anywhere, an open one writes numbered table rows and a closing row. With forwarding on,
 * refusals go to the sink and game log once each, while plain rows stay in the file. Each test
 * uses temporary paths and removes them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "utility/Diagnostics.h"
#include "utility/HtmlLogger.h"
#include "support/TempPath.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(HtmlLogger, GameLogsAreClosedAndWriteNothing) {
    for (HtmlLogger* log : {&GfxLog, &NetworkingLog}) {
        EXPECT_FALSE(log->IsOpen());
        std::vector<std::string> mirrored;
        // The lambda holds a reference to a local vector, so it is cleared again below; left set
        // on these global logs, later tests would call into a dead vector.
        log->SetDebugOutput([&](const std::string& s) { mirrored.push_back(s); });
        log->Log(HtmlLogger::LOG_ERROR, "%s", "x");
        log->Log(HtmlLogger::LOG_INFO, "value %d", 3);
        EXPECT_TRUE(mirrored.empty());
        EXPECT_EQ(log->GetCounter(), 0);
        log->Close();  // a no-op
        log->SetDebugOutput(nullptr);
    }
    EXPECT_EQ(GfxLog.GetFileName(), "Logs/GfxLog.html");
    EXPECT_EQ(NetworkingLog.GetFileName(), "Logs/networkingLog.html");
}

TEST(HtmlLogger, ClosedLogCreatesNoFile) {
    const std::string path = TestSupport::TempPath("mirav_closed_log.html");
    std::remove(path.c_str());
    {
        HtmlLogger log(path);
        log.Log(HtmlLogger::LOG_ERROR, "nothing %d", 1);
        log.Close();
    }
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST(HtmlLogger, LevelClassNames) {
    struct Case {
        int level;
        const char* name;
    };
    // Levels 1 to 4 have names of their own; 0, 5 and -1 all fall back to LOG_INFO.
    for (const auto& c : std::vector<Case>{{1, "LOG_ALLOC"},
                                           {2, "LOG_RELEASE"},
                                           {3, "LOG_WARNING"},
                                           {4, "LOG_ERROR"},
                                           {0, "LOG_INFO"},
                                           {5, "LOG_INFO"},
                                           {-1, "LOG_INFO"}}) {
        EXPECT_STREQ(HtmlLogger::ClassName(c.level), c.name) << c.level;
    }
}

TEST(HtmlLogger, OpenLogWritesNumberedRows) {
    const std::string path = TestSupport::TempPath("mirav_htmllog_test.html");
    std::remove(path.c_str());
    std::vector<std::string> mirrored;
    {
        HtmlLogger log(path);
        log.SetDebugOutput([&](const std::string& s) { mirrored.push_back(s); });
        ASSERT_TRUE(log.Open());
        log.Log(HtmlLogger::LOG_WARNING, "Texture %d of %s", 7, "walls");
        // Level 9 is outside the named range, so its row is expected under LOG_INFO; the
        // 5000-character text checks that nothing is cut.
        log.Log(9, "%s", std::string(5000, 'a').c_str());  // no length limit
        log.Close();
        EXPECT_FALSE(log.IsOpen());
    }
    const std::string text = ReadAll(path);
    // The time cell is four numbers joined by "::", the last of up to three digits.
    const std::regex row1(
        "<TR class=\"LOG_WARNING\"><TD class=\"LOG_COUNTER\"><pre>\\[1\\]</pre></TD>"
        "<TD class=\"LOG_TIME\"><pre>[0-9]{1,2}::[0-9]{1,2}::[0-9]{1,2}::[0-9]{1,3}</pre></TD>"
        "<TD class=\"LOG_WARNING\"><pre>Texture 7 of walls</pre></TD></TR>\n");
    EXPECT_TRUE(std::regex_search(text, row1)) << text.substr(0, 400);
    EXPECT_NE(text.find("<pre>[2]</pre>"), std::string::npos);
    EXPECT_NE(text.find("<TD class=\"LOG_INFO\"><pre>" + std::string(5000, 'a') + "</pre>"), std::string::npos);
    // Close writes a third row, classed LOG_RELEASE, holding "Log End".
    EXPECT_NE(text.find("<TR class=\"LOG_RELEASE\"><TD class=\"LOG_COUNTER\"><pre>[3]</pre>"), std::string::npos);
    EXPECT_NE(text.find("<pre>Log End</pre>"), std::string::npos);
    const std::string tail = "</TABLE></pre></body></HTML>\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Each mirrored line ends in a newline; the long second line is not checked here.
    ASSERT_EQ(mirrored.size(), 3u);
    EXPECT_EQ(mirrored[0], "Texture 7 of walls\n");
    EXPECT_EQ(mirrored[2], "Log End\n");
    std::remove(path.c_str());
}

TEST(HtmlLogger, OpenFailsForAnUnwritablePath) {
    HtmlLogger log("/nonexistent-dir-for-mirav/x.html");
    EXPECT_FALSE(log.Open());
    EXPECT_FALSE(log.IsOpen());
}

// The game's set-up: refusals reach the player (the problem sink stands in
// for the terminal) once each and are written to the game's log too; other
// warnings, such as a look-up by tag that fails every frame, stay in the file.
TEST(HtmlLogger, RefusalsAreToldOnceAndOtherRowsStayInTheFile) {
    const std::string path = TestSupport::TempPath("mirav_htmllog_forward.html");
    const std::string gameLog = TestSupport::TempPath("mirav_game_problems.log");
    std::vector<std::string> told;
    // Each told problem is kept as "E " or "W " followed by its text, so the order and severity
    // can be compared at the end.
    Utility::SetProblemSink([&](Utility::Severity s, const std::string& m) {
        told.push_back(std::string(s == Utility::Severity::Error ? "E " : "W ") + m);
    });
    ASSERT_TRUE(Utility::OpenProblemLog(gameLog));
    {
        HtmlLogger log("unused.html");
        std::vector<std::string> mirrored;
        log.SetDebugOutput([&](const std::string& s) { mirrored.push_back(s); });
        log.SetForwardProblems(true);
        // Not open yet: a refusal is still told, a plain row is dropped.
        log.Refusal(HtmlLogger::LOG_WARNING, "%s: not a PNG image; drawn without a texture", "Textures/A.png");
        log.Log(HtmlLogger::LOG_WARNING, "before opening");
        ASSERT_TRUE(log.Open(path));
        EXPECT_EQ(log.GetFileName(), path);
        // The same refusal and warning three times over, as a per-frame failure would repeat them.
        for (int frame = 0; frame < 3; ++frame) {
            log.Refusal(HtmlLogger::LOG_ERROR, "Effects/B.fx: line %d: unexpected 'x'; left out", 4);
            log.Log(HtmlLogger::LOG_WARNING, "Texture with tag %d cannot be found", 9);
        }
        log.Close();
        // With forwarding on, nothing is mirrored to debug output.
        EXPECT_TRUE(mirrored.empty());
        const std::string html = ReadAll(path);
        EXPECT_NE(html.find("<TD class=\"LOG_ERROR\"><pre>Effects/B.fx: line 4"), std::string::npos) << html;
        EXPECT_NE(html.find("Texture with tag 9 cannot be found"), std::string::npos);
        EXPECT_EQ(html.find("before opening"), std::string::npos);
    }
    // The game log is read only after CloseProblemLog.
    Utility::CloseProblemLog();
    Utility::SetProblemSink(nullptr);
    // One entry for each distinct refusal although B.fx was refused three times; the tag warning
    // never reaches the sink.
    EXPECT_EQ(told, (std::vector<std::string>{"W Textures/A.png: not a PNG image; drawn without a texture",
                                              "E Effects/B.fx: line 4: unexpected 'x'; left out"}));
    // The game log prefixes each line with "warning: " or "error: ".
    EXPECT_EQ(ReadAll(gameLog),
              "warning: Textures/A.png: not a PNG image; drawn without a texture\n"
              "error: Effects/B.fx: line 4: unexpected 'x'; left out\n");
    std::remove(path.c_str());
    std::remove(gameLog.c_str());
}

// A message of several lines (a shader compiler's log) is one line in the
// game's log.
TEST(HtmlLogger, TheGameLogHoldsOneLineAProblem) {
    const std::string gameLog = TestSupport::TempPath("mirav_game_oneline.log");
    Utility::SetProblemSink([](Utility::Severity, const std::string&) {});
    ASSERT_TRUE(Utility::OpenProblemLog(gameLog));
    // Each newline inside becomes " | " and the trailing one is dropped, as the expected line
    // shows.
    Utility::ReportError("Effects/C.fx: technique T:\n0:3(1): error: x undeclared\n0:4(1): error: y\n");
    Utility::CloseProblemLog();
    Utility::SetProblemSink(nullptr);
    EXPECT_EQ(ReadAll(gameLog), "error: Effects/C.fx: technique T: | 0:3(1): error: x undeclared | 0:4(1): error: y\n");
    // A path in a missing folder makes OpenProblemLog return false.
    EXPECT_FALSE(Utility::OpenProblemLog("/nonexistent-dir-for-mirav/mirav.log"));
    std::remove(gameLog.c_str());
}
