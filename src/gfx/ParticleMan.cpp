/*
 * Reads particle system and effect definition files into tag-keyed tables and runs effect
 * instances made from them. LoadParticleData reads both files with WordReader, which reports
 * problems by line and reads on. It swaps the tables in through SetDefinitions, which also ends
 * every running effect. AddParticleEffect builds one ParticleSystem per system entry of an effect
 * and files the instance under a fresh id. Update advances instances and drops finished systems
 * and empty effects, and Submit culls them against the camera frustum. Particles come from a
 * growing pool, and a distance table from an ini file gives levels of detail.
 */
#include "gfx/ParticleMan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "gfx/Camera.h"
#include "gfx/DrawScreen.h"
#include "gfx/Frustum.h"
#include "gfx/GfxEngine.h"
#include "gfx/RenderQueue.h"
#include "ini/IniFile.h"
#include "utility/Diagnostics.h"
#include "utility/HtmlLogger.h"

namespace Gfx {

namespace {
using Geometry::Vector3;

// Set by each constructor. The destructor clears it only if it still points at that manager, so
// destroying an older manager leaves a newer one current.
ParticleMan* g_current = nullptr;
int g_nextInstanceId = 0;  // never reset: ids stay unique across reloads

// A missing or empty value gives 0, and so does text that atoi cannot read as a number.
int IniInt(const Utility::IniFile& ini, const std::string& section, const std::string& key) {
    const std::string v = ini.GetValue(Utility::Key(key), Utility::Section(section));
    return v.empty() ? 0 : std::atoi(v.c_str());
}

// Words with the line each one starts on, so problems can name the line.
// After a word or value that cannot be read, Recover() drops the rest of
// the line it started on and reading goes on.
class WordReader {
public:
    // The whole input is copied into m_text so that Here() can count line breaks up to the stream
    // position.
    explicit WordReader(std::istream& in) {
        std::ostringstream all;
        all << in.rdbuf();
        m_text = all.str();
        m_in.str(m_text);
    }
    // Returns false at the end of input, and also after a failed Value() until Recover() clears
    // the stream.
    bool Next(std::string& w) {
        Start();
        return static_cast<bool>(m_in >> w);
    }
    // A value that cannot be read leaves nothing of itself behind: a
    // number is 0 (the stream would leave the largest number for one too
    // long, which no bound after the read sees), anything else keeps what
    // it had.
    template <class T>
    bool Value(T& v) {
        Start();
        T read{};
        if (m_in >> read) {
            v = read;
            return true;
        }
        if constexpr (std::is_arithmetic_v<T>) v = T{};
        // The failed extraction leaves m_in failed, so Start() returns at once and every later
        // read fails. Each caller therefore pairs a false result with Recover().
        return false;
    }
    // The line the last word or value started on.
    int Line() const { return m_line; }
    bool AtEnd() {
        Start();
        return m_in.peek() == std::char_traits<char>::eof();
    }
    // Clears the failure, then drops the rest of the line the bad read started on, stopping before
    // the newline. After 'SpawnRate abc 5' on one line, 'abc 5' is dropped and reading resumes on
    // the next line. If the failed read had moved into a later line, nothing is dropped.
    void Recover() {
        m_in.clear();
        const int line = m_line;
        Here();
        if (m_here != line) return;  // the bad value was on a later line: nothing of it is left
        for (int c = m_in.peek(); c != std::char_traits<char>::eof() && c != '\n'; c = m_in.peek()) m_in.get();
    }

private:
    // Skips white space and notes the line the next read starts on.
    void Start() {
        if (!m_in) return;
        while (m_in.peek() != std::char_traits<char>::eof() && std::isspace(m_in.peek())) m_in.get();
        // peek() at the end sets eofbit, and while it is set tellg() in Here() would report -1. So
        // the bit is cleared while any failure stays.
        m_in.clear(m_in.rdstate() & ~std::ios::eofbit);
        Here();
        m_line = m_here;
    }
    // Counts the line breaks read so far.
    void Here() {
        m_in.clear(m_in.rdstate() & ~std::ios::eofbit);
        const std::streamoff pos = m_in.tellg();
        // A position of -1 counts the whole text.
        const size_t upto = pos < 0 ? m_text.size() : std::min(m_text.size(), static_cast<size_t>(pos));
        // m_counted only moves forward, so each line break is counted once however often Here()
        // runs.
        for (; m_counted < upto; ++m_counted)
            if (m_text[m_counted] == '\n') ++m_here;
    }
    std::string m_text;
    std::istringstream m_in;
    size_t m_counted = 0;
    // m_here is the line of the current position and m_line the line the last read started on;
    // both count from 1.
    int m_here = 1;
    int m_line = 1;
};

// A problem in a particle file: named with file and line on standard error
// and in the graphics log, and kept for the caller.
void Problem(ParticleFileError* error, const std::string& name, int line, const std::string& what) {
    const std::string msg = name + ":" + std::to_string(line) + ": " + what;
    GfxLog.Log(HtmlLogger::LOG_ERROR, "ParticleMan: %s", msg.c_str());
    Utility::ReportWarning("particle file " + msg);
    if (error) {
        // Only the first problem fills message and line; every problem is added to all.
        if (error->message.empty()) {
            error->message = msg;
            error->line = line;
        }
        error->all.push_back(msg);
    }
}

}  // namespace

ParticleMan* ParticleMan::Current() { return g_current; }

// Levels of detail are read before this manager becomes the current one.
ParticleMan::ParticleMan(const std::string& configFile) {
    GfxLog.Log(HtmlLogger::LOG_ALLOC, "Particle Manager class created.");
    LoadLodLevels(configFile);
    g_current = this;
}

ParticleMan::~ParticleMan() {
    m_running.clear();
    if (g_current == this) g_current = nullptr;
    GfxLog.Log(HtmlLogger::LOG_RELEASE, "Particle Manager class destroyed.");
}

// Reads lod_levels, capped at 64, then each level's distance, scale and draw interval; a missing
// count gives no levels. The distance goes through unsigned, so a negative entry becomes very
// large: -1 becomes 4294967295.
void ParticleMan::LoadLodLevels(const std::string& fileName) {
    Utility::IniFile ini(fileName);
    const int n = IniInt(ini, "Optimization", "lod_levels");
    std::vector<LodLevel> levels;
    for (int i = 1; i <= n && i <= 64; ++i) {
        LodLevel l;
        l.distance = static_cast<float>(static_cast<unsigned>(IniInt(ini, "Optimization", "dist_lod" + std::to_string(i))));
        l.scale = IniInt(ini, "ParticleSystem", "particle_scale_lod" + std::to_string(i));
        l.drawEvery = IniInt(ini, "ParticleSystem", "particle_drawct_lod" + std::to_string(i));
        levels.push_back(l);
    }
    SetLodLevels(std::move(levels));
}

// Each level's nextDistance is the next level's distance, and 0 for the last level, which
// GetLodLevel never tests against it.
void ParticleMan::SetLodLevels(std::vector<LodLevel> levels) {
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i].drawEvery < 1) {
            GfxLog.Log(HtmlLogger::LOG_WARNING,
                       "ParticleMan::LoadLodLevels: level %i draws every %i particles; 1 is used", static_cast<int>(i + 1),
                       levels[i].drawEvery);
            levels[i].drawEvery = 1;
        }
        levels[i].nextDistance = i + 1 < levels.size() ? levels[i + 1].distance : 0.0f;
    }
    m_levels = std::move(levels);
}

