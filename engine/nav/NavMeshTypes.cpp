/*
 * Checks build settings and obstacle shapes, measures paths and tests points against obstacles.
 * Both Validate methods return at the first problem with a message that names the values, and an
 * empty string means the values can be used.
 */
#include "engine/nav/NavMeshTypes.h"

#include <cmath>

#include <fmt/format.h>

namespace eng {

namespace {
bool Finite(float v) { return std::isfinite(v); }
bool Finite(Vec3 v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
}  // namespace

// Tests are written as !(x >= 0) and not x < 0 because a NaN fails every ordered comparison and so
// is refused too.
std::string NavMeshBuildSettings::Validate() const {
  if (!(AgentRadius >= 0) || !Finite(AgentRadius)) return fmt::format("AgentRadius {} must be >= 0", AgentRadius);
  if (!(AgentHeight > 0) || !Finite(AgentHeight)) return fmt::format("AgentHeight {} must be > 0", AgentHeight);
  if (!(MaxClimb >= 0) || !Finite(MaxClimb)) return fmt::format("MaxClimb {} must be >= 0", MaxClimb);
  if (!(MaxSlope >= 0 && MaxSlope < 90)) return fmt::format("MaxSlope {} must be in 0..90", MaxSlope);
  if (!(CellSize >= 0) || !Finite(CellSize)) return fmt::format("CellSize {} must be >= 0", CellSize);
  if (!(CellHeight >= 0) || !Finite(CellHeight)) return fmt::format("CellHeight {} must be >= 0", CellHeight);
  // The raw sizes may be 0, meaning a default, so the limits apply to the effective ones. CellSize
  // 0 with AgentRadius 0 gives a cell of 0 and stops here, before the divisions below.
  const float cs = EffectiveCellSize(), ch = EffectiveCellHeight();
  if (!(cs >= 0.01f)) return fmt::format("cell size {} is below 0.01 (set CellSize or AgentRadius)", cs);
  if (!(ch >= 0.01f)) return fmt::format("cell height {} is below 0.01", ch);
  if (AgentHeight / ch < 3) return fmt::format("AgentHeight {} is under three cell heights ({})", AgentHeight, ch);
  if (AgentHeight / ch > 250 || MaxClimb / ch > 250)
    return fmt::format("AgentHeight and MaxClimb must stay under 250 cell heights ({})", ch);
  if (AgentRadius / cs > 250) return fmt::format("AgentRadius {} is over 250 cells ({})", AgentRadius, cs);
  if (TileSize < 16 || TileSize > 255) return fmt::format("TileSize {} must be in 16..255", TileSize);
  if (!(EdgeMaxError >= 0.1f && EdgeMaxError <= 10)) return fmt::format("EdgeMaxError {} must be in 0.1..10", EdgeMaxError);
  if (MaxObstacles < 1 || MaxObstacles > 65535) return fmt::format("MaxObstacles {} must be in 1..65535", MaxObstacles);
  if (BuildThreads < 0 || BuildThreads > 64) return fmt::format("BuildThreads {} must be in 0..64", BuildThreads);
  return {};
}

float NavPath::Length() const {
  float len = 0;
  // Starts at the second corner, so a path with no corner or just one has length 0.
  for (std::size_t i = 1; i < Corners.size(); ++i) len += Vec3::Distance(Corners[i - 1], Corners[i]);
  return len;
}

bool NavObstacleDesc::Contains(Vec3 p) const {
  const Vec3 d = p - Center;
  if (Shape == NavObstacleShape::Cylinder)
    return std::fabs(d.y) <= Height * 0.5f && d.x * d.x + d.z * d.z <= Radius * Radius;
  // Into the box's own frame: undo the yaw (a positive yaw turns +Z towards +X).
  const float a = -YawDegrees * kDeg2Rad;
  // With a yaw of 90 a is -90 degrees, so an offset of 1 along world +X gives lx 0 and lz 1: it
  // lies along the box's own +Z.
  const float lx = d.x * std::cos(a) + d.z * std::sin(a);
  const float lz = -d.x * std::sin(a) + d.z * std::cos(a);
  return std::fabs(lx) <= HalfExtents.x && std::fabs(d.y) <= HalfExtents.y && std::fabs(lz) <= HalfExtents.z;
}

std::string NavObstacleDesc::Validate() const {
  if (!Finite(Center) || !Finite(YawDegrees)) return "obstacle position or yaw is not a number";
  // Looks only at the fields the shape uses; a cylinder may carry odd HalfExtents.
  if (Shape == NavObstacleShape::Cylinder) {
    if (!(Radius > 0) || !Finite(Radius) || !(Height > 0) || !Finite(Height))
      return fmt::format("cylinder obstacle needs a radius and height above 0 (got {}, {})", Radius, Height);
  } else if (!(HalfExtents.x > 0 && HalfExtents.y > 0 && HalfExtents.z > 0) || !Finite(HalfExtents)) {
    // Doubled so that the message shows the full size, as passed to Box.
    return fmt::format("box obstacle needs a size above 0 (got {}, {}, {})", HalfExtents.x * 2, HalfExtents.y * 2,
                       HalfExtents.z * 2);
  }
  return {};
}

}  // namespace eng
