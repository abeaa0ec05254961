/*
 * Holds the join menu's host rows and the join request. An owned registry routes three events to
 * the handlers while the list lives. OnServerList adds or refreshes rows, and Age counts each
 * row's silence and drops the long-silent ones. TextsOf formats a row using level names cached
 * from the level list. Click and RowsThatFit share the row-band geometry, so only rows that fit
 * the box can be chosen. Join queues two events, and the confirmation and game-over handlers move
 * m_state, which gates CanJoin.
 */
#include "screens/ServerList.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "events/EventManager.h"
#include "events/types/ActorEvents.h"
#include "events/types/FlagEvents.h"
#include "events/types/NetworkEvents.h"
#include "ini/IniFile.h"

namespace GameLogicView {

ServerList::ServerList(std::string levelList)
    : m_levelList(std::move(levelList)), m_registry(std::make_unique<EventSystem::EventRegistry>()) {
    m_registry->Register(Networking::EventUpdateServerList::GetStaticType(), this, &ServerList::OnServerList);
    m_registry->Register(EventTypes::EventUpdateGameIDs::GetStaticType(), this, &ServerList::OnJoinConfirmed);
    m_registry->Register(EventTypes::EventUpdateGameOver::GetStaticType(), this, &ServerList::OnGameOver);
}

ServerList::~ServerList() = default;

bool ServerList::OnServerList(const EventSystem::IEvent& event) {
    const auto* typed = dynamic_cast<const Networking::EventUpdateServerList*>(&event);
    // An event of another type, or one with no payload, is ignored but still reported as handled.
    if (!typed || !typed->GetPayload()) return true;
    const auto* d = typed->GetPayload();
    ServerRow row{d->gameName, d->mode, d->level, d->players, d->socket, d->address};
    for (ServerRow& known : m_rows) {
        // Hosts match on the IPv4 address alone; the overwrite also replaces socket and port and
        // resets silentMs to 0.
        if (known.address.sin_addr.s_addr == row.address.sin_addr.s_addr) {
            known = row;
            return true;
        }
    }
    // max_element returns the first row of largest silentMs on ties; m_selected is not adjusted,
    // so a chosen row can be replaced here.
    if (m_rows.size() >= kMaxRows) {
        auto quiet = std::max_element(m_rows.begin(), m_rows.end(),
                                      [](const ServerRow& a, const ServerRow& b) { return a.silentMs < b.silentMs; });
        *quiet = row;
        return true;
    }
    m_rows.push_back(row);
    return true;
}

void ServerList::Age(uint32_t ms) {
    // The chosen row is remembered by address because erasing rows shifts the indices.
    const ServerRow* chosen = m_selected < m_rows.size() ? &m_rows[m_selected] : nullptr;
    sockaddr_in chosenAddress = chosen ? chosen->address : sockaddr_in{};
    bool removed = false;
    // Saturating add: a count near UINT32_MAX stays there instead of wrapping to a small value
    // that would keep the row.
    for (ServerRow& row : m_rows) row.silentMs = row.silentMs > UINT32_MAX - ms ? UINT32_MAX : row.silentMs + ms;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        // Strictly greater, so a row silent exactly 16000 ms stays.
        if (it->silentMs > kForgetAfterMs) {
            it = m_rows.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // The selection changes only when rows went: it follows the chosen address, or falls to row 0
    // if that row went or nothing valid was chosen.
    if (!removed) return;
    m_selected = 0;
    for (size_t i = 0; chosen && i < m_rows.size(); ++i)
        if (m_rows[i].address.sin_addr.s_addr == chosenAddress.sin_addr.s_addr) m_selected = static_cast<unsigned>(i);
}

ServerList::RowTexts ServerList::TextsOf(size_t i) const {
    RowTexts t;
    if (i >= m_rows.size()) return t;
    const ServerRow& row = m_rows[i];
    t.name = row.name;
    t.mode = row.mode != 0 ? "Sandbox" : "CTF";
    // The name is read once per level number, and a missing one is cached as empty text, so the
    // file is not reopened every frame.
    auto known = m_levelNames.find(row.level);
    if (known == m_levelNames.end()) {
        // Section "level" and the number: "level12" for level 12.
        const std::string section = "level" + std::to_string(row.level);
        std::string name;
        Utility::IniFile levels(m_levelList);
        if (!levels.GetTrimmedString(Utility::Key("name"), Utility::Section(section), name)) name.clear();
        known = m_levelNames.emplace(row.level, name).first;
    }
    t.level = known->second;
    // The maximum is written as a fixed "4", whatever the host reports.
    t.players = std::to_string(row.players) + " / 4";
    return t;
}

bool ServerList::Click(float cx, float cy, float bgX, float bgY, float bgExtX, float bgExtY) {
    // The bounds are strict: a click exactly on the box edge is outside.
    if (!(bgX - bgExtX < cx && cx < bgX + bgExtX && bgY - bgExtY < cy && cy < bgY + bgExtY)) return false;
    // Band k runs from top+0.1k to top+0.1(k+1) and chooses row k-1, and the band from top to
    // top+0.1 chooses nothing. With top 0.1, cy 0.25 falls in band 1 (0.2..0.3) and chooses row 0.
    const float top = bgY - bgExtY + 0.04f;
    const size_t shown = std::min(m_rows.size(), RowsThatFit(bgY, bgExtY));
    for (size_t k = 1; k <= shown; ++k) {
        if (top + 0.1f * static_cast<float>(k) < cy && cy < top + 0.1f * static_cast<float>(k + 1)) {
            m_selected = static_cast<unsigned>(k - 1);
            break;
        }
    }
    return true;
}

// Row i's band ends at top+0.1(i+2). With bgY 0.5 and bgExtY 0.3, top is 0.24 and bottom 0.8;
// bands end at 0.44, 0.54, 0.64, 0.74 and 0.84, so 4 rows fit. The 1e-5 keeps float rounding from
// dropping a band that ends exactly on the bottom.
size_t ServerList::RowsThatFit(float bgY, float bgExtY) {
    // The text is not clipped, so a row drawn below the box would lie over
    // whatever is under the table; with no way to scroll, the table lists
    // what its box holds (the hosts heard first) and no more.
    const float top = bgY - bgExtY + 0.04f, bottom = bgY + bgExtY;
    size_t fit = 0;
    while (top + 0.1f * static_cast<float>(fit + 2) <= bottom + 1e-5f) ++fit;
    return fit;
}

bool ServerList::Join() {
    if (!CanJoin()) return false;
    // A selection left out of range falls back to the first row.
    if (m_selected >= m_rows.size()) m_selected = 0;
    const ServerRow& row = m_rows[m_selected];
    // The view's event is queued before the connect request.
    EventSystem::QueueEvent(std::make_shared<EventTypes::EventUpdateInitializeGameView>(0));
    EventSystem::QueueEvent(std::make_shared<Networking::EventConnectToServer>(row.socket, row.address));
    // Joining disables CanJoin until a confirmation or a game-over arrives.
    m_state = JoinState::Joining;
    return true;
}

bool ServerList::OnJoinConfirmed(const EventSystem::IEvent&) {
    // Only a pending join becomes Joined; a confirmation in any other state changes nothing.
    if (m_state == JoinState::Joining) m_state = JoinState::Joined;
    return false;
}

bool ServerList::OnGameOver(const EventSystem::IEvent&) {
    // The host never confirmed us (the network's silence rule ends such a
    // game): the list is usable again.
    if (m_state == JoinState::Joining) m_state = JoinState::Failed;
    return false;
}

}  // namespace GameLogicView
