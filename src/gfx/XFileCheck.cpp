/*
 * Validates a text-form DirectX .x file: CheckXText checks the 16-byte header, a Lexer turns the
 * rest into tokens, a Parser builds a tree of Objects (type, optional name, values, child objects
 * and {name} references), and a Checker walks that tree. The Checker first collects every Frame
 * name in the file, so an animation may name a frame declared later, then checks the top-level
 * objects in order, recording top-level Material names so a material list may only refer to one
 * defined earlier. Caps on nesting, word length and counts bound the work on any input. A failure
 * returns false and leaves a message in the caller's error string.
 */
#include "gfx/XFileCheck.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace Gfx {

namespace {

// Caps on object nesting, on counts read from the file, and on the length of one word, string,
// guid or number.
constexpr int kMaxDepth = 64;
constexpr uint32_t kMaxCount = 1u << 20;  // vertices, faces, keys, ...
constexpr size_t kMaxWord = 256;

// End marks the end of input and is also a token's default kind.
enum class Kind { Name, Int, Float, String, Open, Close, Guid, End };

struct Token {
    Kind kind = Kind::End;
    std::string text;
    int line = 1;
};

class Lexer {
public:
    Lexer(const char* p, const char* end) : m_p(p), m_end(end) {}

    // False with a message on a malformed token.
    bool Next(Token& t, std::string& error) {
        SkipBlank();
        // The line of the token's first character, used in every message about it.
        t.line = m_line;
        t.text.clear();
        if (m_p >= m_end) {
            // Returned again on each later call, which is what stops the Parser's loops.
            t.kind = Kind::End;
            return true;
        }
        const char c = *m_p;
        if (c == '{' || c == '}') {
            t.kind = c == '{' ? Kind::Open : Kind::Close;
            ++m_p;
            return true;
        }
        if (c == '"') return Delimited(t, Kind::String, '"', error);
        if (c == '<') return Delimited(t, Kind::Guid, '>', error);
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            // After its first character a name may hold '-' and '.', so "Bone_L.001" is one name.
            while (m_p < m_end && (std::isalnum(static_cast<unsigned char>(*m_p)) || std::strchr("_-.", *m_p))) {
                t.text += *m_p++;
            }
            t.kind = Kind::Name;
            return Bounded(t, error);
        }
        // A sign or a leading '.' also starts a number, so ".5" and "-1" lex as numbers, and a
        // sign with no digits after it fails there.
        if (c == '-' || c == '+' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) return Number(t, error);
        error = "line " + std::to_string(m_line) + ": unexpected character";
        return false;
    }

