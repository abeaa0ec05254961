/*
 * Finds the game's required start-up files and its log folder. CheckRequiredFiles tests each path
 * relative to the working folder. OpenLogs picks the first XDG state or cache folder it can
 * create, and opens the problem log and the HTML graphics log there. CloseLogs closes both.
 */
#include "core/GameFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "utility/Diagnostics.h"
#include "utility/HtmlLogger.h"

namespace App {

namespace {

// An XDG base folder: the variable when it holds an absolute path (the
// standard says a relative one is ignored), else the fallback under $HOME.
std::string BaseFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    // Only an absolute value is used. With neither an absolute variable nor an absolute HOME, the
    // empty result makes LogFolder skip this base.
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/" + underHome;
    return std::string();
}

bool MakeFolder(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Success is judged by the folder existing afterwards, so an existing folder counts. Creation
    // errors are held in ec rather than thrown.
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

const std::vector<std::string>& RequiredFiles() {
    static const std::vector<std::string> files = {
        "Config/menus/mainmenu.ini",
        "Config/Graphics/gfxGameAssets.ini",
        "Config/Graphics/gfxObjStates.ini",
    };
    return files;
}

bool CheckRequiredFiles(std::string* error) {
    for (const std::string& file : RequiredFiles()) {
        // errno is cleared so a stale value is not reported. A failure that sets no errno is
        // described as not a file.
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        std::error_code ec;
        if (in && !std::filesystem::is_directory(file, ec)) continue;
        const int err = errno;
        std::string cwd = std::filesystem::current_path(ec).string();
        if (error)
            *error = file + " cannot be read (" + (err ? std::strerror(err) : "not a file") + ") in the data folder " +
                     cwd + "; the game cannot start without it";
        return false;
    }
    return true;
}

std::string LogFolder() {
    // The state folder is tried first and the cache folder second. The first one that exists or
    // can be made wins; if neither works, the result is an empty string.
    for (const auto& base : {BaseFolder("XDG_STATE_HOME", ".local/state"), BaseFolder("XDG_CACHE_HOME", ".cache")}) {
        if (base.empty()) continue;
        const std::string folder = base + "/Mirav";
        if (MakeFolder(folder)) return folder;
    }
    return std::string();
}

void OpenLogs() {
    const std::string folder = LogFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "mirav: no state or cache folder can be made (set XDG_STATE_HOME); problems go to the terminal only\n");
        return;
    }
    const std::string gameLog = folder + "/mirav.log";
    if (!Utility::OpenProblemLog(gameLog))
        std::fprintf(stderr, "mirav: the game's log %s cannot be written; problems go to the terminal only\n",
                     gameLog.c_str());
    if (!GfxLog.Open(folder + "/GfxLog.html"))
        std::fprintf(stderr, "mirav: the graphics log %s/GfxLog.html cannot be written\n", folder.c_str());
    // Graphics refusals reach the player as well as the graphics log.
    GfxLog.SetForwardProblems(true);
}

void CloseLogs() {
    GfxLog.Close();
    GfxLog.SetForwardProblems(false);
    Utility::CloseProblemLog();
}

}  // namespace App
