// Valid .x files in every form other tools write, each read by the game's
// loader and drawn offscreen: template declarations, binary (32- and 64-bit
// floats) and MSZIP-compressed files (made here from the text with our own
// writers), escaped Windows texture paths and empty texture names, whole
// numbers, objects the reader does not use, other exporters' extras, and a
// skinned, animated hierarchy of 54 bones and 117 animated frames. And files
// that crash the importer are refused with a message while the game goes on
// loading.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/Camera.h"
#include "gfx/CameraMan.h"
#include "gfx/DrawObjActorAnimated.h"
#include "gfx/DrawScreen.h"
#include "gfx/Frustum.h"
#include "gfx/GfxState.h"
#include "gfx/Spatial.h"
#include "gfx/XFileLoader.h"
#include "GfxTestSupport.h"

using GfxTest::ReadAll;

using Geometry::Quaternion;
using Geometry::Vector3;

namespace {

// ---- The binary form, token by token from the text ----

class BinaryWriter {
public:
    std::string Convert(const std::string& text) {
        // "xof 0303txt 0032" -> "xof 0303bin 0032"
        m_out = text.substr(0, 8) + "bin " + text.substr(12, 4);
        m_doubles = text.substr(12, 4) == "0064";  // float lists of 8-byte numbers
        m_p = text.c_str() + 16;
        m_end = text.c_str() + text.size();
        while (Skip()) {
            const char c = *m_p;
            if (c == '{' || c == '}') {
                FlushNumbers();
                if (c == '}' && m_template > 0 && --m_template == 0) m_inTemplate = false;
                if (c == '{' && m_inTemplate) ++m_template;
                Word(c == '{' ? 0x0A : 0x0B);
                ++m_p;
            } else if (c == '"') {
                FlushNumbers();
                const char* s = ++m_p;
                while (*m_p != '"') ++m_p;
                Word(0x02);
                Dword(static_cast<uint32_t>(m_p - s));
                m_out.append(s, m_p);
                Word(0x14);  // the string's terminating ';'
                ++m_p;
            } else if (c == '<') {
                Guid();
            } else if (m_inTemplate && std::strchr("[].;", c)) {
                Word(c == '[' ? 0x0E : c == ']' ? 0x0F : c == '.' ? 0x12 : 0x14);
                ++m_p;
            } else if (c == ';' || c == ',') {
                ++m_p;  // separators are implied by the lists
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                Number();
            } else {
                Name();
            }
        }
        FlushNumbers();
        return m_out;
    }

private:
    bool Skip() {
        while (m_p < m_end && std::strchr(" \t\r\n", *m_p)) ++m_p;
        return m_p < m_end;
    }
    void Word(uint16_t v) { m_out.append(reinterpret_cast<const char*>(&v), 2); }
    void Dword(uint32_t v) { m_out.append(reinterpret_cast<const char*>(&v), 4); }
    void Name() {
        FlushNumbers();
        const char* s = m_p;
        while (m_p < m_end && !std::strchr(" \t\r\n{};,[]\"", *m_p)) ++m_p;
        const std::string w(s, m_p);
        static const std::pair<const char*, uint16_t> kKeywords[] = {
            {"WORD", 0x28}, {"DWORD", 0x29}, {"FLOAT", 0x2A}, {"DOUBLE", 0x2B}, {"CHAR", 0x2C}, {"UCHAR", 0x2D},
            {"SWORD", 0x2E}, {"SDWORD", 0x2F}, {"STRING", 0x31}, {"array", 0x34}};
        if (w == "template") {
            Word(0x1F);
            m_inTemplate = true;
            return;
        }
        if (m_inTemplate) {
            for (const auto& k : kKeywords) {
                if (w == k.first) return Word(k.second);
            }
        }
        Word(0x01);
        Dword(static_cast<uint32_t>(w.size()));
        m_out += w;
    }
    void Guid() {
        FlushNumbers();
        const char* s = ++m_p;
        while (*m_p != '>') ++m_p;
        const std::string g(s, m_p++);
        Word(0x05);
        Dword(static_cast<uint32_t>(std::stoul(g.substr(0, 8), nullptr, 16)));
        Word(static_cast<uint16_t>(std::stoul(g.substr(9, 4), nullptr, 16)));
        Word(static_cast<uint16_t>(std::stoul(g.substr(14, 4), nullptr, 16)));
        const std::string rest = g.substr(19, 4) + g.substr(24, 12);
        for (size_t i = 0; i < 16; i += 2) m_out += static_cast<char>(std::stoul(rest.substr(i, 2), nullptr, 16));
    }
    // Runs of whole numbers make an integer list, runs of fractions a float list.
    void Number() {
        const char* s = m_p;
        while (m_p < m_end && !std::strchr(" \t\r\n{};,", *m_p)) ++m_p;
        const std::string n(s, m_p);
        if (m_inTemplate) {  // array sizes
            Word(0x03);
            Dword(static_cast<uint32_t>(std::stoul(n)));
            return;
        }
        const bool isFloat = n.find_first_of(".eE") != std::string::npos;
        if (!m_numbers.empty() && isFloat != m_floats) FlushNumbers();
        m_floats = isFloat;
        m_numbers.push_back(n);
    }
    void FlushNumbers() {
        if (m_numbers.empty()) return;
        Word(m_floats ? 0x07 : 0x06);
        Dword(static_cast<uint32_t>(m_numbers.size()));
        for (const std::string& n : m_numbers) {
            if (m_floats && m_doubles) {
                const double d = std::stod(n);
                m_out.append(reinterpret_cast<const char*>(&d), 8);
            } else if (m_floats) {
                const float f = std::stof(n);
                m_out.append(reinterpret_cast<const char*>(&f), 4);
            } else {
                Dword(static_cast<uint32_t>(std::stoul(n)));
            }
        }
        m_numbers.clear();
    }

