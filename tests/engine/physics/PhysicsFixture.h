#pragma once
// A runtime with a physics world, stepped 0.02 s at a time, and builders for test scenes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace eng::test {

struct PhysicsScene {
  Runtime rt;
  PhysicsWorld& world;

  PhysicsScene() : world(rt.AddSubsystem<PhysicsWorld>()) {}

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) rt.Step(0.02f);
  }

  // At `pos` in the world, or relative to `parent` when there is one.
  GameObject& Object(const char* name, Vec3 pos = {}, Transform* parent = nullptr) {
    GameObject& go = rt.CreateObject(name, parent);
    if (parent)
      go.GetTransform().SetLocalPosition(pos);
    else
      go.GetTransform().SetPosition(pos);
    return go;
  }

  // A static box whose top face is at y = 0.
  BoxCollider& Ground(Vec3 size = {200, 1, 200}) {
    GameObject& go = Object("Ground", {0, -size.y * 0.5f, 0});
    auto& box = go.AddComponent<BoxCollider>();
    box.SetSize(size);
    return box;
  }

  // A static triangle-mesh floor at y = 0, `cells` squares a side of `cell` metres, centred.
  MeshCollider& MeshGround(int cells = 20, float cell = 10) {
    std::vector<Vec3> v;
    std::vector<std::uint32_t> idx;
    const float half = cells * cell * 0.5f;
    for (int z = 0; z <= cells; ++z)
      for (int x = 0; x <= cells; ++x) v.push_back({x * cell - half, 0, z * cell - half});
    const auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (cells + 1) + x); };
    for (int z = 0; z < cells; ++z)
      for (int x = 0; x < cells; ++x) {
        // Counter-clockwise seen from above so that the faces point up.
        idx.insert(idx.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1)});
        idx.insert(idx.end(), {at(x, z), at(x + 1, z + 1), at(x + 1, z)});
      }
    GameObject& go = Object("MeshGround");
    auto& mesh = go.AddComponent<MeshCollider>();
    mesh.SetMesh(std::move(v), std::move(idx));
    return mesh;
  }

  Rigidbody& BoxBody(const char* name, Vec3 pos, Vec3 size = {1, 1, 1}, float mass = 1) {
    GameObject& go = Object(name, pos);
    go.AddComponent<BoxCollider>().SetSize(size);
    auto& rb = go.AddComponent<Rigidbody>();
    rb.SetMass(mass);
    return rb;
  }

  Rigidbody& SphereBody(const char* name, Vec3 pos, float radius = 0.5f, float mass = 1) {
    GameObject& go = Object(name, pos);
    go.AddComponent<SphereCollider>().SetRadius(radius);
    auto& rb = go.AddComponent<Rigidbody>();
    rb.SetMass(mass);
    return rb;
  }
};

// Counts the callbacks a component receives.
struct ContactRecorder : Component, CollisionListener, TriggerListener {
  int collisionEnter = 0, collisionStay = 0, collisionExit = 0;
  int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
  std::vector<Collision> enters;
  std::vector<Collider*> triggerOthers;
  void OnCollisionEnter(const Collision& c) override {
    ++collisionEnter;
    enters.push_back(c);
  }
  void OnCollisionStay(const Collision&) override { ++collisionStay; }
  void OnCollisionExit(const Collision&) override { ++collisionExit; }
  void OnTriggerEnter(Collider& other) override {
    ++triggerEnter;
    triggerOthers.push_back(&other);
  }
  void OnTriggerStay(Collider&) override { ++triggerStay; }
  void OnTriggerExit(Collider&) override { ++triggerExit; }
};

}  // namespace eng::test
