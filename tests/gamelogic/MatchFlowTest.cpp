// The logic's states, the start of a game, bots, a human taking a bot over,
// the game over and its reset.
#include "MatchFixture.h"

#include <algorithm>
#include <cstring>

#include "ai/BotGameView.h"
#include "ai/TeamMan.h"
#include "events/types/NetworkEvents.h"
#include "physics/PhysProc.h"

namespace MatchTest {

using Flow = MatchFixture;

// The first frame delivers the queued initialisation and moves the logic only to kStarting, with
// the game-started flag set but no join confirmation sent yet; the second frame reaches kStarted,
// and the reports reach the recorder only with the queue delivery after it, which is why the names
// are read after ProcessEventQueue.
TEST_F(Flow, AGameStartsOnTheSecondFrameWithTheLocalPlayerBeforeTheLevel) {
    EXPECT_EQ(logic->GetState(), MiravGameLogic::kConstructed);
    QueueInit(0);
    stepper->Frame();
    EXPECT_EQ(logic->GetState(), MiravGameLogic::kStarting);
    EXPECT_EQ(GlobalGameState::Instance()->GetFlag(GlobalGameState::kGameStarted), 1);
    EXPECT_EQ(recorder.Count<EventTypes::EventUpdateGameIDs>(), 0u);
    stepper->Frame();
    EXPECT_EQ(logic->GetState(), MiravGameLogic::kStarted);
    EventSystem::ProcessEventQueue();

    const auto names = recorder.Names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), std::string("LtVInitializeGameView"));
    // Join confirmation of actor 0, its create report, the level, the start.
    ASSERT_GE(names.size(), 4u);
    // The names are kept in delivery order, so the join confirmation at index 1 puts the local
    // player ahead of every create report of the level.
    EXPECT_EQ(names[1], std::string("LtVJoinConfirmed"));
    const auto ids = recorder.Of<EventTypes::EventUpdateGameIDs>();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0]->GetPayload()->actorId, 0);
    EXPECT_EQ(ids[0]->GetPayload()->team, 0);
    const auto creates = recorder.Of<EventTypes::EventUpdateCreateActor>();
    // More than ten creates cover the local character and the level's actors; index 0 is the local
    // player with id 0, and index 1 is the ground.
    ASSERT_GT(creates.size(), 10u);
    EXPECT_EQ(creates[0]->GetPayload()->actorId, 0);
    EXPECT_STREQ(creates[0]->GetPayload()->typeName, "character");
    // The object state comes from the table (angel player: model 1, material 1).
    EXPECT_EQ(creates[0]->GetPayload()->objectState.stateId, 1);
    EXPECT_EQ(creates[0]->GetPayload()->objectState.modelId, 1);
    EXPECT_EQ(creates[0]->GetPayload()->objectState.materialId, 1);
    // Extents are half sizes, so a character one wide, three tall and one deep reports 0.5, 1.5,
    // 0.5.
    EXPECT_EQ(creates[0]->GetPayload()->extents, Vector3(0.5f, 1.5f, 0.5f));
    EXPECT_STREQ(creates[1]->GetPayload()->typeName, "plane");
    // The ground's top is at height 0.
    EXPECT_FLOAT_EQ(creates[1]->GetPayload()->position.y + creates[1]->GetPayload()->extents.y, 0.0f);
    EXPECT_EQ(names.back(), std::string("LtVStartGame"));
    EXPECT_EQ(recorder.Count<EventTypes::EventUpdateStartGame>(), 1u);
    // Flags of both teams were made by the level.
    std::vector<Flag*> flags;
    // The second argument picks the team; level 0 gives each team three available flags.
    logic->GetFlagMan().GetAvailableFlags(flags, 0);
    EXPECT_EQ(flags.size(), 3u);
    flags.clear();
    logic->GetFlagMan().GetAvailableFlags(flags, 1);
    EXPECT_EQ(flags.size(), 3u);

    // The next frame's processes bring every player in.
    stepper->Frame();
    EventSystem::ProcessEventQueue();
    // Every player, bots and the local one alike, sends exactly one spawn report on this frame, so
    // the count equals the manager's player count.
    EXPECT_EQ(recorder.Count<EventTypes::EventUpdateActorSpawn>(), logic->GetPlayerManager().Count());
    EXPECT_FALSE(logic->GetPlayerManager().GetPlayer(0)->IsDead());
}

