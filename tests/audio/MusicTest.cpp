/*
 * Tests the music manager's fades, restarts, ducking and silent cases by driving a process manager
 * and the audio manager together in a small test world. Each MusicWorld writes two music effects
 * and its settings, initialises audio, then hands the music manager both the audio manager and the
 * process manager. Step advances the fade processes, renders, then updates audio, in that order.
 * Fades are checked through emitter and OpenAL gains at each step, and in one test through the
 * loudness of the rendered mix.
 */
#include <gtest/gtest.h>

#include "AudioFixture.h"
#include "audio/MusicMan.h"
#include "processes/Process.h"

namespace {

using AudioTest::EffectDef;
using AudioTest::World;

// PlayTrack(0) and PlayTrack(1) pick these in order; the last value of each is the full gain its
// fade reaches (0.6 and 0.8).
const std::vector<EffectDef> kMusic = {
    {"MenuMusic", "loop", true, false, "music", 0.6f},
    {"Level1Music", "voice", true, false, "music", 0.8f},
};

struct MusicWorld : World {
    ProcessSystem::ProcessManager processes;
    Audio::MusicMan music;
    explicit MusicWorld(const std::string& settings) {
        // Four sources in all is what the restart test's free count of 4 relies on.
        WriteFiles(kMusic, "MaxSources = 4\nDisableAudio = 0\n" + settings);
        EXPECT_TRUE(Init());
        music.Initialize(audio.get(), &processes);
    }
    // This body runs before World's members are destroyed, so the music manager shuts down while
    // audio still exists.
    ~MusicWorld() { music.Shutdown(); }
    // Fade gains are set before the render that uses them; the audio update after it is where a
    // stopped track loses its source, as the tests check.
    void Step(int ms) {
        processes.UpdateProcesses(ms);
        Render(ms);
        audio->Update();
    }
};

TEST(Music, FadesInAndOutOverTheConfiguredTimes) {
    struct Case { const char* settings; int in, out; };
    // An empty setting gives the 32 ms default both ways; zero times jump straight to full gain.
    for (const Case& c : {Case{"", 32, 32}, Case{"MusicFadeInTime = 200\nMusicFadeOutTime = 100\n", 200, 100},
                          Case{"MusicFadeInTime = 0\nMusicFadeOutTime = 0\n", 0, 0}}) {
        SCOPED_TRACE(c.settings);
        MusicWorld w(c.settings);
        w.music.PlayTrack(0);
        auto menu = w.music.GetTrack(0);
        ASSERT_TRUE(menu);
        // Starts at the next process update, from silence.
        EXPECT_EQ(menu->GetState(), AL_INITIAL);
        EXPECT_FLOAT_EQ(menu->GetGain(), 0.0f);
        const int step = 4;
        // 4 ms steps run to one step past the fade-in; with a 200 ms fade-in, t = 100 expects 0.6
        // × 0.5 = 0.3.
        for (int t = step; t <= c.in + step; t += step) {
            w.Step(step);
            EXPECT_EQ(menu->GetState(), AL_PLAYING);
            // A zero fade time expects full gain at the first step rather than dividing by zero.
            const float expected = c.in == 0 ? 0.6f : 0.6f * std::min(1.0f, float(t) / float(c.in));
            EXPECT_NEAR(menu->GetGain(), expected, 1e-5) << "at " << t << " ms";
            float al = 0;
            alGetSourcef(menu->GetSource(), AL_GAIN, &al);
            EXPECT_FLOAT_EQ(al, menu->GetGain());
        }
        w.Step(step);
        EXPECT_FLOAT_EQ(menu->GetGain(), 0.6f);

        // Cross-fade: the level track rises while the menu track falls and stops.
        w.music.PlayTrack(1);
        auto level = w.music.GetTrack(1);
        ASSERT_TRUE(level);
        // The slot for track 0 empties at once, but the menu emitter keeps fading through the
        // reference held here.
        EXPECT_FALSE(w.music.GetTrack(0));
        for (int t = step; t <= std::max(c.in, c.out) + step; t += step) {
            w.Step(step);
            if (t < c.out) {
                // With a 100 ms fade-out, t = 40 expects 0.6 × 0.6 = 0.36.
                EXPECT_NEAR(menu->GetGain(), 0.6f * (1.0f - float(t) / float(c.out)), 1e-5) << "at " << t << " ms";
                EXPECT_EQ(menu->GetState(), AL_PLAYING);
            }
            const float expected = c.in == 0 ? 0.8f : 0.8f * std::min(1.0f, float(t) / float(c.in));
            EXPECT_NEAR(level->GetGain(), expected, 1e-5) << "at " << t << " ms";
        }
        EXPECT_FLOAT_EQ(menu->GetGain(), 0.0f);
        EXPECT_FALSE(menu->HasSource());  // stopped and reclaimed
        EXPECT_EQ(level->GetState(), AL_PLAYING);
        // Both fades are finished, so no process is left.
        EXPECT_EQ(w.processes.Count(), 0u);
        menu.reset();
        w.Step(step);
        // Once the last reference to the menu track is dropped and a step runs, only the level
        // track holds a pool source.
        EXPECT_EQ(w.audio->GetPool().GetActiveCount(), 1u);
    }
}

TEST(Music, TheFadeIsHeard) {
    MusicWorld w("MusicFadeInTime = 1000\nMusicFadeOutTime = 500\n");
    w.music.PlayTrack(0);
    std::vector<float> mixed;
    for (int t = 0; t < 1600; t += 16) {
        w.processes.UpdateProcesses(16);
        auto part = w.Render(16);
        mixed.insert(mixed.end(), part.begin(), part.end());
        w.audio->Update();
    }
    const size_t r = AudioTest::kRate;
    const double early = AudioTest::Rms(mixed, r / 10, r / 10, 2);
    const double middle = AudioTest::Rms(mixed, r / 2, r / 10, 2);
    const double full = AudioTest::Rms(mixed, r * 12 / 10, r / 10, 2);
    // With a 1000 ms fade-in, the early part must be well under the middle, and the middle under
    // the level reached after the fade.
    EXPECT_LT(early, 0.4 * middle);
    EXPECT_LT(middle, 0.8 * full);
    EXPECT_GT(full, 0.1);
}

TEST(Music, RestartingATrackStartsItOverWithoutAFadeOut) {
    MusicWorld w("MusicFadeInTime = 100\n");
    w.music.PlayTrack(0);
    w.Step(200);
    auto first = w.music.GetTrack(0);
    // Replaying the same track replaces its emitter at once instead of cross-fading, so only the
    // new fade-in process exists.
    w.music.PlayTrack(0);
    auto second = w.music.GetTrack(0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_NE(first->GetState(), AL_PLAYING);
    EXPECT_EQ(w.processes.Count(), 1u);  // one fade in, nothing fading out
    w.Step(16);
    EXPECT_EQ(second->GetState(), AL_PLAYING);
    EXPECT_FALSE(first->HasSource());
    // StopAll empties the slot immediately; the source comes back to the pool at the next step.
    w.music.StopAll();
    EXPECT_FALSE(w.music.GetTrack(0));
    w.Step(16);
    EXPECT_FALSE(second->HasSource());
    EXPECT_EQ(w.audio->GetPool().GetFreeCount(), 4u);
}

TEST(Music, DuckedWhilePausedAlsoMidCrossFadeAndBackAfter) {
    MusicWorld w("MusicFadeInTime = 400\nMusicFadeOutTime = 400\n");
    // The level over `ms` after the change has settled (OpenAL ramps gains).
    auto heard = [&](int ms) {
        std::vector<float> all;
        for (int t = 0; t < ms + 64; t += 16) {
            const auto part = w.Render(16);
            w.audio->Update();
            if (t >= 64) all.insert(all.end(), part.begin(), part.end());
        }
        return AudioTest::Rms(all, 0, all.size() / 2, 2);
    };
    auto alGain = [](const std::shared_ptr<Audio::Emitter>& e) {
        float g = -1.0f;
        alGetSourcef(e->GetSource(), AL_GAIN, &g);
        return g;
    };
    w.music.PlayTrack(0);
    // 500 ms passes the 400 ms fade-in; the extra step lets the fade process finish.
    w.Step(500);
    w.Step(16);
    auto menu = w.music.GetTrack(0);
    ASSERT_TRUE(menu);
    const double full = heard(200);
    // Paused: the view's processes stand still, only the mix changes.
    w.music.SetDucked(true);
    EXPECT_TRUE(w.music.IsDucked());
    EXPECT_FLOAT_EQ(menu->GetGain(), 0.6f);
    EXPECT_NEAR(alGain(menu), 0.6f * Audio::MusicMan::kDuckedMix, 1e-6);
    const double ducked = heard(200);
    EXPECT_NEAR(ducked / full, Audio::MusicMan::kDuckedMix, 0.05);
    EXPECT_GT(ducked, 0.01);  // still playing
    w.music.SetDucked(false);
    EXPECT_NEAR(heard(200) / full, 1.0, 0.05);

    // A cross-fade cut by the pause: the track fading out and the one
    // fading in are both ducked where they stand, and the fades go on
    // from there afterwards.
    w.music.PlayTrack(1);
    w.Step(100);
    auto level = w.music.GetTrack(1);
    ASSERT_TRUE(level);
    w.music.SetDucked(true);
    const float menuGain = menu->GetGain(), levelGain = level->GetGain();
    EXPECT_GT(menuGain, 0.0f);
    EXPECT_GT(levelGain, 0.0f);
    EXPECT_NEAR(alGain(menu), menuGain * Audio::MusicMan::kDuckedMix, 1e-6);
    EXPECT_NEAR(alGain(level), levelGain * Audio::MusicMan::kDuckedMix, 1e-6);
    // A new track started while paused starts ducked.
    w.music.PlayTrack(1);
    auto again = w.music.GetTrack(1);
    ASSERT_TRUE(again);
    EXPECT_FLOAT_EQ(again->GetMix(), Audio::MusicMan::kDuckedMix);
    w.music.SetDucked(false);
    // Unducking restores mix 1 even on the track still fading out, and after 500 ms the restarted
    // level track reaches its full 0.8.
    EXPECT_FLOAT_EQ(menu->GetMix(), 1.0f);
    for (int t = 0; t < 500; t += 16) w.Step(16);
    EXPECT_NEAR(alGain(again), 0.8f, 1e-5);
}

TEST(Music, NothingWithoutAudio) {
    World off;
    off.WriteFiles(kMusic, "MaxSources = 4\nDisableAudio = 1\n");
    ASSERT_TRUE(off.Init());
    Audio::MusicMan music;
    ProcessSystem::ProcessManager processes;
    music.Initialize(off.audio.get(), &processes);
    music.PlayTrack(0);
    music.PlayTrack(1);
    EXPECT_FALSE(music.GetTrack(0));
    EXPECT_FALSE(music.GetTrack(1));
    EXPECT_EQ(processes.Count(), 0u);

    // A manager never given Initialize still accepts PlayTrack and simply has no track.
    Audio::MusicMan uninitialised;  // audio failed to start
    uninitialised.PlayTrack(0);
    EXPECT_FALSE(uninitialised.GetTrack(0));
}

}  // namespace
