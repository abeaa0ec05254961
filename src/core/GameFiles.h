// The files the game cannot start without, checked before the window opens,
// and the player's state folder where the game writes its logs.
#pragma once

#include <string>
#include <vector>

namespace App {

// Relative to the data folder: the main menu, the asset list and the render
// states the asset list is drawn with.
const std::vector<std::string>& RequiredFiles();

// False, with one line naming the first missing or unreadable file and why,
// when a required file cannot be read from the working folder.
bool CheckRequiredFiles(std::string* error);

// $XDG_STATE_HOME/Mirav (else ~/.local/state/Mirav), or the cache folder
// ($XDG_CACHE_HOME, else ~/.cache)/Mirav when the state folder cannot be made;
// "" when neither can.
std::string LogFolder();

// Opens the game's log (mirav.log: every reported problem) and the graphics
// log (GfxLog.html, whose warnings and errors are reported as problems too)
// in LogFolder(). Says on standard error where they are, or that they could
// not be written.
void OpenLogs();
void CloseLogs();

}  // namespace App
