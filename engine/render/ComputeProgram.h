#pragma once
// Compute programs: kernels run over a grid of thread groups with named parameters
// (floats, ints, textures, buffers). The game sets parameters and dispatches; how a program
// runs is its implementation's business. CpuComputeProgram runs kernels as C++ functions on
// the calling thread, so headless runs and tests get the same results as the desktop.
//
// Programs are made by name from the registry: ComputeProgram::Create("CloudNoise").
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace eng {

// A block of elements (count x stride bytes) that kernels read and write.
class ComputeBuffer {
 public:
  ComputeBuffer(int count, int stride);
  int Count() const { return count_; }
  int Stride() const { return stride_; }
  std::vector<std::uint8_t>& Data() { return data_; }
  const std::vector<std::uint8_t>& Data() const { return data_; }
  // Copies whole elements; false (logged) when the sizes do not fit.
  bool SetData(const void* bytes, std::size_t size);
  template <typename T>
  T* As() { return sizeof(T) == static_cast<std::size_t>(stride_) ? reinterpret_cast<T*>(data_.data()) : nullptr; }

 private:
  int count_, stride_;
  std::vector<std::uint8_t> data_;
};

class ComputeProgram {
 public:
  virtual ~ComputeProgram() = default;

  // Makes a registered program; null (logged) for an unknown name.
  static std::unique_ptr<ComputeProgram> Create(std::string_view name);
  using Factory = std::function<std::unique_ptr<ComputeProgram>()>;
  // Registers (or replaces) a program for every runtime of the process.
  static void Register(std::string name, Factory factory);
  static bool IsRegistered(std::string_view name);

  const std::string& Name() const { return name_; }
  // -1 for an unknown kernel.
  virtual int FindKernel(std::string_view kernel) const = 0;
  virtual int KernelCount() const = 0;
  virtual std::array<int, 3> ThreadGroupSize(int kernel) const = 0;
  // Runs `kernel` over groupsX x groupsY x groupsZ thread groups. False (logged) for an
  // unknown kernel, a group count below 1 or a missing texture or buffer the kernel needs.
  virtual bool Dispatch(int kernel, int groupsX, int groupsY, int groupsZ) = 0;

  // Parameters shared by every kernel of the program.
  void SetFloat(std::string_view name, float v) { floats_[std::string(name)] = v; }
  void SetInt(std::string_view name, int v) { ints_[std::string(name)] = v; }
  void SetVector(std::string_view name, Vec3 v) { vectors_[std::string(name)] = v; }
  float GetFloat(std::string_view name) const;
  int GetInt(std::string_view name) const;
  Vec3 GetVector(std::string_view name) const;
  bool HasFloat(std::string_view name) const { return floats_.count(std::string(name)) > 0; }
  bool HasInt(std::string_view name) const { return ints_.count(std::string(name)) > 0; }

  // Per-kernel resources; an unknown kernel is refused with a log line.
  void SetTexture(int kernel, std::string_view name, std::shared_ptr<Texture> texture);
  void SetBuffer(int kernel, std::string_view name, std::shared_ptr<ComputeBuffer> buffer);
  std::shared_ptr<Texture> GetTexture(int kernel, std::string_view name) const;
  std::shared_ptr<ComputeBuffer> GetBuffer(int kernel, std::string_view name) const;

 protected:
  explicit ComputeProgram(std::string name) : name_(std::move(name)) {}
  // Marks the in-memory textures bound to `kernel` as changed (after a CPU dispatch).
  void TouchTextures(int kernel);

 private:
  std::string name_;
  std::map<std::string, float> floats_;
  std::map<std::string, int> ints_;
  std::map<std::string, Vec3> vectors_;
  std::map<std::pair<int, std::string>, std::shared_ptr<Texture>> textures_;
  std::map<std::pair<int, std::string>, std::shared_ptr<ComputeBuffer>> buffers_;
};

// Where one kernel invocation runs.
struct ComputeThread {
  std::array<int, 3> GroupId;           // which group
  std::array<int, 3> GroupThreadId;     // which thread inside the group
  std::array<int, 3> DispatchThreadId;  // GroupId * group size + GroupThreadId
};

class CpuComputeProgram : public ComputeProgram {
 public:
  // Called once per dispatch with the program, then once per thread.
  struct Kernel {
    std::string Name;
    std::array<int, 3> GroupSize{8, 8, 1};
    // Checks resources before any thread runs; returns an error text, or empty.
    std::function<std::string(const ComputeProgram&, int kernel)> Prepare;
    std::function<void(ComputeProgram&, int kernel, const ComputeThread&)> Run;
  };

  explicit CpuComputeProgram(std::string name) : ComputeProgram(std::move(name)) {}
  int AddKernel(Kernel kernel);

  int FindKernel(std::string_view kernel) const override;
  int KernelCount() const override { return static_cast<int>(kernels_.size()); }
  std::array<int, 3> ThreadGroupSize(int kernel) const override;
  bool Dispatch(int kernel, int groupsX, int groupsY, int groupsZ) override;
  std::uint64_t DispatchCount() const { return dispatches_; }

 private:
  std::vector<Kernel> kernels_;
  std::uint64_t dispatches_ = 0;
};

}  // namespace eng
