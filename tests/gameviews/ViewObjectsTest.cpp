// The view's objects: layers and fades on view actors, the held and pouch
// bookkeeping of players, the picker against the logic's, and a match seen
// through the full view (one view actor for every logic actor).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <type_traits>
#include <vector>

#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/ViewEvents.h"
#include "gamelogic/Actor.h"
#include "gamelogic/BlockData.h"
#include "gamelogic/BlockMan.h"
#include "gamelogic/FlagMan.h"
#include "gamelogic/LogicSettings.h"
#include "gamelogic/Player.h"
#include "gamelogic/PlayerLife.h"
#include "gamelogic/PlayerManager.h"
#include "gamelogic/RulesSettings.h"
#include "gameviews/ViewActor.h"
#include "gameviews/ViewBlock.h"
#include "gameviews/ViewFlag.h"
#include "gameviews/ViewPlayer.h"
#include "gfx/DrawObj.h"
#include "gfx/DrawObjActorAnimated.h"
#include "gfx/D3D9Core.h"
#include "gfx/DrawScreen.h"
#include "gfx/Frustum.h"
#include "gfx/GfxEngine.h"
#include "gfx/CameraMan.h"
#include "gfx/Camera.h"
#include "gfx/Screenshot.h"
#include "platform/GLDevice.h"
#include "gfx/ParticleMan.h"
#include "gfx/Spatial.h"
#include "processes/Process.h"
#include "MakeViewActor.h"
#include "ViewFixture.h"
#include "support/TempPath.h"

using namespace GameLogicView;
using Geometry::Vector3;

namespace {

using ViewTest::MakeActor;

// Every effect the particle manager runs that some view object still
// follows or the view keeps; the rest must be short-lived (bursts, stopped
// trails dying out).
std::set<int> FollowedEffects(GameLogicView::HumanGameView& view) {
    std::set<int> ids;
    auto add = [&ids](const std::shared_ptr<ViewActor>& a) {
        if (!a) return;
        for (const auto& e : a->AttachedEffects())
            if (!e.effect.expired()) ids.insert(e.instanceId);
    };
    for (const auto& [id, a] : view.GetActorMan()->Actors()) add(a);
    for (const auto& [id, p] : view.GetPlayerMan()->Players()) {
        if (p->GetHeldBlock()) add(p->GetHeldBlock()->Actor());
        for (const auto& b : p->Pouch()) add(b->Actor());
    }
    // The capture points' glows, which the view itself keeps for the match.
    for (const auto& e : view.GetCapturePointEffects()) ids.insert(e->instanceId);
    return ids;
}

// The view actors that follow at least one running effect.
std::set<uint16_t> ActorsFollowingEffects(GameLogicView::HumanGameView& view) {
    std::set<uint16_t> ids;
    for (const auto& [id, a] : view.GetActorMan()->Actors())
        if (a)
            for (const auto& e : a->AttachedEffects())
                if (!e.effect.expired()) ids.insert(id);
    return ids;
}

Gfx::ParticleMan* Particles() {
    auto* ds = Gfx::DrawScreen::Instance();
    return ds && ds->GetSpatial() ? ds->GetSpatial()->GetParticleMan() : nullptr;
}

}  // namespace

TEST(ViewActorLayers, RemovedByTheirOwnHandleAndFadesEndRight) {
    auto a = MakeActor(5, ActorTypes::kBox);
    Gfx::GfxState dim;
    dim.alpha = 0.3f;
    Gfx::GfxState bright;
    bright.alpha = 0.9f;
    const int first = a->PushLayer(dim);
    const int second = a->PushLayer(bright);
    // The lower layer goes; the upper one (and its look) stays.
    ASSERT_TRUE(a->RemoveLayer(first));
    EXPECT_FALSE(a->RemoveLayer(first));
    EXPECT_EQ(a->LayerCount(), 1u);
    EXPECT_FLOAT_EQ(a->ShownAlpha(), 0.9f);
    a->RemoveLayer(second);
    EXPECT_FLOAT_EQ(a->ShownAlpha(), 1.0f);

    // 1000 ms in steps of 100: 1.0, 0.9, ..., 0.1, then 0 on the 11th.
    ProcessSystem::ProcessManager pm;
    pm.Attach(std::make_shared<FadeActorProcess>(a, 1000));
    for (int i = 0; i < 10; ++i) {
        pm.UpdateProcesses(100);
        EXPECT_NEAR(a->ShownAlpha(), 1.0f - 0.1f * i, 1e-5f) << "update " << i + 1;
    }
    pm.UpdateProcesses(100);
    EXPECT_FLOAT_EQ(a->ShownAlpha(), 0.0f);
    EXPECT_FALSE(pm.HasProcesses() && a->ShownAlpha() != 0.0f);

    // Length 0: invisible at the first update, no division by zero.
    auto b = MakeActor(6, ActorTypes::kBox);
    ProcessSystem::ProcessManager pm0;
    pm0.Attach(std::make_shared<FadeActorProcess>(b, 0));
    pm0.UpdateProcesses(16);
    pm0.UpdateProcesses(16);
    EXPECT_FLOAT_EQ(b->ShownAlpha(), 0.0f);
    EXPECT_FALSE(std::isnan(b->ShownAlpha()));
}

TEST(ViewBlocks, HighlightAndHeldLooksDoNotTakeEachOthersLayer) {
    auto a = MakeActor(7, ActorTypes::kBox);
    ViewBlock block(a);
    EXPECT_NEAR(block.radius, 0.8660254f, 1e-5f);
    block.Highlight();
    block.Highlight();
    EXPECT_EQ(a->LayerCount(), 1u);
    block.OnPickedUp(true);  // the local player's held look replaces the highlight
    EXPECT_FALSE(block.highlighted);
    EXPECT_EQ(a->LayerCount(), 1u);
    block.HideInPouch();
    block.Release();  // the held look goes, the pouch's invisibility stays
    EXPECT_EQ(a->LayerCount(), 1u);
    EXPECT_FLOAT_EQ(a->ShownAlpha(), 0.0f);
    block.Restore();
    EXPECT_EQ(a->LayerCount(), 0u);
    block.RemoveHighlight();
    EXPECT_EQ(a->LayerCount(), 0u);
}

