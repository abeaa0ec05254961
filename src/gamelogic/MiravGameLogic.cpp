/*
 * Runs one match's game logic. The constructor registers handlers for initialisation, game over,
 * player commands, collisions, explosions and block creation. OnInitializeGameLogic builds the
 * physics process, the managers and the background processes, and the frame update then steps the
 * state from initialised to starting to started, creating the local player and loading the level
 * exactly once. LoadLevel sizes the ground to cover the planned map, walls it in for both physics
 * and the bots' grid, builds the actors through a LevelTarget that forwards to CreateActor, and
 * tops teams up with bots. CreateActor hands each new actor to the block, player or flag manager
 * by its type hash, and Reset tears all of it down, stopping processes before the data they read
 * goes away.
 */
#include "gamelogic/MiravGameLogic.h"

#include <algorithm>
#include <cmath>

#include "ini/IniFile.h"
#include "ini/RangeWarning.h"
#include "gamelogic/GlobalGameState.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"
#include "gamelogic/Actor.h"
#include "gamelogic/BlockGrid.h"
#include "gamelogic/BlockMan.h"
#include "gamelogic/BotDirector.h"
#include "gamelogic/FallenBlocks.h"
#include "gamelogic/Bombs.h"
#include "gamelogic/BombSpawnManager.h"
#include "gamelogic/CapMan.h"
#include "gamelogic/FlagMan.h"
#include "gamelogic/Player.h"
#include "gamelogic/PlayerLife.h"
#include "gamelogic/PlayerManager.h"
#include "gamelogic/RulesSettings.h"
#include "gamelogic/ScoreMan.h"
#include "gamelogic/SpawnManager.h"
#include "gamelogic/UnitBlockMan.h"
#include "physics/PhysBody.h"
#include "physics/PhysMaterial.h"
#include "physics/PhysProc.h"
#include "levels/LevelFiles.h"
#include "levels/LevelLoader.h"
#include "levels/LevelTarget.h"
#include "utility/Diagnostics.h"
#include "utility/Random.h"

namespace GameLogicView {

namespace {

// Read on every LoadLevel; LevelFileFor maps the GlobalGameState level flag to a file named in it.
const char* const kLevelList = "Levels/levels.ini";
// Object state of the ground plane; LoadLevel also reads this id's extent to size the ground.
constexpr int32_t kGroundState = 5;
// Object state given to new characters and bots of any team other than 1.
constexpr int32_t kAngelState = 1;
// Object state given to new characters and bots of team 1.
constexpr int32_t kDemonState = 3;

// A function-local static, so the generator is built lazily by the first MakeBombCreateInfo and
// can be dropped by ResetBombGenerator; the next bomb after a reset builds it again with the same
// argument.
std::unique_ptr<Utility::Random<float>>& BombGenerator() {
    static std::unique_ptr<Utility::Random<float>> generator;
    return generator;
}

using EventSystem::PayloadOf;

// The level load creates through the logic.
class LogicLevelTarget : public LevelTarget {
public:
    // Holds a reference, so it must not outlive the logic; LoadLevel makes one on the stack for a
    // single Build call.
    explicit LogicLevelTarget(MiravGameLogic& logic) : m_logic(logic) {}
    void CreateActor(const LevelActor& actor) override { m_logic.CreateActor(Info(actor)); }
    // The whole list is converted first, and CreateActorsFromList then creates the actors one by
    // one in list order.
    void CreateActorsFromList(const std::vector<LevelActor>& actors) override {
        std::vector<ActorCreateInfo> infos;
        infos.reserve(actors.size());
        for (const LevelActor& a : actors) infos.push_back(Info(a));
        m_logic.CreateActorsFromList(infos);
    }
    // The level's description as the logic creates it; an unknown type name
    // leaves the actor without a type, as the files' readers report it.
    static ActorCreateInfo Info(const LevelActor& a) {
        ActorCreateInfo info;
        info.position = a.position;
        info.scale = a.scale;
        info.params.SetType(ActorTypes::Find(a.type));
        info.params.team = a.team;
        info.params.objectStateId = a.objectStateId;
        // Material and texture go in the overrides, apart from the params that choose the actor's
        // type, team and state.
        info.overrides.materialId = a.materialId;
        info.overrides.textureId = a.textureId;
        return info;
    }
    void AddCapturePoint(const Geometry::Vector3& position, uint8_t team) override {
        m_logic.AddCapturePoint(position, team);
    }
    void AddSpawnPoint(uint8_t team, const Geometry::Vector3& position) override {
        // Spawn and bomb spawn points are dropped without a report when the matching manager does
        // not exist, as before CreateManagers or after Reset.
        if (SpawnManager* spawns = m_logic.GetSpawnManager()) spawns->AddSpawnPoint(team, position);
    }
    void AddBombSpawnPoint(int code, const Geometry::Vector3& position) override {
        if (BombSpawnManager* bombs = m_logic.GetBombSpawnManager()) bombs->AddSpawnPoint(code, position);
    }
    void AddGuardPoint(uint8_t team, const Geometry::Vector3& position) override {
        m_logic.AddGuardPoint(team, position);
    }

private:
    MiravGameLogic& m_logic;
};

}  // namespace

// Restarts the actor id counter so each logic numbers its actors afresh, then registers every
// handler; each handler below returns false. The logic pointer given to m_players here is set
// again in CreateManagers.
MiravGameLogic::MiravGameLogic(GameRunner* runner)
    : BaseGameLogic(runner), m_flags(std::make_unique<FlagMan>()), m_registry(std::make_unique<EventSystem::EventRegistry>()) {
    ActorMan::ResetIdCounter();
    m_players.SetLogic(this);
    EventSystem::EventRegistry& r = *m_registry;
    r.Register(EventTypes::EventUpdateInitializeGameLogic::GetStaticType(), this,
               &MiravGameLogic::OnInitializeGameLogic);
    r.Register(EventTypes::EventUpdateGameOver::GetStaticType(), this, &MiravGameLogic::OnGameOver);
    r.Register(EventTypes::EventCommandActorMove::GetStaticType(), this, &MiravGameLogic::OnActorMove);
    r.Register(EventTypes::EventCommandActorTurn::GetStaticType(), this, &MiravGameLogic::OnCommandActorTurn);
    r.Register(EventTypes::EventCommandActorJump::GetStaticType(), this, &MiravGameLogic::OnCommandActorJump);
    r.Register(EventTypes::EventCommandThrowBlock::GetStaticType(), this, &MiravGameLogic::OnCommandThrowBlock);
    r.Register(EventTypes::EventCommandPickUpBlock::GetStaticType(), this, &MiravGameLogic::OnCommandPickUpBlock);
    r.Register(Networking::EventClientToBot::GetStaticType(), this, &MiravGameLogic::OnClientToBot);
    r.Register(EventTypes::EventUpdateCollision::GetStaticType(), this, &MiravGameLogic::OnCollision);
    r.Register(EventTypes::EventUpdateExplosion::GetStaticType(), this, &MiravGameLogic::OnUpdateExplosion);
    r.Register(EventTypes::EventCommandCreateBlock::GetStaticType(), this, &MiravGameLogic::OnCreateBlock);
    SetState(kConstructed);
}

// Unregistering first keeps events from reaching handlers during or after Reset. Reset also runs
// on a logic that was never initialised: of the managers it touches, only m_blockMan may be null,
// and it is checked before use.
MiravGameLogic::~MiravGameLogic() {
    m_registry->UnregisterAll();
    Reset();
}

// --------------------------------------------------------------- the frame

void MiravGameLogic::OnUpdate(int ms) {
    // While paused, UpdateBase still runs, with false as its second argument, and the state does
    // not advance.
    if (GlobalGameState::Instance()->GetFlag(GlobalGameState::kPaused) == 1) {
        UpdateBase(ms, false);
        return;
    }
    UpdateBase(ms, true);
    // The kInitialised state set by OnInitializeGameLogic turns into kStarting on the next
    // unpaused frame. The frame after that does the start work and sets kStarted, so a start
    // happens exactly once per initialisation.
    switch (GetState()) {
        case kInitialised:
            SetState(kStarting);
            break;
        case kStarting:
            // The local player is created before the level so that LoadLevel counts it in its team
            // and adds one bot fewer to that team.
            CreateLocalPlayer();
            LoadLevel();
            EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateStartGame>());
            SetState(kStarted);
            break;
        default:
            break;
    }
}