// Returns the first level whose range from distance to nextDistance holds d, otherwise the last
// level. With distances 0, 100 and 200, a d of 50 gives level 1, 150 gives level 2 and 250 gives
// level 3. A d below the first distance also gets level 3.
LodLevel ParticleMan::GetLodLevel(float d) const {
    if (m_levels.empty()) return LodLevel();  // no table: full detail
    for (size_t i = 0; i + 1 < m_levels.size(); ++i)
        if (m_levels[i].distance <= d && d < m_levels[i].nextDistance) return m_levels[i];
    return m_levels.back();
}

// Returns true only when 'End' is reached with no problem reported. Finished definitions are
// merged into out at 'End' or at the end of input. Tags in out that the file does not name keep
// their old entries, and a tag defined twice keeps its later definition.
bool ParticleMan::ReadSystems(std::istream& in, const std::string& name,
                              std::map<int, std::shared_ptr<ParticleSystemData>>& out, ParticleFileError* error) {
    WordReader r(in);
    std::string w;
    bool started = false;
    while (r.Next(w))
        if (w == "PARTICLE_SYSTEMS_START") {
            started = true;
            break;
        }
    if (!started) {
        Problem(error, name, r.Line(), "no PARTICLE_SYSTEMS_START: not a particle system file; nothing in it is read");
        return false;
    }
    std::map<int, std::shared_ptr<ParticleSystemData>> read;
    std::shared_ptr<ParticleSystemData> cur;
    std::string curName;
    int curLine = 0;
    bool clean = true;
    ParticleSystemData scratch;  // keys before the first header land here
    auto problem = [&](int line, const std::string& what) {
        Problem(error, name, line, what);
        clean = false;
    };
    // With isTrueWord set, the flag is true only for trueWord; otherwise it is true for any word
    // but trueWord, so 'EvenSpaced no' sets it true. A missing word fails the key.
    auto flag = [&](bool& f, const char* trueWord, bool isTrueWord) {
        std::string v;
        if (!r.Next(v)) return false;
        f = isTrueWord ? v == trueWord : v != trueWord;
        return true;
    };
    while (r.Next(w)) {
        // Before the first header d is scratch, so keys there are read and then discarded.
        ParticleSystemData& d = cur ? *cur : scratch;
        const int keyLine = r.Line();
        bool ok = true;
        if (w == "End") {
            // The open definition is stored first so that it is not lost at 'End'.
            if (cur) read[cur->tag] = cur;
            for (auto& kv : read) out[kv.first] = kv.second;
            return clean;
        } else if (w == "NumParticles") {
            ok = r.Value(d.numParticles);
            // The count is bounded to 0..kMaxQuadsPerSystem; only the upper bound is logged.
            if (ok && d.numParticles > kMaxQuadsPerSystem) {
                GfxLog.Log(HtmlLogger::LOG_WARNING, "ParticleMan: %s:%i: NumParticles %i bounded to %i", name.c_str(),
                           r.Line(), d.numParticles, kMaxQuadsPerSystem);
                d.numParticles = kMaxQuadsPerSystem;
            }
            if (ok && d.numParticles < 0) d.numParticles = 0;
        } else if (w == "SpawnRate") {
            ok = r.Value(d.spawnRate);
        } else if (w == "SpawnMethod") {
            std::string v;
            ok = r.Next(v);
            // An unknown word leaves the setting unchanged without a report; only a missing word
            // fails the key.
            if (v == "Once") d.spawnMethod = 0;
            else if (v == "Continuous") d.spawnMethod = 1;
            else if (v == "Permanent") d.spawnMethod = 2;
        } else if (w == "BlendMode") {
            std::string v;
            ok = r.Next(v);
            if (v == "Add") d.blendMode = 0;
            else if (v == "Modulate") d.blendMode = 1;
        } else if (w == "PermanentParticles") {
            ok = flag(d.permanentParticles, "true", true);
        } else if (w == "Model" || w == "Technique" || w == "Texture" || w == "Effect") {
            int tag = 0;
            ok = r.Value(tag);
            // The tag is applied only inside a definition while an engine with a state manager
            // exists; otherwise it is read and dropped.
            if (ok && cur && GfxEngine::Instance() && GfxEngine::Instance()->GetStateMan()) {
                if (w == "Model") d.state.SetModelTag(tag);
                else if (w == "Technique") d.state.SetTechniqueTag(tag);
                else if (w == "Texture") d.state.SetTextureTag(tag);
                else d.state.SetEffectTag(tag);
            }
        } else if (w == "Center") {
            ok = r.Value(d.center);
        } else if (w == "MinAngle") {
            ok = r.Value(d.minAngle);
        } else if (w == "MaxAngle") {
            ok = r.Value(d.maxAngle);
        } else if (w == "MinLife") {
            ok = r.Value(d.minLife);
        } else if (w == "MaxLife") {
            ok = r.Value(d.maxLife);
        } else if (w == "MinSpeed") {
            ok = r.Value(d.minSpeed);
        } else if (w == "MaxSpeed") {
            ok = r.Value(d.maxSpeed);
        } else if (w == "EndSpeed") {
            ok = r.Value(d.endSpeed);
        } else if (w == "MinColor") {
            ok = r.Value(d.minColor);
        } else if (w == "MaxColor") {
            ok = r.Value(d.maxColor);
        } else if (w == "EndColor") {
            ok = r.Value(d.endColor);
        } else if (w == "MinRotSpeed") {
            ok = r.Value(d.minRotSpeed);
        } else if (w == "MaxRotSpeed") {
            ok = r.Value(d.maxRotSpeed);
        } else if (w == "EndRotSpeed") {
            ok = r.Value(d.endRotSpeed);
        } else if (w == "StartScale") {
            ok = r.Value(d.startScale);
        } else if (w == "EndScale") {
            ok = r.Value(d.endScale);
        } else if (w == "Radius" || w == "Extent") {
            // Both keys set the same field.
            ok = r.Value(d.radius);
        } else if (w == "InnerAngle") {
            ok = r.Value(d.innerAngle);
        } else if (w == "FieldType") {
            std::string v;
            ok = r.Next(v);
            if (v == "Line") d.fieldType = 1;
            else if (v == "Square") d.fieldType = 2;
            else if (v == "Cube") d.fieldType = 3;
        } else if (w == "EvenSpaced") {
            ok = flag(d.evenSpaced, "false", false);
        } else if (w == "FollowSystem") {
            ok = flag(d.followSystem, "false", false);
        } else if (w == "Billboarded") {
            ok = flag(d.billboarded, "false", false);
        } else {
            // A header: name, tag, one unread word, type. A word that is no
            // key and not followed by a tag is junk: reported and skipped
            // with the rest of its line.
            int tag = 0;
            std::string unused, type;
            // The word itself is the system's name; a word not followed by a number is treated as
            // junk.
            if (!r.Value(tag)) {
                problem(keyLine, "'" + w + "' is neither a key nor a system header; the rest of the line is skipped");
                r.Recover();
                continue;
            }
            // The third word is read and ignored, and the fourth names the type.
            if (!r.Next(unused) || !r.Next(type)) {
                problem(keyLine, "incomplete system header '" + w + "'");
                r.Recover();
                continue;
            }
            int kind = ParticleSystemData::kPoint;
            if (type == "FieldSystem") kind = ParticleSystemData::kField;
            else if (type == "ConeSystem") kind = ParticleSystemData::kCone;
            else if (type == "CircleSystem") kind = ParticleSystemData::kCircle;
            else if (type != "PointSystem")
                problem(keyLine, "unknown system type '" + type + "' of '" + w + "'; read as a point system");
            // The previous definition is stored under its tag before a new one opens; a later
            // header with the same tag replaces it.
            if (cur) read[cur->tag] = cur;
            cur = std::make_shared<ParticleSystemData>();
            cur->tag = tag;
            cur->kind = kind;
            curName = w;
            curLine = keyLine;
        }
        // The key's value stays as Value() left it, 0 for a number and unchanged otherwise, and
        // the definition is still kept.
        if (!ok) {
            problem(r.Line(), "the value of '" + w + "' cannot be read; the rest of the line is skipped");
            r.Recover();
        }
    }
    // No "End": what was finished stays, the open definition is lost.
    if (cur)
        problem(r.Line(), "no \"End\": the unfinished definition '" + curName + "' (tag " + std::to_string(cur->tag) +
                              ", line " + std::to_string(curLine) + ") is dropped");
    else
        problem(r.Line(), "no \"End\" after the last definition");
    // At the end of input without 'End', finished definitions are still merged and false is
    // returned.
    for (auto& kv : read) out[kv.first] = kv.second;
    return false;
}

