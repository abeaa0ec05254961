/*
 * Tests Audio::AudioMan against the AudioTest fixture, mostly on its loopback device, so every
 * loudness check comes from samples the test renders itself. Each test builds a World, which is a
 * temporary folder holding settings, effects and resources files plus generated sounds. It writes
 * those files, calls Init and then drives emitters, the listener or console commands. Results are
 * checked through the manager's tables and cache, the RMS of each rendered channel, or a
 * ProblemLog that counts the lines reported. Rendering never calls Update, so tests that stop a
 * sound call Update themselves before the next measurement.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "AudioFixture.h"
#include "audio/AudioBuffer.h"
#include "utility/Console.h"

namespace {

using AudioTest::EffectDef;
using AudioTest::ProblemLog;
using AudioTest::World;

// Aggregate order is name, resource, loop, positional, type, gain. Shot is a positional "event" on
// "long", Click is a "ui" sound at gain 0.5 on "beep", and Song loops "loop" as "music" at 0.6.
const std::vector<EffectDef> kEffects = {
    {"Shot", "long", false, true, "event"},
    {"Click", "beep", false, false, "ui", 0.5f},
    {"Song", "loop", true, false, "music", 0.6f},
};

TEST(AudioMan, SettingsDecideWhetherSoundPlays) {
    // One row per settings text: init is the expected Init result, enabled is IsEnabled
    // afterwards, sources is the pool size, and line is the reason text expected once in the log
    // when sound is silent.
    struct Case {
        const char* what;
        std::string settings;
        bool init, enabled;
        unsigned sources;
        const char* line;  // part of the one line that says why it is silent
    };
    // A missing or nonzero DisableAudio still lets Init succeed but leaves the pool filled and
    // sound off. A missing MaxSources makes Init fail with no sources. 4000000000 is expected to
    // be capped at 256 sources.
    const Case cases[] = {
        {"all set", "MaxSources = 6\nDisableAudio = 0\n", true, true, 6, nullptr},
        {"DisableAudio missing", "MaxSources = 6\n", true, false, 6, "DisableAudio is missing"},
        {"DisableAudio = 1", "MaxSources = 6\nDisableAudio = 1\n", true, false, 6, "DisableAudio is 1"},
        {"MaxSources missing", "DisableAudio = 0\n", false, false, 0, "MaxSources is missing"},
        {"MaxSources huge", "MaxSources = 4000000000\nDisableAudio = 0\n", true, true, 256, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh World per case gives each row its own folder and manager; the destructor deletes
        // the folder.
        World w;
        w.WriteFiles(kEffects, c.settings);
        // The log starts after the files are written, so it holds only what Init and later calls
        // report; it unhooks the sink at the end of each iteration.
        ProblemLog log;
        EXPECT_EQ(w.Init(), c.init);
        EXPECT_EQ(w.audio->IsEnabled(), c.enabled);
        EXPECT_EQ(w.audio->GetPool().GetSourceCount(), c.sources);
        // An emitter is expected exactly when sound is enabled, even though the pool is filled in
        // the disabled rows.
        EXPECT_EQ(static_cast<bool>(w.audio->CreateEmitter("Click")), c.enabled);
        if (c.line) {
            EXPECT_EQ(log.Count(c.line), 1);
            EXPECT_EQ(log.Count("silently"), 1);
        }
    }
    // Without the resources or effects file names nothing starts.
    for (const char* key : {"Resources", "Effects"}) {
        World w;
        w.WriteFiles(kEffects);
        // The config keeps only the other file name: for key "Effects" it writes just Resources,
        // and for "Resources" just Effects.
        AudioTest::WriteFile(w.config, std::string("[AudioSettings]\n") + (std::string(key) == "Effects" ? "Resources = " + w.resources : "Effects = " + w.effects) +
                                           "\nMaxSources = 4\nDisableAudio = 0\n");
        // Init creates the manager before it fails, so w.audio is still valid for the next line.
        EXPECT_FALSE(w.Init()) << key;
        EXPECT_FALSE(w.audio->CreateEmitter("Click"));
    }
}

// Suspend must empty the pool and take the source from an emitter already playing. Resume refills
// the pool to MaxSources but gives old emitters nothing back.
TEST(AudioMan, ResumeAfterSuspendOnlyWhenAudioWasOn) {
    World w;
    w.WriteFiles(kEffects, "MaxSources = 3\nDisableAudio = 0\n");
    ASSERT_TRUE(w.Init());
    auto before = w.audio->CreateEmitter("Song");
    before->Play();
    w.audio->Suspend();
    EXPECT_FALSE(w.audio->IsEnabled());
    EXPECT_EQ(w.audio->GetPool().GetSourceCount(), 0u);
    EXPECT_FALSE(before->HasSource());
    EXPECT_FALSE(w.audio->CreateEmitter("Click"));
    w.audio->Resume();
    EXPECT_TRUE(w.audio->IsEnabled());
    EXPECT_EQ(w.audio->GetPool().GetSourceCount(), 3u);
    EXPECT_TRUE(w.audio->PlaySound("Click"));
    EXPECT_FALSE(before->HasSource());  // the old sound stays silent

    // With DisableAudio = 1, Init still succeeds, but Suspend and Resume must not switch sound on.
    World off;
    off.WriteFiles(kEffects, "MaxSources = 3\nDisableAudio = 1\n");
    ASSERT_TRUE(off.Init());
    off.audio->Suspend();
    off.audio->Resume();
    EXPECT_FALSE(off.audio->IsEnabled());
    EXPECT_FALSE(off.audio->PlaySound("Click"));
}

// Three more sections are appended to kEffects: a misspelt type, a record without type, and one
// with preload set.
TEST(AudioMan, ReadsEffectDefinitions) {
    World w;
    w.WriteFiles(kEffects);
    std::string more =
        "[Misspelt]\nresource = beep\nloop = 0\npositional = 0\ntype = evnt\n"
        "[NoType]\nresource = beep\nloop = 1\npositional = 1\n"
        "[Preloaded]\nresource = long\nloop = 0\npositional = 0\ntype = cue\npreload = 1\n";
    std::ifstream in(w.effects);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AudioTest::WriteFile(w.effects, text + more);
    ASSERT_TRUE(w.Init());
    Audio::AudioMan& a = *w.audio;

    const Audio::EffectInfo& click = a.GetEffect("Click");
    EXPECT_EQ(click.resource, "beep");
    // The expected classes are ui 2 and event 4, as read from the effect records.
    EXPECT_EQ(click.priorityClass, 2);
    EXPECT_FLOAT_EQ(click.gain, 0.5f);
    EXPECT_FALSE(click.preload);
    EXPECT_TRUE(a.GetEffect("Shot").positional);
    EXPECT_EQ(a.GetEffect("Shot").priorityClass, 4);
    EXPECT_TRUE(a.GetEffect("Song").loop);

    // An unknown class name is the most important class, and is remembered.
    EXPECT_EQ(a.GetEffect("Misspelt").priorityClass, 0);
    ASSERT_EQ(a.GetClassTable().count("evnt"), 1u);
    EXPECT_EQ(a.GetClassTable().at("evnt"), 0);
    // The count of 7 is taken as including the newly remembered "evnt".
    EXPECT_EQ(a.GetClassTable().size(), 7u);
    // Without "type" the record is stored all the same; it keeps its resource.
    EXPECT_EQ(a.GetEffect("NoType").resource, "beep");
    EXPECT_FLOAT_EQ(a.GetEffect("NoType").gain, 1.0f);

    // A missing effect is read from the file once, then answered from the table.
    std::remove(w.effects.c_str());
    EXPECT_TRUE(a.GetEffect("Nothing").resource.empty());
    EXPECT_FALSE(a.CreateEmitter("Nothing"));
    EXPECT_EQ(a.GetEffect("Click").resource, "beep");
    // Six is the three kEffects sections plus the three appended ones, so the unknown name adds no
    // entry.
    EXPECT_EQ(a.GetEffectTable().size(), 6u);
}

// Three effects are written, and the appended preload line lands in C's section because C is
// written last.
TEST(AudioMan, PreloadsMarkedEffectsWithProgress) {
    World w;
    w.WriteFiles({{"A", "beep", false, false, "ui"}, {"B", "long", false, false, "event"}, {"C", "loop", true, false, "music"}});
    std::ifstream in(w.effects);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AudioTest::WriteFile(w.effects, text + "preload = 1\n");  // the last section, C
    ASSERT_TRUE(w.Init());
    std::vector<float> progress;
    w.audio->PreloadResources([&](float p) { progress.push_back(p); });
    // There are four reports for three effects: 0 at the start, then one after each effect whether
    // or not it preloads. Only C's "loop" ends up cached.
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}));
    EXPECT_EQ(w.audio->GetEffectTable().size(), 3u);
    EXPECT_TRUE(w.audio->GetCache().IsCached("loop"));
    EXPECT_FALSE(w.audio->GetCache().IsCached("beep"));

    World empty;
    empty.WriteFiles({});
    ASSERT_TRUE(empty.Init());
    progress.clear();
    empty.audio->PreloadResources([&](float p) { progress.push_back(p); });
    // With no effects, the only report is the final 1.
    EXPECT_EQ(progress, std::vector<float>{1.0f});
}

TEST(AudioMan, ReloadKeepsBuffersInUseAndReadsTheFilesAgain) {
    World w;
    w.WriteFiles(kEffects);
    ASSERT_TRUE(w.Init());
    auto playing = w.audio->CreateEmitter("Shot");
    playing->Play();
    EXPECT_TRUE(w.audio->PlaySound("Click"));
    // "beep" lasts 0.3 s, so 400 ms of updates outlast it. The cache still holds both "long" (for
    // the playing Shot) and "beep".
    w.Run(400);  // the click has finished and been reclaimed
    const int buffers = Audio::LiveBufferCount();
    EXPECT_EQ(w.audio->GetCache().GetCachedCount(), 2u);

    // The click now points at another sound; the console command re-reads.
    AudioTest::WriteFile(w.effects, "[Click]\nresource = long\nloop = 0\npositional = 0\ntype = ui\n");
    Utility::Console::Execute("call audio_reload_effects");
    EXPECT_TRUE(w.audio->GetCache().IsCached("long"));
    EXPECT_FALSE(w.audio->GetCache().IsCached("beep"));
    // The reload drops "beep" from the cache and frees exactly one buffer. The playing Shot keeps
    // "long" and keeps sounding.
    EXPECT_EQ(Audio::LiveBufferCount(), buffers - 1);
    EXPECT_EQ(playing->GetState(), AL_PLAYING);
    EXPECT_EQ(w.audio->GetEffect("Click").resource, "long");
}

TEST(AudioMan, EffectsShareTheirSoundDataAndTheConsoleSwitchesFiles) {
    World w;
    w.WriteFiles({{"Shot", "long"}, {"Shot2", "long"}});
    ASSERT_TRUE(w.Init());
    auto a = w.audio->CreateEmitter("Shot");
    auto b = w.audio->CreateEmitter("Shot2");
    ASSERT_TRUE(a && b);
    // Two effects naming the same resource are expected to get the very same buffer object,
    // attached twice once both play.
    EXPECT_EQ(a->GetBuffer(), b->GetBuffer());
    a->Play();
    b->Play();
    EXPECT_EQ(a->GetState(), AL_PLAYING);
    EXPECT_EQ(b->GetState(), AL_PLAYING);
    EXPECT_EQ(a->GetBuffer()->GetAttachCount(), 2);

    // Another effects file named at the console takes effect at the reload.
    const std::string other = w.dir + "/other.ini";
    AudioTest::WriteFile(other, "[Shot]\nresource = beep\nloop = 1\npositional = 0\ntype = ui\n");
    // Setting the file name alone changes nothing until audio_reload_effects runs.
    Utility::Console::Execute("set audio_effects_config " + other);
    EXPECT_EQ(w.audio->GetEffect("Shot").resource, "long");
    Utility::Console::Execute("call audio_reload_effects");
    EXPECT_EQ(w.audio->GetEffectsFile(), other);
    EXPECT_EQ(w.audio->GetEffect("Shot").resource, "beep");
    // Class 2 comes from the new file's type "ui".
    EXPECT_EQ(w.audio->GetEffect("Shot").priorityClass, 2);
}

TEST(AudioMan, AMissingOrDamagedFileIsNamedOnceAndTheRestPlays) {
    World w;
    // The header claims a RIFF body of 4 bytes, then the bytes run on past it as "junk". "gone"
    // names a file never written, and "odd" names a real WAV under an unknown type.
    AudioTest::WriteFile(w.dir + "/broken.wav", "RIFF\x04\x00\x00\x00WAVEjunk");
    w.AddResourceText("broken", "[broken]\nfilename = " + w.dir + "/broken.wav\ntype = wav\n");
    w.AddResourceText("gone", "[gone]\nfilename = " + w.dir + "/gone.wav\ntype = wav\n");
    w.AddResourceText("odd", "[odd]\nfilename = " + w.dir + "/beep.wav\ntype = mp3\n");
    w.WriteFiles({{"Broken", "broken"}, {"Gone", "gone"}, {"Odd", "odd"}, {"Fine", "beep"}});
    ASSERT_TRUE(w.Init());
    // The log starts after Init, so it counts only the reports made while playing.
    ProblemLog log;
    // Each bad effect is tried three times, yet each must be named once: three lines in all.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(w.audio->PlaySound("Broken"));
        EXPECT_FALSE(w.audio->PlaySound("Gone"));
        EXPECT_FALSE(w.audio->PlaySound("Odd"));
    }
    EXPECT_TRUE(w.audio->PlaySound("Fine"));
    EXPECT_EQ(log.Count("broken.wav is damaged"), 1);
    EXPECT_EQ(log.Count("gone.wav is missing"), 1);
    EXPECT_EQ(log.Count("odd"), 1);
    EXPECT_EQ(log.lines.size(), 3u);
}

// Loudness of the left and right channels over a rendered stretch.
std::pair<double, double> LeftRight(const std::vector<float>& v) {
    // Interleaved stereo: stride 2 with offset 0 reads the left channel and offset 1 the right.
    // For example, 200 ms at 22050 Hz is 4410 frames, or 8820 floats.
    const size_t frames = v.size() / 2;
    return {AudioTest::Rms(v, 0, frames, 2, 0), AudioTest::Rms(v, 0, frames, 2, 1)};
}

TEST(AudioMan, FarSoundsAreQuieterAndSidesFollowTheGameAxes) {
    World w;
    w.WriteFiles({{"Hum", "long", true, true, "ambiance"}});
    ASSERT_TRUE(w.Init());
    // The listener at the origin looking along +z (the game's forward), up +y.
    Audio::ListenerPose pose;
    Audio::UpdateListener(pose);
    // Each measurement uses a new emitter. The first 50 ms are rendered and discarded so the
    // source is running before the 200 ms that are measured. Stop plus Update clears the way for
    // the next call.
    auto measure = [&](float x, float y, float z) {
        auto e = w.audio->CreateEmitter("Hum");
        e->SetPosition(x, y, z);
        e->Play();
        w.Render(50);
        auto lr = LeftRight(w.Render(200));
        e->Stop();
        w.audio->Update();
        return lr;
    };
    const auto near = measure(0, 0, 2);
    const auto far = measure(0, 0, 40);
    // A listener 2 units away must hear at least five times the summed RMS heard from 40, and the
    // far sound must still be audible.
    EXPECT_GT(near.first + near.second, 5.0 * (far.first + far.second));
    EXPECT_GT(far.first + far.second, 0.0);

    // +x is to the right of a listener facing +z in the game's left-handed space.
    const auto right = measure(5, 0, 0);
    EXPECT_GT(right.second, 2.0 * right.first);
    // Turn round (face -z): the same sound is now on the left.
    pose.lookAt[2] = -1.0f;
    Audio::UpdateListener(pose);
    const auto turned = measure(5, 0, 0);
    EXPECT_GT(turned.first, 2.0 * turned.second);
    // In front and behind are told apart by the flip too: a sound ahead of
    // a listener that moved forward is nearer and louder.
    pose = Audio::ListenerPose();
    pose.eye[2] = 30.0f;
    pose.lookAt[2] = 31.0f;
    Audio::UpdateListener(pose);
    const auto ahead = measure(0, 0, 32);
    EXPECT_GT(ahead.first + ahead.second, 5.0 * (far.first + far.second));
}

TEST(AudioMan, NonPositionalSoundsDoNotFallWithDistance) {
    World w;
    w.WriteFiles({{"Hud", "long", true, false, "ui"}});
    ASSERT_TRUE(w.Init());
    auto e = w.audio->CreateEmitter("Hud");
    e->SetPosition(0, 0, 0);
    e->Play();
    w.Render(50);
    const auto atListener = LeftRight(w.Render(200));
    Audio::ListenerPose pose;
    // Moving eye and look-at together by 500 on x keeps the facing but takes the listener far from
    // the emitter; a non-positional sound must stay within 5%.
    pose.eye[0] = 500.0f;
    pose.lookAt[0] = 500.0f;
    Audio::UpdateListener(pose);
    const auto moved = LeftRight(w.Render(200));
    EXPECT_NEAR(atListener.first, moved.first, 0.05 * atListener.first);
    EXPECT_GT(atListener.first, 0.1);
}

// [AudioSettings] MasterGain scales the whole mix at the listener, each sound
// keeping its loudness against the others; out of range it is clamped, and
// without it the mix is as loud as the sounds.
TEST(AudioMan, MasterGainScalesTheWholeMix) {
    // The expected gain for each settings line: 7 is clamped down to 1 and -1 up to 0. The empty
    // line comes first and gives the reference.
    const struct {
        const char* line;
        double gain;
    } rows[] = {{"", 1.0}, {"MasterGain = 0.5\n", 0.5}, {"MasterGain = 0.25\n", 0.25}, {"MasterGain = 7\n", 1.0},
                {"MasterGain = -1\n", 0.0}};
    double full = 0.0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        World w;
        w.WriteFiles({{"Hud", "long", true, false, "ui"}, {"Half", "long", true, false, "ui", 0.5f}},
                     std::string("MaxSources = 4\nDisableAudio = 0\n") + row.line);
        ASSERT_TRUE(w.Init());
        EXPECT_FLOAT_EQ(w.audio->GetMasterGain(), static_cast<float>(row.gain));
        Audio::UpdateListener(Audio::ListenerPose());
        double level[2] = {0.0, 0.0};
        int i = 0;
        for (const char* effect : {"Hud", "Half"}) {
            auto e = w.audio->CreateEmitter(effect);
            ASSERT_TRUE(e);
            e->Play();
            w.Render(50);
            level[i++] = LeftRight(w.Render(200)).first;
            e->Stop();
            w.audio->Update();
        }
        // full is taken once, from the first row. Every later row, including gain 0, is measured
        // against it.
        if (row.gain == 1.0 && full == 0.0) full = level[0];
        ASSERT_GT(full, 0.1);
        EXPECT_NEAR(level[0], row.gain * full, 0.02 * full);
        // Half's own gain of 0.5 must still halve it relative to Hud after the master gain is
        // applied.
        EXPECT_NEAR(level[1], 0.5 * level[0], 0.02 * full);
    }
}

TEST(AudioMan, NonPositionalSoundsPlayAtTheListenerWhateverPositionTheyAreGiven) {
    // The game hands these sounds world points (a jump at the player's
    // feet), screen points or identifiers (a flag's id in x): none may pan.
    World w;
    w.WriteFiles({{"Hud", "long", true, false, "ui"}});
    ASSERT_TRUE(w.Init());
    Audio::UpdateListener(Audio::ListenerPose());
    // x ranges over values on both sides and far out; left and right must match within 2% each
    // time.
    for (const float x : {0.0f, 5.0f, -20.0f, 120.0f}) {
        SCOPED_TRACE(x);
        auto e = w.audio->CreateEmitter("Hud");
        e->SetPosition(x, 3.0f, 40.0f);
        e->Play();
        w.Render(50);
        const auto lr = LeftRight(w.Render(200));
        EXPECT_GT(lr.first, 0.1);
        EXPECT_NEAR(lr.first, lr.second, 0.02 * lr.first);
        e->Stop();
        w.audio->Update();
    }
}

TEST(AudioMan, APositionalSoundKeepsItsFullGainUpToItsReferenceDistance) {
    World w;
    w.WriteFiles({{"Near", "long", true, true, "event"}, {"Wide", "long", true, true, "event"}});
    // "Wide" carries: full gain up to 25 units.
    std::ofstream(w.effects, std::ios::app) << "[Wide]\nreference_distance = 25\n";
    ASSERT_TRUE(w.Init());
    EXPECT_FLOAT_EQ(w.audio->GetEffect("Near").referenceDistance, 1.0f);
    EXPECT_FLOAT_EQ(w.audio->GetEffect("Wide").referenceDistance, 25.0f);
    Audio::UpdateListener(Audio::ListenerPose());
    auto level = [&](const char* effect, float z) {
        auto e = w.audio->CreateEmitter(effect);
        e->SetPosition(0, 0, z);
        e->Play();
        w.Render(50);
        const auto lr = LeftRight(w.Render(200));
        e->Stop();
        w.audio->Update();
        return lr.first + lr.second;
    };
    const double wideNear = level("Wide", 2.0f), wide22 = level("Wide", 22.0f), wide50 = level("Wide", 50.0f);
    const double near2 = level("Near", 2.0f), near22 = level("Near", 22.0f);
    EXPECT_NEAR(wide22, wideNear, 0.03 * wideNear);  // full gain inside 25 units
    // Beyond the reference distance, inverse distance gives 25 / 50 = 0.5 of the full level.
    EXPECT_NEAR(wide50, wideNear * 0.5, 0.05 * wideNear);  // 25 / 50 beyond
    // Near has reference 1, so moving from 2 to 22 units scales the level by 2 / 22.
    EXPECT_NEAR(near22, near2 * 2.0 / 22.0, 0.05 * near2);  // rolloff 1 from 1 unit
    // A source that played a wide sound plays the next one with the default again.
    EXPECT_NEAR(level("Near", 22.0f), near22, 0.05 * near22);
}

TEST(AudioMan, ListenerVelocityIsInUnitsPerSecond) {
    World w;
    w.WriteFiles(kEffects);
    ASSERT_TRUE(w.Init());
    Audio::ListenerPose pose;
    pose.displacement[0] = 0.5f;
    pose.displacement[2] = 0.25f;
    // A displacement of 0.5 and 0.25 over 25 ms gives 0.5 / 0.025 = 20 and 0.25 / 0.025 = 10 units
    // per second. The z value is expected negated, since game +z is OpenAL's -z.
    pose.elapsedMs = 25;
    Audio::UpdateListener(pose);
    float v[3];
    alGetListenerfv(AL_VELOCITY, v);
    EXPECT_FLOAT_EQ(v[0], 20.0f);
    EXPECT_FLOAT_EQ(v[2], -10.0f);
    float o[6];
    alGetListenerfv(AL_ORIENTATION, o);
    // o[0..2] is the at vector and o[3..5] the up vector, so o[4] is up along y.
    EXPECT_FLOAT_EQ(o[2], -1.0f);  // forward is the game's +z
    EXPECT_FLOAT_EQ(o[4], 1.0f);
}

TEST(AudioMan, OpensTheSystemDeviceAndSaysWhenItIsSilent) {
    // The test program runs OpenAL Soft on its null back end (NullDevice.cpp).
    World w;
    w.WriteFiles(kEffects);
    w.audio = std::make_unique<Audio::AudioMan>(w.config);
    ProblemLog log;
    // Init here opens the system device, not the loopback one. The null back end must be reported
    // once, and it must be the only report.
    ASSERT_TRUE(w.audio->Init());
    EXPECT_EQ(log.Count("null device"), 1);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(w.audio->PlaySound("Click"));
    w.audio->ShutDown();
    // A second ShutDown must be harmless, and the device must be cleared afterwards.
    w.audio->ShutDown();
    EXPECT_EQ(w.audio->GetDevice(), nullptr);
}

}  // namespace