    // Skips a template's body, just after its '{', up to and past the '}'
    // that closes it: templates declare types the reader knows by name.
    bool SkipBlock(std::string& error) {
        // Counts braces without lexing, so a template body need not be valid tokens; newlines
        // still advance the line count.
        int depth = 1;
        while (m_p < m_end) {
            const char c = *m_p++;
            if (c == '\n') ++m_line;
            else if (c == '{') ++depth;
            else if (c == '}' && --depth == 0) return true;
        }
        error = "line " + std::to_string(m_line) + ": template not closed";
        return false;
    }

private:
    void SkipBlank() {
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '\n') {
                ++m_line;
                ++m_p;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ';' || c == ',') {
                ++m_p;
            } else if (c == '#' || (c == '/' && m_p + 1 < m_end && m_p[1] == '/')) {
                while (m_p < m_end && *m_p != '\n') ++m_p;
            } else {
                return;
            }
        }
    }

    bool Bounded(const Token& t, std::string& error) const {
        if (t.text.size() <= kMaxWord) return true;
        error = "line " + std::to_string(m_line) + ": word too long";
        return false;
    }

    bool Delimited(Token& t, Kind kind, char close, std::string& error) {
        ++m_p;
        while (m_p < m_end && *m_p != close) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            // Strings take any byte from 0x20 up except 0x7F, so a string cannot span lines; there
            // are no escapes, and the next '"' always ends it. Guids take only hex digits and '-'.
            const bool ok = kind == Kind::String ? (c >= 0x20 && c != 0x7F)
                                                 : (std::isxdigit(c) || c == '-');
            if (!ok) {
                error = "line " + std::to_string(m_line) + (kind == Kind::String ? ": bad string" : ": bad guid");
                return false;
            }
            t.text += *m_p++;
            // Checked after each character, so an overlong word stops after kMaxWord + 1
            // characters.
            if (!Bounded(t, error)) return false;
        }
        if (m_p >= m_end) {
            error = "line " + std::to_string(m_line) + ": unterminated " + (kind == Kind::String ? "string" : "guid");
            return false;
        }
        // Steps over the closing delimiter; neither delimiter is kept in the text.
        ++m_p;
        t.kind = kind;
        return true;
    }

    // A number as C reads one: [-+]digits, with a fraction (".5", "5." and
    // "5.5" alike) and an exponent ([eE][-+]digits) making it a float; ended
    // by a blank, separator or brace.
    bool Number(Token& t, std::string& error) {
        const char* start = m_p;
        bool fraction = false;
        auto digits = [&]() {
            const char* s = m_p;
            while (m_p < m_end && std::isdigit(static_cast<unsigned char>(*m_p))) ++m_p;
            return m_p > s;
        };
        if (*m_p == '-' || *m_p == '+') ++m_p;
        bool ok = digits();
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            fraction = true;
            // digits() runs before the ||, so fraction digits are consumed even when the whole
            // part had some: "5." and ".5" pass, a lone "." fails.
            ok = digits() || ok;
        }
        // An exponent needs a valid mantissa and at least one digit: "1e5" is a float, "1e" and
        // "1e+" fail.
        if (ok && m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            fraction = true;
            if (m_p < m_end && (*m_p == '-' || *m_p == '+')) ++m_p;
            ok = digits();
        }
        // The number must end the input or be followed by one of these, so "12ab" fails instead of
        // splitting into 12 and ab.
        if (ok && m_p < m_end && !std::strchr(" \t\r\n;,{}", *m_p)) ok = false;
        t.text.assign(start, m_p);
        // An overlong number is also reported as a bad number.
        if (!ok || !Bounded(t, error)) {
            error = "line " + std::to_string(m_line) + ": bad number";
            return false;
        }
        t.kind = fraction ? Kind::Float : Kind::Int;
        return true;
    }

    const char* m_p;
    const char* m_end;
    int m_line = 1;
};

struct Object {
    std::string type, name;
    int line = 0;
    // Whole tokens are kept so Values can tell ints from floats and strings.
    std::vector<Token> values;  // numbers and strings in order
    std::vector<Object> children;
    std::vector<std::string> refs;  // {Name} references
};

class Parser {
public:
    Parser(Lexer& lex, std::string& error) : m_lex(lex), m_error(error) {}

    bool ParseFile(std::vector<Object>& top) {
        // Reads the first token, then top-level objects until the end of input.
        if (!Advance()) return false;
        while (m_tok.kind != Kind::End) {
            top.emplace_back();
            if (!ParseObject(top.back(), 0)) return false;
        }
        return true;
    }

private:
    bool Advance() { return m_lex.Next(m_tok, m_error); }
    bool Fail(const std::string& why) {
        // Reports the line of the token at which parsing stopped.
        m_error = "line " + std::to_string(m_tok.line) + ": " + why;
        return false;
    }

    // At the object's type word.
    bool ParseObject(Object& o, int depth) {
        // Top level is depth 0, so up to 65 levels pass and the 66th fails.
        if (depth > kMaxDepth) return Fail("objects nested too deep");
        if (m_tok.kind != Kind::Name) return Fail("object expected");
        o.type = m_tok.text;
        o.line = m_tok.line;
        if (!Advance()) return false;
        // A second word before '{' is the object's name, as in "Frame Root {".
        if (m_tok.kind == Kind::Name) {
            o.name = m_tok.text;
            if (!Advance()) return false;
        }
        if (m_tok.kind != Kind::Open) return Fail("'{' expected after " + o.type);
        // A template keeps only its type and name; its body is skipped and the token after its '}'
        // read.
        if (o.type == "template") return m_lex.SkipBlock(m_error) && Advance();
        if (!Advance()) return false;
        // A guid straight after '{' is skipped.
        if (m_tok.kind == Kind::Guid && !Advance()) return false;
        for (;;) {
            switch (m_tok.kind) {
                case Kind::End:
                    return Fail(o.type + " not closed");
                case Kind::Close:
                    // Consumes the '}' so the caller continues at the token after it.
                    return Advance();
                case Kind::Int:
                case Kind::Float:
                case Kind::String:
                    o.values.push_back(m_tok);
                    if (!Advance()) return false;
                    break;
                case Kind::Name:
                    o.children.emplace_back();
                    if (!ParseObject(o.children.back(), depth + 1)) return false;
                    break;
                // A reference is "{ Name }" or "{ Name <guid> }"; only the name is kept.
                case Kind::Open: {
                    if (!Advance()) return false;
                    if (m_tok.kind != Kind::Name) return Fail("reference by name expected");
                    o.refs.push_back(m_tok.text);
                    if (!Advance()) return false;
                    if (m_tok.kind == Kind::Guid && !Advance()) return false;
                    if (m_tok.kind != Kind::Close) return Fail("'}' expected after a reference");
                    if (!Advance()) return false;
                    break;
                }
                case Kind::Guid:
                    return Fail("unexpected guid");
            }
        }
    }