// A pause holds the state machine even after the initialisation has been delivered: ten paused
// frames stay in kInitialised, one unpaused frame reaches kStarting, and pausing again keeps
// kStarting with no actors made until the next unpaused frame.
TEST_F(Flow, PausedFramesDeliverEventsButNeitherRunProcessesNorAdvance) {
    QueueInit(0);
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kPaused, 1);
    stepper->Frames(5);
    EXPECT_EQ(logic->GetState(), MiravGameLogic::kInitialised);  // delivered, but waiting
    stepper->Frames(5);
    EXPECT_EQ(logic->GetState(), MiravGameLogic::kInitialised);
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kPaused, 0);
    stepper->Frame();
    EXPECT_EQ(logic->GetState(), MiravGameLogic::kStarting);
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kPaused, 1);
    stepper->Frames(3);
    EXPECT_EQ(logic->GetState(), MiravGameLogic::kStarting);
    EXPECT_EQ(logic->GetActorMan().Count(), 0u);
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kPaused, 0);
    stepper->Frame();
    EXPECT_EQ(logic->GetState(), MiravGameLogic::kStarted);
}

TEST_F(Flow, BotsFillBothTeamsToTheLevelsTeamSize) {
    StartGame(0);
    // Level 0: four per team; the local player is one of team 0's.
    std::vector<Player*> team0, team1;
    logic->GetPlayerManager().GetTeamPlayers(team0, 0);
    logic->GetPlayerManager().GetTeamPlayers(team1, 1);
    EXPECT_EQ(team0.size(), 4u);
    EXPECT_EQ(team1.size(), 4u);
    AI::AIMan* ai = AI::AIMan::Instance();
    ASSERT_NE(ai, nullptr);
    // Team 0 has three bots because the local player fills its fourth slot, while team 1 gets all
    // four.
    EXPECT_EQ(ai->GetTeam(0)->GetBots().size(), 3u);
    EXPECT_EQ(ai->GetTeam(1)->GetBots().size(), 4u);
    // Each bot's view is attached to the logic.
    EXPECT_EQ(logic->GetViews().size(), 7u);
    // Bot-driven actors carry the type name "bot" rather than "character".
    for (Player* p : team1) EXPECT_STREQ(p->GetActor()->typeName, "bot");
}

// Six humans on team 1 exceed the level's team size of four, so team 1 needs zero bots rather than
// a negative number, while team 0 is filled with four; the manager grows by exactly those four.
TEST_F(Flow, MoreHumansThanTheTeamSizeAddNoBotsAndNeverANegativeNumber) {
    StartRules(0);
    for (int i = 0; i < 6; ++i) logic->CreatePlayer(1);
    const size_t before = logic->GetPlayerManager().Count();
    logic->LoadLevel();
    std::vector<Player*> team0, team1;
    logic->GetPlayerManager().GetTeamPlayers(team0, 0);
    logic->GetPlayerManager().GetTeamPlayers(team1, 1);
    EXPECT_EQ(team1.size(), 6u);
    EXPECT_EQ(team0.size(), 4u);
    EXPECT_EQ(logic->GetPlayerManager().Count(), before + 4u);
}

// Game mode flag 1 starts the level with only the local player, no flags, and no capture points
// for team 0.
TEST_F(Flow, SandboxModeAddsNoBotsFlagsOrCapturePoints) {
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kGameMode, 1);
    StartGame(0);
    EXPECT_EQ(logic->GetPlayerManager().Count(), 1u);
    EXPECT_TRUE(logic->GetFlagMan().Flags().empty());
    EXPECT_EQ(logic->GetCapMan()->GetCapturePoints(0), nullptr);
}

// Backdrop 1 sends no join confirmation, so no local character takes id 0 and the ground gets it
// instead.
TEST_F(Flow, TheMatchBehindTheMenusHasNoLocalPlayerAndNoVictory) {
    StartGame(1);
    EXPECT_TRUE(logic->IsBackdrop());
    EXPECT_FALSE(logic->IsVictoryEnabled());
    EXPECT_EQ(recorder.Count<EventTypes::EventUpdateGameIDs>(), 0u);
    // Only bots: the ground is the first actor.
    const auto creates = recorder.Of<EventTypes::EventUpdateCreateActor>();
    ASSERT_FALSE(creates.empty());
    EXPECT_EQ(creates[0]->GetPayload()->actorId, 0);
    EXPECT_STREQ(creates[0]->GetPayload()->typeName, "plane");
    for (const auto& [id, player] : logic->GetPlayerManager().Players())
        EXPECT_STREQ(player.GetActor()->typeName, "bot");
}

