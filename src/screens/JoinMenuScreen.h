// The menu from which a player joins a game hosted on the local network: the
// hosts heard announcing, drawn as a four-column table over the "ServerBG"
// button, a highlight bar ("ServerSelect") on the chosen row, and the
// "JoinGame" button, which works only while a host is listed. The rows and
// the join request live in the server list; this screen draws them and turns
// clicks on the table into a choice of row.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "screens/MenuScreens.h"
#include "screens/ServerList.h"

namespace EventSystem {
class EventRegistry;
}
namespace Gfx {
class TextMan;
}

namespace GameLogicView {

class JoinMenuScreen : public MenuScreen {
public:
    static constexpr const char* kFile = "Config/menus/joingamemenu.ini";

    // levelList: where the rows' level names are read.
    explicit JoinMenuScreen(const std::string& levelList = "Levels/levels.ini");
    ~JoinMenuScreen() override;

    // The join button and the highlight bar follow the rows, then the table's
    // texts are made anew from the rows.
    void OnUpdate(unsigned elapsedMs, bool isTop) override;
    // A release (of anything but the right button) inside the table chooses
    // the row under the cursor and goes no further; everything else goes to
    // the buttons.
    bool OnEvent(const EventSystem::IEvent& event) override;
    // "VtVJoinSelectedGame": the view prepares a real game and the network
    // side connects to the chosen host.
    bool OnJoinSelectedGame(const EventSystem::IEvent& event);

    const ServerList& GetServerList() const { return m_list; }
    // The text group holding this frame's table (-1 without a text manager).
    int GetTextGroupId() const { return m_textGroupId; }

    // Layout of the table, in fractions of the screen, from the "ServerBG"
    // button: the header line sits this far below its top edge and each row
    // one row height below the one before.
    static constexpr float kHeaderOffset = 0.067f;
    static constexpr float kRowHeight = 0.1f;

    // The columns: "NAME", "MODE", "LEVEL", "PLAYERS".
    static constexpr int kColumns = 4;
    static constexpr const char* kHeaders[kColumns] = {"NAME", "MODE", "LEVEL", "PLAYERS"};
    static constexpr int kHeaderFont = 0;
    static constexpr int kRowFont = 3;
    // Space at the box's edges and between columns, in parts of its width.
    static constexpr float kMargin = 0.05f, kGap = 0.04f;
    // The screen width the table is measured for without a back buffer.
    static constexpr int kNominalWidth = 1024;

    // Where the columns start, in fractions of the screen from the box's left
    // edge; the room of the name column; the scale of the texts (1 when
    // they fit at their size); one pixel in fractions of the screen width.
    struct TableLayout {
        std::array<float, kColumns> x{};
        float nameWidth = 0.0f;
        float scale = 1.0f;
        float pixel = 0.0f;
    };
    // The layout for a box `boxWidth` wide (a fraction of the screen)
    // holding these rows.
    static TableLayout LayOutTable(Gfx::TextMan& text, float boxWidth, const std::vector<ServerList::RowTexts>& rows);
    // `s` as it is when it is at most `pixels` wide in the rows' font, else
    // its longest beginning that fits with "..." after it.
    static std::string ShortenedToFit(Gfx::TextMan& text, const std::string& s, float pixels);

private:
    void UpdateJoinButton();
    void DrawTable();
    void RemoveTextGroup();

    int m_textGroupId = -1;
    unsigned m_textManSerial = 0;
    std::array<float, 3> m_barHome{};
    ServerList m_list;
    std::unique_ptr<EventSystem::EventRegistry> m_registry;
};

}  // namespace GameLogicView