TEST(ViewBlocks, HeldBlockSitsOnTheSnappedHeight) {
    // Rotated extent y: 0.8 -> 1.0, 0.74 -> 0.5, 0.75 -> 1.0; then 2 above.
    const struct {
        float y, above;
    } rows[] = {{0.8f, 3.0f}, {0.74f, 2.5f}, {0.75f, 3.0f}, {0.2f, 2.0f}};
    for (const auto& r : rows) {
        auto a = MakeActor(8, ActorTypes::kBox, Vector3(), Vector3(0.2f, r.y, 0.3f));
        ViewBlock b(a);
        b.PlaceHeld(Vector3(1, 2, 3), Geometry::Quaternion());
        EXPECT_NEAR(a->position.y, 2.0f + r.above, 1e-5f) << r.y;
        EXPECT_NEAR(a->position.x, 1.0f, 1e-6f);
    }
}

TEST(ViewPlayers, PouchThrowsHeldReportsAndCaptures) {
    ViewBlockMan blocks;
    ViewPlayerMan players;
    players.SetBlockMan(&blocks);
    auto pa = MakeActor(1, ActorTypes::kBot, Vector3(), Vector3(0.5f, 1.5f, 0.5f), 1);
    ASSERT_TRUE(players.AddPlayer(pa));
    for (int16_t id = 10; id < 15; ++id) blocks.AddBlock(MakeActor(id, ActorTypes::kBox));
    auto p = players.FindPlayer(1);
    for (uint16_t id = 10; id < 15; ++id) {
        blocks.FindBlock(id)->OnPickedUp(false);
        p->TakeBlock(blocks.FindBlock(id));
    }
    EXPECT_EQ(p->GetHeldBlock()->Id(), 14);
    // Five throws show the blocks last put in first, then empty hands.
    for (uint16_t expect : {13, 12, 11, 10}) {
        EventSystem::TriggerEvent(EventTypes::EventUpdateThrowBlock(Vector3(), Vector3(0, 0, 1), 1, 0, -1));
        ASSERT_TRUE(p->GetHeldBlock());
        EXPECT_EQ(p->GetHeldBlock()->Id(), expect);
        EXPECT_FALSE(p->GetHeldBlock()->hidden);
    }
    EventSystem::TriggerEvent(EventTypes::EventUpdateThrowBlock(Vector3(), Vector3(0, 0, 1), 1, 0, -1));
    EXPECT_FALSE(p->GetHeldBlock());
    EXPECT_EQ(p->standing, ViewPlayer::kStand);
    EXPECT_TRUE(blocks.FindBlock(10)->thrown);

    // A held-blocks report naming a block twice shows it once.
    int16_t ids[17];
    for (auto& i : ids) i = -1;
    ids[0] = 11;
    ids[1] = 12;
    ids[2] = 11;
    EventSystem::TriggerEvent(EventTypes::EventUpdateHeldBlocks(1, ids));
    ASSERT_TRUE(p->GetHeldBlock());
    EXPECT_EQ(p->GetHeldBlock()->Id(), 11);
    ASSERT_EQ(p->Pouch().size(), 1u);
    EXPECT_EQ(p->Pouch().back()->Id(), 12);

    // A capture for a player whose hand holds another block changes nothing;
    // one with empty hands is harmless.
    EventSystem::TriggerEvent(EventTypes::EventUpdateFlagCaptured(1, 1, 0, 99, Vector3()));
    EXPECT_EQ(p->GetHeldBlock()->Id(), 11);
    auto empty = MakeActor(2, ActorTypes::kBot);
    players.AddPlayer(empty);
    EventSystem::TriggerEvent(EventTypes::EventUpdateFlagCaptured(2, 1, 0, 99, Vector3()));
    EXPECT_FALSE(players.FindPlayer(2)->GetHeldBlock());

    // Death drops everything; the fade waits for the view's processes.
    EventSystem::TriggerEvent(EventTypes::EventUpdateActorDeath(1, -1, Vector3(), Vector3()));
    EXPECT_TRUE(p->dead);
    EXPECT_EQ(p->played, ViewPlayer::kDeath);
    EXPECT_FALSE(p->GetHeldBlock());
    EXPECT_TRUE(p->Pouch().empty());
    EXPECT_FALSE(blocks.FindBlock(11)->held);
    EXPECT_FALSE(blocks.FindBlock(12)->hidden);
}

// One bot's view player (actor 1) with the managers and processes it lives in.
struct OnePlayer {
    OnePlayer() {
        players.SetBlockMan(&blocks);
        players.StartFloat(&pm);
        players.AddPlayer(pa);
    }
    ProcessSystem::ProcessManager pm;
    ViewBlockMan blocks;
    ViewPlayerMan players;
    std::shared_ptr<ViewActor> pa = MakeActor(1, ActorTypes::kBot);
};

