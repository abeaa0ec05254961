// What the network's event handlers ask of an event: its type, and its
// payload when it is of a given type (the type hash first, a cheap test
// that most events fail).
#pragma once

#include "events/Event.h"

namespace Networking {

inline bool Is(const EventSystem::IEvent& e, const EventSystem::EventType& type) { return e.GetTypeHash() == type.hash; }

template <class E>
const typename E::Data* PayloadIf(const EventSystem::IEvent& e) {
    return e.GetTypeHash() == E::GetStaticType().hash ? EventSystem::PayloadOf<E>(e) : nullptr;
}

}  // namespace Networking
