// Where a bubble manager's speakers stand, for tests that run the manager
// on its own: a table the test keeps, by speaker; one not in it has left.
#pragma once

#include <cstdint>
#include <map>

#include "gameviews/SpeechBubbleMan.h"
#include "utility/Geometry.h"

namespace ViewTest {

// The table must outlive the manager given this.
inline GameLogicView::SpeechBubbleMan::PositionOf PlacesFrom(const std::map<int16_t, Geometry::Vector3>& table) {
    return [&table](int16_t speaker, Geometry::Vector3& p) {
        const auto it = table.find(speaker);
        if (it == table.end()) return false;
        p = it->second;
        return true;
    };
}

}  // namespace ViewTest