    Lexer& m_lex;
    std::string& m_error;
    Token m_tok;
};

// Reads an object's values in order.
class Values {
public:
    explicit Values(const Object& o) : m_o(o) {}

    bool Int(uint32_t& out, uint32_t max) {
        // Only int tokens with no '-' pass; strtoull also takes a leading '+', and a value past
        // max fails, e.g. 70000 with max 0xFFFF; an overflowing value comes back as the largest
        // and fails too.
        if (m_i >= m_o.values.size() || m_o.values[m_i].kind != Kind::Int || m_o.values[m_i].text[0] == '-') return false;
        const unsigned long long v = std::strtoull(m_o.values[m_i].text.c_str(), nullptr, 10);
        if (v > max) return false;
        out = static_cast<uint32_t>(v);
        ++m_i;
        return true;
    }
    // A whole number is a float too (the loader spaces out the commas the
    // importer would otherwise read as decimal points).
    bool Floats(size_t n) {
        // Checks the count against what is left before looking, and checks kinds only; no value is
        // converted.
        if (n > Left()) return false;
        for (size_t k = 0; k < n; ++k) {
            if (m_o.values[m_i + k].kind != Kind::Float && m_o.values[m_i + k].kind != Kind::Int) return false;
        }
        m_i += n;
        return true;
    }
    bool String(std::string& out) {
        if (m_i >= m_o.values.size() || m_o.values[m_i].kind != Kind::String) return false;
        out = m_o.values[m_i++].text;
        return true;
    }
    size_t Left() const { return m_o.values.size() - m_i; }
    bool Done() const { return m_i == m_o.values.size(); }

private:
    const Object& m_o;
    size_t m_i = 0;
};

class Checker {
public:
    explicit Checker(std::string& error) : m_error(error) {}

    bool Check(const std::vector<Object>& top) {
        // Frames are collected over the whole tree first, so animations are checked against frames
        // anywhere in the file.
        for (const Object& o : top) CollectFrames(o);
        for (const Object& o : top) {
            bool ok = false;
            if (o.type == "Header") ok = Ints(o, 3);
            else if (o.type == "AnimTicksPerSecond") ok = Ints(o, 1);
            else if (o.type == "Material") ok = Material(o) && (m_materials.insert(o.name), true);
            else if (o.type == "Frame") ok = Frame(o);
            else if (o.type == "Mesh") ok = Mesh(o);
            else if (o.type == "AnimationSet") ok = AnimationSet(o);
            else ok = true;  // templates, and objects of types the reader does not use
            // The first bad top-level object ends the check.
            if (!ok) return false;
        }
        return true;
    }

private:
    bool Fail(const Object& o, const std::string& why) {
        // Keeps the first message: when Leaf fails with "unexpected parts" and Bad follows, the
        // first reason stays.
        if (m_error.empty()) m_error = "line " + std::to_string(o.line) + ": " + why;
        return false;
    }
    bool Bad(const Object& o) { return Fail(o, "malformed " + o.type); }

    void CollectFrames(const Object& o) {
        if (o.type == "Frame") m_frames.insert(o.name);
        for (const Object& c : o.children) CollectFrames(c);
    }

    // Objects of fixed shape may hold values only.
    bool Leaf(const Object& o) { return (o.children.empty() && o.refs.empty()) || Fail(o, "unexpected parts in " + o.type); }

    bool Ints(const Object& o, int n) {
        Values v(o);
        uint32_t x;
        for (int i = 0; i < n; ++i) {
            if (!v.Int(x, 0xFFFFu)) return Bad(o);
        }
        // Exactly n values, each at most 0xFFFF.
        return (v.Done() || Bad(o)) && Leaf(o);
    }