    std::string m_out;
    const char* m_p = nullptr;
    const char* m_end = nullptr;
    bool m_inTemplate = false;
    int m_template = 0;
    std::vector<std::string> m_numbers;
    bool m_floats = false;
    bool m_doubles = false;
};

// ---- The compressed form: the body in MSZIP blocks ----
// Each block of at most 32 KiB: its size, the compressed size with the "CK"
// that starts it, and raw deflate data that may refer back to the previous
// block. The header names "tzip" (text inside) or "bzip" (binary inside).
std::string Mszip(const std::string& file) {
    const std::string form = file.substr(8, 4) == "txt " ? "tzip" : "bzip";
    std::string out = file.substr(0, 8) + form + file.substr(12, 4);
    const std::string body = file.substr(16);
    const uint32_t total = static_cast<uint32_t>(file.size());
    out.append(reinterpret_cast<const char*>(&total), 4);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    constexpr size_t kBlock = 32768;
    for (size_t at = 0; at < body.size(); at += kBlock) {
        const size_t n = std::min(kBlock, body.size() - at);
        deflateReset(&z);
        if (at > 0) deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body.data() + at - kBlock), kBlock);
        std::vector<unsigned char> packed(deflateBound(&z, n) + 16);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
        z.avail_in = static_cast<uInt>(n);
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        const uint16_t size = static_cast<uint16_t>(n);
        const uint16_t csize = static_cast<uint16_t>(packed.size() - z.avail_out + 2);
        out.append(reinterpret_cast<const char*>(&size), 2);
        out.append(reinterpret_cast<const char*>(&csize), 2);
        out += "CK";
        out.append(reinterpret_cast<const char*>(packed.data()), csize - 2u);
    }
    deflateEnd(&z);
    return out;
}

// ---- The fixtures' text ----

const char* kTemplates = R"(template Header {
 <3D82AB43-62DA-11cf-AB39-0020AF71E433>
 WORD major;
 WORD minor;
 DWORD flags;
}

template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}

template MeshFace {
 <3D82AB5F-62DA-11cf-AB39-0020AF71E433>
 DWORD nFaceVertexIndices;
 array DWORD faceVertexIndices[nFaceVertexIndices];
}

template Mesh {
 <3D82AB44-62DA-11cf-AB39-0020AF71E433>
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nFaces;
 array MeshFace faces[nFaces];
 [...]
}

template FrameTransformMatrix {
 <F6F23F41-7686-11cf-8F52-0040333594A3>
 array FLOAT matrix[16];
}

