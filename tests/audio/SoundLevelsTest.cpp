// How loud the shipped sounds are where the player hears them: every effect
// played through the real audio manager on the shipped settings, with the
// listener where the follow camera puts it by default, rendered offline on
// OpenAL Soft's loopback device (the same samples on any machine) and
// measured in what was rendered.
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "AudioFixture.h"
#include "audio/WavReader.h"
#include "ini/IniFile.h"

namespace {


// The player stands here; the camera looks at its head.
constexpr float kPlayer[3] = {10.0f, 1.5f, 20.0f};
constexpr float kPlayerRadius = 1.5f;

// The follow camera's default place from the shipped camera line: distance
// halfway between its limits, the lowest pitch it allows, yaw 0.
struct FollowCamera {
    float distance = 0.0f, pitch = 0.0f;
    float eye[3] = {0, 0, 0}, lookAt[3] = {0, 0, 0};
};

bool ReadFollowCamera(FollowCamera& cam) {
    std::ifstream in("Config/Graphics/gfxGameAssets.ini");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("FOLLOW ", 0) != 0) continue;
        // FOLLOW 0 [fov] [aspect] [near] [far] [eye] [look-at] [up] [a] [b] [min] [max]
        std::vector<float> numbers;
        std::string cleaned;
        for (char c : line) cleaned += (c == '[' || c == ']') ? ' ' : c;
        std::istringstream words(cleaned);
        std::string w;
        words >> w;
        float v;
        while (words >> v) numbers.push_back(v);
        if (numbers.size() != 1 + 4 + 9 + 4) return false;
        const float a = numbers[14], minD = numbers[16], maxD = numbers[17];
        cam.distance = (minD + maxD) / 2.0f;
        cam.pitch = static_cast<float>(M_PI) / a;
        cam.lookAt[0] = kPlayer[0];
        cam.lookAt[1] = kPlayer[1] + kPlayerRadius;
        cam.lookAt[2] = kPlayer[2];
        cam.eye[0] = cam.lookAt[0] + cam.distance * std::cos(cam.pitch);
        cam.eye[1] = cam.lookAt[1] + cam.distance * std::sin(cam.pitch);
        cam.eye[2] = cam.lookAt[2];
        return true;
    }
    return false;
}

// Where the game plays each sound, for a player at kPlayer: the player's own
// sounds at the player (jumps at its feet), sounds of the world at the same
// distance (they are as near as the player's own at best), the rest at the
// listener.
struct Placed {
    const char* effect;
    float offsetY;  // from the player's centre
};
const Placed kPlacedEffects[] = {
    {"ThrowBlock3D", 0.0f}, {"AddBlockToPouchUI", 0.0f}, {"JumpSelf1", -1.32f}, {"JumpSelf2", -1.32f},
    {"JumpSelf3", -1.32f}, {"CollisionPlayer", -1.5f}, {"CollisionSlow", -1.5f}, {"CollisionMed", -1.5f},
    {"CollisionFast", -1.5f}, {"Explosion", 0.0f}, {"BombSpawn", 0.0f}, {"Spawn", -1.0f}, {"Death3D", 0.0f},
    {"DeathSelf", 0.0f}, {"Whistle", 0.0f}, {"FlagCap3D", 0.0f}, {"FlagRecover3D", 0.0f},
    {"FlagAutoRecover3D", 0.0f}, {"FlagSpawn3D", 0.0f}, {"AngelFlagTaken", 0.0f}, {"DemonFlagTaken", 0.0f},
    {"AngelScore", 0.0f}, {"DemonScore", 0.0f}, {"AngelFlagDropped", 0.0f}, {"DemonFlagDropped", 0.0f},
    {"AngelFlagRecovered", 0.0f}, {"DemonFlagRecovered", 0.0f}, {"AngelFlagReturned", 0.0f},
    {"DemonFlagReturned", 0.0f}, {"FlagCapFriendly", 0.0f}, {"FlagCapEnemy", 0.0f}, {"UIMouseClick", 0.0f},
    {"UIMouseOver", 0.0f}, {"UIMouseOut", 0.0f}, {"SpawnCountdown", 0.0f}, {"AddBlockToFullPouch", 0.0f},
    {"SpeechBubblePopup", 0.0f}, {"SpeechBubblePopupTutorial", 0.0f}, {"DeathSelfVO", 0.0f},
    {"DeathSelfVO2", 0.0f}, {"DeathSelfVO3", 0.0f}, {"DeathSelfVO4", 0.0f}, {"KilledSomeoneVO", 0.0f},
    {"KilledSomeoneVO2", 0.0f}, {"KilledSomeoneVO3", 0.0f}, {"BoomVO", 0.0f}, {"BoomVO2", 0.0f},
    {"CelebrateVO1", 0.0f}, {"CelebrateVO2", 0.0f}, {"CelebrateVO3", 0.0f}, {"Mirav1", 0.0f}, {"Mirav2", 0.0f},
    {"Credits", 0.0f},
};
// The player's own: these must be heard over the music.
const char* const kOwn[] = {"ThrowBlock3D", "AddBlockToPouchUI", "JumpSelf1", "JumpSelf2", "JumpSelf3",
                            "CollisionPlayer"};

