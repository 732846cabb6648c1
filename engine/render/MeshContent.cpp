/*
 * Turns JSON and OBJ text into meshes, failing with an error that names the place instead of
 * returning a partial mesh. LoadMesh chooses by file extension; JSON goes through BuildMesh, which
 * ParseMeshJson shares, and OBJ goes through ParseMeshObj. Both routes set vertices before
 * triangles, because Mesh checks indices against the vertices it holds. Normals are computed only
 * when the source gives none, which needs the triangles in place, and the bounds come last.
 */
#include "engine/render/MeshContent.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "engine/content/Content.h"

namespace eng {

namespace {

// 4,194,304, the limit both for the JSON vertex array and for the distinct corners of an OBJ file.
constexpr std::size_t kMaxVertices = 1u << 22;

// Reads exactly n numbers. The code after each Fail relies on it throwing, since the elements are
// then used without another check.
std::vector<float> ReadTuple(const ContentReader& r, std::size_t n) {
  if (!r.IsArray() || r.Json().size() != n) r.Fail(fmt::format("expected an array of {} numbers", n));
  std::vector<float> out;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& v = r.Json()[i];
    if (!v.is_number() || !std::isfinite(v.get<double>())) r.Fail(fmt::format("expected an array of {} finite numbers", n));
    out.push_back(v.get<float>());
  }
  return out;
}

std::shared_ptr<Mesh> BuildMesh(const ContentReader& root) {
  auto mesh = std::make_shared<Mesh>();
  std::string name = "Mesh";
  root.Optional("name", name);
  mesh->SetName(name);
  std::vector<Vec3> v;
  for (const ContentReader& e : root.Array("vertices", 1, kMaxVertices)) {
    auto t = ReadTuple(e, 3);
    v.push_back({t[0], t[1], t[2]});
  }
  // Taken before the move, which empties v; the later arrays and indices are measured against it.
  const std::size_t n = v.size();
  mesh->SetVertices(std::move(v));
  // Passing n as both minimum and maximum asks for exactly one normal per vertex; uv and colours
  // do the same.
  if (auto normals = root.OptionalArray("normals", n, n)) {
    std::vector<Vec3> nn;
    for (const ContentReader& e : *normals) {
      auto t = ReadTuple(e, 3);
      nn.push_back(Vec3(t[0], t[1], t[2]).Normalized());
    }
    mesh->SetNormals(std::move(nn));
  }
  if (auto uv = root.OptionalArray("uv", n, n)) {
    std::vector<Vec2> out;
    for (const ContentReader& e : *uv) {
      auto t = ReadTuple(e, 2);
      out.push_back({t[0], t[1]});
    }
    mesh->SetUv(std::move(out));
  }
  if (auto colors = root.OptionalArray("colors", n, n)) {
    std::vector<Rgba> out;
    for (const ContentReader& e : *colors) {
      auto t = ReadTuple(e, 4);
      out.push_back({t[0], t[1], t[2], t[3]});
    }
    mesh->SetColors(std::move(out));
  }
  int sub = 0;
  // The position in this array is the sub-mesh number, and so the material slot.
  for (const ContentReader& s : root.Array("subMeshes", 1, 64)) {
    if (!s.IsArray()) s.Fail("expected an array of vertex indices");
    if (s.Json().size() % 3 != 0) s.Fail("expected a whole number of triangles (a multiple of 3 indices)");
    std::vector<std::uint32_t> idx;
    for (std::size_t i = 0; i < s.Json().size(); ++i) {
      const auto& j = s.Json()[i];
      // The comparison is made in long long before narrowing. Cast first, 4294967296 would wrap to
      // 0 and pass as a valid index.
      if (!j.is_number_integer() || j.get<long long>() < 0 || j.get<long long>() >= static_cast<long long>(n))
        s.Fail(fmt::format("index {} must be a vertex index 0..{}", i, n - 1));
      idx.push_back(static_cast<std::uint32_t>(j.get<long long>()));
    }
    // The result can be ignored: the loop above has already enforced the conditions on which
    // SetTriangles refuses.
    mesh->SetTriangles(std::move(idx), sub++);
  }
  // Comes after the known fields have been read. A misspelt optional field, such as "normal",
  // would otherwise go unnoticed.
  root.RejectUnknownFields();
  // There is at least one vertex, so an empty list here means that the field was absent.
  if (mesh->Normals().empty()) mesh->RecalculateNormals();
  mesh->RecalculateBounds();
  return mesh;
}

// The whole token must be a number, so "1.5x" fails. from_chars also accepts "inf" and "nan",
// which is why the result is tested for being finite.
bool ParseFloat(std::string_view s, float& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

}  // namespace

std::shared_ptr<Mesh> ParseMeshJson(std::string_view text, const std::string& file) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {  // out_of_range for numbers too large, too
    throw ContentError(file, "", fmt::format("not valid JSON ({})", e.what()));
  }
  ContentReader root(std::make_shared<const nlohmann::json>(std::move(j)), file);
  root.RequireObject();
  return BuildMesh(root);
}

