// The mix of a busy match judged offline: the shipped sounds and settings
// played through the real audio manager on OpenAL Soft's loopback device,
// the schedule counted in rendered samples. The same samples come out on any
// machine, however busy, and a minute of play renders in seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "AudioFixture.h"
#include "support/Lcg.h"

namespace {

constexpr int kMinuteRate = 22050;

// A minute of a busy match as the game plays it for a player whose follow
// camera hangs 22 units behind: the level music and the start whistle, then
// the player's own jumps, throws, pick-ups and hits, the bots' throws and
// collisions all over the level, bombs going off near and far with their
// deaths and shouts, flag calls and bubbles; now and then everything at
// once. Denser than real play, so a clean mix here is a clean match. Steps
// of 100 ms, each rendered in five frames with an update after each, as the
// game does; the output limiter is off, so the mix is rendered unclamped.
void RenderAMinuteOfPlay(std::vector<float>& mixed) {
    Audio::AudioMan audio("Config/Config.ini");
    ALCdevice* device = nullptr;
    ASSERT_TRUE(AudioTest::InitLoopback(audio, kMinuteRate, device, false));
    ASSERT_TRUE(audio.IsEnabled());
    Audio::ListenerPose pose;
    const float player[3] = {0.0f, 1.5f, 0.0f};
    pose.eye[1] = 9.0f, pose.eye[2] = -20.0f;
    pose.lookAt[1] = 3.0f;
    Audio::UpdateListener(pose);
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

    mixed.clear();
    size_t rendered = 0;
    auto step = [&] {
        for (int f = 0; f < 5; ++f) {
            AudioTest::RenderLoopback(device, mixed, rendered, kMinuteRate / 50);
            rendered += kMinuteRate / 50;
            audio.Update();
        }
    };
    auto music = audio.CreateEmitter("Level1Music");
    ASSERT_TRUE(music);
    music->Play();
    audio.PlaySound("Whistle");
    own("Spawn", -1.0f);
    for (long tick = 1; tick <= 600; ++tick) {
        step();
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
    playing.clear();
    audio.ShutDown();
}

// No sample of the minute reaches full scale (the mix keeps headroom for the
// loud moments), and the minute renders the same twice.
TEST(Mix, AMinuteOfPlayNeverReachesFullScale) {
    std::vector<float> pcm, again;
    ASSERT_NO_FATAL_FAILURE(RenderAMinuteOfPlay(pcm));
    ASSERT_NO_FATAL_FAILURE(RenderAMinuteOfPlay(again));
    ASSERT_EQ(pcm.size(), static_cast<size_t>(kMinuteRate) * 60 * 2);
    EXPECT_TRUE(pcm == again) << "the same schedule rendered different samples";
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
    std::printf("a minute of play: peak %.3f (%.2f dBFS) at %.2f s, RMS %.2f dBFS, %zu samples at full scale, "
                "checksum %016llx\n",
                peak, 20.0 * std::log10(std::max(peak, 1e-9f)), static_cast<double>(at / 2) / kMinuteRate,
                20.0 * std::log10(std::max(rms, 1e-9)), full,
                static_cast<unsigned long long>(AudioTest::SampleChecksum(pcm)));
    EXPECT_EQ(full, 0u);
    // Heard at all: the music and the effects are there.
    EXPECT_GT(rms, 0.01);
    if (const char* keep = std::getenv("MIRAV_SHOTS_DIR")) {
        // Written as 16-bit stereo for listening (the peak is printed above).
        const std::string wav = GenData::EncodeWav(pcm, 2, kMinuteRate);
        AudioTest::WriteFile(std::string(keep) + "/a_minute_of_play.wav", wav);
    }
}

}  // namespace
