// The .x model reader on small hand-written files: the file's own handedness,
// texture coordinates and winding; materials split into subsets; frames and
// an added root; skins with renormalised weights; animation keys with the
// stored rotations turned back into the rotations meant; refused files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "gfx/XFileLoader.h"
#include "GfxTestSupport.h"

using GfxTest::ReadAll;

using Geometry::Vector3;
using Gfx::LoadXFile;
using Gfx::LoadXFileFromMemory;
using Gfx::XScene;

namespace {

// Fixtures are read from the source tree through the build-time MIRAV_SOURCE_DIR path, and a name
// may carry a subfolder, as "Textures/Red.png" does below.
std::string Fixture(const std::string& name) { return std::string(MIRAV_SOURCE_DIR) + "/tests/data/xfile/" + name; }

// Compares each axis on its own with an absolute tolerance of 1e-5, so a failure reports which of
// x, y or z is off.
void ExpectVeryNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// A failed load is only a non-fatal EXPECT, so the test goes on with whatever scene came back, and
// its later ASSERTs on sizes stop it.
XScene Load(const std::string& name) {
    XScene s;
    std::string err;
    EXPECT_TRUE(LoadXFile(Fixture(name), s, &err)) << err;
    return s;
}

}  // namespace

TEST(XFileLoader, StaticMeshKeepsTheFilesOwnCoordinatesAndSplitsSubsetsByMaterial) {
    const XScene s = Load("static_two_materials.x");
    ASSERT_EQ(s.frames.size(), 1u);
    EXPECT_EQ(s.frames[0].name, "Panel");
    // The file's row-vector translation row becomes our last column.
    EXPECT_EQ(s.frames[0].local(0, 3), 1.0f);
    EXPECT_EQ(s.frames[0].local(1, 3), 2.0f);
    EXPECT_EQ(s.frames[0].local(2, 3), 3.0f);
    // The bottom row must stay 0 0 0 1; a translation left in the file's row-vector place would
    // show up here as a nonzero entry.
    EXPECT_EQ(s.frames[0].local(3, 0), 0.0f);

    ASSERT_EQ(s.meshes.size(), 1u);
    const Gfx::XMesh& m = s.meshes[0];
    EXPECT_EQ(m.name, "Panel");  // a mesh takes its frame's name
    // A frame lists its meshes by index into s.meshes; index 0 is the only mesh.
    EXPECT_EQ(s.frames[0].meshes, std::vector<int>{0});
    EXPECT_FALSE(m.IsSkinned());
    // Three triangles in all: the two of material 0 come first, giving 6 indices, then the one of
    // material 1, giving 3.
    ASSERT_EQ(m.TriangleCount(), 3u);
    // First triangle in the file's order with z not mirrored and v not flipped.
    ExpectVeryNear(m.positions[m.indices[0]], {0, 0, 0.5f});
    ExpectVeryNear(m.positions[m.indices[1]], {0, 1, 0.5f});
    ExpectVeryNear(m.positions[m.indices[2]], {1, 1, 0.5f});
    EXPECT_EQ(m.uvs[m.indices[0]].y, 1.0f);
    EXPECT_EQ(m.uvs[m.indices[1]].y, 0.0f);
    ExpectVeryNear(m.normals[m.indices[0]], {0, 0, -1});

    ASSERT_EQ(m.subsets.size(), 2u);
    EXPECT_EQ(m.subsets[0].material, 0);
    EXPECT_EQ(m.subsets[0].firstIndex, 0u);
    EXPECT_EQ(m.subsets[0].indexCount, 6u);
    EXPECT_EQ(m.subsets[1].material, 1);
    EXPECT_EQ(m.subsets[1].firstIndex, 6u);
    EXPECT_EQ(m.subsets[1].indexCount, 3u);
    // Indices 6 to 8 are the third triangle, the only one in subset 1, so index 8 is its last
    // corner.
    ExpectVeryNear(m.positions[m.indices[8]], {2, 1, 0.5f});

    ASSERT_EQ(s.materials.size(), 2u);
    const Gfx::XMaterial& red = s.materials[0];
    EXPECT_EQ(red.diffuse, Geometry::Vector4(1, 0, 0, 1));
    ExpectVeryNear(red.specular, {0.5f, 0.5f, 0.5f});
    // The file's specular power reaches power unchanged.
    EXPECT_EQ(red.power, 12.0f);
    // Backslash turned round, the name taken in the model's folder.
    EXPECT_EQ(red.texture, std::filesystem::path(Fixture("Textures/Red.png")).lexically_normal().generic_string());
    const Gfx::XMaterial& blue = s.materials[1];
    EXPECT_EQ(blue.diffuse.w, 0.5f);
    ExpectVeryNear(blue.emissive, {0.1f, 0.2f, 0.3f});
    EXPECT_TRUE(blue.texture.empty());
}

