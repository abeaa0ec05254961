// Feeds arbitrary text as the bots' Config/AI/ai_settings.ini: no crash, no
// hang; every report names the file, and the values read pass the bots'
// check again without a change.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SettingsCheck.h"
#include "TempFiles.h"
#include "ai/AISettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Fuzz::WriteFile("ai_settings.ini", data, size);
    AI::AISettings settings;
    {
        Fuzz::ReportWatch watch(path);
        settings.LoadFile(path);
    }
    Fuzz::ReportWatch quiet("");
    if (!settings.Validate("again.ini").empty() || quiet.Count() != 0) std::abort();
    if (!std::isfinite(settings.climbPenalty) || settings.climbPenalty < 0.0f || !std::isfinite(settings.botSpeed))
        std::abort();
    return 0;
}
