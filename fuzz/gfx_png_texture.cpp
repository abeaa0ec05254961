// Feeds arbitrary bytes to the texture loader's image decoder (stb_image
// behind our size checks): no crash, no read past the input, no hang; an
// accepted image has a size a texture can have and exactly its pixels.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/GLTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int w = -1, h = -1;
    std::vector<uint8_t> rgba;
    std::string error;
    if (!Platform::Texture::DecodeImage(data, size, w, h, rgba, &error)) {
        if (error.empty() || w != 0 || h != 0 || !rgba.empty()) std::abort();
        return 0;
    }
    if (w < 1 || h < 1 || w > 8192 || h > 8192) std::abort();
    if (rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4u) std::abort();
    // Touch every pixel, so a short buffer shows under the sanitizers.
    unsigned sum = 0;
    for (uint8_t b : rgba) sum += b;
    if (sum == 0xFFFFFFFFu) std::abort();
    return 0;
}