// ------------------------------------------------ initialisation and reset

bool MiravGameLogic::OnInitializeGameLogic(const EventSystem::IEvent& event) {
    const auto* data = PayloadOf<EventTypes::EventUpdateInitializeGameLogic>(event);
    // A missing payload counts as backdrop 0, an ordinary match.
    const uint8_t menuBackdrop = data ? data->menuBackdrop : 0;
    // The processes, actors and managers of a match nobody ended must not
    // live on beside the new one's.
    if (m_running) Reset();
    // Set before any actor exists, so players created from here on get a RespawnProcess in
    // CreateActor.
    m_running = true;

    // Only a backdrop value of 1 turns victory off and marks the logic as a backdrop; every other
    // value plays a match.
    m_victoryEnabled = menuBackdrop != 1;
    m_backdrop = menuBackdrop == 1;
    GlobalGameState::Instance()->SetFlag(GlobalGameState::kGameStarted, 1);
    SetState(kInitialised);

    // The physics process reads m_actors through this pointer. It is attached first and published
    // to Physics, and Reset withdraws it only while it is still the one published.
    m_physProc = std::make_shared<Physics::PhysProc>(&m_actors);
    m_processes.Attach(m_physProc);
    Physics::SetPhysProc(m_physProc.get());

    // Must come before the two block processes, which are given the raw m_blockMan pointer.
    CreateManagers(m_backdrop);
    // The same kPeriod is passed for both timing arguments.
    m_processes.Attach(std::make_shared<DeleteExcessBlocksLoop>(m_blockMan.get(), this, DeleteExcessBlocksLoop::kPeriod,
                                                                DeleteExcessBlocksLoop::kPeriod));
    m_processes.Attach(std::make_shared<FallenBlocksSweep>(m_blockMan.get(), this));
    m_flags->Init(&m_processes);

    // Loaded before any actor is built: BuildActor reads these states, and LoadLevel reads the
    // ground's extent from them.
    m_objectStates.Load(ObjectStateTable::kStatesFile, ObjectStateTable::kExtentsFile);

    // Collapses read and update the bots' grid, so both see one level.
    if (IBotDirector* bots = GetBotDirector())
        if (auto ai = bots->StartMatch(*this, m_blockMan)) m_processes.Attach(ai);

    // The views are initialised with the same backdrop value this handler read.
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateInitializeGameView>(menuBackdrop));
    return false;
}