TEST(ViewPlayers, DeathFadesAndARespawnBeforeTheFadeKeepsThePlayerVisible) {
    OnePlayer scene;
    auto& pm = scene.pm;
    auto& players = scene.players;
    auto& pa = scene.pa;
    EventSystem::TriggerEvent(EventTypes::EventUpdateActorDeath(1, -1, Vector3(), Vector3()));
    for (int i = 0; i < 40; ++i) pm.UpdateProcesses(16);
    EXPECT_FLOAT_EQ(pa->ShownAlpha(), 0.0f);
    EventSystem::TriggerEvent(EventTypes::EventUpdateActorSpawn(1, 0, Vector3(3, 4, 5), Geometry::Quaternion(), 0, 0));
    EXPECT_FLOAT_EQ(pa->ShownAlpha() > 0.0f ? 1.0f : 0.0f, 1.0f);
    EXPECT_FALSE(players.FindPlayer(1)->dead);
    for (int i = 0; i < 40; ++i) pm.UpdateProcesses(16);
    // Floating above the spawn point.
    EXPECT_NEAR(pa->position.x, 3.0f, 1e-5f);
    EXPECT_GT(pa->position.y, 4.0f);

    // Died and respawned before the fade's delay ran out: it never starts.
    EventSystem::TriggerEvent(EventTypes::EventUpdateActorDeath(1, -1, Vector3(), Vector3()));
    pm.UpdateProcesses(16);
    EventSystem::TriggerEvent(EventTypes::EventUpdateActorSpawn(1, 0, Vector3(3, 4, 5), Geometry::Quaternion(), 0, 0));
    for (int i = 0; i < 60; ++i) pm.UpdateProcesses(16);
    EXPECT_GT(pa->ShownAlpha(), 0.0f);
}

// The local player's respawn countdown and the invincibility flicker last
// what the logic's settings say: keys missing from the file give the logic's
// defaults, and values the logic clamps are clamped for the view too.
TEST(ViewPlayers, CountdownAndFlickerLastAsLongAsTheLogicsRespawnAndInvincibility) {
    struct Case {
        const char* config;
        int countdownCues;  // a cue at every shown second after the first
        int invincibleMs;
    };
    const Case cases[] = {
        {"[LOGIC]\n", 4, 2000},  // both missing: 5 s to respawn, 2 s invincible
        {"[LOGIC]\nRespawnDelay = 3000\nInvincible = 600\n", 2, 600},
        {"[LOGIC]\nRespawnDelay = -20\nInvincible = -1\n", 0, 0},  // clamped to 0
    };
    const std::string file = TestSupport::TempPath("view-logic-settings.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        TestSupport::ResetSingletons();
        std::ofstream(file) << c.config;
        SetLogicSettings(LogicSettings::Load(file));
        OnePlayer scene;
        auto& pm = scene.pm;
        auto& players = scene.players;
        auto& pa = scene.pa;
        players.SetLocalPlayer(1);
        TestSupport::EventRecorder effects;
        effects.Listen<EventTypes::EventCreateEffect>();
        auto step = [&](int ms) {
            for (int t = 0; t < ms; t += 16) {
                pm.UpdateProcesses(16);
                EventSystem::ProcessEventQueue();
            }
        };

        EventSystem::TriggerEvent(EventTypes::EventUpdateActorDeath(1, -1, Vector3(), Vector3()));
        step(GetLogicSettings().respawnDelay + 300);
        int cues = 0;
        for (const auto& e : effects.Of<EventTypes::EventCreateEffect>())
            cues += e->GetPayload()->effectName == "SpawnCountdown" ? 1 : 0;
        EXPECT_EQ(cues, c.countdownCues);

        EventSystem::TriggerEvent(EventTypes::EventUpdateActorSpawn(1, 0, Vector3(), Geometry::Quaternion(), 0, 0));
        const size_t flickering = pa->LayerCount();
        ASSERT_GT(flickering, 0u);
        if (c.invincibleMs > 40) {
            // The look turns see-through (the view's default alpha 0.5) and
            // back every quarter second while it lasts.
            int turns = 0;
            float last = pa->ShownAlpha();
            for (int t = 16; t <= c.invincibleMs - 40; t += 16) {
                step(16);
                const float now = pa->ShownAlpha();
                if (now != last) {
                    EXPECT_FLOAT_EQ(now, last == 1.0f ? 0.5f : 1.0f);
                    ++turns;
                }
                last = now;
            }
            EXPECT_NEAR(turns, (c.invincibleMs - 40) / 256, 1);
            EXPECT_EQ(pa->LayerCount(), flickering) << "the flicker ended before the invincibility";
        }
        step(80);
        EXPECT_EQ(pa->LayerCount(), flickering - 1) << "the flicker outlasted the invincibility";
    }
    std::remove(file.c_str());
    TestSupport::ResetSingletons();
}

TEST(ViewFlags, CapturesCountAndTheThirdHasNoScoreCue) {
    ViewBlockMan blocks;
    ViewActorMan actors;
    ViewFlagMan flags(&blocks, &actors, nullptr);
    for (int16_t id = 20; id < 24; ++id) {
        auto a = MakeActor(id, ActorTypes::kFlag, Vector3(), Vector3(0.5f, 1.5f, 0.5f), 1);
        actors.AddActor(a);
        ASSERT_TRUE(flags.AddFlag(a));
    }
    EXPECT_EQ(blocks.Count(), 4u);
    TestSupport::EventRecorder cues;
    cues.Listen<EventTypes::EventCreateCue>();
    for (int16_t id = 20; id < 24; ++id) {
        EventSystem::TriggerEvent(EventTypes::EventUpdateFlagCaptured(1, 0, 1, id, Vector3()));
        EventSystem::ProcessEventQueue();
    }
    EXPECT_EQ(flags.Captures(0), 4u);
    EXPECT_EQ(flags.Count(), 0u);
    EXPECT_EQ(blocks.Count(), 0u);
    EXPECT_FALSE(actors.FindActor(20));
    std::vector<std::string> names;
    for (const auto& c : cues.Of<EventTypes::EventCreateCue>()) names.push_back(c->GetPayload()->cueName);
    const std::vector<std::string> expect = {"Score", "Score10", "Score", "Score20", "Score", "Score40"};
    EXPECT_EQ(names, expect);
}

