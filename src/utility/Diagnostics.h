// Problems found in outside input (configuration, data files) that the game
// survives but a player or developer should see. Written to standard error
// and, once the game has opened one, to its log file, each distinct line once;
// tests install a sink (which gets every report) to check that a problem was
// reported.
#pragma once

#include <functional>
#include <string>

namespace Utility {

enum class Severity { Warning, Error };

using ProblemSink = std::function<void(Severity, const std::string&)>;

void ReportWarning(const std::string& message);
void ReportError(const std::string& message);

// Replaces where problems go; an empty sink restores standard error.
void SetProblemSink(ProblemSink sink);

// Starts the game's log: every problem reported afterwards is also written to
// this file (emptied first), one line each. False when it cannot be written.
bool OpenProblemLog(const std::string& path);
void CloseProblemLog();

}  // namespace Utility