    bool Material(const Object& o) {
        Values v(o);
        // Exactly 11 numbers and no references; children are searched for texture names only.
        if (!v.Floats(11) || !v.Done() || !o.refs.empty()) return Bad(o);
        int textures = 0;
        for (const Object& c : o.children) {
            if (c.type != "TextureFilename" && c.type != "TextureFileName") continue;  // effect settings and the like
            Values t(c);
            std::string file;
            // At most one texture child, in either spelling, holding one string and nothing else.
            if (++textures > 1 || !t.String(file) || !t.Done() || !Leaf(c)) return Bad(c);
        }
        return true;
    }

    bool Frame(const Object& o) {
        // A frame holds only child objects: at most one 16-number matrix, with nested frames and
        // meshes checked recursively.
        if (!o.values.empty() || !o.refs.empty()) return Bad(o);
        int matrices = 0;
        for (const Object& c : o.children) {
            bool ok = false;
            if (c.type == "FrameTransformMatrix") {
                Values v(c);
                ok = ++matrices == 1 && v.Floats(16) && v.Done() && Leaf(c);
                if (!ok) return Bad(c);
            } else if (c.type == "Frame") {
                ok = Frame(c);
            } else if (c.type == "Mesh") {
                ok = Mesh(c);
            } else {
                ok = true;  // not used by the reader
            }
            if (!ok) return false;
        }
        return true;
    }

    // A face list: count, then per face its corner count and corners below limit.
    bool Faces(Values& v, uint32_t limit, std::vector<uint32_t>* sizes, const std::vector<uint32_t>* expected) {
        uint32_t faces = 0;
        // Each face needs at least one value, so a count above the values left fails before
        // looping.
        if (!v.Int(faces, kMaxCount) || faces > v.Left()) return false;
        // With expected, the list must match the mesh's face count and each face's corner count in
        // turn.
        if (expected && faces != expected->size()) return false;
        for (uint32_t f = 0; f < faces; ++f) {
            uint32_t corners = 0;
            if (!v.Int(corners, 64) || corners < 3 || corners > v.Left()) return false;
            if (expected && corners != (*expected)[f]) return false;
            if (sizes) sizes->push_back(corners);
            for (uint32_t k = 0; k < corners; ++k) {
                uint32_t index = 0;
                if (!v.Int(index, kMaxCount) || index >= limit) return false;
            }
        }
        return true;
    }

    bool Mesh(const Object& o) {
        Values v(o);
        uint32_t vertices = 0;
        std::vector<uint32_t> faces;
        // Counts are at most 2^20, so the times three cannot overflow.
        if (!v.Int(vertices, kMaxCount) || vertices == 0 || !v.Floats(size_t{vertices} * 3) ||
            !Faces(v, vertices, &faces, nullptr) || faces.empty() || !v.Done() || !o.refs.empty()) {
            return Bad(o);
        }
        std::set<std::string> once;
        for (const Object& c : o.children) {
            // Each child type may appear once, except SkinWeights, which may repeat.
            if (c.type != "SkinWeights" && !once.insert(c.type).second) return Fail(c, "second " + c.type);
            Values w(c);
            bool ok = true;
            if (c.type == "MeshNormals") {
                uint32_t n = 0;
                // Normals carry their own count, which bounds the indices of a face list shaped
                // like the mesh's.
                ok = w.Int(n, kMaxCount) && w.Floats(size_t{n} * 3) && Faces(w, n, nullptr, &faces) && w.Done();
            } else if (c.type == "MeshTextureCoords") {
                uint32_t n = 0;
                // One coordinate pair for each mesh vertex.
                ok = w.Int(n, kMaxCount) && n == vertices && w.Floats(size_t{n} * 2) && w.Done();
            } else if (c.type == "MeshMaterialList") {
                // MaterialList has children of its own and reports its faults itself, so it skips
                // the Leaf check below.
                ok = MaterialList(c, faces.size());
                if (!ok) return false;
                continue;
            } else if (c.type == "XSkinMeshHeader") {
                uint32_t x = 0;
                // Three values, each at most 0xFFFF.
                ok = w.Int(x, 0xFFFFu) && w.Int(x, 0xFFFFu) && w.Int(x, 0xFFFFu) && w.Done();
            } else if (c.type == "SkinWeights") {
                std::string bone;
                uint32_t n = 0;
                // A name, then a count no larger than the vertices, that many indices below the
                // vertex count, that many weights, then 16 numbers.
                ok = w.String(bone) && w.Int(n, vertices) && n <= w.Left();
                for (uint32_t k = 0; ok && k < n; ++k) {
                    uint32_t index = 0;
                    ok = w.Int(index, kMaxCount) && index < vertices;
                }
                ok = ok && w.Floats(n) && w.Floats(16) && w.Done();
            } else {
                continue;  // vertex colours, duplication indices and the like: not used
            }
            if (!ok || !Leaf(c)) return Bad(c);
        }
        return true;
    }

