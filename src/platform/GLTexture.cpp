/*
 * Turns PNG files, PNG bytes or raw RGBA pixels into GL textures held by shared pointers. FromFile
 * reads the whole file and passes it to FromMemory, which decodes it with DecodeImage and hands
 * the pixels to FromPixels. DecodeImage touches no GL state, but every step after it needs a
 * current context. Each step reports failure as null (or false) with a reason in error, when error
 * is given.
 */
#include "platform/GLTexture.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <climits>
#include <fstream>
#include <iterator>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

namespace Platform {

namespace {
// Larger images than this are refused before decoding: no texture of the
// game comes near it, and a damaged header must not ask for gigabytes.
constexpr int kMaxSide = 8192;
}

Texture::~Texture() {
    // After the context is gone its objects went with it.
    if (m_id && SDL_GL_GetCurrentContext()) glDeleteTextures(1, &m_id);
}

std::shared_ptr<Texture> Texture::FromFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return nullptr;
    }
    // Reads the whole file into memory; reaching end of file is expected, so only bad() counts as
    // a read error.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    std::string why;
    auto tex = FromMemory(bytes.data(), bytes.size(), &why);
    // The reason gets the path in front, e.g. "a.png: image size out of range".
    if (!tex && error) *error = path + ": " + why;
    return tex;
}

bool Texture::DecodeImage(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& rgba,
                          std::string* error) {
    width = height = 0;
    rgba.clear();
    // stb takes the length as an int, so a buffer past INT_MAX bytes is refused here.
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        if (error) *error = "no image data";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Reads only the header, so width and height are checked before any pixel memory is allocated;
    // an 8193-pixel-wide image fails here.
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
        if (error) *error = std::string("not a PNG image: ") + stbi_failure_reason();
        return false;
    }
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        if (error) *error = "image size out of range";
        return false;
    }
    // The last argument forces four channels, so grey or RGB images also come out as RGBA.
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) {
        if (error) *error = std::string("cannot decode the image: ") + stbi_failure_reason();
        return false;
    }
    // The pixels are copied out of stb's buffer, which must go back through stbi_image_free; a
    // 64x32 image gives 8192 bytes.
    rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    stbi_image_free(pixels);
    width = w;
    height = h;
    return true;
}

std::shared_ptr<Texture> Texture::FromMemory(const uint8_t* data, size_t size, std::string* error) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!DecodeImage(data, size, w, h, rgba, error)) return nullptr;
    return FromPixels(w, h, rgba.data(), error);
}

std::shared_ptr<Texture> Texture::FromPixels(int width, int height, const uint8_t* rgba, std::string* error) {
    if (!rgba || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        if (error) *error = "bad pixel data";
        return nullptr;
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    if (!id) {
        if (error) *error = "cannot create a texture";
        return nullptr;
    }
    glBindTexture(GL_TEXTURE_2D, id);
    // Rows are read tightly packed, with no padding at their ends.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Images come top row first; GL's first row is the bottom one. Rows are
    // uploaded as they are and texture coordinates keep Direct3D's
    // convention (v = 0 at the top), so the two flips cancel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The trilinear minification filter set next samples from mipmaps, so they are built here.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Only an out-of-memory error rejects the texture; its name is deleted before returning null.
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glDeleteTextures(1, &id);
        if (error) *error = "out of video memory";
        return nullptr;
    }
    return std::shared_ptr<Texture>(new Texture(id, width, height));
}

void Texture::Bind(int unit) const {
    // unit counts from GL_TEXTURE0, so unit 2 selects GL_TEXTURE2, and that unit stays active
    // afterwards.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, m_id);
}

bool Texture::ReadBack(std::vector<uint8_t>& rgba) const {
    if (!m_id) return false;
    // The buffer is sized and zeroed from the stored size, so 256x128 gives 131072 bytes; level 0
    // is read, and the unit's binding is left at 0.
    rgba.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4u, 0);
    glBindTexture(GL_TEXTURE_2D, m_id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

}  // namespace Platform
