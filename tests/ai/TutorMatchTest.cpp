// A tutor in a whole match: a new player who stands still where he came in,
// on open ground or at the start of a shipped level, is greeted once and
// taught on for a minute of game time, and the lessons move on as he throws,
// picks up and whistles. A tutor standing by him used to take itself for a
// bot trapped in a pit after ten seconds and jump out, up and away; where
// that took it over or onto anything higher, it lost sight of him and
// started over with its greeting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/BotGameView.h"
#include "ai/SearchSpace.h"
#include "ai/TeamMan.h"
#include "gamelogic/MatchFixture.h"
#include "ini/IniFile.h"
#include "utility/Random.h"

namespace {

using Geometry::Vector3;
using namespace GameLogicView;

constexpr int kFrameMs = 16;
constexpr int kOpenGround = -1;

// The tutorial's sections, each told by its lines in the shipped chat pool.
const char* const kSections[] = {"AngelTutorialIntro", "HowToThrow",        "ImpatientThrow", "HowToPickUp",
                                 "HowToFormSquad",     "HowToReleaseSquad", "Flag"};

std::vector<std::string> ShippedLines(const Utility::IniFile& pool, const char* section) {
    std::vector<Utility::IniFile::Line> lines;
    pool.GetSectionLines(Utility::Section(section), lines);
    std::vector<std::string> values;
    for (const auto& l : lines)
        if (l.kind == Utility::IniFile::Line::Kind::KeyValue) values.push_back(l.value);
    return values;
}

// A ground (open ground or a shipped level) and the run's random seed: how
// the bots' random draws fall decides who stands where by the player as the
// tutor comes up.
struct Ground {
    int level;
    int runSeed;
};

class TutorMatch : public MatchTest::MatchFixture, public ::testing::WithParamInterface<Ground> {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        GlobalGameState::Instance()->SetFlag(GlobalGameState::kSkipTutorial, 0);
        recorder.Listen<EventTypes::EventCommandCreateSpeechBubble>();
        const Utility::IniFile pool("Config/AI/chatpool.ini");
        for (const char* s : kSections) lines[s] = ShippedLines(pool, s);
    }

    // A match with the local player on team 0 alive and standing where he
    // came in; on open ground one team-mate bot comes in some way off.
    Player* Start(int level) {
        if (level == kOpenGround) {
            StartRules(0);
            // A post to guard: the team's defender is its tutor.
            logic->AddGuardPoint(0, Vector3(-20.0f, 0.5f, -20.0f));
            logic->CreateLocalPlayer();
            logic->AddBot(0);
        } else {
            GlobalGameState::Instance()->SetFlag(GlobalGameState::kLevel, static_cast<uint8_t>(level));
            StartGame(0);
        }
        stepper->Frames(2);
        const auto ids = recorder.Of<EventTypes::EventUpdateGameIDs>();
        if (ids.empty()) return nullptr;
        local = static_cast<uint16_t>(ids.front()->GetPayload()->actorId);
        Player* player = logic->GetPlayerManager().GetPlayer(local);
        if (!player || !stepper->Until([&] { return !player->IsDead(); }, 200)) return nullptr;
        if (level == kOpenGround) {
            // Apart on a flat ground the tutor has to walk over.
            const auto& bots = AI::AIMan::Instance()->GetTeam(0)->GetBots();
            if (bots.size() != 1) return nullptr;
            Player* mate = bots.front()->GetPlayer();
            if (!stepper->Until([&] { return !mate->IsDead(); }, 200)) return nullptr;
            Place(player, Vector3(0.0f, 1.5f, 0.0f));
            Place(mate, Vector3(12.0f, 1.5f, 7.0f));
        }
        return player;
    }

    // A unit block on the floor next to the player, on the side of `way`
    // (or as near that side as the floor is free).
    BlockPtr BlockBeside(const Player& player, const Vector3& way) {
        const AI::SearchSpace& grid = AI::AIMan::Instance()->GetSearchSpace();
        const Vector3 p = player.GetPosition();
        const float base = std::atan2(way.x, way.z);
        for (const float turn : {0.0f, 0.8f, -0.8f, 1.6f, -1.6f}) {
            const Vector3 at(p.x + 1.3f * std::sin(base + turn), p.y - 1.0f, p.z + 1.3f * std::cos(base + turn));
            const Vector3 cell = grid.WorldToCell(at);
            if (grid.IsCellBlocked(cell.x, cell.y, cell.z) || grid.IsCellBlocked(cell.x, cell.y + 1.0f, cell.z) ||
                !grid.IsCellBlocked(cell.x, cell.y - 1.0f, cell.z))
                continue;
            return MakeBlock(ActorTypes::kBox, grid.CellToWorld(cell) + Vector3(0.5f, 0.5f, 0.5f));
        }
        return nullptr;
    }

    // The tutorial lines shown so far, by section ("" for other lines).
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& b : recorder.Of<EventTypes::EventCommandCreateSpeechBubble>()) {
            if (!b->GetPayload()->tutorial) continue;
            std::string section;
            for (const auto& [name, texts] : lines)
                if (std::find(texts.begin(), texts.end(), b->GetPayload()->text) != texts.end()) section = name;
            out.push_back(section);
        }
        return out;
    }
    size_t Count(const std::string& section) const {
        size_t n = 0;
        for (const auto& s : Lines()) n += s == section;
        return n;
    }
    // Steps until the section's line has shown `n` times (at most maxMs).
    bool ShownWithin(const std::string& section, size_t n, int maxMs) {
        return stepper->Until([&] { return Count(section) >= n; }, maxMs / kFrameMs);
    }

    std::map<std::string, std::vector<std::string>> lines;  // section: its shipped lines
    uint16_t local = 0xFFFF;
};

}  // namespace