template VertexDuplicationIndices {
 <B8D65549-D7C9-4995-89CF-53A9A8B031E3>
 DWORD nIndices;
 DWORD nOriginalVertices;
 array DWORD indices[nIndices];
}

Header {
 1;
 0;
 1;
}
)";

std::string Matrix(float tz) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(6);
    o << "1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,"
      << "0.000000,0.000000," << tz << ",1.000000;;";
    return o.str();
}

// Two materials, one with an escaped Windows path beside the model, one
// with an empty name; a panel of 2 x 2 drawn from both sides; an object the
// reader does not use.
std::string StaticText() {
    std::string s = std::string("xof 0303txt 0032\n") + kTemplates + R"(
Material Lit {
 0.800000;0.200000;0.200000;1.000000;;
 10.000000;
 0.500000;0.500000;0.500000;;
 0.000000;0.000000;0.000000;;
 TextureFileName {
  ".\\tex.png";
 }
}

Material Plain {
 0.200000;0.800000;0.200000;1.000000;;
 0.000000;
 0.000000;0.000000;0.000000;;
 0.000000;0.000000;0.000000;;
 TextureFilename {
  "";
 }
}

Frame Scene_Root {
 FrameTransformMatrix {
  )" + Matrix(0.0f) + R"(
 }
 Frame Panel {
  FrameTransformMatrix {
   )" + Matrix(0.0f) + R"(
  }
  Mesh PanelMesh {
   4;
   -1.000000;-1.000000;0.000000;,
   1.000000;-1.000000;0.000000;,
   -1.000000;1.000000;0.000000;,
   1.000000;1.000000;0.000000;;
   4;
   3;0,2,1;,
   3;1,2,3;,
   3;0,1,2;,
   3;1,3,2;;
   MeshNormals {
    4;
    0.000000;0.000000;-1.000000;,
    0.000000;0.000000;-1.000000;,
    0.000000;0.000000;-1.000000;,
    0.000000;0.000000;-1.000000;;
    4;
    3;0,2,1;,
    3;1,2,3;,
    3;0,1,2;,
    3;1,3,2;;
   }
   MeshTextureCoords {
    4;
    0.000000;1.000000;,
    1.000000;1.000000;,
    0.000000;0.000000;,
    1.000000;0.000000;;
   }
   MeshMaterialList {
    2;
    4;
    0,
    0,
    1,
    1;;
    {Lit}
    {Plain}
   }
   VertexDuplicationIndices {
    4;
    4;
    0,
    1,
    2,
    3;
   }
  }
 }
}
)";
    return s;
}

// Hand-written style: whole numbers where floats belong, one material index
// for all faces, an object of a type the reader does not know.
std::string WholeNumbersText() {
    return R"(xof 0303txt 0032
Frame Board {
 FrameTransformMatrix {
  1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;
 }
 Gizmo {
  1;
 }
 Mesh {
  4;
  -1;-1;0;,
  1;-1;0;,
  -1;1;0;,
  1;1;0;;
  4;
  3;0,2,1;,
  3;1,2,3;,
  3;0,1,2;,
  3;1,3,2;;
  MeshMaterialList {
   1;
   1;
   0;;
   Material {
    1,1,1,1;;
    0;
    0,0,0;;
    0,0,0;;
   }
  }
 }
}
)";
}

constexpr int kChainBones = 27;
constexpr int kBones = 2 * kChainBones;    // 54
constexpr int kTips = 117 - 1 - kBones;     // frames that only move: 62
constexpr float kSegment = 2.0f / kChainBones;