// Replaces each manager with a fresh one; a previous one is released once its last shared owner
// lets go. The players and flags get raw pointers, so m_blockMan must stay alive while they can
// use it.
void MiravGameLogic::CreateManagers(bool backdrop) {
    m_spawns = std::make_shared<SpawnManager>();
    m_capPoints = std::make_shared<CapMan>();
    m_bombSpawns = std::make_shared<BombSpawnManager>(backdrop);
    m_score = std::make_shared<ScoreMan>(this);
    m_blockMan = std::make_shared<BlockMan>(this);
    // The new block manager is initialised before its pointer is handed to the players and the
    // flags.
    m_blockMan->Init();
    m_players.SetBlockMan(m_blockMan.get());
    m_players.SetLogic(this);
    m_players.SetProcessManager(&m_processes);
    m_flags->SetBlockMan(m_blockMan.get());
    m_flags->SetPlayerManager(&m_players);
    m_flags->SetLogic(this);
    m_bombSpawns->SetProcessManager(&m_processes);
}

// Game over tears the match down at once; a later initialise event builds everything again.
bool MiravGameLogic::OnGameOver(const EventSystem::IEvent&) {
    Reset();
    return false;
}

void MiravGameLogic::Reset() {
    // Timers, physics and the AI first: nothing may run on what follows.
    m_processes.DetachAll();
    // Only our own: a logic that replaced this one may have published its own.
    if (Physics::GetPhysProc() == m_physProc.get()) Physics::SetPhysProc(nullptr);
    m_physProc.reset();
    // The physics process held a pointer to m_actors, so the actors are cleared only after it is
    // gone.
    m_actors.Clear();
    m_players.Clear();
    if (m_blockMan) {
        // m_blockMan is cleared but not released, so the raw pointer given to m_players and
        // m_flags still points at a live manager.
        m_blockMan->Clear();
        // The bots' grid went with the AI.
        m_blockMan->SetGrid(nullptr);
    }
    m_flags->Clear();
    // These managers are released whole; CreateManagers and AddCapturePoint make new ones when
    // needed.
    m_capPoints.reset();
    m_score.reset();
    m_spawns.reset();
    m_bombSpawns.reset();
    // Both teams' guard lists are emptied, so the next level starts with none.
    m_guardPoints[0].clear();
    m_guardPoints[1].clear();
    m_running = false;
}

// ------------------------------------------------------------------ level

namespace {

// Players walk by pushing their bodies: a player material of density 0 makes
// every player a static body that never moves, and no match can be played.
// The material then takes the density a missing key gives.
void RequireMovingPlayers() {
    Physics::PhysMaterialMan& materials = Physics::MaterialMan();
    for (const char* name : {ActorTypes::kCharacter, ActorTypes::kBot}) {
        // A copy is edited and stored back under the same name.
        Physics::PhysMaterial m = materials.GetMaterial(name);
        // A density of 0, a negative one or NaN all fail this test and are replaced; only a
        // positive density is kept.
        if (m.density > 0.0f) continue;
        // The replacement is the density of PhysMaterial::Test().
        const float used = Physics::PhysMaterial::Test().density;
        Utility::ReportSettingReplaced(materials.FileOf(name), "PhysMaterial", "density",
                                       Utility::ToString(m.density), "leaves every player standing still",
                                       Utility::ToString(used), "a body of density 0 is static");
        m.density = used;
        materials.Store(name, m);
    }
}

}  // namespace

// Counts flags of teams 0 and 1 and ignores flags of any other team. Example: flags {3, 2} with
// NumFlags 3 gives fewer = 1; team 1 has 2 flags, which is non-zero and below 3, so the warning
// says team 0 cannot win by captures. On a tie, team 0 is the one checked. A team with no flags at
// all gives no warning.
void MiravGameLogic::CheckFlagsToLose(const std::string& levelFile) const {
    int flags[2] = {0, 0};
    for (const auto& [id, flag] : m_flags->Flags()) {
        (void)id;
        if (flag.GetTeam() == 0 || flag.GetTeam() == 1) ++flags[flag.GetTeam()];
    }
    // A team wins when the other has lost NumFlags flags; a team with fewer
    // flags than that can never lose them all.
    const int numFlags = GetRulesSettings().numFlags;
    const int fewer = flags[0] <= flags[1] ? 0 : 1;
    if (flags[fewer] == 0 || numFlags <= flags[fewer]) return;
    Utility::ReportWarning(Utility::SettingName("Config/Config.ini", "FLAGMAN", "NumFlags") + " = " +
                           std::to_string(numFlags) + " is more than the " + std::to_string(flags[fewer]) +
                           " flags level \"" + levelFile + "\" gives team " + std::to_string(fewer) + "; team " +
                           std::to_string(1 - fewer) + " cannot win by captures");
}

