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
#include "support/Lcg.h"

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


// A minute of a busy match on the shipped sounds and settings, as the game
// plays them for a player whose follow camera hangs 22 units behind: the
// level music and the start whistle, then the player's own jumps, throws,
// pick-ups and hits, the bots' throws and collisions all over the level,
// bombs going off near and far with their deaths and shouts, flag calls and
// bubbles; now and then everything at once. Denser than real play, so a
// clean recording here is a clean match.
TEST(WaveBackend, ChildPlaysAMinuteOfPlay) {
    if (!std::getenv("MIRAV_AUDIO_PLAY_MINUTE")) GTEST_SKIP() << "run by the clipping test";
    Audio::AudioMan audio("Config/Config.ini");
    ASSERT_TRUE(audio.Init());
    ASSERT_TRUE(audio.IsEnabled());
    Audio::ListenerPose pose;
    const float player[3] = {0.0f, 1.5f, 0.0f};
    pose.eye[1] = 9.0f, pose.eye[2] = -20.0f;
    pose.lookAt[1] = 3.0f;
    Audio::UpdateListener(pose);
    // The recording follows the mixer's clock, not the wall clock.
    auto clockOf = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(audio.GetDevice(), "alcGetInteger64vSOFT"));
    ASSERT_NE(clockOf, nullptr);
    auto deviceMs = [&] {
        ALCint64SOFT ns = 0;
        clockOf(audio.GetDevice(), ALC_DEVICE_CLOCK_SOFT, 1, &ns);
        return static_cast<long>(ns / 1000000);
    };
    std::vector<std::shared_ptr<Audio::Emitter>> playing;
    auto at = [&](const char* effect, float x, float y, float z) {
        if (auto e = audio.CreateEmitter(effect)) {
            e->SetPosition(x, y, z);
            e->Play();
            playing.push_back(e);
        }
    };
    auto own = [&](const char* effect, float dy) { at(effect, player[0], player[1] + dy, player[2]); };
    TestSupport::Lcg lcg(49);
    auto around = [&](const char* effect, int nearest, int farthest) {
        const float d = static_cast<float>(nearest + static_cast<int>(lcg.Below(static_cast<uint32_t>(farthest - nearest + 1))));
        const float a = static_cast<float>(lcg.Below(628)) / 100.0f;
        at(effect, player[0] + d * std::cos(a), 0.5f, player[2] + d * std::sin(a));
    };
    const char* const grades[] = {"CollisionSlow", "CollisionMed", "CollisionFast"};
    const char* const jumps[] = {"JumpSelf1", "JumpSelf2", "JumpSelf3"};
    const char* const shouts[] = {"BoomVO", "BoomVO2", "KilledSomeoneVO", "DeathSelfVO", "CelebrateVO1"};
    const char* const calls[] = {"AngelFlagTaken", "DemonFlagDropped", "FlagCapFriendly", "AngelScore"};

    auto music = audio.CreateEmitter("Level1Music");
    ASSERT_TRUE(music);
    const long start = deviceMs();
    music->Play();
    audio.PlaySound("Whistle");
    own("Spawn", -1.0f);
    for (long tick = 1; tick <= 600; ++tick) {  // 100 ms each
        while (deviceMs() - start < tick * 100) {
            audio.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (tick % 12 == 0) audio.PlaySound(jumps[lcg.Below(3)]);
        if (tick % 9 == 0) {
            own("ThrowBlock3D", 0.0f);
            own(grades[lcg.Below(3)], -1.5f);
        }
        if (tick % 17 == 0) audio.PlaySound("AddBlockToPouchUI");
        if (tick % 29 == 0) own("CollisionPlayer", -1.5f);
        if (lcg.Below(10) < 4) around(grades[lcg.Below(3)], 3, 40);
        if (lcg.Below(10) < 2) around("ThrowBlock3D", 3, 40);
        if (tick % 53 == 0) {
            around("Explosion", 2, 20);
            around("Death3D", 2, 20);
            audio.PlaySound(shouts[lcg.Below(5)]);
        }
        if (tick % 97 == 0) {
            audio.PlaySound(calls[lcg.Below(4)]);
            audio.PlaySound("SpeechBubblePopup");
        }
        if (tick % 71 == 0) around("BombSpawn", 5, 30);
        // The loudest moment a match has, all at once: the player jumps,
        // picks up and throws, is hit, and a bomb goes off a few steps away.
        if (tick % 150 == 75) {
            own("ThrowBlock3D", 0.0f);
            own("CollisionPlayer", -1.5f);
            at("Explosion", player[0] + 4.0f, 0.5f, player[2] + 3.0f);
            at("CollisionFast", player[0] - 3.0f, 0.5f, player[2]);
            audio.PlaySound(jumps[lcg.Below(3)]);
            audio.PlaySound("AddBlockToPouchUI");
        }
        playing.erase(std::remove_if(playing.begin(), playing.end(), [](const auto& e) { return e->IsStopped(); }),
                      playing.end());
    }
    music->Stop();
    audio.ShutDown();
}

// The minute above recorded through OpenAL Soft's wave-file back end, in
// floating point with the back end's output limiter off, so what the mixer
// makes is written unclamped and unsquashed: no sample reaches full scale
// (the mix keeps headroom for the loud moments).
TEST(WaveBackend, AMinuteOfPlayNeverReachesFullScale) {
    if (std::getenv("MIRAV_AUDIO_PLAY_MINUTE")) GTEST_SKIP();
    const std::string dir = AudioTest::MakeTempDir();
    const std::string wave = dir + "/play.wav";
    const std::string command =
        AudioTest::WaveChildCommand(dir, wave, 22050, "MIRAV_AUDIO_PLAY_MINUTE=1", "WaveBackend.ChildPlaysAMinuteOfPlay",
                                    "sample-type = float32\noutput-limiter = false\n");
    ASSERT_FALSE(command.empty());
    ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(dir + "/child.log").rdbuf();

    std::vector<float> pcm;
    unsigned rate = 0;
    ASSERT_TRUE(AudioTest::ReadFloatRecording(wave, pcm, rate));
    ASSERT_GT(pcm.size() / 2, static_cast<size_t>(rate) * 59);
    float peak = 0.0f;
    size_t full = 0, at = 0;
    double sum = 0.0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        const float a = std::fabs(pcm[i]);
        if (a > peak) peak = a, at = i;
        full += a >= 1.0f;
        sum += static_cast<double>(pcm[i]) * pcm[i];
    }
    const double rms = std::sqrt(sum / static_cast<double>(pcm.size()));
    std::printf("a minute of play: peak %.3f (%.2f dBFS) at %.2f s, RMS %.2f dBFS, %zu samples at full scale\n", peak,
                20.0 * std::log10(std::max(peak, 1e-9f)), static_cast<double>(at / 2) / rate,
                20.0 * std::log10(std::max(rms, 1e-9)), full);
    EXPECT_EQ(full, 0u);
    // Heard at all: the music and the effects are there.
    EXPECT_GT(rms, 0.01);
    if (const char* keep = std::getenv("MIRAV_SHOTS_DIR"))
        std::system(("cp '" + wave + "' '" + keep + "/a_minute_of_play.wav'").c_str());
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
