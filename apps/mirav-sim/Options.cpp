/*
 * Turns the command line into an Options value and prints the usage and help texts. ParseArgs
 * reads the arguments once from left to right: bare switches set a flag, and every other option
 * takes the next argument as its value, checked by ParseInt, ParseDouble or ValidFlagScript
 * against a fixed range or form. Pairs of options that must go together are checked only after the
 * last argument, so their order on the line does not matter. CheckJoinAddress is separate: main
 * calls it after ParseArgs and after --help has been handled.
 */
#include "Options.h"

#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>

#include "networking/NetworkSettings.h"

namespace Sim {

namespace {

// Uses base 10 only and writes out only on success. The range is tested on the long before
// narrowing, and every caller's bounds fit in an int. Example: "300" for --level (0..255) fails,
// while "7" gives 7.
bool ParseInt(const char* text, int& out, long lo, long hi) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // end == text catches text with no digits, such as "" or "x". *end != '\0' catches trailing
    // characters, such as "5x". strtol skips leading whitespace, so " 5" passes.
    if (!end || *end != '\0' || end == text || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// The same checks as ParseInt, for decimals.
bool ParseDouble(const char* text, double& out, double lo, double hi) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The range test is written as a negation so that NaN, which fails every comparison, is
    // refused. strtod accepts "nan", and "inf" is above any hi used here.
    if (!end || *end != '\0' || end == text || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

// Steps "cT", "gT" or "dT" with T 0 or 1, separated by commas.
bool ValidFlagScript(const std::string& script) {
    // Each step is the text between commas, so an empty step fails the size test. Example: "c1,g0"
    // yields "c1", then "g0" and returns true. "c1," ends on an empty step and ",c1" starts on
    // one, so both fail.
    if (script.empty()) return false;
    size_t at = 0;
    while (true) {
        const size_t end = script.find(',', at);
        const std::string step = script.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A step must be exactly a letter from c, g or d followed by 0 or 1. "c2" and "cc1" both
        // fail.
        if (step.size() != 2 || std::string("cgd").find(step[0]) == std::string::npos || (step[1] != '0' && step[1] != '1'))
            return false;
        // The last step has no comma after it, and passing it ends the walk.
        if (end == std::string::npos) return true;
        at = end + 1;
    }
}

}  // namespace

// Goes to stderr because main prints it right after ParseArgs refuses the command line.
void PrintUsage() {
    std::fprintf(stderr,
                 "usage: mirav-sim [--data DIR] [--level N] [--teamsize K] [--seed S] [--minutes M]\n"
                 "                 [--matches X] [--backdrop] [--memory-every M] [--trace SECONDS] [--events]\n"
                 "       network mode, in real time (one machine per process):\n"
                 "                 --host | --join ADDRESS|any  [--port P] [--announce ADDRESSES] [--bind ADDRESS]\n"
                 "                 [--idle] [--no-bots] [--flag-script STEPS] [--team T] [--join-wait SECONDS]\n"
                 "                 [--joins N --stay SECONDS] [--hud] [--input-fps N [--input-seconds S] [--input-heading D]]\n"
                 "                 [--end-after-takeovers N]\n");
}

// Goes to stdout and runs only for --help, with exit code 0.
void PrintHelp() {
    std::printf(
        "mirav-sim: whole Mirav matches without a window, bots on both teams (the\n"
        "local player is handed to a bot), one summary line per match.\n"
        "\n"
        "  --data DIR          the game's data folder (default: the working directory)\n"
        "  --level N           level number from Levels/levels.ini (default 0)\n"
        "  --teamsize K        players per team, 1..16 (default: the level's own)\n"
        "  --seed S            run seed; 0 keeps every generator's own (default 0)\n"
        "  --minutes M         game minutes per match at most (default 15)\n"
        "  --matches X         matches to play one after another (default 1)\n"
        "  --backdrop          the menu's backdrop match (never won)\n"
        "  --memory-every M    a memory line every M game minutes\n"
        "  --trace SECONDS     a snapshot of the bots every SECONDS game seconds\n"
        "  --events            print the match's main reports as they come\n"
        "  --no-bots           nobody drives the players: they stand where they are\n"
        "  --help              this text\n"
        "\n"
        "Network mode, in real time (one machine per process):\n"
        "  --host              host a match; this machine's own player is handed to a bot,\n"
        "                      and the host prints its flags whenever they change\n"
        "  --join ADDRESS      join the host at the IPv4 ADDRESS on the game port: the join\n"
        "                      request goes straight there, no announcement is needed\n"
        "  --join any          join the first host whose announcement is heard\n"
        "  --port P            the game port (default: Config/Networking.ini's)\n"
        "  --announce ADDRESSES  where a host announces its game (default: the file's)\n"
        "  --bind ADDRESS      the address of this machine's game socket (default: the file's)\n"
        "  --team T            the joining player's team, 0 or 1 (default 0)\n"
        "  --idle              this machine's own player gives no commands: a host's stands\n"
        "                      idle instead of playing as a bot, a joined one follows no\n"
        "                      script\n"
        "  --join-wait SECONDS a joining machine gives up when no game has started for it\n"
        "                      within this many seconds of a join (default 30)\n"
        "  --joins N           join N times, leaving the match in between (needs --stay)\n"
        "  --stay SECONDS      game seconds each join lasts (default: to the match's end)\n"
        "  --hud               print what the joined machine's head-up display shows of\n"
        "                      the flags and the score, once a join has settled and when\n"
        "                      it ends\n"
        "  --input-fps N       (--join) the player walks, turns and looks every frame of a\n"
        "                      display running N frames a second and presses a key every\n"
        "                      half second, for --input-seconds S (default 10), its walk\n"
        "                      leading along --input-heading D degrees (0: +z, 90: +x);\n"
        "                      without it, a short seeded walk, pick-up and throw\n"
        "  --flag-script STEPS the host moves flags through the match's rules, one step\n"
        "                      after another (comma-separated): cT a flag of team T is\n"
        "                      brought to a capture point of the other team (captured),\n"
        "                      gT this machine's player takes a flag of team T, dT a flag\n"
        "                      of team T is knocked off its home and lies there until the\n"
        "                      match ends\n"
        "  --end-after-takeovers N  (--host) the match ends a game second after a bot took\n"
        "                      over a joined machine's player for the N-th time (at\n"
        "                      --minutes at the latest)\n"
        "\n"
        "Exit status: 0 after the matches ran, 2 for a bad command line or data folder,\n"
        "3 when the level cannot be loaded (no match is played), 4 when a joined\n"
        "machine's host fell silent during the match, 5 when no game was joined within\n"
        "the join wait, 6 when the host's flag script could not be carried out.\n");
}

// A non-joining machine or "any" passes untouched. Otherwise only whether Networking::MakeAddress
// accepts the text matters: the port 0 and the filled address are thrown away.
bool CheckJoinAddress(const Options& o) {
    if (!o.join || o.joinAddress == "any") return true;
    sockaddr_in address{};
    if (Networking::MakeAddress(o.joinAddress, 0, address)) return true;
    std::fprintf(stderr, "mirav-sim: --join needs an IPv4 address or any, not %s\n", o.joinAddress.c_str());
    return false;
}

// Options not named on the line keep the defaults already in o. An option given twice keeps its
// last value.
bool ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Returns at once, so arguments after --help, even bad ones, and the combination checks
        // below are never examined.
        if (a == "--help" || a == "-h") {
            o.help = true;
            return true;
        }
        if (a == "--backdrop") {
            o.backdrop = true;
            continue;
        }
        if (a == "--events") {
            o.events = true;
            continue;
        }
        if (a == "--host") {
            o.host = true;
            continue;
        }
        if (a == "--idle") {
            o.idleLocal = true;
            continue;
        }
        if (a == "--hud") {
            o.hud = true;
            continue;
        }
        if (a == "--no-bots") {
            o.noBots = true;
            continue;
        }
        // Every argument that is not a bare switch, unknown ones included, must have a value after
        // it. An unknown option given last is therefore reported as needing a value.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "mirav-sim: %s needs a value\n", a.c_str());
            return false;
        }
        // Consumes the value so the loop resumes after it. The value is taken as it stands, even
        // if it starts with "--": "--data --host" sets dataDir to "--host".
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--data")
            o.dataDir = v;
        else if (a == "--level")
            ok = ParseInt(v, o.level, 0, 255);
        else if (a == "--teamsize")
            ok = ParseInt(v, o.teamSize, 1, 16);
        else if (a == "--seed")
            ok = ParseInt(v, o.seed, -2147483647L, 2147483647L);
        else if (a == "--minutes")
            ok = ParseDouble(v, o.minutes, 0.0, 1.0e6);
        else if (a == "--matches")
            ok = ParseInt(v, o.matches, 1, 1000000);
        else if (a == "--memory-every")
            ok = ParseDouble(v, o.memoryEvery, 0.0, 1.0e6);
        else if (a == "--trace")
            ok = ParseDouble(v, o.traceEvery, 0.0, 1.0e6);
        else if (a == "--join") {
            // Stored as given; whether it is "any" or an IPv4 address is judged only by
            // CheckJoinAddress.
            o.join = true;
            o.joinAddress = v;
        } else if (a == "--port")
            ok = ParseInt(v, o.port, 1, 65535);
        else if (a == "--announce")
            o.announcementAddress = v;
        else if (a == "--bind")
            o.bindAddress = v;
        else if (a == "--team")
            ok = ParseInt(v, o.team, 0, 1);
        else if (a == "--join-wait")
            ok = ParseDouble(v, o.joinWaitSeconds, 0.0, 1.0e6);
        else if (a == "--joins")
            ok = ParseInt(v, o.joins, 1, 1000);
        else if (a == "--stay")
            ok = ParseDouble(v, o.staySeconds, 0.0, 1.0e6);
        else if (a == "--flag-script")
            ok = ValidFlagScript(o.flagScript = v);
        else if (a == "--input-fps")
            ok = ParseInt(v, o.inputFps, 1, 100000);
        else if (a == "--input-seconds")
            ok = ParseDouble(v, o.inputSeconds, 1.0, 3600.0);
        else if (a == "--end-after-takeovers")
            ok = ParseInt(v, o.endAfterTakeovers, 1, 1000);
        else if (a == "--input-heading")
            ok = ParseDouble(v, o.inputHeading, -360.0, 360.0);
        else {
            // Reached only after the following argument was already taken as this option's value.
            std::fprintf(stderr, "mirav-sim: unknown option %s\n", a.c_str());
            return false;
        }
        // The message repeats the option and its rejected text. A rejected --flag-script has
        // already been stored in o, but the false return ends the run.
        if (!ok) {
            std::fprintf(stderr, "mirav-sim: bad value for %s: %s\n", a.c_str(), v);
            return false;
        }
    }
    // The checks below see the final values of all options.
    if (o.host && o.join) {
        std::fprintf(stderr, "mirav-sim: --host and --join exclude each other\n");
        return false;
    }
    if (!o.flagScript.empty() && !o.host) {
        std::fprintf(stderr, "mirav-sim: --flag-script needs --host\n");
        return false;
    }
    // The parser's lower bound of 1 means any value given makes this test true, and the default 0
    // means none was given.
    if (o.endAfterTakeovers > 0 && !o.host) {
        std::fprintf(stderr, "mirav-sim: --end-after-takeovers needs --host\n");
        return false;
    }
    // joins defaults to 1, so "--joins 1" alone passes, while 2 or more, any --stay above 0, or
    // --hud each need --join.
    if ((o.joins > 1 || o.staySeconds > 0.0 || o.hud) && !o.join) {
        std::fprintf(stderr, "mirav-sim: --joins, --stay and --hud need --join\n");
        return false;
    }
    // "--stay 0" leaves staySeconds at 0, meaning a join lasts to the match's end, so "--joins 2
    // --stay 0" is refused here.
    if (o.joins > 1 && !(o.staySeconds > 0.0)) {
        std::fprintf(stderr, "mirav-sim: --joins above 1 needs --stay (a join that lasts the match leaves no room)\n");
        return false;
    }
    return true;
}

}  // namespace Sim