// A dropped flag's countdown ends when the logic sends the flag home: both
// take the return time from the logic's settings.
TEST(ViewFlags, TheCountdownOfADroppedFlagLastsTheLogicsReturnTime) {
    for (const uint32_t returnMs : {0u, 700u, 3000u}) {
        SCOPED_TRACE(returnMs);
        TestSupport::ResetSingletons();
        RulesSettings rules;
        rules.flagRespawnTime = returnMs;
        SetRulesSettings(rules);
        ProcessSystem::ProcessManager pm;
        ViewBlockMan blocks;
        ViewActorMan actors;
        ViewFlagMan flags(&blocks, &actors, &pm);
        auto a = MakeActor(20, ActorTypes::kFlag, Vector3(), Vector3(0.5f, 1.5f, 0.5f), 1);
        actors.AddActor(a);
        ASSERT_TRUE(flags.AddFlag(a));
        EventSystem::TriggerEvent(EventTypes::EventUpdateFlagDropped(3, 20, 0, 1));
        int ms = 0;
        while (flags.HasCountdown(20) && ms < 20000) {
            pm.UpdateProcesses(16);
            ms += 16;
        }
        EXPECT_GE(ms, static_cast<int>(returnMs));
        EXPECT_LE(ms, static_cast<int>(returnMs) + 16);
    }
    TestSupport::ResetSingletons();
}

// ------------------------------------------------------ with the logic

class ViewObjects : public ViewTest::ViewFixture {
protected:
    // What is judged here (a glow measured against the picture's own size
    // included) holds at any size: a small picture.
    ViewObjects() {
        windowWidth = 320;
        windowHeight = 240;
    }
};

TEST_F(ViewObjects, MatchShowsEveryActorAndThePickerAgreesWithTheLogic) {
    StartPlayedMatch();
    Frames(30);
    ViewActorMan* actors = view->GetActorMan();
    ASSERT_TRUE(actors);
    const auto& logicActors = logic->GetActorMan().Actors();
    EXPECT_EQ(actors->Count(), logicActors.size());
    for (const auto& [id, a] : logicActors) {
        auto va = actors->FindActor(id);
        ASSERT_TRUE(va) << id;
        EXPECT_TRUE(va->GetDrawObj()) << "actor " << id << " has no draw object";
    }
    // The local player is the skinned, animated character.
    const uint16_t local = static_cast<uint16_t>(HumanGameView::GetLocalActor());
    ASSERT_TRUE(actors->FindActor(local));
    EXPECT_TRUE(actors->FindActor(local)->IsAnimated());

    // Every player carries its team's effects at the particle manager; an
    // angel's halo sits on its drawn model's head, not out of sight.
    int halos = 0;
    for (const auto& [id, p] : view->GetPlayerMan()->Players()) {
        const auto& fx = p->Actor()->AttachedEffects();
        ASSERT_EQ(fx.size(), p->Actor()->team == 0 ? 2u : 1u) << "player " << id;
        for (const auto& e : fx) EXPECT_EQ(Particles()->RunningEffects().count(e.instanceId), 1u) << "player " << id;
        if (p->Actor()->team != 0) continue;
        auto halo = fx[0].effect.lock();
        ASSERT_TRUE(halo);
        // On the upper body, wherever the animation has bent the head.
        EXPECT_GT(halo->position.y - p->Actor()->position.y, 0.3f) << "player " << id;
        EXPECT_LT((halo->position - p->Actor()->position).Length(), 2.5f) << "player " << id;
        ++halos;
    }
    EXPECT_GT(halos, 0);

    // The picker: from around every free block and in four directions, the
    // view picks what the logic's picker would take.
    GameLogicView::BlockMan* logicBlocks = logic->GetBlockMan();
    ViewBlockMan* viewBlocks = view->GetBlockMan();
    int compared = 0, hits = 0;
    for (const auto& [id, a] : logicActors) {
        if (!a->body || !viewBlocks->FindBlock(id)) continue;
        const Vector3 c = a->body->GetPosition();
        for (const Vector3& off : {Vector3(2, 0, 0), Vector3(0, 0.5f, -2), Vector3(-1.5f, 1, 1), Vector3(3, 0, 3)}) {
            for (const Vector3& dir : {Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(1, -0.5f, 1), Vector3(0, -1, 0)}) {
                GameLogicView::BlockPtr want;
                logicBlocks->PickBlock(want, c + off, dir);
                ViewBlock* got = viewBlocks->PickBlock(c + off, dir);
                EXPECT_EQ(got ? got->Id() : 0xFFFF, want ? want->GetId() : 0xFFFF)
                    << "from " << (c + off).x << "," << (c + off).y << "," << (c + off).z;
                ++compared;
                hits += want ? 1 : 0;
            }
        }
        if (compared > 400) break;
    }
    EXPECT_GT(compared, 100);
    EXPECT_GT(hits, 20);

    // The spawn's blocks: one shown above the head, the rest hidden; a throw
    // sends the shown one flying and brings the next into the hand.
    auto player = view->GetPlayerMan()->FindPlayer(local);
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->GetHeldBlock()) << "the local player spawned with empty hands";
    auto thrown = player->GetHeldBlock();
    const Vector3 start = thrown->Actor()->position;
    EXPECT_GT(start.y, player->base.y + 1.5f);
    EXPECT_TRUE(thrown->held);
    const size_t pouch = player->Pouch().size();
    TestSupport::EventRecorder throws;
    throws.Listen<EventTypes::EventUpdateThrowBlock, EventTypes::EventUpdateActorMove>();
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventCommandThrowBlock>(
        static_cast<int16_t>(local), Vector3(0, 0.3f, 1).Normalized()));
    Frames(12);
    ASSERT_EQ(throws.Of<EventTypes::EventUpdateThrowBlock>().size(), 1u);
    EXPECT_EQ(throws.Of<EventTypes::EventUpdateThrowBlock>()[0]->GetPayload()->blockId, thrown->Id());
    int moves = 0;
    for (const auto& m : throws.Of<EventTypes::EventUpdateActorMove>()) moves += m->GetPayload()->actorId == thrown->Id();
    EXPECT_GT(moves, 0);
    EXPECT_FALSE(thrown->held);
    EXPECT_GT((thrown->Actor()->position - start).Length(), 1.0f) << "the thrown block did not fly";
    EXPECT_GT(thrown->Actor()->ShownAlpha(), 0.0f);
    if (pouch > 0) {
        ASSERT_TRUE(player->GetHeldBlock());
        EXPECT_NE(player->GetHeldBlock(), thrown);
        EXPECT_FALSE(player->GetHeldBlock()->hidden);
    }

    // A block taken from the ground leaves it for the hand, and a burst
    // marks where it lay.
    // One the logic would take from two units beside it, looking at it.
    std::shared_ptr<ViewBlock> free;
    for (const auto& [id, a] : logicActors) {
        auto b = viewBlocks->FindBlock(id);
        if (!b || !a->body || b->held || b->thrown || b->fading) continue;
        GameLogicView::BlockPtr want;
        logicBlocks->PickBlock(want, a->body->GetPosition() + Vector3(2.0f, 1.0f, 0.0f), Vector3(-1, 0, 0));
        if (want && want->GetId() == id) {
            free = b;
            break;
        }
    }
    ASSERT_TRUE(free) << "no block lies on the ground";
    const Vector3 lay = free->Actor()->position;
    GameLogicView::Player* body = logic->GetPlayerManager().GetPlayer(local);
    ASSERT_TRUE(body);
    Frames(40);  // the pick-up lock after the spawn's blocks
    LocalActor()->body->SetPosition(lay + Vector3(2.0f, 1.0f, 0.0f));
    body->viewDirection = Vector3(-1, 0, 0);
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventCommandPickUpBlock>(static_cast<int16_t>(local)));
    ASSERT_TRUE(Until([&] { return free->held; }, 10)) << "the block was not taken";
    Frames(2);
    EXPECT_EQ(player->GetHeldBlock(), free);
    EXPECT_GT(free->Actor()->position.y, player->base.y + 1.5f);
    EXPECT_NEAR(free->Actor()->position.x, player->base.x, 1e-3f);
    bool burst = false;
    for (const auto& [id, e] : Particles()->RunningEffects())
        burst = burst || (!e->systems.empty() && e->systems[0].system->Data().tag == 21 &&
                          (e->startPosition - (lay + Vector3(0, -0.5f, 0))).Length() < 0.1f);
    EXPECT_TRUE(burst) << "no pick-up burst where the block lay";

    // A player whose actor leaves the match leaves no glow behind, though
    // the player manager keeps its record.
    uint16_t leaving = 0xFFFF;
    for (const auto& [id, p] : view->GetPlayerMan()->Players())
        if (id != local && !p->Actor()->AttachedEffects().empty()) leaving = id;
    ASSERT_NE(leaving, 0xFFFF);
    std::vector<int> glow;
    for (const auto& e : view->GetPlayerMan()->FindPlayer(leaving)->Actor()->AttachedEffects()) glow.push_back(e.instanceId);
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateDeleteActor>(static_cast<int16_t>(leaving)));
    Frame();
    EXPECT_TRUE(view->GetPlayerMan()->FindPlayer(leaving));
    for (int id : glow) EXPECT_EQ(Particles()->RunningEffects().count(id), 0u) << "effect " << id << " left behind";
}