// Follows the same scheme as ReadSystems. An effect header is a name followed by an integer tag,
// and each SYS line after it adds a system tag with its start time. Returns true only when 'End'
// is reached without problems; a repeated effect tag keeps the later effect.
bool ParticleMan::ReadEffects(std::istream& in, const std::string& name, std::map<int, EffectDefinition>& out,
                              ParticleFileError* error) {
    WordReader r(in);
    std::string w;
    bool started = false;
    while (r.Next(w))
        if (w == "PARTICLE_EFFECTS_START") {
            started = true;
            break;
        }
    if (!started) {
        Problem(error, name, r.Line(), "no PARTICLE_EFFECTS_START: not a particle effect file; nothing in it is read");
        return false;
    }
    std::map<int, EffectDefinition> read;
    bool have = false, clean = true;
    int tag = 0, tagLine = 0;
    std::string effectName;
    EffectDefinition cur;
    auto problem = [&](int line, const std::string& what) {
        Problem(error, name, line, what);
        clean = false;
    };
    while (r.Next(w)) {
        const int line = r.Line();
        if (w == "End") {
            if (have) read[tag] = cur;
            for (auto& kv : read) out[kv.first] = kv.second;
            return clean;
        }
        if (w == "SYS") {
            int sys = 0;
            float start = 0.0f;
            // A SYS whose values fail is reported and its line skipped before the header check, so
            // a broken SYS never adds an entry.
            if (!r.Value(sys) || !r.Value(start)) {
                problem(line, "SYS needs a system tag and a start time; the rest of the line is skipped");
                r.Recover();
                continue;
            }
            // SYS values before the first header were read whole, so no line needs skipping.
            if (!have) {
                problem(line, "SYS before the first effect is ignored");
                continue;
            }
            // A start time that is infinite or NaN becomes 0.
            cur.emplace_back(sys, std::isfinite(start) ? start : 0.0f);
            continue;
        }
        int t = 0;
        if (!r.Value(t)) {
            problem(line, "'" + w + "' is neither SYS nor an effect header; the rest of the line is skipped");
            r.Recover();
            continue;
        }
        // Each new header stores the finished effect, then starts an empty list.
        if (have) read[tag] = cur;
        have = true;
        tag = t;
        tagLine = line;
        effectName = w;
        cur.clear();
    }
    if (have)
        problem(r.Line(), "no \"End\": the unfinished effect '" + effectName + "' (tag " + std::to_string(tag) +
                              ", line " + std::to_string(tagLine) + ") is dropped");
    else
        problem(r.Line(), "no \"End\" after the last effect");
    for (auto& kv : read) out[kv.first] = kv.second;
    return false;
}