TEST(XFileLoader, TwoTopLevelFramesHangUnderAnAddedRoot) {
    const XScene s = Load("two_top_frames.x");
    // Index 0 is the added root; the file's two top-level frames become its children 1 and 2, and
    // an unknown name gives -1.
    ASSERT_EQ(s.frames.size(), 3u);
    EXPECT_EQ(s.frames[0].children, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.FindFrame("First"), 1);
    EXPECT_EQ(s.FindFrame("Second"), 2);
    EXPECT_EQ(s.FindFrame("Third"), -1);
    // Second turns +x onto -z (a quarter turn about y).
    const auto combined = s.CombinedTransforms();
    // A direction with w = 0 leaves out the translation, so only Second's combined rotation acts
    // on +x.
    const Geometry::Vector4 x = combined[2] * Geometry::Vector4(1, 0, 0, 0);
    ExpectVeryNear(x.XYZ(), {0, 0, -1});
    ASSERT_EQ(s.meshes.size(), 1u);
    // The mesh belongs to First, at frame index 1.
    EXPECT_EQ(s.meshes[0].frame, 1);
}

TEST(XFileLoader, SkinHasBonesOffsetsAndRenormalisedWeights) {
    const XScene s = Load("skinned_two_bones.x");
    ASSERT_TRUE(s.HasSkin());
    const Gfx::XMesh& m = s.meshes[0];
    ASSERT_EQ(m.bones.size(), 2u);
    EXPECT_EQ(m.bones[0].name, "Lower");
    EXPECT_EQ(m.bones[0].frame, s.FindFrame("Lower"));
    EXPECT_EQ(m.bones[1].name, "Upper");
    EXPECT_EQ(m.bones[1].frame, s.FindFrame("Upper"));
    // As with frames, a bone offset keeps its translation in the last column.
    EXPECT_EQ(m.bones[1].offset(1, 3), -1.0f);
    // Per vertex by position: the influences and their weights.
    struct Case {
        Vector3 p;
        float lower, upper;
    } cases[] = {{{0, 0, 0}, 1, 0}, {{1, 0, 0}, 1, 0}, {{1, 2, 0}, 0.5f, 0.5f}, {{0, 2, 0}, 0, 1}};
    ASSERT_EQ(m.positions.size(), 4u);
    for (const Case& c : cases) {
        // The label y + 10x tells the four vertices apart: (0,0) gives 0, (1,0) gives 10, (1,2)
        // gives 12 and (0,2) gives 2.
        SCOPED_TRACE(c.p.y + c.p.x * 10);
        size_t v = 0;
        while (v < m.positions.size() && m.positions[v] != c.p) ++v;
        ASSERT_LT(v, m.positions.size());
        float w[2] = {0, 0}, sum = 0;
        for (int k = 0; k < Gfx::kMaxVertexInfluences; ++k) {
            // Weights are added up per bone rather than per slot, so a bone that fills several
            // slots, or a slot of weight 0, still sums right; indices must be 0 or 1 here because
            // the mesh has two bones.
            w[m.boneIndices[v][k]] += m.boneWeights[v][k];
            sum += m.boneWeights[v][k];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
        EXPECT_NEAR(w[0], c.lower, 1e-6f);
        EXPECT_NEAR(w[1], c.upper, 1e-6f);
    }
}

TEST(XFileLoader, AnimationKeysGiveTheRotationsMeantAndRestPoseFillsMissingLists) {
    const XScene s = Load("skinned_two_bones.x");
    ASSERT_EQ(s.animations.size(), 2u);
    const Gfx::XAnimationSet& bend = s.animations[0];
    EXPECT_EQ(bend.name, "Bend");
    EXPECT_EQ(bend.ticksPerSecond, 100.0);
    // PeriodSeconds is lastKeyTicks over ticksPerSecond: 200 / 100 = 2 seconds.
    EXPECT_EQ(bend.lastKeyTicks, 200.0);
    EXPECT_DOUBLE_EQ(bend.PeriodSeconds(), 2.0);
    ASSERT_EQ(bend.channels.size(), 1u);
    const Gfx::XChannel& c = bend.channels[0];
    EXPECT_EQ(c.frame, s.FindFrame("Upper"));
    ASSERT_EQ(c.rotations.size(), 2u);
    EXPECT_EQ(c.rotations[1].time, 200.0);
    // The file stores the quarter turn about z conjugated; read back it turns +x onto +y.
    ExpectVeryNear(c.rotations[1].value.Rotate({1, 0, 0}), {0, 1, 0});
    ExpectVeryNear(c.rotations[0].value.Rotate({1, 0, 0}), {1, 0, 0});
    ASSERT_EQ(c.positions.size(), 2u);
    ExpectVeryNear(c.positions[1].value, {0, 2, 0});
    // Without scale keys the channel holds a single key of the rest pose, not an empty list.
    ASSERT_EQ(c.scales.size(), 1u);  // no scale keys: the rest pose's
    ExpectVeryNear(c.scales[0].value, {1, 1, 1});

    const Gfx::XAnimationSet& still = s.animations[1];
    ASSERT_EQ(still.channels.size(), 1u);
    ExpectVeryNear(still.channels[0].scales[0].value, {2, 2, 2});
    ASSERT_EQ(still.channels[0].positions.size(), 1u);
    ExpectVeryNear(still.channels[0].positions[0].value, {0, 0, 0});
    // The still set's keys all sit at one time, so its period is 0.
    EXPECT_EQ(still.PeriodSeconds(), 0.0);
}

TEST(XFileLoader, MissingTicksPerSecondMeansTheFormatsDefault) {
    std::string text = ReadAll(Fixture("skinned_two_bones.x"));
    const size_t at = text.find("AnimTicksPerSecond");
    ASSERT_NE(at, std::string::npos);
    // Erases from the object's name through the first '}' after it, which removes the whole
    // AnimTicksPerSecond object.
    text.erase(at, text.find('}', at) + 1 - at);
    XScene s;
    std::string err;
    ASSERT_TRUE(LoadXFileFromMemory(text.data(), text.size(), s, &err)) << err;
    ASSERT_FALSE(s.animations.empty());
    // With no AnimTicksPerSecond object the set's rate is 4800 ticks per second.
    EXPECT_EQ(s.animations[0].ticksPerSecond, 4800.0);
}

// Five bones on one vertex: the strongest four stay, summing to 1; a vertex
// no bone names follows the mesh's own frame.
TEST(XFileLoader, AtMostFourInfluencesAndUnweightedVerticesFollowTheirFrame) {
    std::ostringstream x;
    x << "xof 0303txt 0032\nFrame Root {\n FrameTransformMatrix {1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,"
         "0.0,0.0,0.0,1.0;;}\n";
    // Five empty frames, B0 to B4, all children of Root.
    for (int b = 0; b < 5; ++b) x << " Frame B" << b << " {}\n";
    // Three vertices and one triangle; vertex 2, at (0,1,0), is named by no SkinWeights.
    x << " Mesh {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n";
    x << " XSkinMeshHeader { 5; 5; 5; }\n";
    // Each bone's weight on vertex 0; vertex 1 gets 1.0 from every bone. The four strongest on
    // vertex 0 are 0.5, 0.4, 0.3 and 0.2, summing to 1.4, so B0 at 0.1 is dropped.
    const char* weights[5] = {"0.1", "0.5", "0.2", "0.4", "0.3"};
    for (int b = 0; b < 5; ++b) {
        x << " SkinWeights { \"B" << b << "\"; 2; 0, 1; " << weights[b] << ", 1.0; "
          << "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n";
    }
    x << " }\n}\n";
    const std::string text = x.str();
    XScene s;
    std::string err;
    ASSERT_TRUE(LoadXFileFromMemory(text.data(), text.size(), s, &err)) << err;
    const Gfx::XMesh& m = s.meshes.at(0);
    size_t v0 = 0, v2 = 0;
    for (size_t v = 0; v < m.positions.size(); ++v) {
        if (m.positions[v] == Vector3(0, 0, 0)) v0 = v;
        if (m.positions[v] == Vector3(0, 1, 0)) v2 = v;
    }
    float sum = 0;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NE(m.bones[m.boneIndices[v0][k]].name, "B0");  // the weakest dropped
        sum += m.boneWeights[v0][k];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    // The first slot holds the strongest bone, B1, renormalised to 0.5 / 1.4, about 0.357.
    EXPECT_EQ(m.bones[m.boneIndices[v0][0]].name, "B1");
    EXPECT_NEAR(m.boneWeights[v0][0], 0.5f / 1.4f, 1e-5f);
    // Vertex 2 gets a bone on the mesh's own frame with an identity offset and the full weight of
    // 1, so it moves with that frame.
    const Gfx::XBone& own = m.bones[m.boneIndices[v2][0]];
    EXPECT_EQ(own.frame, m.frame);
    EXPECT_EQ(own.offset, Geometry::Matrix4x4::Identity());
    EXPECT_EQ(m.boneWeights[v2][0], 1.0f);
}

TEST(XFileLoader, RefusedFilesLeaveAnEmptySceneAndNameTheFile) {
    const std::string good = ReadAll(Fixture("skinned_two_bones.x"));
    // Cut at half its length, the text ends inside an object.
    const std::string truncated = good.substr(0, good.size() / 2);
    // A binary header followed by 64 zero bytes.
    const std::string binary = "xof 0303bin 0032" + std::string(64, '\0');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"bone naming no frame", ReadAll(Fixture("bone_without_frame.x"))},
                 {"truncated", truncated},
                 {"binary form", binary},
                 {"empty", ""},
                 {"not a model", "hello world, this is not a model file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XScene s;
        // The scene starts with one frame, so the emptiness check below shows a refusal clears
        // what was already there instead of only adding nothing.
        s.frames.emplace_back();
        std::string err;
        EXPECT_FALSE(LoadXFileFromMemory(c.bytes.data(), c.bytes.size(), s, &err, "case.x"));
        // rfind with position 0 returns 0 only when err begins with the given name, "case.x: ".
        EXPECT_EQ(err.rfind("case.x: ", 0), 0u) << err;
        EXPECT_TRUE(s.frames.empty() && s.meshes.empty() && s.animations.empty());
    }
    XScene s;
    std::string err;
    EXPECT_FALSE(LoadXFile(Fixture("no_such_file.x"), s, &err));
    EXPECT_NE(err.find("no_such_file.x"), std::string::npos);
    // The same fixture loaded by path: the message names the frame the bone asks for, "Nowhere".
    EXPECT_FALSE(LoadXFile(Fixture("bone_without_frame.x"), s, &err));
    EXPECT_NE(err.find("Nowhere"), std::string::npos);
}