TEST_F(ViewObjects, TakenFlagRidesOnItsCarrierWhoDiesFadesAndRespawnsWhileTheFlagGoesHome) {
    StartPlayedMatch();
    const uint16_t local = static_cast<uint16_t>(HumanGameView::GetLocalActor());
    const uint8_t team = HumanGameView::GetLocalTeam();
    GameLogicView::Flag* flag = nullptr;
    for (auto& [id, f] : logic->GetFlagMan().Flags())
        if (f.GetTeam() != team && f.GetState() == GameLogicView::FlagState::kHome) {
            flag = const_cast<GameLogicView::Flag*>(&f);
            break;
        }
    ASSERT_TRUE(flag);
    const uint16_t flagId = flag->GetId();
    const Vector3 home = flag->GetPosition();
    auto player = view->GetPlayerMan()->FindPlayer(local);
    auto flagActor = view->GetActorMan()->FindActor(flagId);
    ASSERT_TRUE(player && flagActor);
    EXPECT_EQ(flagActor->AttachedEffects().size(), 4u) << "a flag at home glows and streams";

    // Walked into: the view shows the flag above the carrier's head with
    // only its rising stream.
    TestSupport::EventRecorder reports;
    reports.Listen<EventTypes::EventUpdateFlagRecovered, EventTypes::EventUpdateFlagGrabbed>();
    // The reports about this flag only (the bots play with the others).
    auto about = [&](auto tag) {
        using E = typename decltype(tag)::type;
        std::vector<const typename E::Data*> out;
        for (const auto& e : reports.Of<E>())
            if (e->GetPayload()->flagId == static_cast<int16_t>(flagId)) out.push_back(e->GetPayload());
        return out;
    };
    auto recoveries = [&] { return about(std::common_type<EventTypes::EventUpdateFlagRecovered>()); };
    auto grabs = [&] { return about(std::common_type<EventTypes::EventUpdateFlagGrabbed>()); };
    LocalActor()->body->SetPosition(Vector3(home.x + 1.5f, LocalPosition().y, home.z));
    ASSERT_TRUE(Until([&] { return player->carriesFlag; }, 60));
    Frames(3);
    ASSERT_TRUE(player->GetHeldBlock());
    EXPECT_EQ(player->GetHeldBlock()->Id(), flagId);
    EXPECT_GT(flagActor->position.y, player->base.y + 1.5f);
    EXPECT_NEAR(flagActor->position.x, player->base.x, 1e-3f);
    EXPECT_NEAR(flagActor->position.z, player->base.z, 1e-3f);
    ASSERT_EQ(flagActor->AttachedEffects().size(), 1u);
    auto stream = flagActor->AttachedEffects()[0].effect.lock();
    ASSERT_TRUE(stream);
    EXPECT_NEAR((stream->position - flagActor->position).Length(), 1.0f, 0.05f);

    // Killed: the death plays, the effects go, the body fades out, and the
    // flag falls with its home effects where it lies.
    GameLogicView::Player* body = logic->GetPlayerManager().GetPlayer(local);
    ASSERT_TRUE(body);
    GameLogicView::PlayerLife::Kill(*body, Vector3(1, 0, 0), body->GetPosition(), logic->GetPlayerManager(), 0xFFFF,
                                    0.0f);
    ASSERT_TRUE(Until([&] { return player->dead; }, 10));
    EXPECT_EQ(player->played, ViewPlayer::kDeath);
    EXPECT_TRUE(player->Actor()->AttachedEffects().empty());
    EXPECT_FALSE(player->GetHeldBlock());
    ASSERT_TRUE(Until([&] { return player->Actor()->ShownAlpha() == 0.0f; }, 120)) << "the dead player never faded";
    EXPECT_EQ(flagActor->AttachedEffects().size(), 4u);
    EXPECT_FALSE(player->carriesFlag);

    // Respawned: visible, with its effects, floating at the spawn point.
    ASSERT_TRUE(Until([&] { return !player->dead; }, 600)) << "no respawn";
    Frames(2);
    EXPECT_GT(player->Actor()->ShownAlpha(), 0.0f);
    EXPECT_EQ(player->Actor()->AttachedEffects().size(), team == 0 ? 2u : 1u);

    // The flag goes home (on its timer, or a player of its team returns it),
    // unless one of the carrier's team takes it first: then it rides on them.
    ASSERT_TRUE(Until([&] { return !recoveries().empty() || grabs().size() > 1; }, 1200))
        << "the dropped flag never went home";
    Frames(2);
    if (grabs().size() > 1 && recoveries().empty()) {
        auto carrier = view->GetPlayerMan()->FindPlayer(static_cast<uint16_t>(grabs()[1]->actorId));
        ASSERT_TRUE(carrier);
        if (carrier->GetHeldBlock() && carrier->carriesFlag) {
            EXPECT_EQ(carrier->GetHeldBlock()->Id(), flagId);
            EXPECT_EQ(flagActor->AttachedEffects().size(), 1u);
        }
        return;
    }
    EXPECT_NEAR((recoveries()[0]->homePosition - home).Length(), 0.0f, 1e-3f);
    // The view put it home when told, with its home effects around it, and
    // it is where the logic has it since (a player at home may push it
    // about) - unless it was taken again at once.
    if (grabs().size() > 1) return;
    EXPECT_NEAR((flagActor->position - flag->GetPosition()).Length(), 0.0f, 1e-2f);
    ASSERT_EQ(flagActor->AttachedEffects().size(), 4u);
    for (const auto& e : flagActor->AttachedEffects()) {
        auto fx = e.effect.lock();
        ASSERT_TRUE(fx);
        EXPECT_NEAR((fx->position - (flagActor->position + flagActor->orientation.Rotate(e.offset))).Length(), 0.0f,
                    1e-2f);
    }
}