TEST_P(TutorMatch, AStillPlayerIsGreetedOnceAndTheLessonsGoOnAsHeActs) {
    Utility::SetRunSeed(GetParam().runSeed);
    Player* player = Start(GetParam().level);
    ASSERT_NE(player, nullptr);
    AI::TeamMan* team = AI::AIMan::Instance()->GetTeam(0);
    const AI::PlayerRecord* pupil = team->FindPlayer(local);
    ASSERT_NE(pupil, nullptr);
    ASSERT_FALSE(pupil->tutorialDone);
    for (const auto& [name, texts] : lines) ASSERT_FALSE(texts.empty()) << name;

    // The tutor walks up and greets him.
    ASSERT_TRUE(ShownWithin("AngelTutorialIntro", 1, 20000));

    // A minute of game time on, standing still: that one greeting, the first
    // lesson begun once and its reminders coming on, and from the lesson on
    // the tutor stands by him (no more than a few steps off, on his level).
    float farthest = 0.0f, highest = 0.0f;
    bool taught = false;
    for (int f = 0; f < 60000 / kFrameMs; ++f) {
        stepper->Frame();
        taught = taught || Count("HowToThrow") > 0;
        if (!taught) continue;
        const AI::BotGameView* bot = AI::AIMan::Instance()->GetBot(static_cast<uint16_t>(pupil->tutor));
        if (!bot) continue;
        const Vector3 d = bot->GetPlayer()->GetPosition() - player->GetPosition();
        farthest = std::max(farthest, std::sqrt(d.x * d.x + d.z * d.z));
        highest = std::max(highest, std::fabs(d.y));
    }
    EXPECT_EQ(Count("AngelTutorialIntro"), 1u);
    EXPECT_EQ(Count("HowToThrow"), 1u);
    EXPECT_GE(Count("ImpatientThrow"), 6u) << "the reminders stopped";
    EXPECT_LE(farthest, 5.0f);
    EXPECT_LT(highest, 1.0f);
    ASSERT_NE(pupil->tutor, AI::TeamMan::kNoActor);
    const AI::BotGameView* tutor = AI::AIMan::Instance()->GetBot(static_cast<uint16_t>(pupil->tutor));
    ASSERT_NE(tutor, nullptr);
    ASSERT_EQ(tutor->GetBehaviour(), AI::BotGameView::kTutorial);

    // He throws (away from the tutor, upwards): the picking-up lesson.
    const auto id = static_cast<int16_t>(local);
    Vector3 away = player->GetPosition() - tutor->GetPlayer()->GetPosition();
    away.y = 0.0f;
    away = away.Normalized() + Vector3(0.0f, 0.6f, 0.0f);
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventCommandThrowBlock>(id, away));
    EXPECT_TRUE(ShownWithin("HowToPickUp", 1, 1000));
    // On until his pouch has room for one more.
    for (int i = 0; i < 12 && !player->CanPickUp(); ++i) {
        EventSystem::QueueEvent(std::make_shared<EventTypes::EventCommandThrowBlock>(id, away));
        stepper->Frames(10);
    }
    ASSERT_TRUE(player->CanPickUp());

    // A block lies beside him, away from the tutor; he looks at it and
    // presses the pick-up key: the squad lessons.
    const BlockPtr block = BlockBeside(*player, away);
    ASSERT_NE(block, nullptr);
    stepper->Frames(2);
    Vector3 look = block->GetPosition() - player->GetPosition();
    look.y -= GetLogicSettings().pickerZOffset;  // the picker tilts the view by that much
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventHackActorView>(id, look));
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventCommandPickUpBlock>(id));
    stepper->Frames(2);
    ASSERT_TRUE(pupil->hasPickedUp);
    EXPECT_TRUE(ShownWithin("HowToFormSquad", 1, 1000));
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventCommandWhistle>(id));
    EXPECT_TRUE(ShownWithin("HowToReleaseSquad", 1, 1000));
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventCommandWhistle>(id));
    EXPECT_TRUE(ShownWithin("Flag", 1, 1000));
    EXPECT_TRUE(pupil->tutorialDone);
    EXPECT_EQ(Count("AngelTutorialIntro"), 1u);
}

// On level 0 the attacker waiting for the tutorial stands three steps from
// the player, between him and the gap the tutor comes through; its push held
// the tutor against the wall by the gap or turned it back, for half a minute
// to minutes with these seeds run alone (seconds with most others). Run
// after other tests, the bots' shared random draws have moved on, and which
// of them stalls differs.
INSTANTIATE_TEST_SUITE_P(Grounds, TutorMatch,
                         ::testing::Values(Ground{kOpenGround, 0}, Ground{1, 0}, Ground{2, 0}, Ground{0, 20},
                                           Ground{0, 30}, Ground{0, 19}, Ground{0, 21}),
                         [](const auto& info) {
                             const Ground& g = info.param;
                             std::string name = g.level == kOpenGround ? "OpenGround" : "Level" + std::to_string(g.level);
                             return g.runSeed ? name + "Seed" + std::to_string(g.runSeed) : name;
                         });
