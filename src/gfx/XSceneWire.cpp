/*
 * Turns a scene into a flat byte string and back, and checks that a scene's indices, numbers and
 * weights hold together. Writer appends each field's raw bytes, with a 32-bit count before every
 * string and list. DecodeXScene must read fields in exactly the order EncodeXScene writes them.
 * Reader's failure is sticky, so the decoder chains reads without testing each one and judges the
 * result once at the end. A decoded scene is kept only after CheckXScene accepts it, and the
 * frames' children and mesh lists are then rebuilt instead of being carried in the bytes.
 */
#include "gfx/XSceneWire.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gfx/XFileLoader.h"

namespace Gfx {

namespace {

using Geometry::Matrix4x4;
using Geometry::Quaternion;
using Geometry::Vector2;
using Geometry::Vector3;

// Written first with no length before it, and compared byte for byte on decode.
constexpr char kMagic[4] = {'X', 'S', 'C', '1'};
constexpr size_t kMaxBones = 256;

// Builds the encoding in one growing string; values go out in the machine's own byte order and
// layout, so the bytes suit a reader built the same way.
class Writer {
public:
    template <typename T>
    void Put(const T& v) {
        static_assert(std::is_trivially_copyable<T>::value, "plain data only");
        // Copies the object representation as it is; for kMagic, T is char[4], so exactly four
        // bytes go out.
        m_out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // A string goes out as a 32-bit length and then its bytes, with no terminator; this
    // non-template overload wins over the template for std::string.
    void Put(const std::string& s) {
        Put(static_cast<uint32_t>(s.size()));
        m_out += s;
    }
    template <typename T>
    void PutList(const std::vector<T>& list) {
        Put(static_cast<uint32_t>(list.size()));
        for (const T& v : list) Put(v);
    }
    // Each key goes out as its time and then its value, with no padding between them, which is why
    // Reader::GetKeys bounds its count by the two field sizes added together rather than by
    // sizeof(Key).
    template <typename Key>
    void PutKeys(const std::vector<Key>& keys) {
        Put(static_cast<uint32_t>(keys.size()));
        for (const Key& k : keys) {
            Put(k.time);
            Put(k.value);
        }
    }
    std::string& Bytes() { return m_out; }

private:
    std::string m_out;
};

// Bounded reads; the first failure sticks.
class Reader {
public:
    Reader(const void* data, size_t size) : m_p(static_cast<const char*>(data)), m_left(size) {}