constexpr int kMusicAloneMs = 3000;
constexpr int kSilenceMs = 250;
constexpr double kLongestSeconds = 0.6;

// Length of an effect's sound file in seconds (WAV header), 0 when unknown.
double SoundSeconds(Audio::AudioMan& audio, const std::string& effect) {
    const std::string& resource = audio.GetEffect(effect).resource;
    const Utility::IniFile resources("Config/Audio/AudioResources.ini");
    std::string file;
    if (!resources.GetTrimmedString(Utility::Key("filename"), Utility::Section(resource), file)) return 0.0;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Audio::WavData w;
    if (!Audio::ParseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w) || w.frequency == 0)
        return 0.0;
    return static_cast<double>(w.size) / (w.channels * (w.bitsPerSample / 8)) / w.frequency;
}

constexpr int kLevelsRate = 44100;

struct Entry {
    std::string kind, name;
    size_t from = 0, to = 0;  // frames of the rendering
};

// The level music alone, then every effect alone at its place, then each of
// the player's own sounds over the music, with silence between them. Time
// is the samples rendered: the manager is updated every 20 ms of them, as
// the game does; `entries` says where each sound is in `mixed`.
void RenderMusicThenEveryEffect(std::vector<float>& mixed, std::vector<Entry>& entries, float& camera) {
    FollowCamera cam;
    ASSERT_TRUE(ReadFollowCamera(cam));
    camera = cam.distance;
    Audio::AudioMan audio("Config/Config.ini");
    ALCdevice* device = nullptr;
    ASSERT_TRUE(AudioTest::InitLoopback(audio, kLevelsRate, device));
    ASSERT_TRUE(audio.IsEnabled());
    Audio::ListenerPose pose;
    std::copy(cam.eye, cam.eye + 3, pose.eye);
    std::copy(cam.lookAt, cam.lookAt + 3, pose.lookAt);
    Audio::UpdateListener(pose);
    mixed.clear();
    entries.clear();
    size_t rendered = 0;
    auto wait = [&](int ms) {
        const size_t until = rendered + static_cast<size_t>(kLevelsRate) * static_cast<size_t>(ms) / 1000;
        while (rendered < until) {
            const int frames = static_cast<int>(std::min<size_t>(kLevelsRate / 50, until - rendered));
            AudioTest::RenderLoopback(device, mixed, rendered, frames);
            rendered += static_cast<size_t>(frames);
            audio.Update();
        }
    };
    auto play = [&](const Placed& p) {
        auto e = audio.CreateEmitter(p.effect);
        if (!e) return e;
        e->SetPosition(kPlayer[0], kPlayer[1] + p.offsetY, kPlayer[2]);
        e->Play();
        return e;
    };
    auto heard = [&](const std::string& kind, const std::string& name, int ms) {
        entries.push_back({kind, name, rendered, 0});
        wait(ms);
        entries.back().to = rendered;
    };
    wait(300);
    auto music = audio.CreateEmitter("Level1Music");
    ASSERT_TRUE(music);
    music->Play();
    heard("music", "Level1Music", kMusicAloneMs);
    music->Stop();
    wait(kSilenceMs);
    for (const Placed& p : kPlacedEffects) {
        const double length = SoundSeconds(audio, p.effect);
        ASSERT_GT(length, 0.0) << p.effect;
        // Long jingles are cut short: their loudest part is in their first notes.
        auto e = play(p);
        ASSERT_TRUE(e) << p.effect;
        heard("effect", p.effect, static_cast<int>(std::min(length, kLongestSeconds) * 1000.0));
        e->Stop();
        wait(kSilenceMs);
    }
    for (const char* own : {"ThrowBlock3D", "AddBlockToPouchUI", "JumpSelf1"}) {
        const Placed* p = std::find_if(std::begin(kPlacedEffects), std::end(kPlacedEffects),
                                       [&](const Placed& q) { return std::string(q.effect) == own; });
        auto again = audio.CreateEmitter("Level1Music");
        ASSERT_TRUE(again);
        again->Play();
        wait(700);
        ASSERT_TRUE(play(*p));
        heard("over", own, 700);
        again->Stop();
        wait(kSilenceMs);
    }
    audio.ShutDown();
}