// A file that cannot be opened fails at once with the tables untouched. Otherwise the tables are
// replaced when each file either read cleanly or yielded at least one definition. A system file
// with one junk line but an 'End' still replaces them, while the call returns false. Returns true
// only when both files read cleanly.
bool ParticleMan::LoadParticleData(const std::string& systemFile, const std::string& effectFile) {
    std::ifstream sys(systemFile);
    if (!sys) {
        GfxLog.Log(HtmlLogger::LOG_ERROR, "ParticleMan::LoadParticleData: Could not load particle system file: %s",
                   systemFile.c_str());
        return false;
    }
    std::ifstream eff(effectFile);
    if (!eff) {
        GfxLog.Log(HtmlLogger::LOG_ERROR, "ParticleMan::LoadParticleData: Could not load particle effect file: %s",
                   effectFile.c_str());
        return false;
    }
    // The old tables stay until both files are known to be particle files.
    // Within a file, each problem is reported with its line and reading goes
    // on: a line of junk is skipped; a definition with a value that cannot be
    // read is kept, with that number read as 0 (a vector keeps its default);
    // an unfinished definition at the end of the file is dropped.
    std::map<int, std::shared_ptr<ParticleSystemData>> systems;
    std::map<int, EffectDefinition> effects;
    ParticleFileError sysProblems, effProblems;
    const bool a = ReadSystems(sys, systemFile, systems, &sysProblems);
    const bool b = ReadEffects(eff, effectFile, effects, &effProblems);
    if ((!a && systems.empty()) || (!b && effects.empty())) {
        // (The reader has told the player what was wrong, in one line.)
        GfxLog.Log(HtmlLogger::LOG_ERROR, "ParticleMan::LoadParticleData: nothing usable in %s and %s; the particle "
                   "definitions stay as they were", systemFile.c_str(), effectFile.c_str());
        return false;
    }
    SetDefinitions(std::move(systems), std::move(effects));
    return a && b;
}