void MiravGameLogic::LoadLevel() {
    // Every load starts with the game not over.
    m_gameOver = false;
    RequireMovingPlayers();
    GlobalGameState* state = GlobalGameState::Instance();
    const Utility::IniFile levelList(kLevelList);
    const int levelNumber = state->GetFlag(GlobalGameState::kLevel);
    const std::string levelFile = LevelFileFor(levelList, levelNumber);
    // A missing file name is reported but the load goes on: planning is then skipped, and only the
    // ground and the walls are made.
    if (levelFile.empty())
        Utility::ReportError(std::string(kLevelList) + " names no file for level " + std::to_string(levelNumber) +
                             "; the level is empty");
    LevelLoader loader(levelFile);
    const LevelSettings& settings = loader.Settings();

    // Planned first (planning creates nothing), so the ground can be made
    // to cover the map.
    const bool sandbox = state->GetFlag(GlobalGameState::kGameMode) != 0;
    LevelPlan plan;
    // Without a file, Plan is not called and planned stays false.
    const bool planned = !levelFile.empty() && loader.Plan(sandbox, plan);
    // Half the map's size on x and z, e.g. a 40 x 20 map gives (20, 0, 10); an unplanned level
    // gets the zero vector.
    if (m_blockMan)
        m_blockMan->SetFieldHalfExtents(planned ? Geometry::Vector3(0.5f * static_cast<float>(plan.width), 0.0f,
                                                                    0.5f * static_cast<float>(plan.rows))
                                                : Geometry::Vector3());

    // The ground: its top at height 0.
    Geometry::Vector3 model(0.5f, 0.5f, 0.5f);
    m_objectStates.GetStateAndExtent(kGroundState, model);
    float scale = settings.groundPlaneScale;
    // A ground smaller than the map leaves its outer cells, and whatever
    // stands on them, over nothing: players and blocks fell out of the level.
    if (planned && model.x > 0.0f && model.z > 0.0f) {
        // Example: a 40 x 20 map with a model extent of 0.5 on x and z needs max(20 / 0.5, 10 /
        // 0.5) = 40. A level scale of 30 is then replaced by 40, giving a ground 40 wide that
        // covers the map.
        const float cover = std::max(0.5f * static_cast<float>(plan.width) / model.x,
                                     0.5f * static_cast<float>(plan.rows) / model.z);
        if (scale < cover) {
            Utility::ReportSettingReplaced(levelFile, "level", "groundPlaneScale", Utility::ToString(scale),
                                           "leaves the ground smaller than the " + std::to_string(plan.width) +
                                               " x " + std::to_string(plan.rows) + " map",
                                           Utility::ToString(cover));
            scale = cover;
        }
    }
    // The scaled half extents, kept in m_groundHalf for later use.
    const Geometry::Vector3 half(model.x * scale, model.y * scale, model.z * scale);
    m_groundHalf = half;
    ActorCreateInfo ground;
    ground.params.SetType(ActorTypes::kPlane);
    ground.params.team = 1;
    ground.params.objectStateId = kGroundState;
    ground.scale = Geometry::Vector3(scale, scale, scale);
    // Created where it lies, so the report the views get is where it is.
    ground.position = Geometry::Vector3(0.0f, -half.y, 0.0f);
    CreateActor(ground);

    // Four walls around it, without actors. They stand 500 high from the
    // ground's top and reach down past its underside: walls that ended at the
    // top left an open seam under their foot, along the ground's edge, and a
    // block pressed into that corner slipped out of the level through it.
    if (m_physProc) {
        // Example: half.y = 1 gives below = 7, wallY = 246.5 and wallHalf = 253.5. Each wall then
        // spans heights -7 to 500, reaching 5 below the ground's underside at -2.
        const float below = 2.0f * half.y + 5.0f;
        const float wallY = 250.0f - below * 0.5f;
        const float wallHalf = 250.0f + below * 0.5f;
        // Each centre lies 5 beyond the ground's edge, and each wall is 5 thick on that side, so
        // its inner face is flush with the ground's edge.
        const Geometry::Vector3 centres[4] = {{half.x + 5.0f, wallY, 0.0f},
                                              {-half.x - 5.0f, wallY, 0.0f},
                                              {0.0f, wallY, half.z + 5.0f},
                                              {0.0f, wallY, -half.z - 5.0f}};
        // The walls along x reach past the ends of the others, so the corners
        // are closed too.
        const Geometry::Vector3 extents[4] = {{5.0f, wallHalf, half.z + 10.0f},
                                              {5.0f, wallHalf, half.z + 10.0f},
                                              {half.x, wallHalf, 5.0f},
                                              {half.x, wallHalf, 5.0f}};
        // These are bare physics bodies with the plane type; no actor, and so no view, exists for
        // them.
        for (int i = 0; i < 4; ++i)
            m_physProc->AddBody(Physics::CreateBody(centres[i], extents[i], ActorTypes::kPlane));
        // The bots' grid knows them too (corners closed): a search for a
        // place nobody can reach then ends at the level's edge instead of
        // flooding the whole grid beyond it.
        if (IBlockGrid* grid = m_blockMan ? m_blockMan->Grid() : nullptr) {
            for (int i = 0; i < 4; ++i) {
                // Walls 0 and 1 go to the grid unchanged. Walls 2 and 3 are widened by 10 on x to
                // close the corners, e.g. half.x = 20 gives 30.
                const Geometry::Vector3 e(i < 2 ? extents[i].x : extents[i].x + 10.0f, extents[i].y, extents[i].z);
                grid->SetBoxOccupancy(centres[i].x, centres[i].y, centres[i].z, e.x, e.y, e.z, true);
            }
        }
    }

    if (planned) {
        // A level no match can be played on is refused whole: an empty level
        // ends the run's checks at once instead of a match nobody can win.
        const std::string unplayable = sandbox ? std::string() : loader.Unplayable(plan);
        if (!unplayable.empty()) {
            Utility::ReportError(unplayable + "; the level is refused");
        } else {
            LogicLevelTarget target(*this);
            loader.Build(plan, target);
            // The flag count is checked only after a non-sandbox build.
            if (!sandbox) CheckFlagsToLose(levelFile);
        }
    }

    // Both teams' flag centres go to the player manager, whether or not the level was built.
    Geometry::Vector3 centre;
    m_flags->GetFlagCentre(centre, 0);
    m_players.SetTeamFlagCentre(0, centre);
    m_flags->GetFlagCentre(centre, 1);
    m_players.SetTeamFlagCentre(1, centre);

    if (sandbox) return;
    // Counts teams 0 and 1 only; this includes the local player created earlier in the same frame.
    int count[2] = {0, 0};
    for (const auto& [id, player] : m_players.Players()) {
        if (player.GetTeam() == 0) ++count[0];
        if (player.GetTeam() == 1) ++count[1];
    }
    // More players than the team size (joined humans) add no bots; the count
    // never goes below 0.
    const int teamSize = m_teamSizeOverride > 0 ? std::min(m_teamSizeOverride, 16) : settings.teamsize;
    for (uint8_t team = 0; team < 2; ++team)
        for (int n = std::max(0, teamSize - count[team]); n > 0; --n) AddBot(team);
}