// Two strips standing side by side (z up, as characters are stored), each
// along a chain of 27 bones; 62 more frames hang off the bones; an
// animation set moves all 117 frames, bending the chains.
std::string SkinnedText() {
    std::ostringstream x;
    x.setf(std::ios::fixed);
    x.precision(6);
    x << "xof 0303txt 0032\n" << kTemplates << "\nAnimTicksPerSecond {\n 100;\n}\n\nFrame Root {\n FrameTransformMatrix {\n  "
      << Matrix(0.0f) << "\n }\n";
    auto bone = [](int b) { return "B" + std::to_string(b); };
    for (int chain = 0; chain < 2; ++chain) {
        for (int s = 0; s < kChainBones; ++s) {
            const int b = chain * kChainBones + s;
            x << " Frame " << bone(b) << " {\n  FrameTransformMatrix {\n   " << Matrix(s == 0 ? 0.0f : kSegment) << "\n  }\n";
            for (int t = b; t < kTips; t += kBones) x << "  Frame Tip" << t << " {\n   FrameTransformMatrix {\n    " << Matrix(0.0f) << "\n   }\n  }\n";
        }
        for (int s = 0; s < kChainBones; ++s) x << " }\n";
    }
    // One quad per bone, both windings, four vertices of its own.
    x << " Mesh Strips {\n  " << kBones * 4 << ";\n";
    for (int b = 0; b < kBones; ++b) {
        const int s = b % kChainBones;
        const float x0 = b < kChainBones ? -1.0f : 0.1f, x1 = x0 + 0.9f;
        const float z0 = s * kSegment, z1 = z0 + kSegment;
        x << "  " << x0 << ";0.000000;" << z0 << ";,\n  " << x1 << ";0.000000;" << z0 << ";,\n  " << x0 << ";0.000000;" << z1
          << ";,\n  " << x1 << ";0.000000;" << z1 << (b + 1 == kBones ? ";;\n" : ";,\n");
    }
    x << "  " << kBones * 4 << ";\n";
    for (int b = 0; b < kBones; ++b) {
        const int v = 4 * b;
        x << "  3;" << v << "," << v + 2 << "," << v + 1 << ";,\n  3;" << v + 1 << "," << v + 2 << "," << v + 3 << ";,\n  3;"
          << v << "," << v + 1 << "," << v + 2 << ";,\n  3;" << v + 1 << "," << v + 3 << "," << v + 2
          << (b + 1 == kBones ? ";;\n" : ";,\n");
    }
    x << "  MeshMaterialList {\n   1;\n   1;\n   0;;\n   Material {\n    0.900000;0.900000;0.300000;1.000000;;\n"
         "    0.000000;\n    0.000000;0.000000;0.000000;;\n    0.000000;0.000000;0.000000;;\n   }\n  }\n";
    x << "  XSkinMeshHeader {\n   1;\n   1;\n   " << kBones << ";\n  }\n";
    for (int b = 0; b < kBones; ++b) {
        const int s = b % kChainBones;
        x << "  SkinWeights {\n   \"" << bone(b) << "\";\n   4;\n   " << 4 * b << "," << 4 * b + 1 << "," << 4 * b + 2 << ","
          << 4 * b + 3 << ";\n   1.000000,1.000000,1.000000,1.000000;\n   " << Matrix(-s * kSegment) << "\n  }\n";
    }
    x << " }\n}\n\nAnimationSet Bend {\n";
    auto channel = [&](const std::string& frame, float rest, float angle) {
        // Rotation keys are stored conjugated: (w, -x, -y, -z) of the turn about y.
        const float w = std::cos(angle / 2), y = -std::sin(angle / 2);
        x << " Animation {\n  {" << frame << "}\n  AnimationKey {\n   0;\n   2;\n   0;4;1.000000,0.000000,0.000000,0.000000;;,\n"
          << "   100;4;" << w << ",0.000000," << y << ",0.000000;;;\n  }\n  AnimationKey {\n   2;\n   2;\n   0;3;0.000000,0.000000,"
          << rest << ";;,\n   100;3;0.000000,0.000000," << rest << ";;;\n  }\n }\n";
    };
    channel("Root", 0.0f, 0.0f);
    for (int b = 0; b < kBones; ++b) channel(bone(b), b % kChainBones == 0 ? 0.0f : kSegment, 0.04f);
    for (int t = 0; t < kTips; ++t) channel("Tip" + std::to_string(t), 0.0f, 0.3f);
    x << "}\n";
    return x.str();
}