    template <typename T>
    bool Get(T& v) {
        static_assert(std::is_trivially_copyable<T>::value, "plain data only");
        // Once m_ok is false, every later read fails at once and leaves v untouched, so callers
        // may chain reads and test Ok or AtEnd once.
        if (!m_ok || m_left < sizeof v) return m_ok = false;
        std::memcpy(&v, m_p, sizeof v);
        m_p += sizeof v;
        m_left -= sizeof v;
        return true;
    }
    bool Get(std::string& s) {
        uint32_t n = 0;
        // The length is checked against the bytes left before assign, so a huge length in a short
        // buffer fails instead of reading past the end.
        if (!Get(n) || n > m_left) return m_ok = false;
        s.assign(m_p, n);
        m_p += n;
        m_left -= n;
        return true;
    }
    // A count of items of at least itemBytes each, no more than the bytes left hold.
    bool Count(uint32_t& n, size_t itemBytes) {
        // The product is taken in 64 bits so it cannot wrap: n = 0xFFFFFFFF with itemBytes 64
        // gives about 2.7e11, far above any buffer, and fails before a caller resizes a vector to
        // n.
        if (!Get(n) || static_cast<uint64_t>(n) * itemBytes > m_left) return m_ok = false;
        return true;
    }
    template <typename T>
    bool GetList(std::vector<T>& list) {
        uint32_t n = 0;
        if (!Count(n, sizeof(T))) return false;
        list.resize(n);
        // Per-item results are not tested here; the sticky flag returned at the end covers them.
        for (T& v : list) Get(v);
        return m_ok;
    }
    template <typename Key>
    bool GetKeys(std::vector<Key>& keys) {
        uint32_t n = 0;
        if (!Count(n, sizeof(double) + sizeof(Key::value))) return false;
        keys.resize(n);
        for (Key& k : keys) Get(k.time), Get(k.value);
        return m_ok;
    }
    bool Ok() const { return m_ok; }
    // Bytes left over after the last field make this false, so DecodeXScene refuses over-long
    // input as well as short input.
    bool AtEnd() const { return m_ok && m_left == 0; }

private:
    const char* m_p;
    size_t m_left;
    bool m_ok = true;
};

// Overloads picked by type, so AllFinite and KeysGood work for each vertex, matrix and key type
// they are given.
bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Vector2& v) { return Finite(v.x) && Finite(v.y); }
bool Finite(const Vector3& v) { return v.IsFinite(); }
bool Finite(const Quaternion& q) { return q.IsFinite(); }
bool Finite(const Matrix4x4& m) {
    for (float v : m.m) {
        if (!Finite(v)) return false;
    }
    return true;
}
template <typename T>
bool AllFinite(const std::vector<T>& list) {
    for (const T& v : list) {
        if (!Finite(v)) return false;
    }
    return true;
}
template <typename Key>
bool KeysGood(const std::vector<Key>& keys) {
    // An empty key list counts as bad, so each channel must have at least one position, one
    // rotation and one scale key.
    if (keys.empty()) return false;
    for (const Key& k : keys) {
        if (!std::isfinite(k.time) || !Finite(k.value)) return false;
    }
    return true;
}

// Stores the message and returns false, so each check can be written as a single return.
bool Fail(std::string& why, const std::string& what) {
    why = what;
    return false;
}

// Checks one mesh against the scene that holds it and stops at the first fault, naming it in why.
bool CheckMesh(const XScene& s, const XMesh& m, std::string& why) {
    const std::string name = "mesh '" + m.name + "'";
    if (m.frame < 0 || static_cast<size_t>(m.frame) >= s.frames.size()) return Fail(why, name + " hangs on no frame");
    const size_t n = m.positions.size();
    // Positions, normals and uvs are parallel arrays indexed by the same vertex number, so all
    // three must have the same length n.
    if (m.normals.size() != n || m.uvs.size() != n) return Fail(why, name + " has lists of unequal length");
    if (!AllFinite(m.positions) || !AllFinite(m.normals) || !AllFinite(m.uvs))
        return Fail(why, name + " has a number that is not finite");
    if (m.indices.size() % 3 != 0) return Fail(why, name + " has a partial triangle");
    for (uint32_t i : m.indices) {
        if (i >= n) return Fail(why, name + " has an index past its vertices");
    }
    for (const XSubset& sub : m.subsets) {
        if (sub.material < 0 || static_cast<size_t>(sub.material) >= s.materials.size())
            return Fail(why, name + " names a missing material");
        // The sum is taken in 64 bits so a large firstIndex plus indexCount cannot wrap around to
        // a small value and pass.
        if (static_cast<uint64_t>(sub.firstIndex) + sub.indexCount > m.indices.size() || sub.indexCount % 3 != 0)
            return Fail(why, name + " has a subset outside its triangles");
    }
    if (m.bones.size() > kMaxBones) return Fail(why, name + " has more than 256 bones");
    for (const XBone& b : m.bones) {
        // Index and name must agree: the bone's frame must exist and carry the bone's own name.
        if (b.frame < 0 || static_cast<size_t>(b.frame) >= s.frames.size() || s.frames[static_cast<size_t>(b.frame)].name != b.name)
            return Fail(why, "bone '" + b.name + "' names no frame");
        if (!Finite(b.offset)) return Fail(why, "bone '" + b.name + "' has a bad offset");
    }
    // A mesh without bones must carry no per-vertex weights at all; a mesh with bones needs one
    // full set per vertex.
    if (m.bones.empty()) {
        if (!m.boneIndices.empty() || !m.boneWeights.empty()) return Fail(why, name + " has weights but no bones");
        return true;
    }
    if (m.boneIndices.size() != n || m.boneWeights.size() != n) return Fail(why, name + " has weights for other vertices");
    for (size_t v = 0; v < n; ++v) {
        float sum = 0.0f;
        // Every slot up to kMaxVertexInfluences is checked, used or not, so an unused slot must
        // still hold a valid bone index and a weight of zero or more.
        for (int k = 0; k < kMaxVertexInfluences; ++k) {
            const float w = m.boneWeights[v][static_cast<size_t>(k)];
            if (m.boneIndices[v][static_cast<size_t>(k)] >= m.bones.size() || !Finite(w) || w < 0.0f)
                return Fail(why, name + " has a bad bone weight");
            sum += w;
        }
        // Weights summing to 0.9995 pass; a set summing to 1.1 is 0.1 off, past the 0.001 allowed,
        // and fails.
        if (!(std::fabs(sum - 1.0f) < 1e-3f)) return Fail(why, name + " has weights that do not sum to 1");
    }
    return true;
}

}  // namespace

// Frames are checked first because meshes, bones and channels are then checked against them; the
// scene also needs at least one material.
bool CheckXScene(const XScene& s, std::string& why) {
    if (s.frames.empty()) return Fail(why, "no frames");
    for (size_t i = 0; i < s.frames.size(); ++i) {
        const XFrame& f = s.frames[i];
        // The root alone has no parent; every other frame comes after its parent.
        if ((i == 0) != (f.parent < 0) || (i > 0 && static_cast<size_t>(f.parent) >= i))
            return Fail(why, "frame '" + f.name + "' is out of order");
        if (!Finite(f.local)) return Fail(why, "frame '" + f.name + "' has a bad matrix");
    }
    if (s.materials.empty()) return Fail(why, "no materials");
    for (const XMesh& m : s.meshes) {
        if (!CheckMesh(s, m, why)) return false;
    }
    for (const XAnimationSet& a : s.animations) {
        // The negated form also rejects a NaN ticksPerSecond, which fails every comparison.
        if (!(a.ticksPerSecond > 0.0) || !std::isfinite(a.ticksPerSecond) || !std::isfinite(a.lastKeyTicks))
            return Fail(why, "animation '" + a.name + "' has a bad speed");
        for (const XChannel& c : a.channels) {
            if (c.frame < 0 || static_cast<size_t>(c.frame) >= s.frames.size() ||
                s.frames[static_cast<size_t>(c.frame)].name != c.frameName)
                return Fail(why, "animation '" + a.name + "' moves a missing frame");
            if (!KeysGood(c.positions) || !KeysGood(c.rotations) || !KeysGood(c.scales))
                return Fail(why, "bad key in '" + a.name + "'");
        }
    }
    return true;
}

// Children and per-frame mesh lists are not written; the decoder derives them from parents and
// meshes' frames.
std::string EncodeXScene(const XScene& s) {
    Writer w;
    w.Put(kMagic);
    // Counts go out as uint32_t and indices as int32_t, so widths do not depend on the platform's
    // int or size_t.
    w.Put(static_cast<uint32_t>(s.frames.size()));
    for (const XFrame& f : s.frames) {
        w.Put(f.name);
        w.Put(f.local);
        w.Put(static_cast<int32_t>(f.parent));
    }
    w.Put(static_cast<uint32_t>(s.materials.size()));
    for (const XMaterial& m : s.materials) {
        w.Put(m.diffuse);
        w.Put(m.specular);
        w.Put(m.emissive);
        w.Put(m.power);
        w.Put(m.texture);
    }
    w.Put(static_cast<uint32_t>(s.meshes.size()));
    for (const XMesh& m : s.meshes) {
        w.Put(m.name);
        w.Put(static_cast<int32_t>(m.frame));
        w.PutList(m.positions);
        w.PutList(m.normals);
        w.PutList(m.uvs);
        w.PutList(m.indices);
        w.PutList(m.subsets);
        w.Put(static_cast<uint32_t>(m.bones.size()));
        for (const XBone& b : m.bones) {
            w.Put(b.name);
            w.Put(static_cast<int32_t>(b.frame));
            w.Put(b.offset);
        }
        w.PutList(m.boneIndices);
        w.PutList(m.boneWeights);
    }
    w.Put(static_cast<uint32_t>(s.animations.size()));
    for (const XAnimationSet& a : s.animations) {
        w.Put(a.name);
        w.Put(a.ticksPerSecond);
        w.Put(a.lastKeyTicks);
        w.Put(static_cast<uint32_t>(a.channels.size()));
        for (const XChannel& c : a.channels) {
            w.Put(c.frameName);
            w.Put(static_cast<int32_t>(c.frame));
            w.PutKeys(c.positions);
            w.PutKeys(c.rotations);
            w.PutKeys(c.scales);
        }
    }
    // Moves the buffer out of the local Writer instead of copying it.
    return std::move(w.Bytes());
}

bool DecodeXScene(const void* data, size_t size, XScene& out, std::string& why) {
    // Clearing first means the rebuilt children and mesh lists start empty, and an early failure
    // still returns an empty scene.
    out = XScene{};
    Reader r(data, size);
    char magic[4] = {};
    uint32_t n = 0;
    // The smallest encoding of each item bounds the counts.
    bool ok = r.Get(magic) && std::memcmp(magic, kMagic, 4) == 0 && r.Count(n, 4 + sizeof(Matrix4x4) + 4);
    // After a failure n is not trusted, so the list stays empty instead of being sized from a bad
    // count.
    out.frames.resize(ok ? n : 0);
    for (XFrame& f : out.frames) {
        int32_t parent = -1;
        // Reads chained with the comma operator; any failure sticks in r and is judged at the end.
        // The parent goes through int32_t to match the width written.
        r.Get(f.name), r.Get(f.local), r.Get(parent);
        f.parent = parent;
    }
    ok = ok && r.Count(n, 12 * sizeof(float) + 4);
    out.materials.resize(ok ? n : 0);
    for (XMaterial& m : out.materials) r.Get(m.diffuse), r.Get(m.specular), r.Get(m.emissive), r.Get(m.power), r.Get(m.texture);
    ok = ok && r.Count(n, 4 + 4 + 7 * 4);
    out.meshes.resize(ok ? n : 0);
    for (XMesh& m : out.meshes) {
        int32_t frame = -1;
        uint32_t bones = 0;
        r.Get(m.name), r.Get(frame), r.GetList(m.positions), r.GetList(m.normals), r.GetList(m.uvs), r.GetList(m.indices),
            r.GetList(m.subsets);
        m.frame = frame;
        // The bone count is bounded by the bytes left like the others, so a bad count leaves the
        // list empty and the flag set.
        m.bones.resize(r.Count(bones, 4 + 4 + sizeof(Matrix4x4)) ? bones : 0);
        for (XBone& b : m.bones) {
            r.Get(b.name), r.Get(frame), r.Get(b.offset);
            b.frame = frame;
        }
        r.GetList(m.boneIndices), r.GetList(m.boneWeights);
    }
    ok = ok && r.Count(n, 4 + 8 + 8 + 4);
    out.animations.resize(ok ? n : 0);
    for (XAnimationSet& a : out.animations) {
        uint32_t channels = 0;
        r.Get(a.name), r.Get(a.ticksPerSecond), r.Get(a.lastKeyTicks);
        a.channels.resize(r.Count(channels, 4 + 4 + 3 * 4) ? channels : 0);
        for (XChannel& c : a.channels) {
            int32_t frame = -1;
            r.Get(c.frameName), r.Get(frame), r.GetKeys(c.positions), r.GetKeys(c.rotations), r.GetKeys(c.scales);
            c.frame = frame;
        }
    }
    // A bad magic or count, short input and leftover bytes all end here with the same message.
    if (!ok || !r.AtEnd()) {
        out = XScene{};
        return Fail(why, "the scene came back damaged");
    }
    // Well-formed bytes may still describe a broken scene, so the full check runs before anything
    // below indexes frames by parent or mesh frame.
    if (!CheckXScene(out, why)) {
        out = XScene{};
        return false;
    }
    // Indexing is sound because CheckXScene proved each parent lies before i; children end up in
    // increasing index order.
    for (size_t i = 1; i < out.frames.size(); ++i) {
        out.frames[static_cast<size_t>(out.frames[i].parent)].children.push_back(static_cast<int>(i));
    }
    for (size_t i = 0; i < out.meshes.size(); ++i) {
        // Each mesh's frame was checked to lie inside the frame list.
        out.frames[static_cast<size_t>(out.meshes[i].frame)].meshes.push_back(static_cast<int>(i));
    }
    return true;
}

}  // namespace Gfx