// ----------------------------------------------------------------- actors

ActorPtr MiravGameLogic::CreateActor(const ActorCreateInfo& info, const ActorCallback& callback) {
    // A null result is what BuildActor gives when no id is free.
    ActorPtr actor = BuildActor(info, m_actors, m_objectStates, callback);
    if (!actor) {
        Utility::ReportError("MiravGameLogic::CreateActor: no actor id is free");
        return nullptr;
    }
    const uint32_t hash = actor->typeHash;
    // Types are told apart by comparing the actor's type hash with the hash of each type name.
    const auto is = [hash](const char* name) { return hash == ActorTypes::Hash(name); };
    // Solids, boxes and massless boxes become blocks; bombs are built as boxes in
    // MakeBombCreateInfo, so they are blocks too.
    if (is(ActorTypes::kSolid) || is(ActorTypes::kBox) || is(ActorTypes::kMasslessBox)) {
        if (m_blockMan) m_blockMan->AddBlock(actor);
    } else if (is(ActorTypes::kCharacter) || is(ActorTypes::kBot)) {
        m_players.AddPlayer(actor);
        // In a running game a new player enters at the next process update.
        if (m_running && m_players.GetProcessManager())
            m_players.GetProcessManager()->Attach(std::make_shared<RespawnProcess>(&m_players, actor->actorId));
    }
    // A flag is registered as a block first and becomes a flag only if the block manager returns a
    // block for it.
    if (is(ActorTypes::kFlag) && m_blockMan) {
        if (BlockPtr block = m_blockMan->AddBlock(actor)) m_flags->AddFlag(block);
    }
    return actor;
}

void MiravGameLogic::CreateActorsFromList(const std::vector<ActorCreateInfo>& infos) {
    // Actors are created in list order; an actor that fails is reported by CreateActor and the
    // rest are still created.
    for (const ActorCreateInfo& info : infos) CreateActor(info);
}

void MiravGameLogic::DeleteActor(uint16_t id) {
    // Removes only the actor; for a block, DeleteBlockActor also drops it from the block manager.
    // The views learn of the deletion through the queued event.
    m_actors.RemoveActor(id);
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateDeleteActor>(static_cast<int16_t>(id)));
}

void MiravGameLogic::DeleteBlockActor(uint16_t id) {
    // The block record goes first, then the actor and its deletion event.
    if (m_blockMan) m_blockMan->RemoveBlock(id);
    DeleteActor(id);
}

ActorPtr MiravGameLogic::GetActor(uint16_t id) const { return m_actors.GetActor(id); }

BlockPtr MiravGameLogic::GetBlock(uint16_t id) const {
    return m_blockMan ? m_blockMan->GetBlock(id) : nullptr;
}

// ---------------------------------------------------------------- players

void MiravGameLogic::SendGameIDs(int32_t reserved, const ActorPtr& actor, uint8_t team) {
    // A null actor sends nothing.
    if (!actor) return;
    EventSystem::QueueEvent(
        std::make_shared<EventTypes::EventUpdateGameIDs>(reserved, static_cast<int16_t>(actor->actorId), team));
}

void MiravGameLogic::CreatePlayer(uint8_t team) {
    IBotDirector* bots = GetBotDirector();
    uint16_t id = kNoActor;
    // When the bot director hands over a bot of this team, that bot becomes the player's
    // character: its ids are sent, its type is switched, it drops everything at its position and
    // respawns. If the bot's actor no longer exists, no player is made at all.
    if (bots && bots->TakeFirstBot(team, id)) {
        const ActorPtr actor = GetActor(id);
        if (!actor) return;
        SendGameIDs(0, actor, team);
        actor->SetType(ActorTypes::kCharacter);
        if (Player* player = m_players.GetPlayer(id)) {
            PlayerLife::DropAll(*player, player->GetPosition(), Geometry::Vector3(0.0f, 1.0f, 0.0f), 0.0f, this);
            PlayerLife::Respawn(*player, m_players);
        }
        return;
    }
    ActorCreateInfo info;
    info.params.SetType(ActorTypes::kCharacter);
    info.params.team = team;
    info.params.objectStateId = team == 1 ? kDemonState : kAngelState;
    // Without a spawn manager the player starts at (0, 0.5, 0).
    info.position = m_spawns ? m_spawns->GetSpawnPoint(team) : Geometry::Vector3(0.0f, 0.5f, 0.0f);
    // The ids are sent from the callback BuildActor is given, for the newly built actor.
    CreateActor(info, [this, team](const ActorPtr& actor) { SendGameIDs(0, actor, team); });
}