TEST_F(ViewObjects, BackdropMatchKeepsOneViewActorPerLogicActor) {
    // A bot-only match (the menu backdrop) with the full view attached,
    // drawn every 64th frame, for as long as it changes its actors: the
    // bots throw, kill, respawn and capture until one team has won, then
    // stand about. It ends a game-minute after the last such change, at
    // ten game-minutes at the latest. The bots do not play the same match
    // twice: thirteen runs took 3.5 to 10 game-minutes, with 39 to 377
    // actors deleted and 18 to 80 deaths.
    ASSERT_TRUE(Until([&] { return view->IsInitialised() && view->IsMenuMode(); }, 20));
    using namespace EventTypes;
    TestSupport::EventRecorder churn;
    churn.Listen<EventUpdateCreateActor, EventUpdateDeleteActor, EventUpdateActorSpawn, EventUpdateActorDeath,
                 EventUpdateThrowBlock, EventUpdateFlagCaptured>();
    // Every actor seen following an effect at some drawn frame: each player
    // spawns (and so wears its effects) at least once in the match, however
    // many happen to be dead at the end.
    std::set<uint16_t> everFollowing;
    const int most = 10 * 60 * 1000 / 16, quiet = 60 * 1000 / 16;
    int frame = 0, changed = 0;
    size_t changes = 0;
    for (; frame < most && frame - changed < quiet; ++frame) {
        Pump();
        EventSystem::ProcessEventQueue();
        logic->OnUpdate(16);
        if (frame % 64 == 0) {
            view->OnRender(16);
            for (uint16_t id : ActorsFollowingEffects(*view)) everFollowing.insert(id);
            if (churn.Events().size() != changes) {
                changes = churn.Events().size();
                changed = frame;
            }
        }
    }
    EventSystem::ProcessEventQueue();
    std::printf("backdrop match of %d game-seconds: %zu actors created, %zu deleted, %zu spawns, %zu deaths, %zu "
                "throws, %zu captures\n",
                frame * 16 / 1000, churn.Count<EventUpdateCreateActor>(), churn.Count<EventUpdateDeleteActor>(),
                churn.Count<EventUpdateActorSpawn>(), churn.Count<EventUpdateActorDeath>(),
                churn.Count<EventUpdateThrowBlock>(), churn.Count<EventUpdateFlagCaptured>());
    // The match did churn its actors: blocks thrown and broken, players
    // killed and back (half the fewest seen, so a quick win passes).
    EXPECT_GE(churn.Count<EventUpdateDeleteActor>(), 20u);
    EXPECT_GE(churn.Count<EventUpdateActorDeath>(), 10u);
    ASSERT_TRUE(view->GetActorMan());
    EXPECT_EQ(view->GetActorMan()->Count(), logic->GetActorMan().Count());
    for (const auto& [id, a] : logic->GetActorMan().Actors()) EXPECT_TRUE(view->GetActorMan()->FindActor(id)) << id;
    const auto& players = logic->GetPlayerManager().Players();
    ASSERT_GT(players.size(), 2u);
    for (const auto& [id, p] : players) EXPECT_TRUE(everFollowing.count(id)) << "player " << id << " never wore effects";

    // No particle effect left behind: after the particles' time has run on
    // (longer than any burst or dying trail lasts), every running effect is
    // one a view object still follows.
    Gfx::ParticleMan* pm = Particles();
    ASSERT_TRUE(pm);
    for (int i = 0; i < 20; ++i) pm->Update(0.5f);
    const std::set<int> followed = FollowedEffects(*view);
    // Not vacuous: every living player still wears its effects, so they
    // are among the followed ones checked below.
    const std::set<uint16_t> following = ActorsFollowingEffects(*view);
    size_t alive = 0;
    for (const auto& [id, p] : players) {
        if (p.IsDead()) continue;
        ++alive;
        EXPECT_TRUE(following.count(id)) << "living player " << id << " without effects";
    }
    EXPECT_GE(followed.size(), alive);
    for (const auto& [id, e] : pm->RunningEffects()) EXPECT_TRUE(followed.count(id)) << "effect " << id << " left running";
}