std::string WriteModel(const std::string& dir, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(dir + "/Models");
    const std::string path = dir + "/Models/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// An engine, the scene and a camera looking at (0, 1, 0) from 6 in front.
class XFileForms : public ::testing::Test {
protected:
    static constexpr int kSize = 96;

    void SetUp() override {
        std::string err;
        engine = GfxTest::OpenEngine(window, kSize, kSize, &err);
        ASSERT_NE(engine, nullptr) << err;
        core = engine->GetCore();
        core->SetLostSleepMs(0);
        sm = engine->GetStateMan();
        ASSERT_TRUE(sm->LoadEffect(11, "Effects/Mesh.fx"));
        ASSERT_TRUE(sm->LoadEffect(12, "Effects/Skinned.fx"));
        ds = Gfx::DrawScreen::Create();
        ds->Initialize("Config/Config.ini");
        const Vector3 eye(0, 1, 6), at(0, 1, 0);
        ds->GetCameraMan()->LoadCamera(0, eye, at, Vector3(0, 1, 0), -2.0f, 2.5f, 1.0f, 400.0f,
                                       std::make_shared<Gfx::Frustum>(0.9f, 1.0f, 0.5f, 500.0f));
        ds->SetActiveCamera(0);
        ds->GetActiveCamera()->SetFixedPoint(at);
        ds->GetActiveCamera()->SetEye(eye);
        dir = ::testing::TempDir() + "mirav_xforms_" + std::to_string(getpid());
    }
    void TearDown() override {
        Gfx::DrawScreen::Destroy();
        Gfx::GfxEngine::Release();
        window.Destroy();
        Platform::ShutdownVideo();
        std::filesystem::remove_all(dir);
    }
    std::vector<uint8_t> Frame(unsigned ms) {
        ds->Update(ms);
        return GfxTest::RenderCaptured(*core);
    }
    // The render state of model `tag` drawn as a plain mesh.
    bool MeshState(int tag, Gfx::GfxState& state) {
        state.technique = "Mesh";
        return sm->RequestModel(tag, state.model) && sm->RequestEffect(11, state.effect);
    }
    static bool CentreCovered(const std::vector<uint8_t>& px) {
        const size_t i = (static_cast<size_t>(kSize / 2) * kSize + kSize / 2) * 4;
        return i + 3 < px.size() && (px[i] != px[0] || px[i + 1] != px[1] || px[i + 2] != px[2]);
    }

    Platform::Window window;
    Gfx::GfxEngine* engine = nullptr;
    Gfx::D3D9Core* core = nullptr;
    Gfx::StateMan* sm = nullptr;
    Gfx::DrawScreen* ds = nullptr;
    std::string dir;
};

}  // namespace

