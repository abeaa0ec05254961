/*
 * Tests the WAV parser against files built byte by byte. Wav wraps given sample bytes in a
 * canonical 44-byte header (RIFF, then a 16-byte PCM format chunk, then the data chunk header).
 * Each test either parses such a file as it is or overwrites one field at its fixed offset to make
 * a file the parser must refuse. Parse calls ParseWav for the cases that ask for no reason and no
 * note.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "audio/WavReader.h"
#include "gen-data/SoundWriters.h"

namespace {

std::string Wav(int channels, int bits, uint32_t rate, const std::string& data) {
    auto put32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [](std::string& s, uint16_t v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char(v >> 8));
    };
    std::string s = "RIFF";
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data, so 100
    // data bytes give 136.
    put32(s, uint32_t(36 + data.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, uint16_t(channels));
    put32(s, rate);
    // Byte rate is rate times block alignment; for 2 channels at 16 bits and 44100 Hz that is 4 ×
    // 44100 = 176400.
    put32(s, rate * uint32_t(channels * bits / 8));
    put16(s, uint16_t(channels * bits / 8));
    put16(s, uint16_t(bits));
    s += "data";
    put32(s, uint32_t(data.size()));
    return s + data;
}

bool Parse(const std::string& bytes, Audio::WavData& out) {
    return Audio::ParseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

TEST(WavReader, ReadsPcmFormats) {
    struct Case { int channels, bits; uint32_t rate; size_t bytes; };
    for (const Case& c : {Case{1, 8, 8000, 100}, Case{1, 16, 22050, 200}, Case{2, 8, 11025, 64}, Case{2, 16, 44100, 400}}) {
        const std::string file = Wav(c.channels, c.bits, c.rate, std::string(c.bytes, '\x10'));
        Audio::WavData w;
        ASSERT_TRUE(Parse(file, w)) << c.channels << "ch " << c.bits << " bit";
        EXPECT_EQ(w.channels, c.channels);
        EXPECT_EQ(w.bitsPerSample, c.bits);
        EXPECT_EQ(w.frequency, c.rate);
        EXPECT_EQ(w.size, c.bytes);
        // pcm points into the caller's own bytes, just past the 44-byte header, so the file string
        // must outlive the WavData.
        EXPECT_EQ(w.pcm, reinterpret_cast<const uint8_t*>(file.data()) + 44);
    }
    // The generator's own files read back.
    const std::string gen = GenData::EncodeWav(std::vector<float>(300, 0.25f), 2, 22050);
    Audio::WavData w;
    ASSERT_TRUE(Parse(gen, w));
    // 300 samples at two bytes each give 600 bytes.
    EXPECT_EQ(w.size, 600u);
}

TEST(WavReader, RefusesWhatCannotBePlayed) {
    const std::string good = Wav(1, 16, 22050, std::string(100, '\0'));
    auto with = [&](size_t at, const std::string& bytes) {
        std::string s = good;
        // Overwrites bytes.size() bytes in place, so the file keeps its length and only that field
        // changes.
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    // The offsets follow Wav's layout: 16 format chunk size, 20 format tag, 22 channels, 24 rate,
    // 32 block alignment, 34 bits per sample.
    const struct { const char* what; std::string bytes; } cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 11)},
        {"not RIFF", with(0, "RIFX")},
        {"not WAVE", with(8, "AVI ")},
        {"compressed", with(20, std::string("\x02\x00", 2))},
        {"three channels", with(22, std::string("\x03\x00", 2))},
        {"24-bit", with(34, std::string("\x18\x00", 2))},
        {"bad block alignment", with(32, std::string("\x04\x00", 2))},
        {"zero rate", with(24, std::string(4, '\0'))},
        {"no data samples", Wav(1, 16, 22050, "")},
        {"format chunk longer than the file", with(16, std::string("\xff\xff\x00\x00", 4))},
        {"data before format", std::string("RIFF\x10\x00\x00\x00WAVEdata\x02\x00\x00\x00\x01\x02", 22)},
        {"no data chunk", good.substr(0, 36)},
    };
    for (const auto& c : cases) {
        Audio::WavData w;
        std::string why;
        EXPECT_FALSE(Audio::ParseWav(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), w, &why))
            << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(WavReader, BoundsTheDataToTheFileAndSkipsPaddedChunks) {
    // A data chunk that claims more than is there is cut to whole frames.
    std::string cut = Wav(2, 16, 22050, std::string(64, '\x01'));
    // Three bytes short leaves 61 of the 64 claimed; at 4 bytes per frame (2 channels × 16 bits)
    // that is cut to 60.
    cut.resize(cut.size() - 3);
    Audio::WavData w;
    ASSERT_TRUE(Parse(cut, w));
    EXPECT_EQ(w.size, 60u);
    EXPECT_LE(w.pcm + w.size, reinterpret_cast<const uint8_t*>(cut.data()) + cut.size());
    // ... and says so, for the player to hear of it; a whole file says nothing.
    std::string note = "stale";
    // Starting from "stale" shows the note is written on every call, and cleared when nothing is
    // wrong.
    ASSERT_TRUE(Audio::ParseWav(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), w, nullptr, &note));
    EXPECT_EQ(note, "its data chunk claims 64 bytes but only 61 follow");
    const std::string whole = Wav(2, 16, 22050, std::string(64, '\x01'));
    ASSERT_TRUE(Audio::ParseWav(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), w, nullptr, &note));
    EXPECT_EQ(note, "");

    // An odd-length chunk before the data is skipped with its pad byte.
    std::string padded = Wav(1, 8, 8000, "abcd");
    // A 3-byte chunk body plus one pad byte, inserted at 36 so that it sits before the data chunk
    // header.
    const std::string list("LIST\x03\x00\x00\x00xyz\x00", 12);
    padded.insert(36, list);
    ASSERT_TRUE(Parse(padded, w));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.pcm), w.size), "abcd");
}

}  // namespace
