// How loud the shipped sounds are where the player hears them: every effect
// played through the real audio manager on the shipped settings, with the
// listener where the follow camera puts it by default, recorded by OpenAL
// Soft's wave-file back end and measured in the written file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "AudioFixture.h"
#include "audio/WavReader.h"
#include "ini/IniFile.h"

namespace {

using Clock = std::chrono::steady_clock;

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
const Placed kEffects[] = {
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

constexpr int kMusicAloneMs = 4000;
constexpr int kGapMs = 250;
constexpr double kLongestSeconds = 0.8;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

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

// Run in a program of its own on the wave-file back end: the level music
// alone, then every effect alone at its place, then the music again with
// the player's own sounds over it. The times of each go to a manifest.
TEST(SoundLevels, ChildPlaysMusicThenEveryEffect) {
    const char* manifestPath = std::getenv("MIRAV_SOUND_LEVELS_MANIFEST");
    if (!manifestPath) GTEST_SKIP() << "run by the sound-level test";
    FollowCamera cam;
    ASSERT_TRUE(ReadFollowCamera(cam));
    Audio::AudioMan audio("Config/Config.ini");
    const Clock::time_point opened = Clock::now();
    ASSERT_TRUE(audio.Init());
    ASSERT_TRUE(audio.IsEnabled());
    Audio::ListenerPose pose;
    std::copy(cam.eye, cam.eye + 3, pose.eye);
    std::copy(cam.lookAt, cam.lookAt + 3, pose.lookAt);
    Audio::UpdateListener(pose);
    std::ofstream manifest(manifestPath);
    manifest << "camera " << cam.distance << "\n";
    // Keeps the streams fed while time passes.
    auto wait = [&](int ms) {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            audio.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    auto music = audio.CreateEmitter("Level1Music");
    ASSERT_TRUE(music);
    manifest << "music " << Seconds(opened) << " " << kMusicAloneMs / 1000.0 << "\n";
    music->Play();
    wait(kMusicAloneMs);
    music->Stop();
    wait(400);
    auto play = [&](const Placed& p) {
        auto e = audio.CreateEmitter(p.effect);
        if (!e) return e;
        e->SetPosition(kPlayer[0], kPlayer[1] + p.offsetY, kPlayer[2]);
        e->Play();
        return e;
    };
    for (const Placed& p : kEffects) {
        const double length = SoundSeconds(audio, p.effect);
        ASSERT_GT(length, 0.0) << p.effect;
        // Long jingles are cut short: their loudest part is in their first notes.
        const double heard = std::min(length, kLongestSeconds);
        const double at = Seconds(opened);
        auto e = play(p);
        ASSERT_TRUE(e) << p.effect;
        manifest << "effect " << p.effect << " " << at << " " << heard << "\n";
        wait(static_cast<int>(heard * 1000.0));
        e->Stop();
        wait(kGapMs);
    }
    // The player's own sounds over the music: each one second after the
    // last, so the music alone sounds in between.
    auto again = audio.CreateEmitter("Level1Music");
    ASSERT_TRUE(again);
    again->Play();
    wait(1000);
    for (const char* own : {"ThrowBlock3D", "AddBlockToPouchUI", "JumpSelf1"}) {
        const Placed* p = std::find_if(std::begin(kEffects), std::end(kEffects),
                                       [&](const Placed& q) { return std::string(q.effect) == own; });
        const double at = Seconds(opened);
        ASSERT_TRUE(play(*p));
        manifest << "over " << own << " " << at << " " << SoundSeconds(audio, own) << "\n";
        wait(1000);
    }
    again->Stop();
    wait(300);
    manifest.close();
    audio.ShutDown();
}

struct Recording {
    unsigned rate = 0;
    std::vector<float> left, right;
    // RMS over both channels of [from, from + seconds).
    double Rms(double from, double seconds) const {
        const size_t a = static_cast<size_t>(std::max(0.0, from) * rate);
        const size_t n = static_cast<size_t>(seconds * rate);
        double sum = 0.0;
        size_t count = 0;
        for (size_t i = a; i < a + n && i < left.size(); ++i, ++count) sum += left[i] * left[i] + right[i] * right[i];
        return count ? std::sqrt(sum / (2.0 * static_cast<double>(count))) : 0.0;
    }
    // The loudest window of `window` seconds inside [from, to), in 10 ms steps.
    double LoudestWindow(double from, double to, double window) const {
        double best = 0.0;
        for (double t = from; t + window <= to; t += 0.01) best = std::max(best, Rms(t, window));
        return best;
    }
};

double Db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-9)); }