TEST_F(XFileForms, EveryFormLoadsThroughTheGamesLoaderAndDraws) {
    const std::string text = StaticText(), skinned = SkinnedText();
    BinaryWriter toBinary;
    const std::string binary = toBinary.Convert(text), skinnedBinary = BinaryWriter().Convert(skinned);
    std::string text64 = text;
    text64.replace(12, 4, "0064");
    ASSERT_GT(skinned.size(), 2 * 32768u) << "the skinned text spans several compressed blocks";
    struct Row {
        const char* what;
        std::string bytes;
        bool skinned;
        const char* header;
    } rows[] = {
        {"text with templates, escaped and empty texture names", text, false, "xof 0303txt 0032"},
        {"binary", binary, false, "xof 0303bin 0032"},
        {"binary, 64-bit floats", BinaryWriter().Convert(text64), false, "xof 0303bin 0064"},
        {"compressed text", Mszip(text), false, "xof 0303tzip0032"},
        {"compressed binary", Mszip(binary), false, "xof 0303bzip0032"},
        {"whole numbers and an object the reader does not use", WholeNumbersText(), false, "xof 0303txt 0032"},
        {"skinned and animated, text", skinned, true, "xof 0303txt 0032"},
        {"skinned and animated, compressed text", Mszip(skinned), true, "xof 0303tzip0032"},
        {"skinned and animated, compressed binary", Mszip(skinnedBinary), true, "xof 0303bzip0032"},
    };
    // The texture the escaped Windows name points at, beside the models.
    std::filesystem::create_directories(dir + "/Models");
    std::filesystem::copy_file(GfxTest::WriteSolidPng("xforms_tex.png", 4, 4, 20, 40, 230, 255), dir + "/Models/tex.png",
                               std::filesystem::copy_options::overwrite_existing);
    int tag = 100, id = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(r.bytes.substr(0, 16), r.header);
        const std::string path = WriteModel(dir, "form" + std::to_string(tag) + ".x", r.bytes);
        // What the loader makes of it.
        Gfx::XScene scene;
        std::string err;
        ASSERT_TRUE(Gfx::LoadXFile(path, scene, &err)) << err;
        if (!r.skinned) {
            ASSERT_EQ(scene.meshes.size(), 1u);
            EXPECT_EQ(scene.meshes[0].TriangleCount(), 4u);
            if (std::string(r.what).find("whole") == std::string::npos) {
                ASSERT_EQ(scene.materials.size(), 2u);
                EXPECT_EQ(scene.materials[0].texture, dir + "/Models/tex.png");
                EXPECT_TRUE(std::filesystem::is_regular_file(scene.materials[0].texture)) << "names the file beside the model";
                EXPECT_EQ(scene.materials[1].texture, "");
                EXPECT_EQ(scene.meshes[0].subsets.size(), 2u);
            } else {
                for (const Vector3& p : scene.meshes[0].positions) {
                    EXPECT_EQ(std::fabs(p.x), 1.0f);
                    EXPECT_EQ(std::fabs(p.y), 1.0f);
                }
            }
        } else {
            EXPECT_EQ(scene.frames.size(), 117u);
            ASSERT_EQ(scene.meshes.size(), 1u);
            EXPECT_EQ(scene.meshes[0].bones.size(), static_cast<size_t>(kBones));
            ASSERT_EQ(scene.animations.size(), 1u);
            EXPECT_EQ(scene.animations[0].channels.size(), 117u);
            EXPECT_DOUBLE_EQ(scene.animations[0].PeriodSeconds(), 1.0);
        }

        // And drawn, as the game draws it.
        Gfx::GfxState state;
        if (!r.skinned) {
            ASSERT_TRUE(engine->LoadMeshModel(path, tag));
            ASSERT_TRUE(MeshState(tag, state));
            auto obj = ds->CreateObject(id++, Vector3(0, 1, 0), Quaternion(), Vector3(1, 1, 1), state);
            const auto px = Frame(16);
            GfxTest::DumpFrame(px, kSize, "xform_" + std::to_string(tag));
            EXPECT_GT(GfxTest::CoveredPixels(px), kSize * kSize / 10);
            EXPECT_TRUE(CentreCovered(px));
            ds->GetSpatial()->DestroyObject(id - 1);
        } else {
            ASSERT_TRUE(engine->LoadSkinnedModel(path, 2, tag));
            ASSERT_TRUE(sm->RequestModel(tag, state.model));
            ASSERT_TRUE(sm->RequestEffect(12, state.effect));
            state.technique = "Skinned";
            auto actor = ds->CreateAnimatedObject(id++, Vector3(0, 0, 0), Quaternion(), Vector3(1, 1, 1), state);
            const auto rest = Frame(16);
            EXPECT_GT(GfxTest::CoveredPixels(rest), kSize * kSize / 10);
            actor->PlayAnimation(0, 1.0f, 1.0f, true);
            Frame(500);
            const auto bent = Frame(400);
            GfxTest::DumpFrame(rest, kSize, "xform_" + std::to_string(tag) + "_rest");
            GfxTest::DumpFrame(bent, kSize, "xform_" + std::to_string(tag) + "_bent");
            EXPECT_GT(GfxTest::DifferingPixels(rest, bent), kSize * kSize / 50) << "the animation bends the strips";
            ds->GetSpatial()->DestroyObject(id - 1);
        }
        ++tag;
    }
}