// Damaged text files the importer would misread are stopped by the check
// first, each with the line of its fault.
TEST(XFileLoader, StrictCheckRefusesDamagedStructure) {
    const std::string head = "xof 0303txt 0032\n";
    // Sixteen values of an identity matrix, closed by ";;", for use as a FrameTransformMatrix
    // body.
    const std::string ident = "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;";
    struct Case {
        const char* what;
        std::string body;
        const char* message;
    } cases[] = {
        {"fewer positions than the count (crashed the importer)",
         " Mesh {5;1;0;0,\n0;0;0, 3;,1,2;3;,2,3;3;,1,2;3;0,1,2;3;0,2,3,}", "malformed Mesh"},
        {"face index past the vertices", "Mesh {3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,3;;}",
         "malformed Mesh"},
        {"a float where a whole number belongs", "Mesh {3.0; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;;}",
         "malformed Mesh"},
        {"unclosed template", "template Frame { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...]", "template not closed"},
        {"unclosed frame", "Frame A { FrameTransformMatrix {" + ident + "}", "not closed"},
        {"material list naming an unknown material",
         "Mesh {3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; MeshMaterialList {1; 1; 0;; {Nope}}}",
         "Nope"},
        {"normals for other faces", "Mesh {3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; "
                                    "MeshNormals {1; 0.0;0.0;1.0;; 2; 3;0,0,0;, 3;0,0,0;;}}",
         "malformed MeshNormals"},
        {"rotation key with three values", "Frame A {} AnimationSet S { Animation { {A} AnimationKey { 0; 1; "
                                           "0;3;1.0,0.0,0.0;;; } } }",
         "malformed AnimationKey"},
        {"animation of a missing frame", "Frame A {} AnimationSet S { Animation { {B} AnimationKey { 2; 1; "
                                         "0;3;1.0,0.0,0.0;;; } } }",
         "missing frame B"},
        // What one compiler's printf writes for infinities and NaNs, which the
        // importer would read as 0.
        {"an infinity", "Mesh {3; 1.#INF;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;;}", "bad number"},
        {"not a number", "Mesh {3; -1.#IND00;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;;}", "bad number"},
        {"a point alone", "Mesh {3; .;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;;}", "bad number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case body follows the same text header, so the fault lies in the structure alone.
        const std::string text = head + c.body;
        XScene s;
        std::string err;
        EXPECT_FALSE(LoadXFileFromMemory(text.data(), text.size(), s, &err, "case.x"));
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Besides naming the fault, every message gives the line where it was found.
        EXPECT_NE(err.find("line "), std::string::npos) << err;
    }
}
