/*
 * Checks meshes from three sources: generated primitives, pieces joined by Combine or Append, and
 * OBJ or JSON text. Validate returns an empty string for a sound mesh, and positions are compared
 * through ExpectNear to allow for rounding. The parser tests pass literals along with a made-up
 * file name, which has to come back in the ContentError when the text is bad.
 */
#include <gtest/gtest.h>

#include "engine/content/ContentError.h"
#include "engine/render/MeshContent.h"

namespace eng {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MeshPrimitives, FacesPointOutAndSizesMatch) {
  struct Case {
    PrimitiveType type;
    Vec3 size;
  };
  std::vector<std::pair<Case, int>> cases;
  for (const Case& c : {Case{PrimitiveType::Cube, {1, 1, 1}}, Case{PrimitiveType::Sphere, {1, 1, 1}},
                        Case{PrimitiveType::Capsule, {1, 2, 1}}, Case{PrimitiveType::Cylinder, {1, 2, 1}},
                        Case{PrimitiveType::Plane, {10, 0, 10}}, Case{PrimitiveType::Quad, {1, 1, 0}}})
    for (int segments : {24, 8}) cases.push_back({c, segments});
  // Six shapes at two segment counts make twelve cases; the traces tell which one failed.
  for (const auto& [c, segments] : cases) {
    SCOPED_TRACE(PrimitiveTypeName(c.type));
    SCOPED_TRACE(segments);
    auto m = Mesh::CreatePrimitive(c.type, segments);
    EXPECT_EQ(m->Validate(), "");
    ExpectNear(m->GetBounds().Size(), c.size, 1e-3f);
    const auto& v = m->Vertices();
    const auto& n = m->Normals();
    const auto tris = m->Triangles();
    ASSERT_FALSE(tris.empty());
    int inward = 0;
    for (std::size_t t = 0; t < tris.size(); t += 3) {
      // The cross product of two edges takes its direction from the vertex order, so a triangle
      // wound the wrong way gives a negative dot product with its own normals.
      const Vec3 face = Vec3::Cross(v[tris[t + 1]] - v[tris[t]], v[tris[t + 2]] - v[tris[t]]);
      // A triangle with almost no area has no usable direction and would be counted as inward by
      // chance.
      if (face.SqrMagnitude() < 1e-12f) continue;
      const Vec3 avg = n[tris[t]] + n[tris[t + 1]] + n[tris[t + 2]];
      inward += Vec3::Dot(face, avg) <= 0;
      // Closed shapes: the face also points away from the centre.
      if (c.type != PrimitiveType::Plane && c.type != PrimitiveType::Quad) {
        // The centroid serves as the outward direction, which works only for shapes built around
        // the origin. Flat shapes have no inside and are left out.
        const Vec3 centre = (v[tris[t]] + v[tris[t + 1]] + v[tris[t + 2]]) / 3.0f;
        inward += Vec3::Dot(face, centre) <= 0;
      }
    }
    EXPECT_EQ(inward, 0);
  }
  // The quad faces a camera that looks along +Z.
  ExpectNear(Mesh::CreatePrimitive(PrimitiveType::Quad)->Normals()[0], Vec3::Back());
  // Fewer segments, far fewer triangles for round shapes; the usual shape has 24.
  EXPECT_LT(Mesh::CreatePrimitive(PrimitiveType::Sphere, 10)->Triangles().size() * 4,
            Mesh::CreatePrimitive(PrimitiveType::Sphere)->Triangles().size());
  EXPECT_EQ(Mesh::CreatePrimitive(PrimitiveType::Capsule, 24)->Triangles(),
            Mesh::CreatePrimitive(PrimitiveType::Capsule)->Triangles());
}

TEST(Mesh, CombineTransformsPiecesAndOffsetsIndices) {
  auto quad = Mesh::CreatePrimitive(PrimitiveType::Quad);
  auto cube = Mesh::CreatePrimitive(PrimitiveType::Cube);
  CombineInstance a{quad, -1, Mat4::Translate({10, 0, 0})};
  CombineInstance b{cube, -1, Mat4::TRS({0, 5, 0}, Quat::Euler(0, 90, 0), {2, 2, 2})};
  auto merged = Mesh::Combine({a, b});
  EXPECT_EQ(merged->VertexCount(), quad->VertexCount() + cube->VertexCount());
  EXPECT_EQ(merged->SubMeshCount(), 1);
  EXPECT_EQ(merged->Validate(), "");
  ExpectNear(merged->Vertices()[0], quad->Vertices()[0] + Vec3(10, 0, 0));
  // The quad reaches 0.5 from its centre, so x ends at 10 + 0.5. The cube, doubled in size,
  // reaches 1 from its centre at height 5, giving y = 6 and z = 1; the quarter turn does not alter
  // its extent.
  ExpectNear(merged->GetBounds().Max(), {10.5f, 6, 1});
  // Rotated normals stay unit length and turn with the piece.
  ExpectNear(merged->Normals()[quad->VertexCount()], Quat::Euler(0, 90, 0) * cube->Normals()[0]);
  const auto& idx = merged->GetTriangles(0);
  // The cube's vertices follow the quad's, so each of its indices has to grow by the quad's vertex
  // count. Without that, its triangles would use the quad's corners.
  EXPECT_EQ(idx[quad->Triangles().size()], cube->Triangles()[0] + quad->VertexCount());

  auto separate = Mesh::Combine({a, b}, false);
  EXPECT_EQ(separate->SubMeshCount(), 2);
}

