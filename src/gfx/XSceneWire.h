// The model reader's scene as bytes, to carry it out of the process that ran
// the importer; and the check every scene passes before the game takes it.
#pragma once

#include <cstddef>
#include <string>

namespace Gfx {

struct XScene;

std::string EncodeXScene(const XScene& scene);
// Reads bytes made by EncodeXScene, trusting nothing in them: false with the
// fault (scene left empty) when they are cut short, over-long or describe a
// scene CheckXScene refuses. Frames' children and mesh lists are rebuilt from
// the parents and meshes' frames.
bool DecodeXScene(const void* data, size_t size, XScene& out, std::string& why);

// Every index inside the scene, every number finite, every weight set summing
// to 1, parents before children: what drawing and animating rely on.
bool CheckXScene(const XScene& scene, std::string& why);

}  // namespace Gfx
