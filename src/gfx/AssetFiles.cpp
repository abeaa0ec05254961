/*
 * Reads the two text files of graphics assets: an asset list, whose sections sit between start and
 * end markers and whose entries go to an IAssetSink, and a render-state table, whose states are
 * resolved against what the StateMan holds. AsciiFileInput gives both loaders word and
 * bracketed-value reads over a file or a given stream, and a malformed value sets the fail bit so
 * later reads fail too. The asset list should be read before the states: it leaves in file-scope
 * statics which model files were refused and whether it stopped early. The state loader uses these
 * to keep its one error line to what has not already been told. Problems go to the graphics log
 * and, when a list is given, into it.
 */
#include "gfx/AssetFiles.h"

#include <set>

#include "gamelogic/ObjectStateTable.h"
#include "gfx/CameraMan.h"
#include "gfx/DrawScreen.h"
#include "gfx/Frustum.h"
#include "gfx/TextMan.h"
#include "gfx/XFileLoader.h"
#include "gfx/Effect.h"
#include "gfx/GfxEngine.h"
#include "gfx/Model.h"
#include "gfx/Resources.h"
#include "gfx/StateMan.h"
#include "utility/HtmlLogger.h"

namespace Gfx {

namespace {
// A bracketed string may hold at most 1023 characters. Reaching that length before ']' fails the
// read.
constexpr size_t kMaxBracketed = 1023;

// Logged as a refusal at error level, and added to the caller's list when there is one.
void Report(AssetProblems* problems, const std::string& text) {
    GfxLog.Refusal(HtmlLogger::LOG_ERROR, "%s", text.c_str());
    if (problems) problems->push_back(text);
}

// Model tags whose file was refused while an asset list was read: the
// states that use them are drawn without them, which the refusal has said.
std::set<int>& RefusedModels() {
    // Kept across reads. A tag leaves the set only when its model file loads again.
    static std::set<int> tags;
    return tags;
}

// Whether the last asset list read stopped early: the states drawn with
// its assets then miss what it did not load, which its refusal has said.
bool& AssetListCut() {
    static bool cut = false;
    return cut;
}

// A file the asset list names was refused by its own reader, which has
// already told why and what is drawn instead: kept as a note in the log, so
// the player reads one line for one damaged file.
void Note(AssetProblems* problems, const std::string& text) {
    GfxLog.Log(HtmlLogger::LOG_INFO, "%s", text.c_str());
    if (problems) problems->push_back(text);
}
}  // namespace

// Opens the named file itself and reads through that owned stream.
AsciiFileInput::AsciiFileInput(const std::string& fileName) : m_name(fileName), m_file(fileName), m_in(&m_file) {}

// Reads from a caller's stream, which must outlive this object.
AsciiFileInput::AsciiFileInput(std::istream& in, std::string name) : m_name(std::move(name)), m_in(&in) {}

AsciiFileInput::~AsciiFileInput() = default;

// Compares whole whitespace-separated words. At the end of the stream it returns false with the
// stream failed.
bool AsciiFileInput::SkipToToken(const std::string& marker) {
    std::string word;
    while (*m_in >> word)
        if (word == marker) return true;
    return false;
}

// operator>> on a char skips whitespace, so the character can follow spaces or newlines.
bool AsciiFileInput::SkipTo(char c) {
    char got = 0;
    while (*m_in >> got)
        if (got == c) return true;
    return false;
}

// After '[', characters are taken raw, so "[a b]" gives "a b", "[]" gives an empty string, and out
// changes only on success.
bool AsciiFileInput::ReadBracketed(std::string& out) {
    if (!SkipTo('[')) return false;
    std::string text;
    char c = 0;
    while (m_in->get(c)) {
        if (c == ']') {
            out = text;
            return true;
        }
        if (text.size() >= kMaxBracketed) break;
        text += c;
    }
    // Unclosed or too long: nothing sensible follows.
    m_in->setstate(std::ios::failbit);
    return false;
}

bool AsciiFileInput::ReadBracketedInt(int& out) {
    int v = 0;
    // Whitespace around the number is allowed, as in "[ 42 ]". A failure sets failbit so any later
    // read fails too.
    if (!SkipTo('[') || !(*m_in >> v) || !SkipTo(']')) {
        m_in->setstate(std::ios::failbit);
        return false;
    }
    out = v;
    return true;
}

bool AsciiFileInput::ReadBracketedFloat(float& out) {
    float v = 0;
    if (!SkipTo('[') || !(*m_in >> v) || !SkipTo(']')) {
        m_in->setstate(std::ios::failbit);
        return false;
    }
    out = v;
    return true;
}

bool AsciiFileInput::ReadBracketedVector(Geometry::Vector3& out) {
    Geometry::Vector3 v;
    // Relies on an operator>> for Vector3, which reads the three components.
    if (!SkipTo('[') || !(*m_in >> v) || !SkipTo(']')) {
        m_in->setstate(std::ios::failbit);
        return false;
    }
    out = v;
    return true;
}

EngineAssetSink::EngineAssetSink(GfxEngine& engine) : m_engine(engine) {}

void EngineAssetSink::Material(int tag, const Geometry::Vector3& diffuse, const Geometry::Vector3& specular,
                               const Geometry::Vector3& emissive, float power) {
    // LoadMaterial receives the colours in the order specular, emissive, diffuse. Without a state
    // manager the material is dropped.
    if (StateMan* sm = m_engine.GetStateMan()) sm->LoadMaterial(tag, specular, emissive, diffuse, power);
}
// False when there is no state manager.
bool EngineAssetSink::Effect(int tag, const std::string& path) {
    StateMan* sm = m_engine.GetStateMan();
    return sm && sm->LoadEffect(tag, path);
}
void EngineAssetSink::Technique(int tag, const std::string& name) {
    if (StateMan* sm = m_engine.GetStateMan()) sm->SetTechniqueName(tag, name);
}
bool EngineAssetSink::Texture(int tag, const std::string& path) {
    StateMan* sm = m_engine.GetStateMan();
    return sm && sm->LoadTexture(tag, path);
}
// The engine takes the path first and the tag last.
bool EngineAssetSink::MeshModel(int tag, const std::string& path) { return m_engine.LoadMeshModel(path, tag); }
bool EngineAssetSink::SkinnedModel(int tag, const std::string& path, int param) {
    return m_engine.LoadSkinnedModel(path, param, tag);
}
bool EngineAssetSink::ParticleBuffer(int tag, int quads) { return m_engine.LoadParticleBuffer(quads, tag); }
// The size is read from the file but ignored; only the tiling reaches the engine.
bool EngineAssetSink::BoxModel(int tag, const Geometry::Vector3& size, float tiling) {
    (void)size;  // every box is the same cube, sized by its draw objects
    return m_engine.LoadBoxModel(tiling, tag);
}
bool EngineAssetSink::InstanceModel(int tag, int sourceTag, int copies) {
    return m_engine.LoadInstanceModel(sourceTag, copies, tag);
}
void EngineAssetSink::Camera(const CameraAsset& c) {
    // When the onCamera hook is set, it replaces the default handling completely.
    if (onCamera) {
        onCamera(c);
        return;
    }
    // By default into the draw screen's camera manager, when there is one.
    DrawScreen* screen = DrawScreen::Instance();
    CameraMan* cameras = screen ? screen->GetCameraMan() : nullptr;
    // With no draw screen or no camera manager, the camera is dropped without a report.
    if (cameras)
        cameras->LoadCamera(c.tag, c.eye, c.lookAt, c.up, c.pitchDivisorA, c.pitchDivisorB, c.minDistance,
                            c.maxDistance, std::make_shared<Frustum>(c.fov, c.aspect, c.nearPlane, c.farPlane));
}
void EngineAssetSink::Font(const FontAsset& font) {
    // When the onFont hook is set, it replaces the default handling.
    if (onFont) {
        onFont(font);
        return;
    }
    // By default into the screen-text manager, when there is one.
    if (TextMan* text = TextMan::Current()) text->LoadFont(font.tag, font.file, font.face, font.size, font.style);
}

bool GfxLevelLoader::Load(IAssetSink& sink, AssetProblems* problems) {
    // Every way out but the last leaves the list read only in part.
    bool finished = false;
    // Its destructor runs on every return, so AssetListCut is true unless the loop finished.
    struct Mark {
        bool& finished;
        ~Mark() { AssetListCut() = !finished; }
    } mark{finished};
    enum Kind { Materials, Effects, Techniques, Textures, Models, Cameras, Fonts };
    struct Section {
        Kind kind;
        const char* open;
        const char* close;
        bool header;
    };
    // The sections must appear in this order. Sections with header=true have two words after the
    // start marker; the second is a prefix put in front of each file name.
    static const Section kSections[] = {
        {Materials, "MATERIALS_START", "MATERIALS_END", false}, {Effects, "EFFECTS_START", "EFFECTS_END", true},
        {Techniques, "TECHNIQUES_START", "TECHNIQUES_END", false}, {Textures, "TEXTURES_START", "TEXTURES_END", true},
        {Models, "MODELS_START", "MODELS_END", true},           {Cameras, "CAMERAS_START", "CAMERAS_END", false},
        {Fonts, "FONTS_START", "FONTS_END", true},
    };
    AsciiFileInput& in = m_input;
    std::istream& s = in.Stream();
    const std::string& file = in.FileName();
    if (!s) {
        Report(problems, file + ": cannot be opened; no graphics assets read");
        return false;
    }
    // ok turns false for entries read but not loaded. Structural errors return false at once
    // instead.
    bool ok = true;
    for (const Section& sec : kSections) {
        // A missing marker leaves the stream at its end, so no later section could be found
        // either.
        if (!in.SkipToToken(sec.open)) {
            Report(problems, file + ": no " + sec.open + " marker; this and the later sections are not read");
            return false;
        }
        std::string prefix;
        if (sec.header) {
            std::string unused;
            // The first header word is read and discarded.
            if (!(s >> unused >> prefix)) {
                Report(problems, file + ": " + sec.open + " lacks its two header words");
                return false;
            }
        }
        for (;;) {
            std::string name;
            if (!(s >> name)) {
                Report(problems, file + ": ends before " + sec.close + "; the later sections are not read");
                return false;
            }
            if (name == sec.close) break;
            int tag = 0;
            if (!(s >> tag)) {
                Report(problems, file + ": entry '" + name + "' in " + sec.open + " has no integer tag");
                return false;
            }
            // Reports the entry and returns false, so a malformed value in any section ends the
            // whole read.
            auto bad = [&](const char* what) {
                Report(problems, file + ": entry '" + name + "' (tag " + std::to_string(tag) + ") in " + sec.open +
                                     ": " + what + "; the rest of the file is not read");
                return false;
            };
            switch (sec.kind) {
            case Materials: {
                Geometry::Vector3 diffuse, specular, emissive;
                float power = 0;
                if (!in.ReadBracketedVector(diffuse) || !in.ReadBracketedVector(specular) ||
                    !in.ReadBracketedVector(emissive) || !in.ReadBracketedFloat(power))
                    return bad("malformed colours or power");
                sink.Material(tag, diffuse, specular, emissive, power);
                break;
            }
            case Effects:
            case Textures: {
                std::string f;
                if (!in.ReadBracketed(f)) return bad("malformed file name");
                // With prefix "a/" and "[b.x]", the sink gets "a/b.x".
                const bool loaded = sec.kind == Effects ? sink.Effect(tag, prefix + f) : sink.Texture(tag, prefix + f);
                if (!loaded) {
                    Note(problems, file + ": " + (sec.kind == Effects ? "effect " : "texture ") + std::to_string(tag) +
                                       " could not be loaded from " + prefix + f);
                    ok = false;
                }
                break;
            }
            case Techniques: {
                std::string t;
                if (!in.ReadBracketed(t)) return bad("malformed technique name");
                sink.Technique(tag, t);
                break;
            }
            case Models: {
                std::string kind;
                // The kind is a bare word after the tag, such as MSH, SKN, PBUFF, BOX or INST.
                if (!(s >> kind)) return bad("no model kind");
                bool made = true;
                std::string what = kind;
                if (kind == "MSH") {
                    std::string f;
                    if (!in.ReadBracketed(f)) return bad("malformed file name");
                    made = sink.MeshModel(tag, prefix + f);
                    what += " " + prefix + f;
                } else if (kind == "SKN") {
                    std::string f;
                    int param = 0;
                    if (!in.ReadBracketed(f) || !in.ReadBracketedInt(param)) return bad("malformed skinned model");
                    made = sink.SkinnedModel(tag, prefix + f, param);
                    what += " " + prefix + f;
                } else if (kind == "PBUFF") {
                    int quads = 0;
                    if (!in.ReadBracketedInt(quads)) return bad("malformed quad count");
                    made = sink.ParticleBuffer(tag, quads);
                } else if (kind == "BOX") {
                    Geometry::Vector3 size;
                    float tiling = 0;
                    if (!in.ReadBracketedVector(size) || !in.ReadBracketedFloat(tiling)) return bad("malformed box");
                    made = sink.BoxModel(tag, size, tiling);
                } else if (kind == "INST") {
                    int source = 0, copies = 0;
                    if (!in.ReadBracketedInt(source) || !in.ReadBracketedInt(copies))
                        return bad("malformed instance model");
                    made = sink.InstanceModel(tag, source, copies);
                    what += " of model " + std::to_string(source);
                } else {
                    // Nothing of the entry is read: what follows is taken as the next entry.
                    Report(problems, file + ": entry '" + name + "' (tag " + std::to_string(tag) +
                                         ") has the unknown model kind '" + kind + "'");
                    ok = false;
                    break;
                }
                // Model files are refused with a message of their own.
                const bool fromFile = kind == "MSH" || kind == "SKN";
                if (fromFile) {
                    // The refused set follows the latest result for the tag, so a later good load
                    // removes it.
                    if (made)
                        RefusedModels().erase(tag);
                    else
                        RefusedModels().insert(tag);
                }
                if (!made) {
                    (fromFile ? Note : Report)(problems, file + ": model " + std::to_string(tag) + " (" + what +
                                                             ") could not be made");
                    ok = false;
                }
                break;
            }
            case Cameras: {
                // Camera values must come in this order: fov, aspect, near, far, eye, lookAt, up,
                // the two pitch divisors, then the minimum and maximum distance.
                CameraAsset c;
                c.tag = tag;
                if (!in.ReadBracketedFloat(c.fov) || !in.ReadBracketedFloat(c.aspect) ||
                    !in.ReadBracketedFloat(c.nearPlane) || !in.ReadBracketedFloat(c.farPlane) ||
                    !in.ReadBracketedVector(c.eye) || !in.ReadBracketedVector(c.lookAt) ||
                    !in.ReadBracketedVector(c.up) || !in.ReadBracketedFloat(c.pitchDivisorA) ||
                    !in.ReadBracketedFloat(c.pitchDivisorB) || !in.ReadBracketedFloat(c.minDistance) ||
                    !in.ReadBracketedFloat(c.maxDistance))
                    return bad("malformed camera");
                sink.Camera(c);
                break;
            }
            case Fonts: {
                FontAsset f;
                f.tag = tag;
                std::string style;
                if (!in.ReadBracketed(f.file) || !in.ReadBracketed(f.face) || !in.ReadBracketedInt(f.size) ||
                    !in.ReadBracketed(style))
                    return bad("malformed font");
                f.file = prefix + f.file;
                // Any other style word, or an empty one, gives 0. "BOLD" gives 1.
                f.style = style == "BOLD" ? 1 : style == "ITALICS" ? 2 : style == "BOLDITALICS" ? 3 : 0;
                sink.Font(f);
                break;
            }
            }
        }
    }
    // Set only after every section closed, so the Mark records a complete read.
    finished = true;
    return ok;
}

bool GfxStateLoader::Load(StateMan& states, AssetProblems* problems) {
    std::istream& s = m_input.Stream();
    const std::string& file = m_input.FileName();
    if (!s) {
        Report(problems, file + ": cannot be opened; no render states read");
        return false;
    }
    // The same reader the game logic uses for its copy of the table.
    GameLogicView::ObjectStateTable table;
    // When the table is damaged, the states read before the damage are still resolved below.
    bool ok = table.LoadStates(s, file);
    // The table's reader has told what is wrong, with the file.
    if (!ok) Note(problems, file + ": the states section is damaged; the states read before the damage are kept");
    size_t missing = 0;
    std::string firstMissing;
    for (const auto& entry : table.States()) {
        const GameLogicView::ObjectState& r = entry.second;
        // Every field at its "not set" value, as the table stores an empty state.
        const bool unset = r.flags == 0 && r.modelId == -1 && r.materialId == -1 && r.effectId == -1 &&
                           r.textureId == -1 && r.techniqueId == -1 && r.alpha == -1.0f;
        // A section without any state stores nothing over an earlier state.
        if (unset && entry.first == 0 && states.States().count(0)) continue;
        GfxState g;
        g.flags = r.flags;
        // An alpha of -1 means unset and becomes fully opaque.
        g.alpha = r.alpha == -1.0f ? 1.0f : r.alpha;
        // Each missing reference is noted and makes the result false. It counts toward the one
        // error line unless it is a model whose file the asset list already refused.
        auto need = [&](bool found, const char* kind, int tag) {
            if (found) return;
            ok = false;
            const std::string text = file + ": state " + std::to_string(entry.first) + " names " + kind + " " +
                                     std::to_string(tag) + ", which is not loaded";
            Note(problems, text);
            // Told already, with its file, when the model was refused.
            if (std::string(kind) == "model" && RefusedModels().count(tag)) return;
            if (missing++ == 0) firstMissing = text;
        };
        // Looked up in the tables first, so a missing asset is told once
        // below, not again by each look-up.
        auto has = [](const auto& table, int tag) { return table.count(tag) != 0; };
        if (r.modelId != -1)
            need(has(states.Models(), r.modelId) && states.RequestModel(r.modelId, g.model), "model", r.modelId);
        if (r.textureId != -1)
            need(has(states.Textures(), r.textureId) && states.RequestTexture(r.textureId, g.texture), "texture",
                 r.textureId);
        if (r.techniqueId != -1)
            need(has(states.Techniques(), r.techniqueId) && states.RequestTechnique(r.techniqueId, g.technique),
                 "technique", r.techniqueId);
        if (r.effectId != -1)
            need(has(states.Effects(), r.effectId) && states.RequestEffect(r.effectId, g.effect), "effect",
                 r.effectId);
        if (r.materialId != -1)
            need(has(states.Materials(), r.materialId) && states.RequestMaterial(r.materialId, g.material),
                 "material", r.materialId);
        // The state is stored even with missing parts, so it is drawn without them.
        states.AddState(entry.first, g);
    }
    // One line for the file (a damaged asset list leaves every state short
    // of something); each reference is in the graphics log.
    if (missing > 0 && !AssetListCut()) {
        std::string line = firstMissing;
        if (missing > 1) line += " (and " + std::to_string(missing - 1) + " more references to assets not loaded)";
        line += "; those states are drawn without what is missing";
        GfxLog.Refusal(HtmlLogger::LOG_ERROR, "%s", line.c_str());
    }
    return ok;
}

bool LoadAssetFile(const std::string& path, IAssetSink& sink, AssetProblems* problems) {
    // The list's models go to one importer process, not one each.
    const XFileBatch models;
    AsciiFileInput in(path);
    return GfxLevelLoader(in).Load(sink, problems);
}

bool LoadStateFile(const std::string& path, StateMan& states, AssetProblems* problems) {
    // The file is opened here and closed when the function returns.
    AsciiFileInput in(path);
    return GfxStateLoader(in).Load(states, problems);
}

}  // namespace Gfx
