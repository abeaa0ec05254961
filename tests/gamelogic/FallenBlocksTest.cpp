// Blocks knocked out of the level (below its floor) fade and are deleted;
// blocks in the level, in a hand or a pouch, and flags are left alone.
#include "MatchFixture.h"

#include "gamelogic/FallenBlocks.h"

#include <cmath>

namespace MatchTest {

class FallenBlocks : public MatchFixture {};

TEST_F(FallenBlocks, BlocksBelowTheFloorFadeAndGoOthersStay) {
    StartRules(0);
    struct Case {
        const char* what;
        float y;
        int32_t state;  // -1: as created (free)
        bool goes;
    } cases[] = {
        {"lying on the floor", 0.5f, -1, false},
        {"sunk a little", -9.0f, -1, false},
        {"fallen out", -10.5f, -1, true},
        {"far below, thrown", -5000.0f, BlockState::kThrown, true},
        {"held below", -50.0f, BlockState::kHeld, false},
        {"pouched below", -50.0f, BlockState::kPouch, false},
    };
    std::vector<BlockPtr> blocks;
    for (const Case& c : cases) {
        BlockPtr b = MakeBlock(ActorTypes::kBox, Vector3(3, 0.5f, 3));
        ASSERT_TRUE(b) << c.what;
        b->actor->body->SetPosition(Vector3(3, c.y, 3));
        if (c.state >= 0) b->state = c.state;
        blocks.push_back(b);
    }
    const ActorPtr flagActor = MakeFlagActor(1, 23, Vector3(10, 1.5f, 0));
    flagActor->body->SetPosition(Vector3(10, -100.0f, 0));

    EXPECT_EQ(FallenBlocksSweep::Sweep(*logic->GetBlockMan(), logic.get()), 2);
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i]->GetState() == BlockState::kFading, cases[i].goes) << cases[i].what;
    EXPECT_TRUE(logic->GetBlock(flagActor->actorId));  // the flag rules bring flags home

    // The fading ones are deleted a little later; the sweep runs by itself
    // (the sunk one, free under the floor, falls on and goes too).
    Run(3000);
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(logic->GetBlock(blocks[i]->GetId()) == nullptr, cases[i].goes || i == 1) << cases[i].what;
    BlockPtr late = MakeBlock(ActorTypes::kBox, Vector3(5, 0.5f, 5));
    late->actor->body->SetPosition(Vector3(5, -20.0f, 5));
    Run(200);
    EXPECT_EQ(late->GetState(), BlockState::kFading);
}

}  // namespace MatchTest

namespace MatchTest {

// A player that left the level (through the floor or past the walls) would
// be lost for the match: it spills what it
// holds, a carried flag is reported dropped, and it is on its spawn point
// again, alive. A dead one waits for its own respawn.
TEST_F(FallenBlocks, PlayersThatLeaveTheLevelAreBroughtBackToTheirSpawnPoint) {
    StartGame();
    const Vector3 half = logic->GroundHalfExtents();
    ASSERT_GT(half.x, 0.0f);
    ASSERT_GT(half.z, 0.0f);
    struct Case {
        const char* what;
        Vector3 at;
        bool dead;
        bool back;
    } cases[] = {
        {"standing on the floor", Vector3(0, 1, 0), false, false},
        {"by the wall, inside", Vector3(half.x - 1.0f, 1, half.z - 1.0f), false, false},
        {"sunk a little", Vector3(0, -9.0f, 0), false, false},
        {"through the floor", Vector3(0, -10.5f, 0), false, true},
        {"far below", Vector3(5, -5000.0f, 5), false, true},
        {"past the wall along x", Vector3(half.x + 100.0f, 1, 0), false, true},
        {"past the wall along z", Vector3(0, 1, -half.z - 100.0f), false, true},
        {"dead, below", Vector3(0, -50.0f, 0), true, false},
    };
    std::vector<Player*> players;
    for (const Case& c : cases) {
        Player* p = SpawnPlayer(0, Vector3(0, 1, 0));
        ASSERT_TRUE(p) << c.what;
        players.push_back(p);
    }
    // The one far below carries an enemy flag.
    const ActorPtr flagActor = MakeFlagActor(1, 23, Vector3(0, 1.5f, 0));
    ASSERT_TRUE(flagActor);
    ASSERT_TRUE(players[4]->PickUpFlag(logic->GetBlockMan(), logic->GetBlock(flagActor->actorId)));
    EventSystem::ProcessEventQueue();
    const size_t dropsBefore = recorder.Count<EventTypes::EventUpdateFlagDropped>();
    const size_t spawnsBefore = recorder.Count<EventTypes::EventUpdateActorSpawn>();
    for (size_t i = 0; i < players.size(); ++i) {
        players[i]->GetActor()->body->SetPosition(cases[i].at);
        if (cases[i].dead) players[i]->dead = 1;
    }

    EXPECT_EQ(FallenBlocksSweep::SweepPlayers(*logic), 4);
    EventSystem::ProcessEventQueue();
    for (size_t i = 0; i < players.size(); ++i) {
        const Case& c = cases[i];
        const Vector3 p = players[i]->GetPosition();
        if (c.back) {
            EXPECT_FALSE(FallenBlocksSweep::OutsideLevel(p, half)) << c.what;
            EXPECT_GT(p.y, 0.0f) << c.what;
            EXPECT_FALSE(players[i]->IsDead()) << c.what;
            EXPECT_TRUE(players[i]->HasHeldBlock()) << c.what << ": a fresh pouch";
        } else if (!c.dead) {
            EXPECT_EQ(p, c.at) << c.what;
        }
    }
    EXPECT_TRUE(players[7]->IsDead());
    EXPECT_EQ(recorder.Count<EventTypes::EventUpdateActorSpawn>() - spawnsBefore, 4u);
    ASSERT_EQ(recorder.Count<EventTypes::EventUpdateFlagDropped>() - dropsBefore, 1u);
    const auto* dropped = recorder.Of<EventTypes::EventUpdateFlagDropped>().back()->GetPayload();
    EXPECT_EQ(dropped->actorId, static_cast<int16_t>(players[4]->GetActorId()));
    EXPECT_EQ(dropped->flagId, static_cast<int16_t>(flagActor->actorId));
    EXPECT_EQ(players[4]->carryingFlag, 0);

    // The sweep runs by itself with the logic's processes.
    players[0]->GetActor()->body->SetPosition(Vector3(0, -300.0f, 0));
    Run(300);
    EXPECT_FALSE(FallenBlocksSweep::OutsideLevel(players[0]->GetPosition(), half));
    // A place that is no number counts as outside (the bodies refuse to be
    // put there, but a broken step could still leave one there).
    EXPECT_TRUE(FallenBlocksSweep::OutsideLevel(Vector3(std::nanf(""), 1, 0), half));
    EXPECT_TRUE(FallenBlocksSweep::OutsideLevel(Vector3(0, 1, INFINITY), Vector3()));
    EXPECT_FALSE(FallenBlocksSweep::OutsideLevel(Vector3(1e6f, 1, 1e6f), Vector3()));  // no level: no sides
}

}  // namespace MatchTest
