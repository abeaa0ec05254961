/*
 * Turns RGBA pixel buffers into PNG bytes in memory through stb_image_write's callback writer,
 * saves those bytes to a file, and reverses row order. WritePngFile goes through EncodePng and
 * treats an empty result as failure; a frame captured bottom row first goes through FlipRows
 * before encoding.
 */
#include "support/PngWrite.h"

#include <algorithm>
#include <fstream>

// The tests' one copy of the PNG writer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace TestSupport {

std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    // A non-positive size or a buffer shorter than w*h*4 bytes gives an empty vector instead of a
    // read past the data; a 2 x 3 picture needs 24 bytes.
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4u) return out;
    // The writer may hand over the image in several chunks; each one is appended to out, passed as
    // ctx. The stride w*4 means rows are packed with no padding.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* v = static_cast<std::vector<uint8_t>*>(ctx);
            v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

bool WritePngFile(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
    const std::vector<uint8_t> png = EncodePng(w, h, rgba);
    if (png.empty()) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& rgba, int w, int h) {
    std::vector<uint8_t> out(rgba.size());
    const size_t row = static_cast<size_t>(w) * 4u;
    // On bad sizes the input comes back unchanged.
    if (w <= 0 || h <= 0 || rgba.size() < row * static_cast<size_t>(h)) return rgba;
    for (int y = 0; y < h; ++y)
        std::copy_n(&rgba[static_cast<size_t>(h - 1 - y) * row], row, &out[static_cast<size_t>(y) * row]);
    return out;
}

}  // namespace TestSupport
