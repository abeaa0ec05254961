// Feeds arbitrary bytes as a TrueType font file to our font code (FreeType
// behind it): loading, sizing, rasterising glyphs into the atlas and laying
// out text with every format flag, without a device. No crash, no hang; a
// font that loads measures text inside sane bounds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Quiet.h"
#include "TempFiles.h"
#include "gfx/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Quiet();
    const std::string path = Fuzz::WriteFile("font.ttf", data, size);
    // The size and style come from the last bytes, as a data file would pick them.
    const int cell = size > 0 ? 4 + data[size - 1] % 60 : 16;
    const int style = size > 1 ? data[size - 2] % 4 : 0;
    std::string error;
    auto font = Gfx::Font::Create(1, path, "Fuzz", cell, style, &error);
    if (!font) {
        if (error.find(path) == std::string::npos && error.find("FreeType") == std::string::npos) std::abort();
        return 0;
    }
    if (font->LineHeight() < 1) std::abort();
    static const std::string kTexts[] = {
        "Angels 3 : Demons 2",
        "The quick brown fox jumps over the lazy dog, again and again and again.",
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad \xf0\x9f\x98\x80 \x01\x7f",  // accents, CJK, emoji, controls
        "line one\nline two\r\n\ttabbed",
    };
    static const unsigned kFormats[] = {
        Gfx::DT_CALCRECT,
        Gfx::DT_CALCRECT | Gfx::DT_WORDBREAK,
        Gfx::DT_CENTER | Gfx::DT_VCENTER | Gfx::DT_SINGLELINE,
        Gfx::DT_RIGHT | Gfx::DT_BOTTOM | Gfx::DT_WORDBREAK,
        Gfx::DT_NOCLIP,
    };
    for (const std::string& text : kTexts) {
        for (unsigned format : kFormats) {
            Gfx::Rect rect{10, 10, 210, 110};
            const int height = font->DrawText(nullptr, text, -1, &rect, format, 0xFFFFFFFFu);
            if (height < 0 || height > 1000000) std::abort();
            if ((format & Gfx::DT_CALCRECT) && (rect.right < rect.left || rect.bottom < rect.top)) std::abort();
        }
    }
    if (font->AtlasWidth() < 1 || font->AtlasHeight() < 1) std::abort();
    return 0;
}
