// mirav-sim's command line: which level, how many players, seed, length and
// number of matches, the menu backdrop, and what to print along the way.
#pragma once

#include <string>

namespace Sim {

struct Options {
    std::string dataDir;  // the game's data folder; the working directory when empty
    int level = 0;
    int teamSize = 0;  // players per team; 0 keeps the level's own
    int seed = 0;      // the run seed: 0 keeps every generator's own seed
    double minutes = 15.0;
    int matches = 1;
    bool backdrop = false;      // the bot match behind the menus (never won)
    double memoryEvery = 0.0;   // game minutes between memory lines; 0 none
    double traceEvery = 0.0;    // game seconds between snapshots of the bots; 0 none
    bool events = false;        // print the match's main reports as they come
    bool help = false;          // --help: print the help and run nothing

    // Network mode (real time; see NetMatch.h).
    bool host = false;
    bool join = false;
    bool idleLocal = false;           // --idle: this machine's own player gives no commands
    std::string joinAddress;          // the host to join: an IPv4 address, or "any"
    int port = -1;                    // -1: Config/Networking.ini's
    std::string announcementAddress;  // empty: the file's
    std::string bindAddress;          // empty: the file's
    int team = 0;                     // the joining player's team
    double joinWaitSeconds = 30.0;    // a joining machine gives up after this
    // A joining machine's player given as by a display of this many frames
    // a second: a walk, a turn and a view every frame and a press every half
    // second, for inputSeconds (0: the small seeded script instead).
    int inputFps = 0;
    double inputSeconds = 10.0;
    double inputHeading = 0.0;  // degrees about the vertical from +z toward +x: where its walk leads
    int joins = 1;                    // joins one after another (leaving in between)
    double staySeconds = 0.0;         // game seconds a join lasts; 0: to the match's end
    bool hud = false;                 // print what the joined machine's HUD shows
    bool noBots = false;              // nobody drives the players (they stand where they are)
    std::string flagScript;           // the host's scripted flag moves ("c1,c0,g1,d0")
    // The host ends the match a game second after the n-th time a bot took
    // over a joined machine's player (0: only --minutes ends it).
    int endAfterTakeovers = 0;
};

// mirav-sim's exit codes.
enum ExitCode {
    kExitOk = 0,
    kExitUsage = 2,        // a bad command line or data folder
    kExitLevel = 3,        // the level cannot be loaded
    kExitHostSilent = 4,   // a joined machine's host fell silent during the match
    kExitNotJoined = 5,    // no game joined within the join wait
    kExitFlagScript = 6,   // the host's flag script could not be carried out
};

// False (with a message on stderr) for an unknown option or a bad value.
bool ParseArgs(int argc, char** argv, Options& out);
// False, with the one-line refusal on stderr, when --join names neither
// "any" nor an IPv4 address. Checked before anything else is printed or
// opened, so a machine that cannot join says nothing of a join.
bool CheckJoinAddress(const Options& o);
void PrintUsage();
// The help of --help, on standard output.
void PrintHelp();

}  // namespace Sim
