// Feeds arbitrary text as Config/Networking.ini: no crash, no hang; every
// report names the file, and the addresses kept are dotted IPv4 addresses a
// socket can use.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SettingsCheck.h"
#include "TempFiles.h"
#include "networking/NetworkSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Fuzz::WriteFile("Networking.ini", data, size);
    Networking::NetworkSettings s;
    {
        Fuzz::ReportWatch watch(path);
        s = Networking::LoadNetworkSettings(path);
    }
    sockaddr_in a{};
    if (!Networking::MakeAddress(s.announcementAddress, s.port, a) || !Networking::MakeAddress(s.bindAddress, s.port, a))
        std::abort();
    // The flush period follows from a rate read as text too: whatever the
    // rate, a period of 1 ms to a minute.
    const std::string text(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
    const uint32_t period = Networking::FlushPeriodForFramerate(std::strtof(text.c_str(), nullptr));
    if (period < 1 || period > Networking::kLongestFlushPeriod) std::abort();
    return 0;
}