namespace {

// Where a pixel of two captured frames (RGBA, bottom row first) differs.
struct Changed {
    size_t count = 0;
    double cx = 0, cy = 0;
};

Changed ChangedIn(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int x0, int y0, int x1,
                  int y1) {
    Changed c;
    for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x) {
            const size_t i = (static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4u;
            if (i + 3 >= a.size() || i + 3 >= b.size()) continue;
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) <= 24) continue;
            ++c.count;
            c.cx += x;
            c.cy += y;
        }
    if (c.count) {
        c.cx /= static_cast<double>(c.count);
        c.cy /= static_cast<double>(c.count);
    }
    return c;
}

}  // namespace

// Every capture point glows with its team's home effect, fanned out three
// ways, and the glow is seen there in the rendered picture.
TEST_F(ViewObjects, CapturePointsGlowWithTheirTeamsEffect) {
    TestSupport::EventRecorder reports;
    reports.Listen<EventTypes::EventUpdateCapPtCreated>();
    StartPlayedMatch();
    const size_t points = view->GetCapturePointCount();
    ASSERT_GT(points, 1u);
    const auto all = reports.Of<EventTypes::EventUpdateCapPtCreated>();
    ASSERT_GE(all.size(), points);
    const auto& effects = view->GetCapturePointEffects();
    ASSERT_EQ(effects.size(), 3 * points);
    const Vector3 dirs[3] = {Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0)};
    std::set<uint8_t> teams;
    for (size_t p = 0; p < points; ++p) {
        const auto* d = all[all.size() - points + p]->GetPayload();
        teams.insert(d->team);
        // Effect 8 (team 0) is the angels' home glow (system 36), 7 the demons' (37).
        const int system = d->team == 0 ? 36 : 37;
        for (int k = 0; k < 3; ++k) {
            const auto& e = effects[3 * p + static_cast<size_t>(k)];
            ASSERT_TRUE(e);
            SCOPED_TRACE(::testing::Message() << "point " << p << " effect " << k);
            EXPECT_NEAR((e->startPosition - d->position).Length(), 0.0f, 1e-4f);
            EXPECT_NEAR((e->startDirection - dirs[k]).Length(), 0.0f, 1e-6f);
            EXPECT_EQ(Particles()->RunningEffects().count(e->instanceId), 1u);
            ASSERT_EQ(e->systems.size(), 1u);
            EXPECT_EQ(e->systems[0].system->Data().tag, system);
        }
    }
    EXPECT_EQ(teams, (std::set<uint8_t>{0, 1}));

    // In the picture: a camera over the first point of each team, every
    // other effect stopped and the logic still, so only the glow can change
    // the box round the point between a frame with it and one without.
    Gfx::DrawScreen* ds = Gfx::DrawScreen::Instance();
    Gfx::D3D9Core* core = Gfx::GfxEngine::Instance()->GetCore();
    std::set<int> keep;
    for (const auto& e : effects) keep.insert(e->instanceId);
    std::vector<int> others;
    for (const auto& [id, e] : Particles()->RunningEffects())
        if (!keep.count(id)) others.push_back(id);
    for (int id : others) Particles()->RemoveParticleEffect(id);
    std::set<uint8_t> seen;
    for (size_t p = 0; p < points; ++p) {
        const auto* d = all[all.size() - points + p]->GetPayload();
        if (seen.count(d->team)) continue;
        seen.insert(d->team);
        SCOPED_TRACE(::testing::Message() << "team " << int(d->team));
        ds->GetCameraMan()->LoadCamera(99, d->position + Vector3(0, 7, 9), d->position, Vector3(0, 1, 0), 12, 2.5f, 1,
                                       100, std::make_shared<Gfx::Frustum>(0.9f, 4.0f / 3.0f, 0.5f, 500.0f));
        ASSERT_TRUE(ds->SetActiveCamera(99));
        ds->GetActiveCamera()->SetFixedPoint(d->position);
        ds->GetActiveCamera()->SetEye(d->position + Vector3(0, 7, 9));
        for (int f = 0; f < 60; ++f) view->OnRender(16);  // the glow builds up
        std::vector<uint8_t> with, without;
        core->CaptureNextFrame(&with);
        view->OnRender(16);
        for (size_t q = 0; q < 3; ++q) Particles()->RemoveParticleEffect(effects[3 * p + q]->instanceId);
        core->CaptureNextFrame(&without);
        view->OnRender(16);
        const int w = core->GetDevice()->Params().width, h = core->GetDevice()->Params().height;
        ASSERT_EQ(with.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
        const std::string png =
            TestSupport::TempPath("mirav_capture_point_team" + std::to_string(d->team) + ".png");
        Gfx::WritePng(png, w, h, with);
        std::printf("picture: %s\n", png.c_str());
        // The point is at the middle of the picture; the glow is a couple
        // of metres across, seen from about eleven metres. (The players'
        // animations go on between the two frames, farther out.)
        const int box = h / 8;
        const Changed in = ChangedIn(with, without, w, h, w / 2 - box, h / 2 - box, w / 2 + box, h / 2 + box);
        std::printf("capture point of team %d: %zu pixels changed in the %dx%d box round it, centred at (%.0f, %.0f)\n",
                    d->team, in.count, 2 * box + 1, 2 * box + 1, in.cx, in.cy);
        EXPECT_GT(in.count, static_cast<size_t>(box * box / 10)) << "no glow at the capture point";
        EXPECT_NEAR(in.cx, w / 2.0, box / 2.0);
        EXPECT_NEAR(in.cy, h / 2.0, box / 2.0);
    }
}