void ParticleMan::SetDefinitions(std::map<int, std::shared_ptr<ParticleSystemData>> systems,
                                 std::map<int, EffectDefinition> effects) {
    // Running effects are cleared before the tables change.
    ClearParticleEffects();
    m_systems = std::move(systems);
    m_effects = std::move(effects);
}

// An unknown effect tag returns -1 and uses no id. Each system entry of the effect becomes a
// system of the kind its data names, with cone and circle systems also taking the launch
// direction. Entries with an unknown system tag are logged and left out. Ids come from one counter
// shared by all managers.
int ParticleMan::AddParticleEffect(int effectTag, const Vector3& position, const Vector3& direction,
                                   const Geometry::Quaternion& orientation, bool overlay) {
    auto def = m_effects.find(effectTag);
    if (def == m_effects.end()) {
        // The id is never running: moving or removing it later is logged and harmless.
        GfxLog.Log(HtmlLogger::LOG_ERROR, "ParticleMan::AddParticleEffect: Could not find particle effect: %i", effectTag);
        return -1;
    }
    auto e = std::make_shared<ParticleEffect>();
    e->startPosition = e->position = e->previousPosition = position;
    e->startDirection = direction;
    e->startOrientation = e->orientation = orientation;
    for (const auto& entry : def->second) {
        auto sd = m_systems.find(entry.first);
        if (sd == m_systems.end()) {
            GfxLog.Log(HtmlLogger::LOG_ERROR, "ParticleMan::AddParticleEffect: Could not find particle system: %i",
                       entry.first);
            continue;  // the effect runs without it
        }
        std::shared_ptr<ParticleSystem> s;
        switch (sd->second->kind) {
            case ParticleSystemData::kField: s = std::make_shared<ParticleSystemField>(*sd->second, this); break;
            case ParticleSystemData::kCone: s = std::make_shared<ParticleSystemCone>(*sd->second, this, direction); break;
            case ParticleSystemData::kCircle:
                s = std::make_shared<ParticleSystemCircle>(*sd->second, this, direction);
                break;
            default: s = std::make_shared<ParticleSystemPoint>(*sd->second, this); break;
        }
        s->SetOverlay(overlay);
        // Each running system keeps its start time; an effect whose systems were all left out is
        // removed on the next Update.
        e->systems.push_back({s, entry.second});
    }
    e->overlay = overlay;
    e->instanceId = g_nextInstanceId++;
    m_running[e->instanceId] = e;
    return e->instanceId;
}

