/*
 * Gathers what bots on a team learn from gameplay events and writes it into each bot's perception
 * or into records of human players. RegisterListeners hooks six event types into a registry this
 * object owns, and UnregisterListeners drops them all. Each handler casts the event to its
 * expected class, bails out quietly on a wrong class, a null payload or no AIMan instance, and
 * always returns false. Collisions become block contacts, explosions become sounds heard, and
 * thrown blocks become incoming-throw warnings for the opposing team's bots.
 */
#include "ai/InfoCollector.h"

#include <cmath>

#include "ai/AIMan.h"
#include "ai/BotGameView.h"
#include "ai/Steering.h"
#include "ai/TeamMan.h"
#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/CommandEvents.h"
#include "events/types/FlagEvents.h"
#include "gamelogic/BlockMan.h"
#include "gamelogic/Player.h"

namespace AI {

namespace {

// The team whose bots a report of `team` concerns: 0 for 1, 1 for 0 (and 0
// for anything else, as the logical negation gives).
uint8_t OtherTeam(uint8_t team) { return team == 0 ? 1 : 0; }

}  // namespace

// The registry is owned here, so its registrations live no longer than this collector.
InfoCollector::InfoCollector() : m_registry(std::make_unique<EventSystem::EventRegistry>()) {}

InfoCollector::~InfoCollector() = default;

// The flag keeps a second call from registering every handler twice.
void InfoCollector::RegisterListeners() {
    if (m_registered) return;
    m_registered = true;
    m_registry->Register(EventTypes::EventUpdateFlagGrabbed::GetStaticType(), this, &InfoCollector::OnFlagGrabbed);
    m_registry->Register(EventTypes::EventUpdateCollision::GetStaticType(), this, &InfoCollector::OnCollision);
    m_registry->Register(EventTypes::EventUpdateExplosion::GetStaticType(), this, &InfoCollector::OnExplosion);
    m_registry->Register(EventTypes::EventUpdateThrowBlock::GetStaticType(), this, &InfoCollector::OnThrowBlock);
    m_registry->Register(EventTypes::EventUpdatePickUpBlock::GetStaticType(), this, &InfoCollector::OnPickUpBlock);
    m_registry->Register(EventTypes::EventCommandWhistle::GetStaticType(), this, &InfoCollector::OnWhistle);
}

// Clearing the flag lets a later RegisterListeners register again.
void InfoCollector::UnregisterListeners() {
    m_registry->UnregisterAll();
    m_registered = false;
}

// Flag grabs and whistles are listened for but change nothing.
bool InfoCollector::OnFlagGrabbed(const EventSystem::IEvent&) { return false; }

bool InfoCollector::OnWhistle(const EventSystem::IEvent&) { return false; }

bool InfoCollector::OnCollision(const EventSystem::IEvent& event) {
    // The views' copy of the report shares the type name and carries nothing
    // for the bots.
    const auto* report = dynamic_cast<const EventTypes::EventUpdateCollision*>(&event);
    AIMan* ai = AIMan::Instance();
    // A wrong class or a missing payload or AI manager is ignored rather than treated as an error.
    if (!report || !report->GetPayload() || !ai) return false;
    const EventTypes::EventUpdateCollisionData& d = *report->GetPayload();

    const uint16_t idA = static_cast<uint16_t>(d.actorIdA);
    const uint16_t idB = static_cast<uint16_t>(d.actorIdB);
    BotGameView* botA = ai->GetBot(idA);
    BotGameView* botB = ai->GetBot(idB);
    // Only a collision between exactly one bot and something else counts; bot against bot, or two
    // non-bots, is dropped.
    if ((botA != nullptr) == (botB != nullptr)) return false;
    BotGameView* bot = botA ? botA : botB;
    const uint16_t otherId = botA ? idB : idA;

    GameLogicView::BlockMan* blocks = ai->GetBlockMan().get();
    // The other actor must be a known block; a collision with a player or an unknown id records
    // nothing.
    GameLogicView::BlockPtr block = blocks ? blocks->GetBlock(otherId) : nullptr;
    if (!block) return false;

    // Mostly vertical: standing on the block or hit from above or below.
    const Geometry::Vector3 n = d.normal.Normalized();
    // Normals within 60 degrees of vertical are skipped: (0, 1, 0) is dropped, while (1, 0, 0) or
    // (0.8, 0.3, 0.5) becomes a side contact.
    if (std::fabs(n.y) > 0.5f) return false;
    bot->GetPerception().contacts.push_back(block);
    return false;
}

bool InfoCollector::OnExplosion(const EventSystem::IEvent& event) {
    const auto* e = dynamic_cast<const EventTypes::EventUpdateExplosion*>(&event);
    AIMan* ai = AIMan::Instance();
    if (!e || !e->GetPayload() || !ai) return false;
    const EventTypes::EventUpdateExplosionData& d = *e->GetPayload();
    // The explosion is heard by the team other than the one in the report.
    TeamMan* team = ai->GetTeam(OtherTeam(d.team));
    if (!team) return false;
    for (const auto& bot : team->GetBots()) {
        if (!bot->GetPlayer()) continue;
        // Comparing squared lengths avoids a square root per bot; bots with no player are skipped
        // above, since they have no position.
        if ((d.position - BotPosition(*bot)).LengthSquared() < kHearingRangeSquared)
            bot->GetPerception().explosionsHeard.push_back(d.position);
    }
    return false;
}

bool InfoCollector::OnThrowBlock(const EventSystem::IEvent& event) {
    const auto* e = dynamic_cast<const EventTypes::EventUpdateThrowBlock*>(&event);
    AIMan* ai = AIMan::Instance();
    if (!e || !e->GetPayload() || !ai) return false;
    const EventTypes::EventUpdateThrowBlockData& d = *e->GetPayload();
    const uint16_t throwerId = static_cast<uint16_t>(d.actorId);

    // The human's record is marked even when no bot ends up reacting to the throw.
    if (PlayerRecord* human = ai->FindPlayer(throwerId)) human->hasThrown = true;

    const GameLogicView::Player* thrower = ai->GetPlayer(throwerId);
    if (!thrower) return false;
    // Only the thrower's opponents are warned; an unknown thrower warns nobody.
    TeamMan* team = ai->GetTeam(OtherTeam(thrower->GetTeam()));
    if (!team) return false;

    const float sight = ai->GetSettings().botSight;
    const Geometry::Vector3 heading = d.direction.Normalized();
    for (const auto& bot : team->GetBots()) {
        const GameLogicView::Player* p = bot->GetPlayer();
        if (!p) continue;
        const Geometry::Vector3 toBot = p->GetPosition() - d.position;
        // Bots farther than botSight from the throw's start are skipped, squared on both sides.
        if (toBot.LengthSquared() > sight * sight) continue;
        const Geometry::Vector3 dir = toBot.Normalized();
        // A bot standing exactly where the throw starts gives no direction.
        if (dir == Geometry::kZeroVector) continue;
        // The bot must lie inside a cone around the throw's heading; both vectors are unit length,
        // so the dot product is the cosine of the angle between them.
        if (heading.Dot(dir) < kHeadingCosine) continue;
        // The bot's forward axis is local +z rotated by its orientation; bots whose forward axis
        // points along the line from the throw start toward them by more than kFacingCosine are
        // skipped.
        const Geometry::Vector3 facing = p->GetOrientation().Rotate(Geometry::Vector3{0.0f, 0.0f, 1.0f}).Normalized();
        if (facing.Dot(dir) > kFacingCosine) continue;
        // The raw, unnormalised direction from the event is stored, not the normalised heading.
        bot->GetPerception().incomingThrows.push_back(IncomingThrow{throwerId, d.direction});
    }
    return false;
}

bool InfoCollector::OnPickUpBlock(const EventSystem::IEvent& event) {
    const auto* e = dynamic_cast<const EventTypes::EventUpdatePickUpBlock*>(&event);
    AIMan* ai = AIMan::Instance();
    if (!e || !e->GetPayload() || !ai) return false;
    // Only the human's record is marked; pick-ups are not reported to any bot here.
    if (PlayerRecord* human = ai->FindPlayer(static_cast<uint16_t>(e->GetPayload()->actorId)))
        human->hasPickedUp = true;
    return false;
}

}  // namespace AI
