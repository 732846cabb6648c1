/*
 * Holds the process-wide table of program factories, the parameter storage of a program and the
 * loop that runs kernels on the CPU. A caller creates a program by name, binds values and
 * resources, then dispatches a kernel. Dispatch checks its arguments, lets the kernel's Prepare
 * refuse, runs each thread in turn and finally marks the bound textures as changed. The registry
 * is shared under a mutex, whereas a program's own parameters and kernels have no lock.
 */
#include "engine/render/ComputeProgram.h"

#include <cstring>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/render/CloudNoise.h"

namespace eng {

namespace {
// Programs are code, the same for every runtime of the process; the registry is only
// written at start-up and by tests, and guarded for safety.
struct Registry {
  std::mutex mutex;
  std::map<std::string, ComputeProgram::Factory, std::less<>> factories;
  // Filling the table in the constructor means the built-in program is present before the first
  // lookup, whichever registry function is called first.
  Registry() { factories.emplace(kCloudNoiseProgram, &MakeCloudNoiseProgram); }
};
Registry& GetRegistry() {
  static Registry r;
  return r;
}
}  // namespace

// The members are initialised in declaration order, so data_ is sized from the corrected values:
// count -3 and stride 0 give an empty buffer with stride 1. A stride of at least 1 also keeps the
// remainder in SetData from dividing by zero.
ComputeBuffer::ComputeBuffer(int count, int stride)
    : count_(count < 0 ? 0 : count), stride_(stride < 1 ? 1 : stride),
      data_(static_cast<std::size_t>(count_) * stride_, 0) {}

bool ComputeBuffer::SetData(const void* bytes, std::size_t size) {
  // A shorter write is accepted if it ends on an element boundary. With 4 elements of 16 bytes, 32
  // bytes replace the first two and leave the rest, while 40 bytes are refused.
  if (size > data_.size() || size % stride_ != 0) {
    Log::Error("ComputeBuffer: {} bytes do not fit {} elements of {} bytes", size, count_, stride_);
    return false;
  }
  if (size) std::memcpy(data_.data(), bytes, size);
  return true;
}

std::unique_ptr<ComputeProgram> ComputeProgram::Create(std::string_view name) {
  // The factory is copied out under the lock and called after its release, so a factory may itself
  // use the registry without deadlocking on the mutex.
  Factory f;
  {
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(name);
    if (it != r.factories.end()) f = it->second;
  }
  if (!f) {
    Log::Error("ComputeProgram: no program named {}", name);
    return nullptr;
  }
  return f();
}

void ComputeProgram::Register(std::string name, Factory factory) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.factories[std::move(name)] = std::move(factory);
}

bool ComputeProgram::IsRegistered(std::string_view name) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  return r.factories.find(name) != r.factories.end();
}

float ComputeProgram::GetFloat(std::string_view name) const {
  auto it = floats_.find(std::string(name));
  // An unset parameter reads as zero, just like one set to zero; HasFloat tells them apart.
  return it == floats_.end() ? 0.0f : it->second;
}

int ComputeProgram::GetInt(std::string_view name) const {
  auto it = ints_.find(std::string(name));
  return it == ints_.end() ? 0 : it->second;
}

Vec3 ComputeProgram::GetVector(std::string_view name) const {
  auto it = vectors_.find(std::string(name));
  return it == vectors_.end() ? Vec3{} : it->second;
}

void ComputeProgram::SetTexture(int kernel, std::string_view name, std::shared_ptr<Texture> texture) {
  if (kernel < 0 || kernel >= KernelCount()) {
    Log::Error("ComputeProgram {}: no kernel {}", name_, kernel);
    return;
  }
  textures_[{kernel, std::string(name)}] = std::move(texture);
}

void ComputeProgram::SetBuffer(int kernel, std::string_view name, std::shared_ptr<ComputeBuffer> buffer) {
  if (kernel < 0 || kernel >= KernelCount()) {
    Log::Error("ComputeProgram {}: no kernel {}", name_, kernel);
    return;
  }
  buffers_[{kernel, std::string(name)}] = std::move(buffer);
}

std::shared_ptr<Texture> ComputeProgram::GetTexture(int kernel, std::string_view name) const {
  auto it = textures_.find({kernel, std::string(name)});
  return it == textures_.end() ? nullptr : it->second;
}

std::shared_ptr<ComputeBuffer> ComputeProgram::GetBuffer(int kernel, std::string_view name) const {
  auto it = buffers_.find({kernel, std::string(name)});
  return it == buffers_.end() ? nullptr : it->second;
}

// Textures of other types are passed over, as are those bound to other kernels.
void ComputeProgram::TouchTextures(int kernel) {
  for (auto& [key, tex] : textures_)
    if (key.first == kernel)
      if (auto* t2 = dynamic_cast<Texture2D*>(tex.get())) t2->Apply();
}

int CpuComputeProgram::AddKernel(Kernel kernel) {
  // Sizes below 1 become 1, so each group runs at least one thread.
  for (int& s : kernel.GroupSize) s = s < 1 ? 1 : s;
  kernels_.push_back(std::move(kernel));
  return static_cast<int>(kernels_.size() - 1);
}

int CpuComputeProgram::FindKernel(std::string_view kernel) const {
  for (std::size_t i = 0; i < kernels_.size(); ++i)
    if (kernels_[i].Name == kernel) return static_cast<int>(i);
  return -1;
}

std::array<int, 3> CpuComputeProgram::ThreadGroupSize(int kernel) const {
  if (kernel < 0 || kernel >= KernelCount()) return {0, 0, 0};
  return kernels_[kernel].GroupSize;
}

bool CpuComputeProgram::Dispatch(int kernel, int groupsX, int groupsY, int groupsZ) {
  if (kernel < 0 || kernel >= KernelCount()) {
    Log::Error("ComputeProgram {}: no kernel {}", Name(), kernel);
    return false;
  }
  if (groupsX < 1 || groupsY < 1 || groupsZ < 1 || groupsX > 65535 || groupsY > 65535 || groupsZ > 65535) {
    Log::Error("ComputeProgram {}: thread group counts ({}, {}, {}) must be 1..65535", Name(), groupsX, groupsY, groupsZ);
    return false;
  }
  // This refers into kernels_, so no callback may add a kernel during a dispatch: growing the
  // vector could leave it dangling.
  const Kernel& k = kernels_[kernel];
  if (k.Prepare) {
    const std::string error = k.Prepare(*this, kernel);
    if (!error.empty()) {
      Log::Error("ComputeProgram {} kernel {}: {}", Name(), k.Name, error);
      return false;
    }
  }
  ComputeThread t{};
  const auto& gs = k.GroupSize;
  for (int gz = 0; gz < groupsZ; ++gz)
    for (int gy = 0; gy < groupsY; ++gy)
      for (int gx = 0; gx < groupsX; ++gx)
        for (int tz = 0; tz < gs[2]; ++tz)
          for (int ty = 0; ty < gs[1]; ++ty)
            for (int tx = 0; tx < gs[0]; ++tx) {
              t.GroupId = {gx, gy, gz};
              t.GroupThreadId = {tx, ty, tz};
              // With groups of 4, thread 3 of group 31 gets position 127.
              t.DispatchThreadId = {gx * gs[0] + tx, gy * gs[1] + ty, gz * gs[2] + tz};
              k.Run(*this, kernel, t);
            }
  TouchTextures(kernel);
  // Reached only after a complete run, so refused dispatches are not counted.
  ++dispatches_;
  return true;
}

}  // namespace eng
