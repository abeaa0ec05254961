// Feeds arbitrary text as the game's Config/Config.ini to its typed readers:
// the rules' tuning ([LOGIC], [BlockPicker], [Bombs]), the rules' distances
// and delays, and the display defaults ([Engine]). No crash, no hang; every
// report names the file; what was read is in range, so validating it again
// changes nothing and says nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SettingsCheck.h"
#include "TempFiles.h"
#include "gamelogic/LogicSettings.h"
#include "gamelogic/RulesSettings.h"
#include "gamelogic/UserConfig.h"

namespace {

template <class S>
void CheckStable(S settings) {
    Fuzz::ReportWatch watch("again.ini");
    settings.Validate("again.ini");
    if (watch.Count() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Fuzz::WriteFile("Config.ini", data, size);
    GameLogicView::LogicSettings logic;
    GameLogicView::RulesSettings rules;
    {
        Fuzz::ReportWatch watch(path);
        logic = GameLogicView::LogicSettings::Load(path);
        rules = GameLogicView::RulesSettings::Load(path);
    }
    if (logic.pouchSize < 1 || logic.pouchSize > GameLogicView::LogicSettings::kMaxPouchSize) std::abort();
    if (logic.spawnInPouch < 0 || logic.spawnInPouch > static_cast<int32_t>(logic.kMaxPouchSize)) std::abort();
    if (!std::isfinite(logic.throwAngle) || !std::isfinite(logic.jumpSpeed)) std::abort();
    if (rules.numFlags < 1 || !std::isfinite(rules.playerSpeed) || !std::isfinite(rules.bombKillRadius)) std::abort();
    CheckStable(logic);
    CheckStable(rules);

    GameLogicView::UserConfig display("none.ini");
    display.LoadDefaults(path);
    if (display.width < GameLogicView::UserConfig::kMinWidth || display.width > GameLogicView::UserConfig::kMaxWidth ||
        display.height < GameLogicView::UserConfig::kMinHeight ||
        display.height > GameLogicView::UserConfig::kMaxHeight || display.antialiasing < 0 ||
        display.antialiasing > GameLogicView::UserConfig::kMaxAntialiasing)
        std::abort();
    return 0;
}