bool ParticleMan::GetParticleEffect(int id, std::shared_ptr<ParticleEffect>& out) const {
    auto it = m_running.find(id);
    if (it == m_running.end()) {
        GfxLog.Log(HtmlLogger::LOG_ERROR, "ParticleMan::GetParticleEffect: Particle Effect with ID: \"%i\" could not be found", id);
        return false;
    }
    out = it->second;
    return true;
}

bool ParticleMan::RemoveParticleEffect(int id) {
    if (m_running.erase(id) == 0) {
        GfxLog.Log(HtmlLogger::LOG_WARNING, "ParticleMan::RemoveParticleEffect: Could not find particle effect with id %i", id);
        return false;
    }
    return true;
}

void ParticleMan::ClearParticleEffects() { m_running.clear(); }

bool ParticleMan::SetEffectTransform(int id, const Vector3& position, const Geometry::Quaternion& orientation) {
    auto it = m_running.find(id);
    // An unknown id returns false without a log entry.
    if (it == m_running.end()) return false;
    it->second->position = position;
    it->second->orientation = orientation;
    return true;
}

// Systems whose start time is still ahead are skipped. Each started system gets the position
// change since the previous Update, and finished ones are removed. radiusSquared becomes the
// largest value the started systems return, or 0 if none started, and Submit uses it as the cull
// radius.
void ParticleEffect::Update(float dt) {
    float maxSq = 0.0f;
    const Vector3 move = position - previousPosition;
    for (auto it = systems.begin(); it != systems.end();) {
        if (it->startTime > elapsed) {
            ++it;
            continue;
        }
        ParticleSystem& s = *it->system;
        maxSq = std::max(maxSq, s.Update(dt, move));
        if (s.Data().followSystem) s.GetDrawObj()->SetOrientation(orientation);
        if (s.Finished()) it = systems.erase(it);
        else ++it;
    }
    previousPosition = position;
    radiusSquared = maxSq;
}