// The human takes over the first bot of team 1: the team and the views each lose one, the join
// confirmation names the bot's id and team 1, the actor's type becomes "character", and it
// respawns alive once.
TEST_F(Flow, AJoiningHumanTakesOverTheFirstBotOfItsTeam) {
    StartGame(0);
    AI::TeamMan* team1 = AI::AIMan::Instance()->GetTeam(1);
    ASSERT_FALSE(team1->GetBots().empty());
    const uint16_t botId = team1->GetBots().front()->GetActorId();
    const size_t bots = team1->GetBots().size();
    const size_t views = logic->GetViews().size();
    recorder.Clear();
    logic->CreatePlayer(1);
    EventSystem::ProcessEventQueue();
    EXPECT_EQ(team1->GetBots().size(), bots - 1);
    EXPECT_EQ(logic->GetViews().size(), views - 1);
    EXPECT_EQ(team1->GetBot(botId), nullptr);
    const auto ids = recorder.Of<EventTypes::EventUpdateGameIDs>();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0]->GetPayload()->actorId, static_cast<int16_t>(botId));
    EXPECT_EQ(ids[0]->GetPayload()->team, 1);
    EXPECT_STREQ(logic->GetActor(botId)->typeName, "character");
    EXPECT_EQ(recorder.Count<EventTypes::EventUpdateActorSpawn>(), 1u);
    EXPECT_FALSE(logic->GetPlayerManager().GetPlayer(botId)->IsDead());

    // A machine that goes silent hands its actor back to a bot.
    EventSystem::QueueEvent(std::make_shared<Networking::EventClientToBot>(static_cast<int16_t>(botId), 1));
    // EventClientToBot carrying that id and team puts the actor back in the team's bot list and
    // gives back its view.
    EventSystem::ProcessEventQueue();
    EXPECT_NE(team1->GetBot(botId), nullptr);
    EXPECT_EQ(logic->GetViews().size(), views);
    EXPECT_STREQ(logic->GetActor(botId)->typeName, "character");  // keeps its type
}

// StartRules loads no level and so makes no bots; the join instead creates a fresh character, and
// the last create report carries it at team 1's added spawn point.
TEST_F(Flow, AJoiningHumanWithoutABotGetsANewCharacterAtItsSpawnPoint) {
    StartRules(0);
    logic->GetSpawnManager()->AddSpawnPoint(1, Vector3(7.0f, 1.52f, -3.0f));
    logic->CreatePlayer(1);
    EventSystem::ProcessEventQueue();
    const auto creates = recorder.Of<EventTypes::EventUpdateCreateActor>();
    ASSERT_FALSE(creates.empty());
    EXPECT_STREQ(creates.back()->GetPayload()->typeName, "character");
    EXPECT_EQ(creates.back()->GetPayload()->position, Vector3(7.0f, 1.52f, -3.0f));
    EXPECT_EQ(creates.back()->GetPayload()->team, 1);
    EXPECT_EQ(recorder.Count<EventTypes::EventUpdateGameIDs>(), 1u);
}

// Game over (255, 0) tears down every manager and singleton but leaves the state at kStarted; the
// id counter is read before the reset, and the next match's local player takes exactly that id.
TEST_F(Flow, GameOverResetsEverythingButTheIdsKeepCounting) {
    StartGame(0);
    stepper->Frames(3);
    const uint16_t nextId = ActorMan::NextId();
    ASSERT_GT(logic->GetActorMan().Count(), 0u);
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateGameOver>(255, 0));
    EventSystem::ProcessEventQueue();
    EXPECT_EQ(logic->GetActorMan().Count(), 0u);
    EXPECT_EQ(logic->GetPlayerManager().Count(), 0u);
    EXPECT_TRUE(logic->GetFlagMan().Flags().empty());
    EXPECT_TRUE(logic->GetBlockMan()->AllBlocks().empty());
    EXPECT_FALSE(logic->GetProcessManager().HasProcesses());
    // The physics process registered as a global is cleared along with the AI singleton and the
    // score manager.
    EXPECT_EQ(Physics::GetPhysProc(), nullptr);
    EXPECT_EQ(AI::AIMan::Instance(), nullptr);
    EXPECT_TRUE(logic->GetViews().empty());  // the bots' views went with the AI
    EXPECT_EQ(logic->GetScoreMan(), nullptr);
    EXPECT_EQ(logic->GetState(), MiravGameLogic::kStarted);
    // Nothing runs after the reset.
    stepper->Frames(3);
    EXPECT_EQ(logic->GetActorMan().Count(), 0u);

    // The next match continues the ids.
    recorder.Clear();
    StartGame(0);
    const auto ids = recorder.Of<EventTypes::EventUpdateGameIDs>();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0]->GetPayload()->actorId, static_cast<int16_t>(nextId));
}

