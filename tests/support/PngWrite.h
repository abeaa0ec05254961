// PNG files of the tests' own pictures (fixtures, and frames to look at).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// A PNG of w x h RGBA pixels, top row first, alpha kept.
std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint8_t>& rgbaTopDown);

// The same, written to a file; false when it cannot be written.
bool WritePngFile(const std::string& path, int w, int h, const std::vector<uint8_t>& rgbaTopDown);

// The rows of a w x h RGBA picture in the other order (a frame read back
// from the GPU is bottom row first).
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& rgba, int w, int h);

}  // namespace TestSupport
