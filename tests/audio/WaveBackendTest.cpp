#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "AudioFixture.h"
#include "audio/WavReader.h"

namespace {

// Run by WaveBackend.NearIsLouderThanFarInTheWrittenFile in a program of its
// own on OpenAL Soft's wave-file back end: a humming sound near the listener,
// then far away. Its times are the device's clock (the sound mixed so far),
// not the wall clock: a mixer running late on a busy machine shortens no
// part. The clock when the hum started and when it moved are written beside
// the recording.
TEST(WaveBackend, ChildPlaysNearThenFar) {
    const char* wave = std::getenv("MIRAV_AUDIO_WAVE_FILE");
    if (!wave) GTEST_SKIP() << "run by the wave-file test";
    AudioTest::World w;
    w.WriteFiles({{"Hum", "long", true, true, "ambiance"}});
    w.audio = std::make_unique<Audio::AudioMan>(w.config);
    ASSERT_TRUE(w.audio->Init());
    auto clockOf = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(w.audio->GetDevice(), "alcGetInteger64vSOFT"));
    ASSERT_NE(clockOf, nullptr);
    auto deviceNs = [&] {
        ALCint64SOFT ns = 0;
        clockOf(w.audio->GetDevice(), ALC_DEVICE_CLOCK_SOFT, 1, &ns);
        return static_cast<long long>(ns);
    };
    auto waitMixed = [&](long long from, int ms) {
        while (deviceNs() < from + ms * 1000000LL) {
            w.audio->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    Audio::UpdateListener(Audio::ListenerPose());
    auto hum = w.audio->CreateEmitter("Hum");
    ASSERT_TRUE(hum);
    hum->SetPosition(0.0f, 0.0f, 2.0f);
    hum->Play();
    const long long playedAt = deviceNs();
    waitMixed(playedAt, 700);
    hum->SetPosition(0.0f, 0.0f, 40.0f);
    const long long movedAt = deviceNs();
    waitMixed(movedAt, 700);
    w.audio->ShutDown();
    std::ofstream(std::string(wave) + ".times") << playedAt << " " << movedAt << "\n";
}

TEST(WaveBackend, NearIsLouderThanFarInTheWrittenFile) {
    if (std::getenv("MIRAV_AUDIO_WAVE_FILE")) GTEST_SKIP();
    const std::string dir = AudioTest::MakeTempDir();
    const std::string wave = dir + "/out.wav";
    const std::string command = AudioTest::WaveChildCommand(dir, wave, 22050, "MIRAV_AUDIO_WAVE_FILE='" + wave + "'",
                                                            "WaveBackend.ChildPlaysNearThenFar");
    ASSERT_FALSE(command.empty());
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::vector<int16_t> pcm;
    unsigned rate = 0;
    ASSERT_TRUE(AudioTest::ReadStereoRecording(wave, pcm, rate));
    const size_t frames = pcm.size() / 2;
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i) mono[i] = (pcm[2 * i] + pcm[2 * i + 1]) / 65536.0f;
    // From the first sound: at least 0.7 s near, then at least 0.7 s far from
    // where the device's clock says the hum moved; measured 0.2 s into each.
    long long playedAt = 0, movedAt = 0;
    std::ifstream(wave + ".times") >> playedAt >> movedAt;
    ASSERT_GE(movedAt - playedAt, 700000000LL) << "the child's times are missing";
    const size_t moved = static_cast<size_t>((movedAt - playedAt) * static_cast<long long>(rate) / 1000000000LL);
    size_t onset = 0;
    while (onset < frames && std::fabs(mono[onset]) < 0.01f) ++onset;
    ASSERT_LT(onset + moved + rate * 5 / 10, frames);
    const double nearRms = AudioTest::Rms(mono, onset + rate * 2 / 10, rate * 3 / 10);
    const double farRms = AudioTest::Rms(mono, onset + moved + rate * 2 / 10, rate * 3 / 10);
    EXPECT_GT(nearRms, 0.05);
    EXPECT_GT(farRms, 0.0);
    EXPECT_GT(nearRms, 5.0 * farRms);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
