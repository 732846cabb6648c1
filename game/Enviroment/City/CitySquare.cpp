// The praça in the middle block: a paved round plaza with a fountain, benches on its rim and
// the spawn points round the fountain; paths out to the four sidewalks; trees in the lawns.
#include <cmath>

#include "game/Enviroment/City/CityGeneratorSteps.h"

namespace game::detail {

namespace {

// Half the width of the paths that run from the plaza to the sidewalks.
constexpr float kPathHalfWidth = 2.0f;

}  // namespace

void GenerateSquare(CityGen& g) {
  const CitySettings& s = g.S;
  CityLayout& L = g.L;
  const int block = L.BlockAt(s.SquareColumn(), s.SquareRow());
  const CityRect& inner = L.Blocks[block].Inner;
  const float kerb = s.KerbHeight;
  const eng::Vec3 centre = inner.Center(kerb);
  L.Square = {block, inner, centre, s.PlazaRadius, kPathHalfWidth};

  CityProp fountain;
  fountain.Kind = CityPropKind::Fountain;
  fountain.Block = block;
  fountain.Box.Center = {centre.x, kerb + 0.4f, centre.z};
  fountain.Box.Size = {s.FountainSize, 0.8f, s.FountainSize};
  L.Props.push_back(fountain);

  for (int k = 0; k < s.SpawnCount; ++k) {
    const float yaw = 360.0f * k / s.SpawnCount;
    L.SpawnPoints.push_back({centre + YawDirection(yaw) * s.SpawnRadius, yaw});
  }

  for (int k = 0; k < s.BenchCount; ++k) {
    const float yaw = 360.0f * (k + 0.5f) / s.BenchCount;
    CityProp bench;
    bench.Kind = CityPropKind::Bench;
    bench.Block = block;
    const eng::Vec3 at = centre + YawDirection(yaw) * (s.PlazaRadius - 1.2f);
    bench.Box.Center = {at.x, kerb + 0.25f, at.z};
    bench.Box.Size = {1.8f, 0.5f, 0.6f};
    bench.Box.YawDegrees = std::fmod(yaw + 180.0f, 360.0f);  // faces the fountain
    L.Props.push_back(bench);
  }

  // Trees on a grid centred on the fountain, kept off the plaza, the paths and the sidewalks.
  const float step = s.TreeSpacing;
  const float margin = 2.5f;
  const int reach = static_cast<int>(std::max(inner.Width(), inner.Depth()) / step) + 1;
  for (int a = -reach; a < reach; ++a)
    for (int b = -reach; b < reach; ++b) {
      const float dx = (a + 0.5f) * step, dz = (b + 0.5f) * step;
      const float x = centre.x + dx, z = centre.z + dz;
      if (!inner.Expanded(-margin).Contains(x, z)) continue;
      if (std::sqrt(dx * dx + dz * dz) < s.PlazaRadius + margin) continue;
      if (std::fabs(dx) < kPathHalfWidth + margin || std::fabs(dz) < kPathHalfWidth + margin) continue;
      CityProp tree;
      tree.Kind = CityPropKind::Tree;
      tree.Block = block;
      tree.Box.Center = {x, kerb + 1.5f, z};
      tree.Box.Size = {0.5f, 3.0f, 0.5f};
      L.Props.push_back(tree);
    }
}

}  // namespace game::detail
