#include "networking/CommandLimits.h"

#include <cmath>

#include "events/Event.h"
#include "events/types/CommandEvents.h"

namespace Networking {

namespace {

using Geometry::Quaternion;
using Geometry::Vector3;

template <class E>
typename E::Data* Payload(EventSystem::IEvent& e) {
    if (e.GetTypeHash() != E::GetStaticType().hash) return nullptr;
    auto* typed = dynamic_cast<E*>(&e);
    return typed ? typed->GetPayload() : nullptr;
}

// A unit vector along v; false for a vector that is not finite or has no
// length (a length that overflows counts as not finite).
bool Unit(Vector3& v) {
    if (!v.IsFinite()) return false;
    // Scaled first: the squares of 1e38 overflow a float.
    const float m = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    if (!(m > 0.0f)) return false;
    const Vector3 s(v.x / m, v.y / m, v.z / m);
    const float len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    v = Vector3(s.x / len, s.y / len, s.z / len);
    return v.IsFinite();
}

}  // namespace

bool ClampReceivedCommand(EventSystem::IEvent& e) {
    using namespace EventTypes;
    if (auto* d = Payload<EventCommandActorMove>(e)) {
        if (!d->direction.IsFinite()) return false;
        Vector3 flat(d->direction.x, 0.0f, d->direction.z);
        const float m = std::fmax(std::fabs(flat.x), std::fabs(flat.z));
        if (m == 0.0f) {
            d->direction = Vector3(0.0f, 0.0f, 0.0f);  // stop
            return true;
        }
        const float len = m * std::hypot(flat.x / m, flat.z / m);
        if (len > 1.0f) Unit(flat);
        d->direction = flat;
        return true;
    }
    if (auto* d = Payload<EventCommandThrowBlock>(e)) return Unit(d->direction);
    if (auto* d = Payload<EventHackActorView>(e)) return Unit(d->viewDirection);
    if (auto* d = Payload<EventCommandActorTurn>(e)) {
        const Quaternion& q = d->orientation;
        if (!q.IsFinite()) return false;
        const float m = std::fmax(std::fmax(std::fabs(q.w), std::fabs(q.x)), std::fmax(std::fabs(q.y), std::fabs(q.z)));
        if (!(m > 0.0f)) return false;
        // The heading it gives the player's forward axis (+z), flattened:
        // local input only ever turns about the vertical.
        const Quaternion unit = Quaternion(q.w / m, q.x / m, q.y / m, q.z / m).SafeNormalized();
        Vector3 forward = unit.Rotate(Vector3(0.0f, 0.0f, 1.0f));
        forward.y = 0.0f;
        // Facing (nearly) straight up or down: no heading to keep.
        if (!(std::hypot(forward.x, forward.z) > 1e-3f) || !Unit(forward)) return false;
        d->orientation = Quaternion::FromTo(Vector3(0.0f, 0.0f, 1.0f), forward);
        return d->orientation.IsFinite();
    }
    return true;
}

int StateCommandKind(const EventSystem::IEvent& e) {
    using namespace EventTypes;
    const uint32_t type = e.GetTypeHash();
    if (type == EventCommandActorMove::GetStaticType().hash) return static_cast<int>(StateCommand::kWalk);
    if (type == EventCommandActorTurn::GetStaticType().hash) return static_cast<int>(StateCommand::kTurn);
    if (type == EventHackActorView::GetStaticType().hash) return static_cast<int>(StateCommand::kView);
    return -1;
}

bool CommandBudget::Take(uint32_t now) {
    if (!m_started) {
        m_started = true;
        m_last = now;
    }
    const uint32_t elapsed = now - m_last;
    m_last = now;
    const uint64_t cap = kBurst * 1000ull;
    m_milli += static_cast<uint64_t>(elapsed) * kPerSecond;  // per ms: kPerSecond thousandths
    if (m_milli > cap) m_milli = cap;
    if (m_milli < 1000) return false;
    m_milli -= 1000;
    return true;
}

}  // namespace Networking