struct Recording {
    unsigned rate = 0;
    std::vector<float> left, right;
    // RMS over both channels of frames [a, b).
    double Rms(size_t a, size_t b) const {
        double sum = 0.0;
        size_t count = 0;
        for (size_t i = a; i < b && i < left.size(); ++i, ++count) sum += left[i] * left[i] + right[i] * right[i];
        return count ? std::sqrt(sum / (2.0 * static_cast<double>(count))) : 0.0;
    }
    // The loudest window of `window` frames that starts inside [a, b), in
    // 5 ms steps; a sound shorter than the window is measured with the
    // silence after it, so short and long sounds are weighed alike.
    double LoudestWindow(size_t a, size_t b, size_t window) const {
        double best = 0.0;
        for (size_t t = a; t == a || t + window <= b; t += rate / 200) best = std::max(best, Rms(t, t + window));
        return best;
    }
};

double Db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-9)); }

TEST(SoundLevels, OwnSoundsAtTheCameraAreNearTheLoudestAndOverTheMusic) {
    std::vector<float> mixed, again;
    std::vector<Entry> entries, entriesAgain;
    float camera = 0.0f;
    ASSERT_NO_FATAL_FAILURE(RenderMusicThenEveryEffect(mixed, entries, camera));
    ASSERT_NO_FATAL_FAILURE(RenderMusicThenEveryEffect(again, entriesAgain, camera));
    EXPECT_TRUE(mixed == again) << "the same schedule rendered different samples";
    std::printf("sound levels: %zu frames rendered, checksum %016llx\n", mixed.size() / 2,
                static_cast<unsigned long long>(AudioTest::SampleChecksum(mixed)));
    ASSERT_NEAR(camera, 22.0f, 0.01f);
    ASSERT_EQ(entries.size(), 1 + std::size(kPlacedEffects) + 3);
    Recording rec;
    rec.rate = kLevelsRate;
    for (size_t i = 0; i < mixed.size() / 2; ++i) {
        rec.left.push_back(mixed[2 * i]);
        rec.right.push_back(mixed[2 * i + 1]);
    }
    const size_t window = rec.rate / 10;  // 100 ms
    double musicRms = 0.0, musicPeak = 0.0;
    std::map<std::string, double> effectRms;
    std::vector<std::string> order;
    std::map<std::string, double> over;
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t a = entries[i].from, b = entries[i].to;
        if (entries[i].kind == "music") {
            // Leave out the first second, while the stream starts.
            musicRms = rec.Rms(a + rec.rate, b);
            musicPeak = rec.LoudestWindow(a + rec.rate, b, window);
        } else if (entries[i].kind == "effect") {
            effectRms[entries[i].name] = rec.LoudestWindow(a, b, window);
            order.push_back(entries[i].name);
        } else {
            over[entries[i].name] = rec.LoudestWindow(a, b, window);
        }
    }
    ASSERT_GT(musicRms, 0.01);

    const auto loudest = std::max_element(effectRms.begin(), effectRms.end(),
                                          [](const auto& x, const auto& y) { return x.second < y.second; });
    std::printf("Listener at the follow camera's default distance %.1f; RMS of the loudest 100 ms window, both channels\n",
                camera);
    std::printf("%-26s %8s %9s %9s\n", "sound", "RMS", "dB/loud", "dB/music");
    std::printf("%-26s %8.4f %9s %9s   (all of it; its loudest 100 ms window %.4f)\n", "Level1Music (alone)", musicRms,
                "", "", musicPeak);
    for (const std::string& s : order)
        std::printf("%-26s %8.4f %9.1f %9.1f\n", s.c_str(), effectRms[s], Db(effectRms[s] / loudest->second),
                    Db(effectRms[s] / musicRms));
    for (const auto& [s, mix] : over)
        std::printf("over the music: %-18s loudest window %.4f against the music's own %.4f (%+.1f dB)\n", s.c_str(),
                    mix, musicPeak, Db(mix / musicPeak));

    for (const char* own : kOwn) {
        SCOPED_TRACE(own);
        // Within 12 dB of the loudest effect, and clear of the music: louder
        // than its loudest beats, 6 dB over its level.
        EXPECT_GT(Db(effectRms[own] / loudest->second), -12.0) << "loudest is " << loudest->first;
        EXPECT_GT(Db(effectRms[own] / musicPeak), 0.0);
        EXPECT_GT(Db(effectRms[own] / musicRms), 6.0);
    }
    // Every sound is heard at all, and none is more than 24 dB under the loudest.
    for (const std::string& s : order) EXPECT_GT(Db(effectRms[s] / loudest->second), -24.0) << s;
    // Played over the music, each lifts it above anything the music does alone.
    ASSERT_EQ(over.size(), 3u);
    for (const auto& [s, mix] : over) EXPECT_GT(Db(mix / musicPeak), 2.0) << s;
    // Kept for listening when asked for.
    if (const char* keep = std::getenv("MIRAV_SHOTS_DIR"))
        AudioTest::WriteFile(std::string(keep) + "/sound_levels.wav", GenData::EncodeWav(mixed, 2, kLevelsRate));
}

}  // namespace