void MiravGameLogic::CreateLocalPlayer() {
    // A backdrop has no local player.
    if (m_backdrop) return;
    CreatePlayer(GlobalGameState::Instance()->GetFlag(GlobalGameState::kTeam));
}

// Returns null when no actor id was free. The player record comes from the player manager, which
// CreateActor filled for the bot type, and any view the bot director returns is added to the game.
Player* MiravGameLogic::AddBot(uint8_t team) {
    ActorCreateInfo info;
    info.params.SetType(ActorTypes::kBot);
    info.params.team = team;
    info.params.objectStateId = team == 1 ? kDemonState : kAngelState;
    info.position = m_spawns ? m_spawns->GetSpawnPoint(team) : Geometry::Vector3(0.0f, 0.5f, 0.0f);
    const ActorPtr actor = CreateActor(info);
    if (!actor) return nullptr;
    Player* player = m_players.GetPlayer(actor->actorId);
    if (IBotDirector* bots = GetBotDirector())
        if (auto view = bots->AddBot(actor->actorId, team, player)) AddGameView(view);
    return player;
}

// Hands an existing player over to bot control without creating an actor; an id that names no
// player is ignored.
bool MiravGameLogic::OnClientToBot(const EventSystem::IEvent& event) {
    const auto* data = PayloadOf<Networking::EventClientToBot>(event);
    if (!data) return false;
    const uint16_t id = static_cast<uint16_t>(data->actorId);
    Player* player = m_players.GetPlayer(id);
    if (!player) return false;
    if (IBotDirector* bots = GetBotDirector())
        if (auto view = bots->AddBot(id, data->team, player)) AddGameView(view);
    return false;
}

// ------------------------------------------------------------------ points

void MiravGameLogic::AddCapturePoint(const Geometry::Vector3& position, uint8_t team) {
    // Built on demand when points arrive while no capture manager exists.
    if (!m_capPoints) m_capPoints = std::make_shared<CapMan>();
    m_capPoints->AddCapturePoint(position, team);
}

void MiravGameLogic::AddGuardPoint(uint8_t team, const Geometry::Vector3& position) {
    // Team 0 uses list 0 and every other team list 1; GetGuardPoints maps teams the same way, and
    // copies the list out.
    m_guardPoints[team == 0 ? 0 : 1].push_back(position);
}

void MiravGameLogic::GetGuardPoints(std::vector<Geometry::Vector3>& out, uint8_t team) const {
    out = m_guardPoints[team != 0 ? 1 : 0];
}

// ---------------------------------------------------------------- commands

bool MiravGameLogic::OnActorMove(const EventSystem::IEvent& event) {
    const auto* data = PayloadOf<EventTypes::EventCommandActorMove>(event);
    if (!data) return false;
    Player* player = m_players.GetPlayer(static_cast<uint16_t>(data->actorId));
    if (!player || !player->GetActor()) return false;
    // A move that is not a number is no command at all (zero is: stop).
    if (!data->direction.IsFinite()) return false;
    Actor& actor = *player->GetActor();
    // A player that may not move is stopped whatever direction it sent; a dead player that may
    // move keeps its previous move.
    if (player->canMove == 0) {
        actor.SetMove(0.0f, 0.0f);
    } else if (!player->IsDead()) {
        const float speed = GetRulesSettings().playerSpeed;
        // Only x and z are used, e.g. a direction of (1, 0, 0.5) at speed 6 gives a move of (6,
        // 3).
        actor.SetMove(data->direction.x * speed, data->direction.z * speed);
        if (player->HasHeldBlock()) actor.FollowCarrier();
    }
    return false;
}

bool MiravGameLogic::OnCommandActorTurn(const EventSystem::IEvent& event) {
    const auto* data = PayloadOf<EventTypes::EventCommandActorTurn>(event);
    if (!data) return false;
    Player* player = m_players.GetPlayer(static_cast<uint16_t>(data->actorId));
    // Dead players and players without an actor or a body ignore turns.
    if (!player || player->IsDead() || !player->GetActor() || !player->GetActor()->body) return false;
    const Geometry::Quaternion& q = data->orientation;
    const float len2 = q.LengthSquared();
    // A zero or non-finite quaternion names no orientation.
    if (!(len2 > 0.0f) || !std::isfinite(len2)) return false;
    const Geometry::Quaternion unit = q.SafeNormalized();
    Actor& actor = *player->GetActor();
    actor.body->SetOrientation(unit);
    // A held actor turns with the player: the player's orientation is combined with the held
    // block's own rotation, or with identity when no held block is known.
    if (actor.HasHeldActor() && actor.heldActor && actor.heldActor->body) {
        const BlockPtr& held = player->GetHeldBlock();
        const Geometry::Quaternion rotation = held ? held->rotation : Geometry::kIdentityQuaternion;
        actor.heldActor->body->SetOrientation(unit * rotation);
    }
    return false;
}

