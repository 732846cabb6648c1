/*
 * Name, direction and yaw tables for the enums, and read-only queries over a finished layout and
 * its lane graph. The queries scan the plain vectors or build temporary lists for one call, so
 * nothing is cached and edits to the layout need no refresh. A failed lookup answers with -1, null
 * or an empty route.
 */
#include "game/Enviroment/City/CityLayout.h"

#include <limits>
#include <queue>
#include <utility>

namespace game {

const char* CitySideName(CitySide side) {
  switch (side) {
    case CitySide::North: return "North";
    case CitySide::South: return "South";
    case CitySide::East: return "East";
    case CitySide::West: return "West";
  }
  // Reached only by a value outside the enum, as each side returns above.
  return "North";
}

eng::Vec3 CitySideDirection(CitySide side) {
  switch (side) {
    case CitySide::North: return {0, 0, 1};
    case CitySide::South: return {0, 0, -1};
    case CitySide::East: return {1, 0, 0};
    case CitySide::West: return {-1, 0, 0};
  }
  return {0, 0, 1};
}

float CitySideYaw(CitySide side) {
  switch (side) {
    case CitySide::North: return 0;
    case CitySide::East: return 90;
    case CitySide::South: return 180;
    case CitySide::West: return 270;
  }
  return 0;
}

const char* CityLotKindName(CityLotKind kind) {
  switch (kind) {
    case CityLotKind::GasStation: return "GasStation";
    case CityLotKind::Supermarket: return "Supermarket";
    case CityLotKind::Oficina: return "Oficina";
    case CityLotKind::Concessionaria: return "Concessionaria";
    case CityLotKind::ClothingShop: return "ClothingShop";
  }
  return "GasStation";
}

std::vector<int> CityLaneGraph::OutEdges(int node) const {
  std::vector<int> out;
  for (int e = 0; e < static_cast<int>(Edges.size()); ++e)
    if (Edges[e].From == node) out.push_back(e);
  return out;
}

int CityLaneGraph::NearestNode(eng::Vec3 p) const {
  int best = -1;
  float bestD = std::numeric_limits<float>::infinity();
  for (int n = 0; n < static_cast<int>(Nodes.size()); ++n) {
    const float dx = Nodes[n].Position.x - p.x, dz = Nodes[n].Position.z - p.z;
    // Squared distance is enough for comparing, and height is ignored. The strict comparison below
    // keeps the lowest index on a tie.
    const float d = dx * dx + dz * dz;
    if (d < bestD) {
      bestD = d;
      best = n;
    }
  }
  return best;
}

// Dijkstra's algorithm over lane lengths. Invalid node numbers give an empty route, just as from
// == to does.
std::vector<int> CityLaneGraph::ShortestRoute(int from, int to) const {
  const int n = static_cast<int>(Nodes.size());
  if (from < 0 || to < 0 || from >= n || to >= n || from == to) return {};
  // Outgoing edges are grouped once here, which spares a scan of all edges per visited node; edges
  // with an end out of range are left out.
  std::vector<std::vector<int>> out(n);
  for (int e = 0; e < static_cast<int>(Edges.size()); ++e)
    if (Edges[e].From >= 0 && Edges[e].From < n && Edges[e].To >= 0 && Edges[e].To < n)
      out[Edges[e].From].push_back(e);
  std::vector<float> dist(n, std::numeric_limits<float>::infinity());
  // The edge by which each node was last improved, from which the route is rebuilt.
  std::vector<int> via(n, -1);
  using Item = std::pair<float, int>;
  // std::greater puts the smallest distance on top.
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  dist[from] = 0;
  open.push({0.0f, from});
  while (!open.empty()) {
    const auto [d, node] = open.top();
    open.pop();
    // Improved nodes are pushed again, not updated in place. If a node was queued at 120 and then
    // at 90, the 120 entry surfaces later and is dropped here.
    if (d > dist[node]) continue;
    // Lengths are never negative, so a node's distance is final once it is popped.
    if (node == to) break;
    for (int e : out[node]) {
      const int next = Edges[e].To;
      const float nd = d + Edges[e].Length();
      if (nd < dist[next]) {
        dist[next] = nd;
        via[next] = e;
        open.push({nd, next});
      }
    }
  }
  if (via[to] < 0) return {};
  std::vector<int> route;
  // Walks back from the goal, putting each edge in front so that the result runs from start to
  // goal.
  for (int node = to; node != from; node = Edges[via[node]].From) route.insert(route.begin(), via[node]);
  return route;
}

// With reverse set, edges are followed backwards, which yields the nodes that can reach `from`.
std::vector<bool> CityLaneGraph::Reachable(int from, bool reverse) const {
  const int n = static_cast<int>(Nodes.size());
  std::vector<bool> seen(n, false);
  if (from < 0 || from >= n) return seen;
  std::vector<std::vector<int>> next(n);
  for (const CityLaneEdge& e : Edges) {
    if (e.From < 0 || e.From >= n || e.To < 0 || e.To >= n) continue;
    if (reverse)
      next[e.To].push_back(e.From);
    else
      next[e.From].push_back(e.To);
  }
  std::vector<int> stack{from};
  // Nodes are marked when pushed, so each enters the stack at most once and cycles end.
  seen[from] = true;
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    for (int m : next[node])
      if (!seen[m]) {
        seen[m] = true;
        stack.push_back(m);
      }
  }
  return seen;
}

int CityLayout::BlockAt(int column, int row) const {
  if (column < 0 || row < 0 || column >= BlockCount || row >= BlockCount) return -1;
  // Blocks must be stored row by row: with BlockCount 5, column 2 of row 3 is index 17.
  const int index = row * BlockCount + column;
  return index < static_cast<int>(Blocks.size()) ? index : -1;
}

// The first match wins. The pointer refers into Lots, so it must not outlive a change to that
// vector.
const CityLot* CityLayout::FindLot(CityLotKind kind) const {
  for (const CityLot& lot : Lots)
    if (lot.Kind == kind) return &lot;
  return nullptr;
}

// Line numbers start again in each direction, so alongZ is needed to tell the two apart.
int CityLayout::RoadOf(bool alongZ, int index) const {
  for (int r = 0; r < static_cast<int>(Roads.size()); ++r)
    if (Roads[r].AlongZ == alongZ && Roads[r].Index == index) return r;
  return -1;
}

}  // namespace game
