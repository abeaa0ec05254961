/*
 * Loads .x models into XScene by running the importer in a child process and rebuilding its scene
 * there into plain structs. LoadXFileFromMemory checks the header, rewrites a text file's commas
 * and runs CheckXText on it, then hands the bytes to RunImporter. RunImporter uses the open
 * batch's worker or a one-off isolated process, and in that process ImportAndBuild imports the
 * bytes and Builder turns the aiScene into an XScene. The child sends back 'K' with the encoded
 * scene or 'E' with a reason, and the caller decodes it. XFileBatch objects share one static Batch
 * whose depth count decides when its worker is made and dropped.
 */
#include "gfx/XFileLoader.h"

#include "gfx/XFileCheck.h"
#include "gfx/XSceneWire.h"
#include "platform/Isolated.h"

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace Gfx {

namespace {

using Geometry::Matrix4x4;
using Geometry::Quaternion;
using Geometry::Vector2;
using Geometry::Vector3;

// Ticks per second of a file that does not say (the format's own default).
constexpr double kDefaultTicksPerSecond = 4800.0;
// Influences below this are noise from the exporter and dropped.
constexpr float kMinWeight = 1e-6f;

bool Finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Fails on the first non-finite element and leaves out partly written, so a caller must drop out
// on false.
bool ToMatrix(const aiMatrix4x4& a, Matrix4x4& out) {
    // Both are row-major and multiply column vectors, translation in the last column.
    const float src[16] = {a.a1, a.a2, a.a3, a.a4, a.b1, a.b2, a.b3, a.b4,
                           a.c1, a.c2, a.c3, a.c4, a.d1, a.d2, a.d3, a.d4};
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(src[i])) return false;
        out.m[i] = src[i];
    }
    return true;
}

Vector3 ToVector(const aiVector3D& v) { return {v.x, v.y, v.z}; }