bool MiravGameLogic::OnCommandActorJump(const EventSystem::IEvent& event) {
    const auto* data = PayloadOf<EventTypes::EventCommandActorJump>(event);
    if (!data) return false;
    // The jump is reported to the views only when the player manager accepted it.
    if (m_players.Jump(static_cast<uint16_t>(data->actorId)))
        EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateJump>(data->actorId));
    return false;
}

bool MiravGameLogic::OnCommandThrowBlock(const EventSystem::IEvent& event) {
    if (const auto* data = PayloadOf<EventTypes::EventCommandThrowBlock>(event))
        m_players.CommandThrow(static_cast<uint16_t>(data->actorId), data->direction);
    return false;
}

bool MiravGameLogic::OnCommandPickUpBlock(const EventSystem::IEvent& event) {
    if (const auto* data = PayloadOf<EventTypes::EventCommandPickUpBlock>(event))
        m_players.CommandPickUp(static_cast<uint16_t>(data->actorId));
    return false;
}

void MiravGameLogic::AttachBlockToPlayer(const ActorPtr& playerActor, const BlockPtr& block) {
    // Needs the player actor, the block and the block's actor; otherwise nothing is attached.
    if (playerActor && block && block->actor) GameLogicView::AttachBlockToPlayer(*playerActor, *block);
}

// ------------------------------------------------- collisions and bombs

namespace {

// The bombs go first; when one went off, the ordinary block rules are skipped.
void BlockRules(BlockMan& blocks, const EventTypes::EventUpdateCollisionData& report) {
    // OnBombCollision decides whether a bomb went off; only when none did does the block manager
    // apply its own collision rules.
    if (!Bombs::OnBombCollision(blocks, report)) blocks.OnBlockCollision(report);
}

}  // namespace

bool MiravGameLogic::OnCollision(const EventSystem::IEvent& event) {
    // The copy for the views shares the type name; it is not ours to handle.
    const auto* e = dynamic_cast<const EventTypes::EventUpdateCollision*>(&event);
    if (!e || !e->GetPayload() || !m_blockMan) return false;
    // Our own copy: the normal is turned for the rules below, and later
    // listeners must see the report as the physics sent it.
    EventTypes::EventUpdateCollisionData report = *e->GetPayload();
    const uint16_t idA = static_cast<uint16_t>(report.actorIdA);
    const uint16_t idB = static_cast<uint16_t>(report.actorIdB);
    const BlockPtr blockA = m_blockMan->GetBlock(idA);
    const BlockPtr blockB = m_blockMan->GetBlock(idB);
    // Two blocks: a thrown one tells the flag manager which block it struck, then the block rules
    // run.
    if (blockA && blockB) {
        // Before the rules free a thrown block that hit something.
        if (blockA->state == BlockState::kThrown) GetFlagMan().OnStruck(idB);
        if (blockB->state == BlockState::kThrown) GetFlagMan().OnStruck(idA);
        BlockRules(*m_blockMan, report);
    } else {
        const BlockPtr block = blockA ? blockA : blockB;
        Player* playerA = m_players.GetPlayer(idA);
        Player* playerB = m_players.GetPlayer(idB);
        // Two players touching are ignored outright, and no collision report is sent to clients
        // for them.
        if (playerA && playerB) return false;
        Player* player = playerA ? playerA : playerB;
        if (player) {
            // A flag carrier holding a block makes its actor follow the carrier on any contact.
            if (player->carryingFlag != 0 && player->HasHeldBlock() && player->GetActor())
                player->GetActor()->FollowCarrier();
            if (block) {
                BlockRules(*m_blockMan, report);
                // From the block towards the player.
                if (player == playerB) report.normal = -report.normal;
                m_players.OnHitByBlock(report, block, player);
                // The block rules run on the original normal, the player handlers on the turned
                // one.
                PlayerLife::OnHitByThrownBlock(report, block, *player, m_players);
            } else {
                const ActorPtr a = GetActor(idA);
                const ActorPtr b = GetActor(idB);
                // A player touching a plane-type actor, such as the ground, counts as landed.
                if ((a && a->IsType(ActorTypes::kPlane)) || (b && b->IsType(ActorTypes::kPlane))) player->OnLanded();
            }
        } else if (block) {
            // A block hitting something that is neither a block nor a player: a thrown block is
            // reported active, the rules run, and the block is then set on its way to being freed
            // unless it is held or solid.
            if (block->state == BlockState::kThrown)
                EventSystem::QueueEvent(
                    std::make_shared<EventTypes::EventUpdateBlockActive>(static_cast<int16_t>(block->GetId())));
            BlockRules(*m_blockMan, report);
            if (block->state != BlockState::kHeld && !block->IsType(ActorTypes::kSolid))
                m_blockMan->StartCollisionToFree(block);
        }
    }
    // Only kind 0 contacts faster than 7.5 along the normal reach clients: 8 is sent, 7.5 is not.
    // The report sent is the local copy, so its normal may have been turned.
    if (report.kind == 0 && std::fabs(report.normalSpeed) > 7.5f)
        EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateCollisionToClient>(report));
    return false;
}

