// A private folder for the run of one fuzzer, for readers that take a file
// name rather than bytes: each input is written there and read back by the
// reader as the game would read it. The folder goes when the run ends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Fuzz {

inline const std::string& Folder() {
    static const std::string folder = [] {
        // Memory-backed when there is such a folder: millions of small files.
        const char* tmp = std::getenv("TMPDIR");
        std::error_code none;
        const std::string base = tmp && *tmp ? tmp : std::filesystem::is_directory("/dev/shm", none) ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/mirav-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        static const std::string keep = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(keep, ignored);
        });
        return pattern;
    }();
    return folder;
}

// Writes the bytes to the relative path inside the folder (made as needed)
// and returns the whole path.
inline std::string WriteFile(const std::string& relative, const uint8_t* data, size_t size) {
    const std::filesystem::path path = std::filesystem::path(Folder()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
    return path.string();
}

}  // namespace Fuzz
