// Feeds arbitrary text as the player's UserConfig.ini: no crash, no hang;
// every option read is in range, and saving the options and reading them back
// gives the same options.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Quiet.h"
#include "TempFiles.h"
#include "gamelogic/UserConfig.h"

namespace {

void CheckRange(const GameLogicView::UserConfig& c) {
    using U = GameLogicView::UserConfig;
    if (c.width < U::kMinWidth || c.width > U::kMaxWidth || c.height < U::kMinHeight || c.height > U::kMaxHeight ||
        c.antialiasing < 0 || c.antialiasing > U::kMaxAntialiasing)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Quiet();
    // The options live in the user's config folder: this run's own.
    static const bool folderSet = [] {
        setenv("XDG_CONFIG_HOME", Fuzz::Folder().c_str(), 1);
        return true;
    }();
    (void)folderSet;
    Fuzz::WriteFile("Mirav/UserConfig.ini", data, size);
    GameLogicView::UserConfig options("UserConfig.ini");
    CheckRange(options);
    // Written back to a second file and read again: the same options.
    options.filePath = options.folder + "/Saved.ini";
    Fuzz::WriteFile("Mirav/Saved.ini", nullptr, 0);
    if (!options.Save()) std::abort();
    GameLogicView::UserConfig again("Saved.ini");
    if (again.width != options.width || again.height != options.height ||
        again.antialiasing != options.antialiasing || again.lowdetail != options.lowdetail ||
        again.skiptutorial != options.skiptutorial || again.inverty != options.inverty)
        std::abort();
    return 0;
}