// After every respawn the camera looks the way the player was turned to
// spawn (the forward axis is +z).
TEST_F(ViewObjects, RespawnedCameraLooksWhereThePlayerSpawnedFacing) {
    StartPlayedMatch();
    const uint16_t local = static_cast<uint16_t>(HumanGameView::GetLocalActor());
    auto player = view->GetPlayerMan()->FindPlayer(local);
    ASSERT_TRUE(player);
    TestSupport::EventRecorder spawns;
    spawns.Listen<EventTypes::EventUpdateActorSpawn>();
    for (int life = 0; life < 3; ++life) {
        SCOPED_TRACE(life);
        GameLogicView::Player* body = logic->GetPlayerManager().GetPlayer(local);
        ASSERT_TRUE(body);
        GameLogicView::PlayerLife::Kill(*body, Vector3(1, 0, 0), body->GetPosition(), logic->GetPlayerManager(),
                                        0xFFFF, 0.0f);
        ASSERT_TRUE(Until([&] { return player->dead; }, 10));
        spawns.Clear();
        // The wait for the respawn is drawn only now and then (it is long).
        for (int i = 0; i < 900 && player->dead; ++i) {
            Pump();
            EventSystem::ProcessEventQueue();
            logic->OnUpdate(16);
            if (i % 16 == 0) view->OnRender(16);
        }
        ASSERT_FALSE(player->dead) << "no respawn";
        Frames(2);
        const EventTypes::EventUpdateActorSpawn::Data* spawn = nullptr;
        for (const auto& e : spawns.Of<EventTypes::EventUpdateActorSpawn>())
            if (static_cast<uint16_t>(e->GetPayload()->actorId) == local) spawn = e->GetPayload();
        ASSERT_TRUE(spawn);
        const Vector3 facing = spawn->orientation.Rotate(Vector3(0, 0, 1));
        const auto cam = Gfx::DrawScreen::Instance()->GetActiveCamera();
        ASSERT_TRUE(cam);
        const Vector3 look = cam->GetLookAt() - cam->GetEye();
        const double want = std::atan2(facing.x, facing.z), got = std::atan2(look.x, look.z);
        double off = std::fabs(want - got) * 180.0 / M_PI;
        if (off > 180.0) off = 360.0 - off;
        std::printf("respawn %d: spawn heading %.1f deg, camera heading %.1f deg, %.1f deg apart\n", life,
                    want * 180.0 / M_PI, got * 180.0 / M_PI, off);
        EXPECT_LT(off, 5.0);
        // And the player still faces that way: nothing turned it meanwhile.
        const Vector3 now = LocalActor()->body->GetOrientation().Rotate(Vector3(0, 0, 1));
        EXPECT_NEAR(std::atan2(now.x, now.z), want, 0.09);
    }
}

// Leaving a match for the menu stops every particle effect it started: none
// carries over into the loading screen or the next (backdrop) match.
TEST_F(ViewObjects, LeavingAMatchStopsItsParticleEffects) {
    StartPlayedMatch();
    ASSERT_FALSE(view->GetCapturePointEffects().empty());
    // One that nothing in the view knows of, and that never ends by itself.
    const int loose = Particles()->AddParticleEffect(8, Vector3(0, 1, 0), Vector3(0, 1, 0), Geometry::Quaternion(), false);
    ASSERT_GE(loose, 0);
    int last = loose;
    for (const auto& [id, e] : Particles()->RunningEffects()) last = std::max(last, id);
    ViewTest::PushKey(true, SDL_SCANCODE_ESCAPE);
    Frame();
    ViewTest::PushKey(false, SDL_SCANCODE_ESCAPE);
    Frame();
    ClickButton("TextQuit");
    ASSERT_TRUE(Until([&] { return view->IsMenuMode() && view->GetScreens().size() == 2; }, 60));
    for (const auto& [id, e] : Particles()->RunningEffects())
        EXPECT_GT(id, last) << "effect " << id << " of the left match still runs";
    // The backdrop match has its own capture-point glows.
    for (const auto& e : view->GetCapturePointEffects()) EXPECT_GT(e->instanceId, last);
}