    bool MaterialList(const Object& o, size_t faces) {
        Values v(o);
        uint32_t materials = 0, indices = 0;
        // One index per face, or fewer: the last one then holds for the rest.
        if (!v.Int(materials, 0xFFFFu) || materials == 0 || !v.Int(indices, kMaxCount) || indices == 0 || indices > faces)
            return Bad(o);
        for (uint32_t k = 0; k < indices; ++k) {
            uint32_t m = 0;
            if (!v.Int(m, kMaxCount) || m >= materials) return Bad(o);
        }
        // Each material is given inline or by reference: a count of 2 needs, say, one Material
        // child and one {Name}.
        if (!v.Done() || o.children.size() + o.refs.size() != materials) return Bad(o);
        for (const std::string& r : o.refs) {
            // Only top-level materials are recorded, so a reference must name one that comes
            // earlier at top level.
            if (!m_materials.count(r)) return Fail(o, "material " + r + " not defined before");
        }
        for (const Object& c : o.children) {
            if (c.type != "Material") return Fail(c, "unknown object " + c.type + " in a material list");
            if (!Material(c)) return false;
        }
        return true;
    }

    bool AnimationSet(const Object& o) {
        if (!o.values.empty() || !o.refs.empty()) return Bad(o);
        for (const Object& a : o.children) {
            if (a.type != "Animation") continue;  // not used by the reader
            // Exactly one reference, the animated frame, and no values.
            if (a.refs.size() != 1 || !a.values.empty()) return Bad(a);
            if (!m_frames.count(a.refs[0])) return Fail(a, "animation of a missing frame " + a.refs[0]);
            bool options = false;
            for (const Object& k : a.children) {
                // Only the first AnimationOptions is checked; a later one is passed over like
                // other unused children.
                if (k.type == "AnimationOptions" && !options) {
                    options = true;
                    if (!Ints(k, 2)) return false;
                } else if (k.type == "AnimationKey") {
                    if (!Key(k)) return false;
                }  // anything else is not used by the reader
            }
        }
        return true;
    }

    bool Key(const Object& o) {
        // Values per key for each key type; type 3 has none and is refused.
        static const uint32_t kSizes[5] = {4, 3, 3, 0, 16};
        Values v(o);
        uint32_t type = 0, keys = 0;
        // Each key takes at least one value, so more keys than values left fails at once.
        if (!v.Int(type, 4) || type == 3 || !v.Int(keys, kMaxCount) || keys == 0 || keys > v.Left()) return Bad(o);
        for (uint32_t k = 0; k < keys; ++k) {
            uint32_t time = 0, n = 0;
            // Each key is a time of up to 32 bits, a value count that must match its type, then
            // that many numbers.
            if (!v.Int(time, 0xFFFFFFFFu) || !v.Int(n, 16) || n != kSizes[type] || !v.Floats(n)) return Bad(o);
        }
        return (v.Done() || Bad(o)) && Leaf(o);
    }

    std::string& m_error;
    std::set<std::string> m_frames;
    std::set<std::string> m_materials;
};

}  // namespace

bool CheckXText(const char* data, size_t size, std::string& error) {
    error.clear();
    // "xof 0303txt 0032": magic, version, text form, float size.
    if (size < 16 || std::memcmp(data, "xof ", 4) != 0 || std::memcmp(data + 8, "txt ", 4) != 0 ||
        (std::memcmp(data + 12, "0032", 4) != 0 && std::memcmp(data + 12, "0064", 4) != 0)) {
        error = "not a text .x file";
        return false;
    }
    // The four version digits are checked only for being digits.
    for (int i = 4; i < 8; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(data[i]))) {
            error = "not a text .x file";
            return false;
        }
    }
    Lexer lex(data + 16, data + size);
    std::vector<Object> top;
    // Parser and Checker write into the same error string, and the first failure ends the check.
    Parser parser(lex, error);
    if (!parser.ParseFile(top)) return false;
    Checker checker(error);
    return checker.Check(top);
}

}  // namespace Gfx