// Reads line by line, collecting positions, uvs and normals in separate lists. Faces pick from
// these, and each new combination of the three becomes one output vertex, so corners that agree in
// all three share a vertex while a hard edge or uv seam splits it.
std::shared_ptr<Mesh> ParseMeshObj(std::string_view text, const std::string& file) {
  std::vector<Vec3> pos, nor;
  std::vector<Vec2> tex;
  // Output vertices are unique (position, uv, normal) triples.
  std::map<std::array<int, 3>, std::uint32_t> corners;
  std::vector<Vec3> outV, outN;
  std::vector<Vec2> outT;
  std::vector<std::vector<std::uint32_t>> subs(1);
  bool anyNormals = false, anyUv = false;
  int lineNo = 0;
  std::size_t start = 0;
  // The end of the text counts as a line end: start then becomes size + 1 and the loop stops. A
  // last line without a newline is therefore still read.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    ++lineNo;
    // The split is on '\n' alone, so files with Windows line ends leave a '\r' here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = fmt::format("line {}", lineNo);
    std::istringstream in(line);
    std::string tag;
    if (!(in >> tag) || tag[0] == '#') continue;
    std::vector<std::string> args;
    for (std::string a; in >> a;) args.push_back(a);
    auto floats = [&](std::size_t count) {
      // Only too few numbers are an error; extra ones, such as a fourth on "v", are ignored.
      if (args.size() < count) throw ContentError(file, where, fmt::format("\"{}\" needs {} numbers", tag, count));
      std::vector<float> f(count);
      for (std::size_t i = 0; i < count; ++i)
        if (!ParseFloat(args[i], f[i])) throw ContentError(file, where, fmt::format("\"{}\" is not a number", args[i]));
      return f;
    };
    if (tag == "v") {
      auto f = floats(3);
      pos.push_back({f[0], f[1], f[2]});
    } else if (tag == "vt") {
      auto f = floats(2);
      tex.push_back({f[0], f[1]});
    } else if (tag == "vn") {
      auto f = floats(3);
      nor.push_back(Vec3(f[0], f[1], f[2]).Normalized());
    } else if (tag == "f") {
      if (args.size() < 3) throw ContentError(file, where, "a face needs at least 3 corners");
      std::vector<std::uint32_t> face;
      for (const std::string& a : args) {
        // References are stored from 1, so that 0 can mean that the corner has no uv or no normal.
        std::array<int, 3> ref{0, 0, 0};
        // The sizes are those reached at this line, so a face can refer only to data above it, and
        // negative indices count back from here.
        std::array<std::size_t, 3> sizes{pos.size(), tex.size(), nor.size()};
        std::size_t p = 0;
        // For "5//7" the second piece is empty and ref[1] stays 0. For "5" the end of the text
        // acts as the slash, p moves past it and the loop ends.
        for (int part = 0; part < 3 && p <= a.size(); ++part) {
          std::size_t slash = a.find('/', p);
          if (slash == std::string::npos) slash = a.size();
          const std::string_view piece(a.data() + p, slash - p);
          if (!piece.empty()) {
            int idx = 0;
            auto [q, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), idx);
            if (ec != std::errc() || q != piece.data() + piece.size() || idx == 0)
              throw ContentError(file, where, fmt::format("bad face corner \"{}\"", a));
            // With 10 positions read, -1 resolves to 9 and is stored as 10, the same as a written
            // 10.
            const long long resolved = idx > 0 ? idx - 1 : static_cast<long long>(sizes[part]) + idx;
            if (resolved < 0 || resolved >= static_cast<long long>(sizes[part]))
              throw ContentError(file, where, fmt::format("face corner \"{}\" refers past the list", a));
            ref[part] = static_cast<int>(resolved) + 1;
          } else if (part == 0) {
            throw ContentError(file, where, fmt::format("face corner \"{}\" has no position", a));
          }
          p = slash + 1;
        }
        auto it = corners.find(ref);
        if (it == corners.end()) {
          if (outV.size() >= kMaxVertices) throw ContentError(file, where, "too many vertices");
          // The three lists grow together to stay parallel; missing parts get placeholders, and
          // the flags below decide whether the uv and normal lists are used at all.
          outV.push_back(pos[ref[0] - 1]);
          outT.push_back(ref[1] ? tex[ref[1] - 1] : Vec2{});
          outN.push_back(ref[2] ? nor[ref[2] - 1] : Vec3{});
          anyUv |= ref[1] != 0;
          anyNormals |= ref[2] != 0;
          it = corners.emplace(ref, static_cast<std::uint32_t>(outV.size() - 1)).first;
        }
        face.push_back(it->second);
      }
      // Splits the face into a fan from its first corner, keeping the winding: five corners give
      // (0,1,2), (0,2,3) and (0,3,4).
      for (std::size_t i = 1; i + 1 < face.size(); ++i) subs.back().insert(subs.back().end(), {face[0], face[i], face[i + 1]});
    } else if (tag == "usemtl") {
      // A "usemtl" before the first face, or two in a row, adds no empty sub-mesh. The material
      // name itself is not used.
      if (!subs.back().empty()) subs.emplace_back();
      if (subs.size() > 64) throw ContentError(file, where, "too many sub-meshes");
    } else if (tag == "o" || tag == "g" || tag == "s" || tag == "mtllib") {
      continue;
    } else {
      throw ContentError(file, where, fmt::format("unknown statement \"{}\"", tag));
    }
  }
  // Output vertices come only from face corners, so a file with nothing but "v" lines ends here.
  if (outV.empty()) throw ContentError(file, "", "no faces");
  auto mesh = std::make_shared<Mesh>("Mesh");
  mesh->SetVertices(std::move(outV));
  if (anyUv) mesh->SetUv(std::move(outT));
  for (std::size_t s = 0; s < subs.size(); ++s) mesh->SetTriangles(std::move(subs[s]), static_cast<int>(s));
  if (anyNormals) {
    mesh->SetNormals(std::move(outN));
  } else {
    mesh->RecalculateNormals();
  }
  mesh->RecalculateBounds();
  return mesh;
}

std::shared_ptr<Mesh> LoadMesh(const Content& content, std::string_view relativePath) {
  const std::string file = Content::DisplayName(relativePath);
  const std::filesystem::path path = content.Resolve(relativePath);
  // The comparison is case-sensitive: ".JSON" and ".OBJ" are refused below.
  if (path.extension() == ".json") {
    ContentDocument doc = content.LoadJson(relativePath);
    ContentReader r = doc.Reader();
    r.RequireObject();
    return BuildMesh(r);
  }
  if (path.extension() != ".obj") throw ContentError(file, "", "a mesh file must be .json or .obj");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(file, "", "cannot be opened");
  std::ostringstream ss;
  ss << in.rdbuf();
  auto mesh = ParseMeshObj(ss.str(), file);
  // The OBJ parser gives a fixed name, so the file name without its extension replaces it. A JSON
  // mesh keeps the name from its own field.
  mesh->SetName(path.stem().string());
  return mesh;
}

}  // namespace eng