TEST(Mesh, AppendKeepsSkinningData) {
  Mesh a("A"), b("B");
  a.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  a.SetTriangles({0, 1, 2});
  a.SetBindPoses({Mat4::Identity()});
  a.SetBoneWeights(std::vector<BoneWeight>(3, BoneWeight{{0, 0, 0, 0}, {1, 0, 0, 0}}));
  b = a;
  auto joined = Mesh::Append(a, b);
  EXPECT_EQ(joined->VertexCount(), 6);
  EXPECT_EQ(joined->Triangles(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(joined->BindPoses().size(), 2u);
  // Vertex 4 is the second one of b. Its bone 0 becomes 1 because b's bind pose comes after the
  // single one of a.
  EXPECT_EQ(joined->BoneWeights()[4].BoneIndex[0], 1);
  EXPECT_EQ(joined->Validate(), "");
}

TEST(Mesh, RefusesTrianglesPastTheVertices) {
  Mesh m;
  m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  EXPECT_FALSE(m.SetTriangles({0, 1, 3}));
  EXPECT_FALSE(m.SetTriangles({0, 1}));
  EXPECT_TRUE(m.SetTriangles({0, 2, 1}));
  // A blend shape needs one delta for each vertex, and this one has a single delta for three.
  EXPECT_FALSE(m.AddBlendShape({"Flat", {{0, 0, 0}}, {}}));
}

TEST(MeshContent, ParsesObjAndJson) {
  auto obj = ParseMeshObj(
      "# a square\nv 0 0 0\nv 0 1 0\nv 1 1 0\nv 1 0 0\nvt 0 0\nvn 0 0 -1\nusemtl a\nf 1/1/1 2/1/1 3/1/1 4/1/1\n"
      "usemtl b\nf -4 -2 -1\n",
      "content/test.obj");
  EXPECT_EQ(obj->SubMeshCount(), 2);
  EXPECT_EQ(obj->GetTriangles(0).size(), 6u);
  // Each usemtl opens a submesh. The four-cornered face above is split into two triangles, hence 6
  // indices; in this one the negative numbers count back from the latest vertex, so -4 -2 -1 means
  // vertices 1, 3 and 4.
  EXPECT_EQ(obj->GetTriangles(1).size(), 3u);
  EXPECT_EQ(obj->Validate(), "");

  auto json = ParseMeshJson(R"({"name": "Tri", "vertices": [[0,0,0],[0,1,0],[1,0,0]], "subMeshes": [[0,1,2]]})",
                            "content/tri.json");
  EXPECT_EQ(json->Name(), "Tri");
  // With edges (0,1,0) and (1,0,0), the cross product is (0,0,-1), which is Back.
  ExpectNear(json->Normals()[0], Vec3::Back());  // computed when absent
}

TEST(MeshContent, ErrorsNameFileAndField) {
  struct Bad {
    const char* text;
    bool obj;
    const char* where;
  };
  for (const Bad& b : {
           Bad{"v 0 0 0\nv 1 0 0\nf 1 2 3\n", true, "line 3"},
           Bad{"v 0 0 x\n", true, "line 1"},
           Bad{"v 0 0 0\nf 1 1\n", true, "line 2"},
           Bad{"frobnicate\n", true, "line 1"},
           Bad{"v 0 0 0\n", true, ""},
           Bad{R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "subMeshes": [[0,1,3]]})", false, "/subMeshes/0"},
           Bad{R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "subMeshes": [[0,1]]})", false, "/subMeshes/0"},
           Bad{R"({"vertices": [[0,0]], "subMeshes": [[]]})", false, "/vertices/0"},
           Bad{R"({"vertices": [[0,0,0]], "normals": [], "subMeshes": [[]]})", false, "/normals"},
           Bad{R"({"vertices": [[0,0,0]], "subMeshes": [[]], "colour": 1})", false, "/colour"},
       }) {
    SCOPED_TRACE(b.text);
    try {
      if (b.obj)
        ParseMeshObj(b.text, "content/m.obj");
      else
        ParseMeshJson(b.text, "content/m.json");
      ADD_FAILURE() << "accepted";
    } catch (const ContentError& e) {
      EXPECT_EQ(e.File(), b.obj ? "content/m.obj" : "content/m.json");
      EXPECT_EQ(e.Pointer(), b.where) << e.what();
    }
  }
}

}  // namespace
}  // namespace eng