// Starting again without a game over gives the same process and actor counts, 4 + 4 players and 3
// + 4 bot views, and the global physics process matches the logic's own.
TEST_F(Flow, ASecondInitialisationWithoutAGameOverResetsFirst) {
    StartGame(0);
    stepper->Frames(2);
    const size_t processes = logic->GetProcessManager().Count();
    const size_t actors = logic->GetActorMan().Count();
    StartGame(0);
    stepper->Frames(2);
    // One match's worth of everything, not two.
    EXPECT_EQ(logic->GetProcessManager().Count(), processes);
    EXPECT_EQ(logic->GetActorMan().Count(), actors);
    EXPECT_EQ(logic->GetPlayerManager().Count(), 8u);
    EXPECT_EQ(logic->GetViews().size(), 7u);
    EXPECT_EQ(Physics::GetPhysProc(), logic->GetPhysProc());
    ASSERT_NE(AI::AIMan::Instance(), nullptr);
    EXPECT_EQ(AI::AIMan::Instance()->GetTeam(1)->GetBots().size(), 4u);
}

TEST_F(Flow, ActorIdsSkipTheNoActorValueAndIdsStillInUse) {
    StartRules(0);
    // The ground has id 0. Wrap the counter just below the no-actor value.
    ActorMan::SetNextId(0xFFFE);
    const BlockPtr a = MakeBlock(ActorTypes::kBox, Vector3(0, 5, 0));
    const BlockPtr b = MakeBlock(ActorTypes::kBox, Vector3(0, 7, 0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetId(), 0xFFFE);
    EXPECT_EQ(b->GetId(), 1);  // 0xFFFF means none, 0 is the ground's
    // Skipping the in-use id leaves id 0 mapped to the same ground actor.
    EXPECT_EQ(logic->GetActor(0), groundActor);
}

// Level 0 gives each team its own non-empty list of guard points, and the two lists differ.
TEST_F(Flow, GuardPointsComeFromTheLevelPerTeam) {
    StartGame(0);
    std::vector<Vector3> g0, g1;
    logic->GetGuardPoints(g0, 0);
    logic->GetGuardPoints(g1, 7);  // any team but 0 reads team 1's
    EXPECT_FALSE(g0.empty());
    EXPECT_FALSE(g1.empty());
    EXPECT_NE(g0, g1);
}

}  // namespace MatchTest

namespace MatchTest {

// A joining human takes over a bot as a death would spill it: a carried flag
// is reported dropped once and lies free; a bot that carries none drops no
// flag.
TEST_F(Flow, ATakenOverBotDropsOnlyAFlagItCarried) {
    StartGame(0);
    Run(48);  // the bots' first respawns
    AI::TeamMan* team1 = AI::AIMan::Instance()->GetTeam(1);
    ASSERT_GE(team1->GetBots().size(), 2u);
    const uint16_t carrierId = team1->GetBots().front()->GetActorId();
    // A team-0 flag made directly for the test, separate from the level's flags, for a team-1 bot
    // to carry.
    const ActorPtr flag = MakeFlagActor(0, 23, Vector3(0, 1.5f, 0));
    ASSERT_TRUE(flag);
    Player* carrier = logic->GetPlayerManager().GetPlayer(carrierId);
    ASSERT_FALSE(carrier->IsDead());
    ASSERT_EQ(carrier->carryingFlag, 0);
    // The pickup must succeed before the takeover; delivering the queue and clearing the recorder
    // keep the grab reports out of the counts that follow.
    ASSERT_TRUE(carrier->PickUpFlag(logic->GetBlockMan(), logic->GetBlock(flag->actorId)));
    EventSystem::ProcessEventQueue();
    recorder.Clear();

    // The takeover spills the carried flag once: one drop report naming the carrier and the flag,
    // the carrier's flag cleared, and the flag block free.
    logic->CreatePlayer(1);
    EventSystem::ProcessEventQueue();
    const auto drops = recorder.Of<EventTypes::EventUpdateFlagDropped>();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0]->GetPayload()->actorId, static_cast<int16_t>(carrierId));
    EXPECT_EQ(drops[0]->GetPayload()->flagId, static_cast<int16_t>(flag->actorId));
    EXPECT_EQ(carrier->carryingFlag, 0);
    EXPECT_EQ(logic->GetBlock(flag->actorId)->GetState(), BlockState::kFree);

    // The next bot of the team carries nothing: no flag is dropped.
    recorder.Clear();
    // This takes over the team's next bot, so one join confirmation follows, with no drop.
    logic->CreatePlayer(1);
    EventSystem::ProcessEventQueue();
    EXPECT_EQ(recorder.Count<EventTypes::EventUpdateGameIDs>(), 1u);
    EXPECT_EQ(recorder.Count<EventTypes::EventUpdateFlagDropped>(), 0u);
}

}  // namespace MatchTest