// A stray comma before the material reference of the shipped quad made the
// importer read a null pointer and took the game down: now that file alone is
// refused, with a message naming it, and loading goes on.
TEST_F(XFileForms, AFileThatCrashesTheImporterIsRefusedAndLoadingGoesOn) {
    std::string quad = ReadAll("Models/Quad.x");
    ASSERT_FALSE(quad.empty()) << "the art pack is not generated";
    const size_t at = quad.find("   {Mat0}");
    ASSERT_NE(at, std::string::npos);
    quad.replace(at, 10, " ,  {Mat0}");
    const std::string damaged = WriteModel(dir, "Quad.x", quad);
    GfxTest::LogCapture log;
    EXPECT_FALSE(engine->LoadMeshModel(damaged, 1));
    EXPECT_FALSE(sm->Models().count(1));
    EXPECT_TRUE(log.Has(damaged + ": the model importer crashed (SIGSEGV) on this file")) << log.All();
    EXPECT_TRUE(log.Has("not drawn")) << log.All();
    // The same fault where no text check can see it, and the smallest file
    // that shows the importer's fault (a material list promising a material
    // it does not give), each read through the loader.
    const std::string smallest =
        "xof 0303txt 0032\nMesh {\n 1; 0.0;0.0;0.0;;\n 1; 3;0,0,0;;\n MeshMaterialList { 1; 1; 0;; }\n}\n";
    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {{"stray comma, compressed", Mszip(quad)},
                {"smallest, binary", BinaryWriter().Convert(smallest)},
                // The importer's second fault nearby: material indices for
                // faces the mesh does not have.
                {"indices for missing faces, binary",
                 BinaryWriter().Convert("xof 0303txt 0032\nMesh {\n 0;;\n 0;;\n MeshMaterialList { 1; 1; 0;; }\n}\n")}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Gfx::XScene scene;
        std::string err;
        EXPECT_FALSE(Gfx::LoadXFileFromMemory(r.bytes.data(), r.bytes.size(), scene, &err, "bad.x"));
        EXPECT_EQ(err, "bad.x: the model importer crashed (SIGSEGV) on this file");
        EXPECT_TRUE(scene.frames.empty() && scene.meshes.empty());
    }
    // The game goes on: the next models load and draw.
    ASSERT_TRUE(engine->LoadMeshModel("Models/Quad.x", 2));
    ASSERT_TRUE(engine->LoadSkinnedModel("Models/AngelCharacter.x", 2, 3));
    ASSERT_TRUE(engine->LoadMeshModel("Models/Block.x", 4));
    Gfx::GfxState state;
    ASSERT_TRUE(MeshState(4, state));
    ds->CreateObject(1, Vector3(0, 1, 0), Quaternion(), Vector3(3, 3, 3), state);
    EXPECT_TRUE(CentreCovered(Frame(16)));
}

// What other exporters write besides: a Header object, both kinds of
// comment, double-precision numbers (0064) in every form C reads ("1.",
// ".0", "+1.0", "1e0"), vertex colours, a material the faces do not use, and
// animation keys stored as whole matrices (key type 4) with AnimationOptions.
// It loads, its matrix keys become the channel of its frame, and it draws.
TEST_F(XFileForms, ExporterExtrasAndMatrixKeysLoadAndDraw) {
    const std::string text = R"(xof 0303txt 0064
// written as an exporter that stores whole matrices per key
Header {
 1;
 0;
 1;
}
# a hash comment
Frame Root {
 FrameTransformMatrix {
  1.000000,0.000000,0.000000,0.000000,
  0.000000,1.000000,0.000000,0.000000,
  0.000000,0.000000,1.000000,0.000000,
  0.000000,0.000000,0.000000,1.000000;;
 }
 Mesh Board {
  4;
  -1.;-1e0;.0;,
  +1.0;-1.000000;-.0;,
  -1.000000;1.;0.;,
  1.0E+00;10e-1;0.000000;;
  4;
  3;0,2,1;,
  3;1,2,3;,
  3;0,1,2;,
  3;1,3,2;;
  MeshVertexColors {
   4;
   0;1.000000;0.000000;0.000000;1.000000;;,
   1;0.000000;1.000000;0.000000;1.000000;;,
   2;0.000000;0.000000;1.000000;1.000000;;,
   3;1.000000;1.000000;1.000000;1.000000;;;
  }
  MeshMaterialList {
   2;
   1;
   0;;
   Material Grey {
    0.700000;0.700000;0.700000;1.000000;;
    0.000000;
    0.000000;0.000000;0.000000;;
    0.000000;0.000000;0.000000;;
   }
   Material Unused {
    1.000000;1.000000;1.000000;1.000000;;
    0.000000;
    0.000000;0.000000;0.000000;;
    0.000000;0.000000;0.000000;;
   }
  }
 }
}
AnimationSet Slide {
 Animation {
  {Root}
  AnimationKey {
   4;
   2;
   0;16;1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000;;,
   4800;16;1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,2.000000,0.000000,0.000000,1.000000;;;
  }
  AnimationOptions {
   1;
   0;
  }
 }
}
)";
    const std::string path = WriteModel(dir, "extras.x", text);
    Gfx::XScene scene;
    std::string err;
    ASSERT_TRUE(Gfx::LoadXFile(path, scene, &err)) << err;
    ASSERT_EQ(scene.meshes.size(), 1u);
    EXPECT_EQ(scene.meshes[0].TriangleCount(), 4u);
    for (const Vector3& p : scene.meshes[0].positions) {
        EXPECT_FLOAT_EQ(std::fabs(p.x), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(p.y), 1.0f);
        EXPECT_EQ(p.z, 0.0f);
    }
    EXPECT_EQ(scene.materials.size(), 2u);
    ASSERT_EQ(scene.animations.size(), 1u);
    ASSERT_EQ(scene.animations[0].channels.size(), 1u);
    const Gfx::XChannel& ch = scene.animations[0].channels[0];
    EXPECT_EQ(ch.frameName, "Root");
    // The matrices' translations become position keys: 0, then 2 along x.
    ASSERT_EQ(ch.positions.size(), 2u);
    EXPECT_NEAR(ch.positions.front().value.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ch.positions.back().value.x, 2.0f, 1e-5f);
    EXPECT_DOUBLE_EQ(ch.positions.back().time, 4800.0);
    EXPECT_DOUBLE_EQ(scene.animations[0].PeriodSeconds(), 1.0);

    ASSERT_TRUE(engine->LoadMeshModel(path, 200));
    Gfx::GfxState state;
    ASSERT_TRUE(MeshState(200, state));
    ds->CreateObject(1, Vector3(0, 1, 0), Quaternion(), Vector3(1, 1, 1), state);
    const auto px = Frame(16);
    GfxTest::DumpFrame(px, kSize, "xform_extras");
    EXPECT_GT(GfxTest::CoveredPixels(px), kSize * kSize / 10);
    EXPECT_TRUE(CentreCovered(px));
}

