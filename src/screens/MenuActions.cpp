/*
 * Turns a menu button's action string into changes to the global game-state flags and user config,
 * and into events for the view and logic. DispatchMenuAction matches the string against fixed
 * names; names it does not know have no effect, and nothing happens without a game-state instance.
 * The unnamed helpers share the multiplayer and joining-machine flags: StartNextGame reads them to
 * choose how the next game begins, and LeaveNetwork reads them to choose what to shut down before
 * clearing multiplayer.
 */
#include "screens/MenuActions.h"

#include <cctype>

#include "events/EventManager.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/ViewEvents.h"
#include "gamelogic/GlobalGameState.h"
#include "gfx/DrawScreen.h"
#include "screens/LocalPlayer.h"

namespace GameLogicView {

namespace {

using G = GlobalGameState;

// These helpers do not check the instance; they are reached only through DispatchMenuAction, which
// returns early when there is none.
uint8_t Flag(int i) { return G::Instance()->GetFlag(i); }
void SetFlag(int i, uint8_t v) { G::Instance()->SetFlag(i, v); }

void StartNextGame() {
    // Only a flag value of exactly 1 counts as multiplayer; any other value starts game logic
    // directly with argument 0.
    if (Flag(G::kMultiplayer) == 1)
        EventSystem::QueueEvent(new EventTypes::EventSetupMultiplayer());
    else
        EventSystem::QueueEvent(new EventTypes::EventUpdateInitializeGameLogic(0));
}

// Takes down the network side this machine runs, then leaves network play.
void LeaveNetwork() {
    if (Flag(G::kMultiplayer) == 1) {
        if (Flag(G::kJoiningMachine) == 1)
            EventSystem::QueueEvent(new EventTypes::EventShutDownNetLogic());
        else
            EventSystem::QueueEvent(new EventTypes::EventShutDownNetView());
    }
    // The flag is cleared even when it was already 0, so in single-player this only writes 0
    // again.
    SetFlag(G::kMultiplayer, 0);
}

void SetInvert(bool on) {
    G* g = G::Instance();
    // The config is saved before it is applied, so the saved file and the running game agree.
    g->GetUserConfig().inverty = on;
    g->GetUserConfig().Save();
    g->ApplyUserConfig();
}

}  // namespace

// Accepts "level" followed by decimal digits, giving 0 to 255, and returns -1 for anything else.
// For example, "level12" gives n = 1, then 12; "level", "level1a" and "level256" all give -1.
int LevelNumberOfAction(const std::string& action) {
    // On a string shorter than five characters, compare sees the whole string, which differs from
    // "level", so "lev" is rejected.
    if (action.compare(0, 5, "level") != 0 || action.size() == 5) return -1;
    int n = 0;
    for (size_t i = 5; i < action.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(action[i]))) return -1;
        n = n * 10 + (action[i] - '0');
        // Checking after each digit stops long digit strings before int overflow and keeps the
        // result within uint8_t.
        if (n > 255) return -1;
    }
    return n;
}

void DispatchMenuAction(const std::string& a) {
    if (!G::Instance()) return;
    if (a == "closescreen") {
        // Back to following the local player, when there is one (the
        // menus over the backdrop have none).
        if (PublishedLocalActor() != kNoLocalActor)
            if (Gfx::DrawScreen* s = Gfx::DrawScreen::Instance())
                s->SetCameraTarget(static_cast<uint16_t>(PublishedLocalActor()));
        EventSystem::QueueEvent(new EventTypes::EventScreenClose());
    } else if (a == "mainMenuStart") {
        EventSystem::QueueEvent(new EventTypes::EventCreateStartGameMenu());
    } else if (a == "mainMenuJoin") {
        // Both flags are set before the setup event is queued, so setup runs with this machine
        // marked as joining; the join menu is queued after it.
        SetFlag(G::kMultiplayer, 1);
        SetFlag(G::kJoiningMachine, 1);
        EventSystem::QueueEvent(new EventTypes::EventSetupMultiplayer());
        EventSystem::QueueEvent(new EventTypes::EventCreateJoinGameMenu());
    } else if (a == "mainMenuExit") {
        EventSystem::QueueEvent(new EventTypes::EventUpdateGameOver(255, 1));
    } else if (a == "mainMenuOptions") {
        EventSystem::QueueEvent(new EventTypes::EventCreateOptionsMenu());
    } else if (a == "mainMenuCredits") {
        EventSystem::QueueEvent(new EventTypes::EventCreateCreditsMenu());
    } else if (a == "StartGameEndGameScreen") {
        StartNextGame();
    } else if (a == "StartGame") {
        EventSystem::QueueEvent(new EventTypes::EventUpdateGameOver(255, 0));
        StartNextGame();
    } else if (a == "JoinGame") {
        EventSystem::QueueEvent(new EventTypes::EventUpdateGameOver(255, 0));
        // The join event is triggered at once, not queued, so the join screen's handler runs
        // before this returns; the game-over event queued above is handled later.
        EventSystem::TriggerEvent(EventTypes::EventJoinSelectedGame());
    } else if (a == "GoBack") {
        LeaveNetwork();
        EventSystem::QueueEvent(new EventTypes::EventCreateMainMenu());
    } else if (a == "KeepPlaying") {
        EventSystem::QueueEvent(new EventTypes::EventUpdateKeepPlaying());
    } else if (a == "StopPlaying") {
        LeaveNetwork();
        EventSystem::QueueEvent(new EventTypes::EventUpdateGameOver(255, 0));
    } else if (a == "teamAngels") {
        SetFlag(G::kTeam, 0);
    } else if (a == "teamDemons") {
        SetFlag(G::kTeam, 1);
    } else if (a.compare(0, 5, "level") == 0) {
        const int n = LevelNumberOfAction(a);
        if (n >= 0) SetFlag(G::kLevel, static_cast<uint8_t>(n));
    } else if (a == "modeCTF") {
        SetFlag(G::kGameMode, 0);
    } else if (a == "modeSandbox") {
        SetFlag(G::kGameMode, 1);
    } else if (a == "netSingle") {
        SetFlag(G::kMultiplayer, 0);
    } else if (a == "netMulti") {
        SetFlag(G::kMultiplayer, 1);
        // Hosting means multiplayer with the joining-machine flag off; LeaveNetwork later shuts
        // down the net view for this case.
        SetFlag(G::kJoiningMachine, 0);
    } else if (a == "invertOn") {
        SetInvert(true);
    } else if (a == "invertOff") {
        SetInvert(false);
    }
}

}  // namespace GameLogicView