bool MiravGameLogic::OnUpdateExplosion(const EventSystem::IEvent& event) {
    const auto* data = PayloadOf<EventTypes::EventUpdateExplosion>(event);
    if (!data) return false;
    const RulesSettings& s = GetRulesSettings();
    // Squared radius against squared distance: with a radius of 5, a player 4 away (16 < 25) is
    // hit and one exactly 5 away is not. A NaN distance also fails the test and is skipped.
    const float radius2 = s.bombKillRadius * s.bombKillRadius;
    std::vector<Player*> players;
    m_players.GetAllPlayers(players);
    for (Player* player : players) {
        // Players of the bomb's own team and players without an actor are never affected.
        if (player->GetTeam() == data->team || !player->GetActor()) continue;
        Geometry::Vector3 d = data->position - player->GetPosition();
        float q = d.LengthSquared();
        if (!(radius2 > q)) continue;
        // A blast right at the player has no direction: it counts as half a
        // unit below, so the push goes up and no division by zero happens.
        if (q < 1e-6f) {
            d = Geometry::Vector3(0.0f, -0.5f, 0.0f);
            q = d.LengthSquared();
        }
        Actor& actor = *player->GetActor();
        // Only living players without invincibility are killed; every affected player still gets
        // the velocity push below.
        if (!player->IsDead() && player->invincible == 0) {
            const Geometry::Vector3 n = d * (1.0f / std::sqrt(q));
            Geometry::Vector3 h = actor.GetOrientation().Rotate(actor.extents);
            h = Geometry::Vector3(std::fabs(h.x), std::fabs(h.y), std::fabs(h.z));
            // The hit point lies on the player's rotated box, on the side facing the blast.
            const Geometry::Vector3 hit = player->GetPosition() + Geometry::Vector3(n.x * h.x, n.y * h.y, n.z * h.z);
            // The kill direction runs from the blast to the player, and its impulse falls with the
            // squared distance.
            PlayerLife::Kill(*player, -d, hit, m_players, static_cast<uint16_t>(data->ownerId), s.bombImpulse / q);
        }
        // Example: bombVelocityAdd 32 at a squared distance of 16 gives 2, unless bombMinVelAdd is
        // larger. With a positive factor the push points away from the blast, and its downward
        // part is limited to -4.
        const float a = std::max(s.bombMinVelAdd, s.bombVelocityAdd / q);
        Geometry::Vector3 v = d * (-s.bombDeathVelFactor * a);
        v.y = std::max(v.y, -4.0f);
        if (actor.body) actor.body->SetVelocity(actor.body->GetVelocity() + v);
    }
    // An explosion of an id that is no block (any more) deletes nothing and
    // reports no deletion.
    const uint16_t bombId = static_cast<uint16_t>(data->bombId);
    if (GetBlock(bombId)) DeleteBlockActor(bombId);
    return false;
}

bool MiravGameLogic::OnCreateBlock(const EventSystem::IEvent& event) {
    const auto* data = PayloadOf<EventTypes::EventCommandCreateBlock>(event);
    // Only bomb objects are created here; any other object type is ignored.
    if (!data || data->objectType != EventTypes::EventCommandCreateBlockData::kBombObjectType) return false;
    // A non-finite position creates nothing.
    if (!data->position.IsFinite()) return false;
    const ActorCreateInfo info = MakeBombCreateInfo(data->position);
    const ActorPtr bomb = CreateActor(info);
    // The bomb spawn manager is told of the bomb only when the bomb was actually created.
    if (bomb && m_bombSpawns) m_bombSpawns->OnBombCreated(data->position, bomb->actorId);
    return false;
}

// Each call draws eight numbers in a fixed order. The velocity components, in z, y, x order, each
// come from Get(-1, 1) scaled by 7. The orientation draws z, y and x from 0 to 1 and w from 0 to
// 4, so every component of the normalised quaternion is non-negative. The bomb is a team 1 box at
// scale 2.
ActorCreateInfo MakeBombCreateInfo(const Geometry::Vector3& position) {
    std::unique_ptr<Utility::Random<float>>& slot = BombGenerator();
    if (!slot) slot = std::make_unique<Utility::Random<float>>(50);
    Utility::Random<float>& r = *slot;
    ActorCreateInfo info;
    info.params.SetType(ActorTypes::kBox);
    info.params.team = 1;
    info.params.objectStateId = Bombs::kBombObjectState;
    info.position = position;
    info.scale = Geometry::Vector3(2.0f, 2.0f, 2.0f);
    const float vz = r.Get(-1.0f, 1.0f) * 7.0f;
    const float vy = r.Get(-1.0f, 1.0f) * 7.0f;
    const float vx = r.Get(-1.0f, 1.0f) * 7.0f;
    info.velocity = Geometry::Vector3(vx, vy, vz);
    r.Get(0.0f, 7.0f);  // drawn and not used, so the sequence stays as it is
    const float qz = r.Get(0.0f, 1.0f);
    const float qy = r.Get(0.0f, 1.0f);
    const float qx = r.Get(0.0f, 1.0f);
    const float qw = r.Get(0.0f, 4.0f);
    info.orientation = Geometry::Quaternion(qw, qx, qy, qz).SafeNormalized();
    return info;
}

// The next bomb after this builds a new generator.
void ResetBombGenerator() { BombGenerator().reset(); }

}  // namespace GameLogicView
