#pragma once
// Meshes from content files.
//
// JSON (".json"):
//   {"name": "Sign", "vertices": [[x,y,z], ...], "normals": [[x,y,z], ...],
//    "uv": [[u,v], ...], "colors": [[r,g,b,a], ...], "subMeshes": [[i, i, i, ...], ...]}
//   Normals, uv and colours are optional (normals are computed when absent).
// OBJ subset (".obj"): "v x y z", "vt u v", "vn x y z", "f" with 3 or more corners of the
// forms i, i/t, i//n, i/t/n (negative indices count back), "usemtl" starting a new sub-mesh;
// "o", "g", "s", "mtllib" and comments are ignored. Faces are taken as written (clockwise
// from the front, as the game's meshes are).
// Every problem throws ContentError naming the file and the field (JSON pointer) or line.
#include <memory>
#include <string_view>

#include "engine/render/Mesh.h"

namespace eng {

class Content;

std::shared_ptr<Mesh> LoadMesh(const Content& content, std::string_view relativePath);
// The parsers on their own; `file` is the name errors carry.
std::shared_ptr<Mesh> ParseMeshJson(std::string_view text, const std::string& file);
std::shared_ptr<Mesh> ParseMeshObj(std::string_view text, const std::string& file);

}  // namespace eng
