#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "AudioFixture.h"
#include "audio/WavReader.h"

namespace {

// Run by WaveBackend.NearIsLouderThanFarInTheWrittenFile in a program of its
// own on OpenAL Soft's wave-file back end: a humming sound near the listener,
// then far away.
TEST(WaveBackend, ChildPlaysNearThenFar) {
    if (!std::getenv("MIRAV_AUDIO_WAVE_FILE")) GTEST_SKIP() << "run by the wave-file test";
    AudioTest::World w;
    w.WriteFiles({{"Hum", "long", true, true, "ambiance"}});
    w.audio = std::make_unique<Audio::AudioMan>(w.config);
    ASSERT_TRUE(w.audio->Init());
    Audio::UpdateListener(Audio::ListenerPose());
    auto hum = w.audio->CreateEmitter("Hum");
    ASSERT_TRUE(hum);
    hum->SetPosition(0.0f, 0.0f, 2.0f);
    hum->Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    hum->SetPosition(0.0f, 0.0f, 40.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    w.audio->ShutDown();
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
    // From the first sound: 0.7 s near, then 0.7 s far; measure the middle of each.
    size_t onset = 0;
    while (onset < frames && std::fabs(mono[onset]) < 0.01f) ++onset;
    ASSERT_LT(onset + rate * 13 / 10, frames);
    const double nearRms = AudioTest::Rms(mono, onset + rate * 2 / 10, rate * 3 / 10);
    const double farRms = AudioTest::Rms(mono, onset + rate * 9 / 10, rate * 3 / 10);
    EXPECT_GT(nearRms, 0.05);
    EXPECT_GT(farRms, 0.0);
    EXPECT_GT(nearRms, 5.0 * farRms);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
