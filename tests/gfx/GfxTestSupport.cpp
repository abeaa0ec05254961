/*
 * Writes PNG files for the graphics tests: a solid-colour image at a temporary path for texture
 * loads, and a captured frame that is saved only when MIRAV_GFX_DUMP names a folder, with its rows
 * flipped first.
 */
#include "GfxTestSupport.h"
#include "support/TempPath.h"

#include "support/PngWrite.h"

namespace GfxTest {

std::string WriteSolidPng(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    // Each 4-byte step writes one pixel as r, g, b, a.
    for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
    const std::string path = TestSupport::TempPath(name);
    TestSupport::WritePngFile(path, w, h, px);
    return path;
}

void DumpFrame(const std::vector<uint8_t>& rgba, int size, const std::string& name) {
    const char* dir = std::getenv("MIRAV_GFX_DUMP");
    // Returns silently when the variable is unset or the buffer is not size x size x 4 bytes. For
    // example, size 64 needs exactly 16384 bytes.
    if (!dir || rgba.size() != static_cast<size_t>(size) * static_cast<size_t>(size) * 4u) return;
    // Captured frames come bottom row first, while PNG stores the top row first, so the rows are
    // flipped before writing.
    TestSupport::WritePngFile(std::string(dir) + "/" + name + ".png", size, size, TestSupport::FlipRows(rgba, size, size));
}

}  // namespace GfxTest