// Effects with no systems left are removed before they update. elapsed grows after the update, so
// a system starting at 0.5 with steps of 0.2 first updates on the fourth call, when elapsed is
// 0.6.
void ParticleMan::Update(float dt) {
    for (auto it = m_running.begin(); it != m_running.end();) {
        ParticleEffect& e = *it->second;
        if (e.systems.empty()) {
            it = m_running.erase(it);
            continue;
        }
        e.Update(dt);
        e.elapsed += dt;
        ++it;
    }
}

void ParticleMan::Submit() {
    DrawScreen* ds = DrawScreen::Instance();
    GfxEngine* engine = GfxEngine::Instance();
    std::shared_ptr<Camera> cam = ds ? ds->GetActiveCamera() : nullptr;
    // Without a DrawScreen, an active camera or an engine, nothing is submitted.
    if (!cam || !engine) return;
    Submit(*cam, engine->GetRenderQueue());
}

// Overlay effects are never culled by the frustum, only hidden as a group by m_overlayHidden.
// Other effects are skipped when the sphere around their position, with radius
// sqrt(radiusSquared), tests 0; with no frustum nothing is culled. Only systems that have started
// are submitted.
void ParticleMan::Submit(const Camera& camera, RenderQueue& /*queue*/) {
    const std::shared_ptr<Frustum> frustum = camera.GetFrustum();
    for (auto& kv : m_running) {
        ParticleEffect& e = *kv.second;
        if (e.overlay && m_overlayHidden) continue;
        if (!e.overlay && frustum && frustum->TestSphere(e.position, std::sqrt(e.radiusSquared)) == 0) continue;
        for (auto& entry : e.systems)
            if (entry.startTime <= e.elapsed) entry.system->Submit(e.position);
    }
}

// An empty pool first grows by 100, and later by 1.5 times all particles made so far: 100, then
// 150 (250 made), then 375. Each particle is reset as it is handed out.
std::shared_ptr<Particle> ParticleMan::TakeParticle() {
    if (m_pool.empty()) {
        const unsigned grow = m_created == 0 ? 100u : static_cast<unsigned>(1.5 * m_created);
        m_pool.reserve(m_pool.size() + grow);
        for (unsigned i = 0; i < grow; ++i) m_pool.push_back(std::make_shared<Particle>());
        m_created += grow;
    }
    std::shared_ptr<Particle> p = std::move(m_pool.back());
    m_pool.pop_back();
    p->Reset();
    return p;
}

void ParticleMan::ReturnParticle(const std::shared_ptr<Particle>& p) {
    // A null pointer is ignored.
    if (p) m_pool.push_back(p);
}

}  // namespace Gfx
