#pragma once
// The device's key-value store of ints, floats and strings (player options, money, role-play
// data, records as JSON texts).
//
// Values live in memory; a Set costs a hash lookup and never touches the disk. Changed and
// deleted keys are written behind to an SQLite file in the data folder, in one transaction:
//   - by Tick(realSeconds), at most once per FlushIntervalSeconds while something is dirty
//     (the runtime calls it every frame with its real time);
//   - by Save(), which also syncs the file to storage;
//   - on destruction (quit), and through FlushSettingsOnLifecycle on quit and background.
// A killed process loses at most the changes since the last flush; the file is never left
// corrupt (see SettingsDatabase.h). A file that cannot be read as a store is moved aside
// with a log line and the game starts on defaults.
//
// A key holds one type: the last Set decides it. Reading a key as another type (GetInt of a
// float key) gives the default, as does reading a missing key.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/device/SettingsDatabase.h"

namespace eng {

class StoredSettings {
 public:
  // The store's file name inside the data folder; never derived from keys or other input.
  static constexpr std::string_view kFileName = "StoredSettings.db";
  static constexpr double kFlushIntervalSeconds = 1.0;
  // Keys and string values longer than this are refused (logged, nothing changes).
  static constexpr std::size_t kMaxTextBytes = 16u << 20;

  struct InMemory {};
  struct Stats {
    std::uint64_t flushes = 0;        // flushes that had something to write and succeeded
    std::uint64_t failedFlushes = 0;  // flushes the file refused (the changes are kept)
    std::uint64_t transactions = 0;   // committed SQLite transactions
    std::uint64_t rowsWritten = 0;
    std::uint64_t rowsDeleted = 0;
    std::int64_t sqliteChanges = 0;   // SQLite's own count of changed rows
  };

  // The store in `dataFolder`/kFileName; the folder is created (0700) when missing.
  explicit StoredSettings(const std::filesystem::path& dataFolder);
  // A store without a file, for tests of other modules: flushes only forget dirtiness.
  explicit StoredSettings(InMemory);
  // Flushes what is dirty.
  ~StoredSettings();
  StoredSettings(const StoredSettings&) = delete;
  StoredSettings& operator=(const StoredSettings&) = delete;

  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);

  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes every pending change now and syncs the file to storage. False if the file
  // refused the write (the changes stay pending and are tried again).
  bool Save();
  // Write-behind: flushes when something is dirty and the last flush is at least
  // FlushIntervalSeconds of real time old. `realSeconds` is the runtime's real time since
  // start (a clock that goes back simply restarts the interval).
  void Tick(double realSeconds);

  bool IsPersistent() const { return !filePath_.empty(); }
  // Whether the file could be opened; false means this run keeps its settings in memory.
  bool HasFile() const { return database_ != nullptr; }
  const std::filesystem::path& FilePath() const { return filePath_; }
  // Where an unreadable store file was moved at start, if that happened.
  const std::optional<std::filesystem::path>& SetAsideFile() const { return setAside_; }
  std::size_t Count() const { return values_.size(); }
  // Keys (plus one for a pending DeleteAll) the next flush writes or deletes.
  std::size_t DirtyCount() const { return dirtyCount_ + deleted_.size() + (clearAll_ ? 1 : 0); }
  Stats GetStats() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Entry {
    SettingValue value;
    bool dirty = false;  // its row must be written at the next flush
  };
  using ValueMap = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;
  using KeySet = std::unordered_set<std::string, Hash, std::equal_to<>>;

  const SettingValue* Find(std::string_view key) const;
  void Set(std::string_view key, SettingValue value);
  void MarkDirty(Entry& entry);
  bool Flush(bool sync);

  std::filesystem::path filePath_;
  std::unique_ptr<SettingsDatabase> database_;
  std::optional<std::filesystem::path> setAside_;
  ValueMap values_;
  std::size_t dirtyCount_ = 0;  // entries marked dirty
  KeySet deleted_;              // keys whose row must be deleted (unless set again)
  bool clearAll_ = false;       // DeleteAll pending: every row goes first
  bool unsynced_ = false;  // committed by Tick, not yet synced to storage
  bool clockStarted_ = false;
  double lastFlushAt_ = 0;
  bool failing_ = false;  // the last flush failed (log once per failure streak)
  Stats stats_;
};

}  // namespace eng