// The game loads its model list as a batch: one importer process reads every
// file in turn. A file that crashes it is refused as before, and only that
// file: the next ones load, in a new process.
TEST_F(XFileForms, ABatchUsesOneImporterProcessAndACrashCostsOnlyItsFile) {
    std::string quad = ReadAll("Models/Quad.x");
    ASSERT_FALSE(quad.empty()) << "the art pack is not generated";
    quad.replace(quad.find("   {Mat0}"), 10, " ,  {Mat0}");
    const std::string damaged = WriteModel(dir, "Quad.x", quad);
    {
        const Gfx::XFileBatch batch;
        EXPECT_EQ(Gfx::XFileBatch::ImporterProcesses(), 0) << "started at the first file";
        Gfx::XScene scene;
        std::string err;
        for (const char* model : {"Models/Quad.x", "Models/AngelCharacter.x", "Models/Block.x", "Models/Flag.x"}) {
            EXPECT_TRUE(Gfx::LoadXFile(model, scene, &err)) << err;
            EXPECT_FALSE(scene.meshes.empty()) << model;
        }
        EXPECT_EQ(Gfx::XFileBatch::ImporterProcesses(), 1);
        {
            const Gfx::XFileBatch inner;  // nested: the same process
            EXPECT_FALSE(Gfx::LoadXFile(damaged, scene, &err));
            EXPECT_EQ(err, damaged + ": the model importer crashed (SIGSEGV) on this file");
            EXPECT_TRUE(scene.meshes.empty());
        }
        EXPECT_TRUE(Gfx::LoadXFile("Models/AngelCharacter.x", scene, &err)) << err;
        EXPECT_TRUE(scene.HasSkin());
        // Through the engine, drawn as ever.
        ASSERT_TRUE(engine->LoadMeshModel("Models/Block.x", 4));
        EXPECT_EQ(Gfx::XFileBatch::ImporterProcesses(), 2) << "one more after the crash";
        Gfx::GfxState state;
        ASSERT_TRUE(MeshState(4, state));
        ds->CreateObject(1, Vector3(0, 1, 0), Quaternion(), Vector3(3, 3, 3), state);
        EXPECT_TRUE(CentreCovered(Frame(16)));
    }
    EXPECT_EQ(Gfx::XFileBatch::ImporterProcesses(), 0) << "the process went with the batch";
}