TEST(SoundLevels, OwnSoundsAtTheCameraAreNearTheLoudestAndOverTheMusic) {
    if (std::getenv("MIRAV_SOUND_LEVELS_MANIFEST")) GTEST_SKIP();
    const std::string dir = AudioTest::MakeTempDir();
    const std::string wave = dir + "/levels.wav", conf = dir + "/alsoft.conf", manifestPath = dir + "/manifest.txt";
    AudioTest::WriteFile(conf, "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                               "[wave]\nfile = " + wave + "\n");
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string command = "MIRAV_SOUND_LEVELS_MANIFEST='" + manifestPath + "' ALSOFT_CONF='" + conf +
                                "' ALSOFT_DRIVERS=wave '" + self +
                                "' --gtest_filter=SoundLevels.ChildPlaysMusicThenEveryEffect > '" + dir +
                                "/child.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(dir + "/child.log").rdbuf();

    std::ifstream in(wave, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Audio::WavData w;
    ASSERT_TRUE(Audio::ParseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w));
    ASSERT_EQ(w.channels, 2);
    ASSERT_EQ(w.bitsPerSample, 16);
    Recording rec;
    rec.rate = w.frequency;
    const auto* pcm = reinterpret_cast<const int16_t*>(w.pcm);
    for (size_t i = 0; i < w.size / 4; ++i) {
        rec.left.push_back(pcm[2 * i] / 32768.0f);
        rec.right.push_back(pcm[2 * i + 1] / 32768.0f);
    }

    // The wave file begins when the device opens; the manifest's times are
    // from just before. The mixer runs a little behind, so every window is
    // searched with some slack.
    constexpr double kSlack = 0.15, kWindow = 0.1;
    std::ifstream manifest(manifestPath);
    std::string kind;
    double musicRms = 0.0, musicPeakWindow = 0.0;
    std::map<std::string, double> effectRms;
    std::vector<std::string> order;
    std::map<std::string, std::pair<double, double>> over;  // name -> (mix window, music around it)
    float camera = 0.0f;
    while (manifest >> kind) {
        if (kind == "camera") {
            manifest >> camera;
        } else if (kind == "music") {
            double at, len;
            manifest >> at >> len;
            // Skip the first second: the stream starts and settles.
            musicRms = rec.Rms(at + 1.0, len - 1.2);
            musicPeakWindow = rec.LoudestWindow(at + 1.0, at + len - 0.2, kWindow);
        } else if (kind == "effect") {
            std::string name;
            double at, len;
            manifest >> name >> at >> len;
            effectRms[name] = rec.LoudestWindow(at, at + len + kSlack, std::min(kWindow, len));
            order.push_back(name);
        } else if (kind == "over") {
            std::string name;
            double at, len;
            manifest >> name >> at >> len;
            const double mix = rec.LoudestWindow(at, at + len + kSlack, std::min(kWindow, len));
            // The music alone in the half second after it, measured the same way.
            const double before = rec.LoudestWindow(at + 0.5, at + 0.95, kWindow);
            over[name] = {mix, before};
        }
    }
    ASSERT_EQ(order.size(), std::size(kEffects));
    ASSERT_GT(musicRms, 0.01);
    ASSERT_NEAR(camera, 22.0f, 0.01f);

    const auto loudest = std::max_element(effectRms.begin(), effectRms.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    std::printf("Listener at the follow camera's default distance %.1f; RMS of the loudest %.0f ms window, both channels\n",
                camera, kWindow * 1000);
    std::printf("%-26s %8s %9s %9s\n", "sound", "RMS", "dB/loud", "dB/music");
    std::printf("%-26s %8.4f %9s %9s   (whole 2.8 s; loudest 100 ms window %.4f)\n", "Level1Music (alone)", musicRms,
                "", "", musicPeakWindow);
    for (const std::string& name : order)
        std::printf("%-26s %8.4f %9.1f %9.1f\n", name.c_str(), effectRms[name], Db(effectRms[name] / loudest->second),
                    Db(effectRms[name] / musicRms));
    for (const auto& [name, pair] : over)
        std::printf("over the music: %-18s mix %.4f, music alone %.4f (%+.1f dB)\n", name.c_str(), pair.first,
                    pair.second, Db(pair.first / pair.second));

    for (const char* own : kOwn) {
        SCOPED_TRACE(own);
        // Within 12 dB of the loudest effect, and louder than the music.
        EXPECT_GT(Db(effectRms[own] / loudest->second), -12.0) << "loudest is " << loudest->first;
        EXPECT_GT(Db(effectRms[own] / musicRms), 3.0);
    }
    // Every sound is heard at all, and none is more than 24 dB under the loudest.
    for (const std::string& name : order) EXPECT_GT(Db(effectRms[name] / loudest->second), -24.0) << name;
    ASSERT_EQ(over.size(), 3u);
    for (const auto& [name, pair] : over) EXPECT_GT(Db(pair.first / pair.second), 3.0) << name;
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