std::string SlashPath(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

class Builder {
public:
    Builder(const aiScene& scene, XScene& out, std::string& error) : m_scene(scene), m_out(out), m_error(error) {}

    // Frames come first because meshes read m_nodes, and bones and channels find their frames by
    // name. Materials come before meshes because a subset's material index is checked against
    // materials.size().
    bool Build() {
        if (!m_scene.mRootNode) return Fail("no frames");
        if (!AddFrame(*m_scene.mRootNode, -1, 0)) return false;
        if (!AddMaterials()) return false;
        for (size_t f = 0; f < m_out.frames.size(); ++f) {
            if (!AddMeshes(static_cast<int>(f))) return false;
        }
        if (!AddAnimations()) return false;
        // A lone root frame with no meshes and no animations counts as an empty file.
        if (m_out.meshes.empty() && m_out.frames.size() <= 1 && m_out.animations.empty()) return Fail("nothing in it");
        return true;
    }

private:
    bool Fail(const std::string& why) {
        m_error = why;
        return false;
    }

    bool AddFrame(const aiNode& node, int parent, int depth) {
        // Deep enough for any character; a deeper one is malformed input that
        // would otherwise exhaust the stack.
        if (depth > 256) return Fail("frame hierarchy too deep");
        // Frames are pushed before their children are visited, so every parent's index is lower
        // than its children's. CombinedTransforms relies on this.
        const int index = static_cast<int>(m_out.frames.size());
        XFrame frame;
        frame.name = node.mName.C_Str();
        frame.parent = parent;
        if (!ToMatrix(node.mTransformation, frame.local)) return Fail("frame '" + frame.name + "' has a bad matrix");
        m_out.frames.push_back(std::move(frame));
        m_nodes.push_back(&node);
        // The child's index is added to the parent before recursing, so children keep the file's
        // order.
        if (parent >= 0) m_out.frames[static_cast<size_t>(parent)].children.push_back(index);
        for (unsigned c = 0; c < node.mNumChildren; ++c) {
            // Null child pointers are skipped, not treated as faults.
            if (!node.mChildren[c]) continue;
            if (!AddFrame(*node.mChildren[c], index, depth + 1)) return false;
        }
        return true;
    }

    bool AddMaterials() {
        for (unsigned i = 0; i < m_scene.mNumMaterials; ++i) {
            const aiMaterial* m = m_scene.mMaterials[i];
            XMaterial x;
            if (m) {
                aiColor4D c;
                if (m->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) x.diffuse = {c.r, c.g, c.b, c.a};
                float opacity = 1.0f;
                if (m->Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS) x.diffuse.w = opacity;
                aiColor3D s;
                if (m->Get(AI_MATKEY_COLOR_SPECULAR, s) == AI_SUCCESS) x.specular = {s.r, s.g, s.b};
                aiColor3D e;
                if (m->Get(AI_MATKEY_COLOR_EMISSIVE, e) == AI_SUCCESS) x.emissive = {e.r, e.g, e.b};
                float power = 0.0f;
                if (m->Get(AI_MATKEY_SHININESS, power) == AI_SUCCESS) x.power = power;
                aiString tex;
                if (m->GetTextureCount(aiTextureType_DIFFUSE) > 0 &&
                    m->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS) {
                    x.texture = SlashPath(tex.C_Str());
                }
            }
            m_out.materials.push_back(std::move(x));
        }
        // A scene without materials gets one default material, so subset material 0 always exists.
        if (m_out.materials.empty()) m_out.materials.emplace_back();
        return true;
    }

    // The importer splits a mesh by material; the pieces of one frame are put
    // back together, one subset per piece.
    bool AddMeshes(int frameIndex) {
        // m_nodes runs parallel to m_out.frames, filled by AddFrame in the same order.
        const aiNode& node = *m_nodes[static_cast<size_t>(frameIndex)];
        if (node.mNumMeshes == 0) return true;
        XMesh mesh;
        mesh.name = m_out.frames[static_cast<size_t>(frameIndex)].name;
        mesh.frame = frameIndex;
        // Shared by every piece of this frame, so a bone named in several pieces becomes a single
        // XBone.
        std::map<std::string, int> boneByName;
        // Per vertex, every influence found (bone, weight).
        std::vector<std::vector<std::pair<int, float>>> influences;
        bool anySkin = false;
        for (unsigned k = 0; k < node.mNumMeshes; ++k) {
            if (node.mMeshes[k] >= m_scene.mNumMeshes) return Fail("frame '" + mesh.name + "' names a missing mesh");
            const aiMesh* am = m_scene.mMeshes[node.mMeshes[k]];
            if (!am || !am->mVertices) continue;
            // Index offset of this piece in the merged vertex arrays. Indices and bone vertex ids
            // of the piece are shifted by it.
            const uint32_t base = static_cast<uint32_t>(mesh.positions.size());
            // The sum is taken in size_t before the check, so a huge piece cannot wrap the
            // uint32_t base.
            if (static_cast<size_t>(base) + am->mNumVertices > 0xFFFFFFu) return Fail("mesh '" + mesh.name + "' too large");
            const aiVector3D* uv = am->HasTextureCoords(0) ? am->mTextureCoords[0] : nullptr;
            for (unsigned v = 0; v < am->mNumVertices; ++v) {
                if (!Finite(am->mVertices[v])) return Fail("mesh '" + mesh.name + "' has a bad position");
                mesh.positions.push_back(ToVector(am->mVertices[v]));
                Vector3 n;
                // A missing or non-finite normal is left default-constructed rather than failing
                // the load. UVs are treated the same way below.
                if (am->mNormals && Finite(am->mNormals[v])) n = ToVector(am->mNormals[v]).Normalized();
                mesh.normals.push_back(n);
                Vector2 t;
                if (uv && Finite(uv[v])) t = {uv[v].x, uv[v].y};
                mesh.uvs.push_back(t);
            }
            XSubset subset;
            // A material index out of range falls back to material 0 instead of failing.
            subset.material = am->mMaterialIndex < m_out.materials.size() ? static_cast<int>(am->mMaterialIndex) : 0;
            subset.firstIndex = static_cast<uint32_t>(mesh.indices.size());
            for (unsigned f = 0; f < am->mNumFaces; ++f) {
                const aiFace& face = am->mFaces[f];
                if (face.mNumIndices != 3) continue;  // points and lines are not drawn
                for (int i = 0; i < 3; ++i) {
                    if (face.mIndices[i] >= am->mNumVertices) return Fail("mesh '" + mesh.name + "' has a bad index");
                    mesh.indices.push_back(base + face.mIndices[i]);
                }
            }
            // Counts only the triangles this piece added, so a piece made only of points or lines
            // gives zero and adds no subset.
            subset.indexCount = static_cast<uint32_t>(mesh.indices.size()) - subset.firstIndex;
            if (subset.indexCount > 0) {
                // Consecutive pieces of one material make one subset.
                if (!mesh.subsets.empty() && mesh.subsets.back().material == subset.material &&
                    mesh.subsets.back().firstIndex + mesh.subsets.back().indexCount == subset.firstIndex) {
                    mesh.subsets.back().indexCount += subset.indexCount;
                } else {
                    mesh.subsets.push_back(subset);
                }
            }
            // Grows the per-vertex lists to cover this piece's new vertices, with empty lists,
            // before its bones add weights.
            influences.resize(mesh.positions.size());
            for (unsigned b = 0; b < am->mNumBones; ++b) {
                const aiBone* ab = am->mBones[b];
                if (!ab) continue;
                anySkin = true;
                const std::string name = ab->mName.C_Str();
                auto it = boneByName.find(name);
                if (it == boneByName.end()) {
                    XBone bone;
                    bone.name = name;
                    bone.frame = m_out.FindFrame(name);
                    // The importer accepts a bone without a frame; it could never move.
                    if (bone.frame < 0) return Fail("bone '" + name + "' names no frame");
                    if (!ToMatrix(ab->mOffsetMatrix, bone.offset)) return Fail("bone '" + name + "' has a bad offset");
                    // The bone's index in mesh.bones is stored on first sight. Later pieces naming
                    // the same bone reuse it and skip the frame and offset checks.
                    it = boneByName.emplace(name, static_cast<int>(mesh.bones.size())).first;
                    mesh.bones.push_back(std::move(bone));
                }
                for (unsigned w = 0; w < ab->mNumWeights; ++w) {
                    const aiVertexWeight& vw = ab->mWeights[w];
                    if (vw.mVertexId >= am->mNumVertices) return Fail("bone '" + name + "' weights a missing vertex");
                    // Non-finite or near-zero weights are dropped silently. A vertex left with
                    // none is bound to the mesh's own frame in BuildWeights.
                    if (!std::isfinite(vw.mWeight) || vw.mWeight <= kMinWeight) continue;
                    influences[base + vw.mVertexId].emplace_back(it->second, vw.mWeight);
                }
            }
        }
        // A frame whose pieces give no triangles adds no mesh, even when it has bones.
        if (mesh.indices.empty()) return true;
        // Weights are built only when some piece had a bone. Unskinned meshes keep empty
        // boneIndices and boneWeights.
        if (anySkin && !BuildWeights(mesh, influences)) return false;
        m_out.frames[static_cast<size_t>(frameIndex)].meshes.push_back(static_cast<int>(m_out.meshes.size()));
        m_out.meshes.push_back(std::move(mesh));
        return true;
    }

    // At most four influences per vertex, the strongest, summing to 1. A
    // vertex no bone weights follows the mesh's own frame.
    bool BuildWeights(XMesh& mesh, std::vector<std::vector<std::pair<int, float>>>& influences) {
        // The extra bone for unweighted vertices is made at most once per mesh, on the first such
        // vertex. Its offset is left at the default matrix.
        int ownFrameBone = -1;
        mesh.boneIndices.assign(mesh.positions.size(), {0, 0, 0, 0});
        mesh.boneWeights.assign(mesh.positions.size(), {0.0f, 0.0f, 0.0f, 0.0f});
        for (size_t v = 0; v < mesh.positions.size(); ++v) {
            auto& list = influences[v];
            if (list.empty()) {
                if (ownFrameBone < 0) {
                    XBone bone;
                    bone.name = m_out.frames[static_cast<size_t>(mesh.frame)].name;
                    bone.frame = mesh.frame;
                    ownFrameBone = static_cast<int>(mesh.bones.size());
                    mesh.bones.push_back(std::move(bone));
                }
                list.emplace_back(ownFrameBone, 1.0f);
            }
            // One bone named twice for a vertex counts once, with the sum.
            std::sort(list.begin(), list.end());
            std::vector<std::pair<int, float>> merged;
            for (const auto& p : list) {
                // Sorting by bone index puts repeats together. Their sum is capped at FLT_MAX, so
                // a repeated huge weight stays finite.
                if (!merged.empty() && merged.back().first == p.first) merged.back().second = std::min(merged.back().second + p.second, FLT_MAX);
                else merged.push_back(p);
            }
            // Example: {(2,0.3),(1,0.5),(2,0.2)} merges to (1,0.5),(2,0.5). The stable sort keeps
            // that order on the tie, dividing by 0.5 gives 1 and 1 with sum 2, and the stored
            // weights are 0.5 and 0.5.
            std::stable_sort(merged.begin(), merged.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            if (merged.size() > kMaxVertexInfluences) merged.resize(kMaxVertexInfluences);
            // Relative to the strongest first, so huge weights cannot overflow the sum.
            const float strongest = merged.front().second;
            float sum = 0.0f;
            // After division the first weight is 1 and the others are at most 1, so the sum lies
            // between 1 and kMaxVertexInfluences.
            for (auto& p : merged) sum += (p.second /= strongest);
            for (size_t i = 0; i < merged.size(); ++i) {
                mesh.boneIndices[v][i] = static_cast<uint8_t>(merged[i].first);
                mesh.boneWeights[v][i] = merged[i].second / sum;
            }
        }
        // Bone indices are stored as uint8_t, so a mesh may have at most 256 bones.
        if (mesh.bones.size() > 256) return Fail("mesh '" + mesh.name + "' has more than 256 bones");
        return true;
    }

    bool AddAnimations() {
        for (unsigned a = 0; a < m_scene.mNumAnimations; ++a) {
            const aiAnimation* an = m_scene.mAnimations[a];
            if (!an) continue;
            XAnimationSet set;
            set.name = an->mName.C_Str();
            // A zero, negative or non-finite rate falls back to the format's default.
            set.ticksPerSecond = an->mTicksPerSecond > 0.0 && std::isfinite(an->mTicksPerSecond)
                                     ? an->mTicksPerSecond
                                     : kDefaultTicksPerSecond;
            for (unsigned c = 0; c < an->mNumChannels; ++c) {
                const aiNodeAnim* ch = an->mChannels[c];
                if (!ch) continue;
                XChannel x;
                x.frameName = ch->mNodeName.C_Str();
                x.frame = m_out.FindFrame(x.frameName);
                if (x.frame < 0) continue;  // animates nothing we have
                const XFrame& rest = m_out.frames[static_cast<size_t>(x.frame)];
                for (unsigned k = 0; k < ch->mNumPositionKeys; ++k) {
                    const aiVectorKey& key = ch->mPositionKeys[k];
                    // Any non-finite key fails the whole load, not just the channel.
                    if (!std::isfinite(key.mTime) || !Finite(key.mValue)) return Fail("bad key in '" + set.name + "'");
                    x.positions.push_back({key.mTime, ToVector(key.mValue)});
                }
                for (unsigned k = 0; k < ch->mNumRotationKeys; ++k) {
                    const aiQuatKey& key = ch->mRotationKeys[k];
                    const Quaternion q(key.mValue.w, key.mValue.x, key.mValue.y, key.mValue.z);
                    if (!std::isfinite(key.mTime) || !q.IsFinite()) return Fail("bad key in '" + set.name + "'");
                    // Rotations are stored normalized, as XQuatKey requires.
                    x.rotations.push_back({key.mTime, q.SafeNormalized()});
                }
                for (unsigned k = 0; k < ch->mNumScalingKeys; ++k) {
                    const aiVectorKey& key = ch->mScalingKeys[k];
                    if (!std::isfinite(key.mTime) || !Finite(key.mValue)) return Fail("bad key in '" + set.name + "'");
                    x.scales.push_back({key.mTime, ToVector(key.mValue)});
                }
                // Stable sorting keeps keys with equal times in file order.
                auto byTime = [](const auto& l, const auto& r) { return l.time < r.time; };
                std::stable_sort(x.positions.begin(), x.positions.end(), byTime);
                std::stable_sort(x.rotations.begin(), x.rotations.end(), byTime);
                std::stable_sort(x.scales.begin(), x.scales.end(), byTime);
                // A list without keys holds the frame's rest pose.
                if (x.positions.empty()) x.positions.push_back({0.0, {rest.local(0, 3), rest.local(1, 3), rest.local(2, 3)}});
                if (x.rotations.empty() || x.scales.empty()) {
                    Vector3 s;
                    Quaternion r;
                    DecomposeRest(rest.local, s, r);
                    if (x.rotations.empty()) x.rotations.push_back({0.0, r});
                    if (x.scales.empty()) x.scales.push_back({0.0, s});
                }
                // Each list is sorted by time, so its back() holds its latest key.
                set.lastKeyTicks = std::max({set.lastKeyTicks, x.positions.back().time, x.rotations.back().time,
                                             x.scales.back().time});
                set.channels.push_back(std::move(x));
            }
            m_out.animations.push_back(std::move(set));
        }
        return true;
    }

    // Each of the first three columns is a rotation axis scaled by that axis's scale. A
    // zero-length column divides by 1 to avoid dividing by zero.
    static void DecomposeRest(const Matrix4x4& m, Vector3& scale, Quaternion& rotation) {
        Vector3 c[3];
        for (int j = 0; j < 3; ++j) c[j] = {m(0, j), m(1, j), m(2, j)};
        scale = {c[0].Length(), c[1].Length(), c[2].Length()};
        Geometry::Matrix3x3 r;
        for (int j = 0; j < 3; ++j) {
            const float s = scale[j] > 0.0f ? scale[j] : 1.0f;
            for (int i = 0; i < 3; ++i) r(i, j) = c[j][i] / s;
        }
        rotation = Quaternion::FromMatrix(r).SafeNormalized();
    }

    const aiScene& m_scene;
    XScene& m_out;
    std::string& m_error;
    std::vector<const aiNode*> m_nodes;
};

}  // namespace

// Linear search. When names repeat, the first frame stored wins.
int XScene::FindFrame(const std::string& name) const {
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

bool XScene::HasSkin() const {
    for (const auto& m : meshes) {
        if (m.IsSkinned()) return true;
    }
    return false;
}

// A single forward pass works because each parent precedes its children. out[p] is already
// complete when child i reads it.
std::vector<Geometry::Matrix4x4> XScene::CombinedTransforms() const {
    std::vector<Matrix4x4> out(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const int p = frames[i].parent;
        out[i] = p >= 0 ? out[static_cast<size_t>(p)] * frames[i].local : frames[i].local;
    }
    return out;
}

namespace {

// "xof 0303txt 0032": magic, version, form (text, binary, or either of them
// compressed), float size. Anything else is not a model file at all.
bool HasXHeader(const void* data, size_t size) {
    // The four version characters are only checked to be digits.
    const char* p = static_cast<const char*>(data);
    if (size < 16 || std::memcmp(p, "xof ", 4) != 0) return false;
    for (int i = 4; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
    }
    const std::string form(p + 8, 4), floats(p + 12, 4);
    return (form == "txt " || form == "bin " || form == "tzip" || form == "bzip") && (floats == "0032" || floats == "0064");
}

// The importer reads a comma followed by a digit as a decimal point, so
// "1,0" after a whole number would be one number; in a text file a blank
// after each comma outside strings and comments changes nothing else.
std::string SpaceOutCommas(const char* p, size_t size) {
    // Example: "1,0" becomes "1, 0". Inside a string, or after '#' or "//" up to the end of the
    // line, commas are copied unchanged.
    std::string out;
    out.reserve(size + size / 8);
    bool inString = false, inComment = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = p[i];
        out += c;
        if (inComment) {
            inComment = c != '\n';
        } else if (c == '"') {
            inString = !inString;
        } else if (!inString && (c == '#' || (c == '/' && i + 1 < size && p[i + 1] == '/'))) {
            inComment = true;
        } else if (!inString && c == ',' && i + 1 < size && p[i + 1] >= '0' && p[i + 1] <= '9') {
            out += ' ';
        }
    }
    return out;
}

// Runs in the importer's own process: 'K' and the scene, or 'E' and why not.
void ImportAndBuild(const void* data, size_t size, std::string& reply) {
    // Runs in the child process. Its reply string is all the caller gets back.
    Assimp::Importer importer;
    // Keep the file's own left-handed positions, texture coordinates and
    // winding; the importer would otherwise mirror all three.
    const unsigned flags = aiProcess_ConvertToLeftHanded | aiProcess_Triangulate | aiProcess_LimitBoneWeights |
                           aiProcess_JoinIdenticalVertices;
    // The "x" extension hint picks the format without a file name.
    const aiScene* scene = importer.ReadFileFromMemory(data, size, flags, "x");
    // The importer's own check refuses a scene without meshes, but a file of
    // frames and animations alone is a valid model.
    if (scene && scene->mNumMeshes > 0) scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    std::string why;
    XScene out;
    if (!scene) {
        why = importer.GetErrorString();
        if (why.empty()) why = "cannot be read";
    } else if (Builder(*scene, out, why).Build()) {
        reply = "K" + EncodeXScene(out);
        return;
    }
    reply = "E" + why;
}

// Texture names are relative to the model's folder; exporters write Windows
// separators, some of them doubled.
std::string TextureBesideModel(const std::string& modelPath, std::string name) {
    // Example: "tex\\\\a.png" becomes "tex/a.png", with repeated separators collapsed to one.
    name = SlashPath(name);
    std::string clean;
    for (char c : name) {
        if (c != '/' || clean.empty() || clean.back() != '/') clean += c;
    }
    // Empty names and names starting with '/' are returned without joining the model's folder.
    if (clean.empty() || clean[0] == '/') return clean;
    const std::filesystem::path folder = std::filesystem::path(modelPath).parent_path();
    // Example: model "m/a.x" with texture "../t.png" gives "t.png", with ".." resolved lexically
    // without touching the disk.
    return (folder / clean).lexically_normal().generic_string();
}

// The importer process of the batch that is open, if any.
struct Batch {
    // Number of live XFileBatch objects. The worker exists only while it is above zero.
    int depth = 0;
    std::unique_ptr<Platform::IsolatedWorker> worker;
};

Batch& OpenBatch() {
    // Function-local static, shared by all batches in the process.
    static Batch batch;
    return batch;
}

}  // namespace

XFileBatch::XFileBatch() {
    Batch& b = OpenBatch();
    // Only the outermost batch starts a worker. Nested batches reuse it.
    if (b.depth++ == 0) {
        b.worker = std::make_unique<Platform::IsolatedWorker>(
            [](const std::string& bytes, std::string& reply) { ImportAndBuild(bytes.data(), bytes.size(), reply); });
    }
}

XFileBatch::~XFileBatch() {
    Batch& b = OpenBatch();
    // The worker is dropped only when the outermost batch ends.
    if (--b.depth == 0) b.worker.reset();
}

int XFileBatch::ImporterProcesses() {
    const Batch& b = OpenBatch();
    // Zero when no batch is open.
    return b.worker ? b.worker->ChildrenStarted() : 0;
}

namespace {

// Runs the importer on the bytes in a process of its own: the batch's, or
// one for this file alone.
bool RunImporter(const void* data, size_t size, std::string& reply, std::string& fault) {
    Batch& b = OpenBatch();
    // With a batch open, the bytes are copied into a string for the shared worker. Otherwise the
    // call runs in an isolated process of its own.
    if (b.worker) return b.worker->Run(std::string(static_cast<const char*>(data), size), reply, fault);
    return Platform::RunIsolated([&](std::string& r) { ImportAndBuild(data, size, r); }, reply, fault);
}

}  // namespace

bool LoadXFileFromMemory(const void* data, size_t size, XScene& out, std::string* error, const std::string& hint) {
    // Cleared first, so on every return path out holds either the decoded scene or an empty one.
    out = XScene{};
    std::string why, reply, fault, text;
    // The text form is decided on the caller's original bytes.
    const bool isText = HasXHeader(data, size) && std::memcmp(static_cast<const char*>(data) + 8, "txt ", 4) == 0;
    if (isText) {
        // From here data points into text, which lives until the function returns, past every use
        // below.
        text = SpaceOutCommas(static_cast<const char*>(data), size);
        data = text.data();
        size = text.size();
    }
    // The header has no commas, so for text the rewritten copy keeps the same 16 header bytes and
    // passes again.
    if (!HasXHeader(data, size)) {
        why = "not a .x model file (no \"xof\" header)";
    } else if (isText && !CheckXText(text.data(), text.size(), why)) {
        // A text file's structure is checked first, for a message with the
        // line of the fault where the importer would misread or crash.
    } else if (!RunImporter(data, size, reply, fault)) {
        // The importer trusts the file's counts and may crash or run away on
        // a damaged file: it runs in a child process, which alone goes down.
        why = "the model importer " + fault + " on this file";
    } else if (reply.size() > 1 && reply[0] == 'E') {
        // The importer's message is capped at 400 characters. A bare "E" falls through to the
        // no-answer case.
        why = reply.substr(1, 400);
    } else if (reply.empty() || reply[0] != 'K') {
        why = "the model importer gave no answer";
    } else if (DecodeXScene(reply.data() + 1, reply.size() - 1, out, why)) {
        return true;
    }
    // Decoding may have partly filled out before failing, so the scene is cleared again.
    out = XScene{};
    // The source name from hint prefixes the reason.
    if (error) *error = hint + ": " + why;
    return false;
}

bool LoadXFile(const std::string& path, XScene& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out = XScene{};
        if (error) *error = path + ": cannot be opened";
        return false;
    }
    // The whole file is read into memory before any check.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!LoadXFileFromMemory(bytes.data(), bytes.size(), out, error, path)) return false;
    // Texture names become paths beside the model only here, and only after a successful load.
    // LoadXFileFromMemory leaves them relative.
    for (XMaterial& m : out.materials) {
        if (!m.texture.empty()) m.texture = TextureBesideModel(path, m.texture);
    }
    return true;
}

}  // namespace Gfx
