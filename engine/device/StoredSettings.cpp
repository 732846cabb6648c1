/*
 * Keeps settings in a hash map, filled from an SQLite file at construction, and writes changes
 * back in batches. Setting and deleting touch only the map and leave marks: a dirty flag per
 * entry, a set of deleted keys and a flag for clearing everything. Flush turns the marks into one
 * batch and, when a file is open, clears them only after the write succeeded. Tick flushes without
 * a sync and Save adds one. Nothing here locks, so calls must not overlap between threads.
 */
#include "engine/device/StoredSettings.h"

#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/device/DataFolder.h"

namespace eng {
namespace {

// Same type and same bits (so NaN equals NaN and -0 differs from 0).
bool SameValue(const SettingValue& a, const SettingValue& b) {
  if (a.index() != b.index()) return false;
  if (a.index() == 1) {
    // With == a NaN would differ from itself and dirty the entry on each repeated Set, while a
    // change from 0 to -0 would go unnoticed.
    const float fa = std::get<1>(a), fb = std::get<1>(b);
    return std::memcmp(&fa, &fb, sizeof fa) == 0;
  }
  return a == b;
}

}  // namespace

StoredSettings::StoredSettings(InMemory) {}

StoredSettings::StoredSettings(const std::filesystem::path& dataFolder)
    : filePath_(dataFolder / kFileName) {
  std::error_code ec;
  // On failure filePath_ is already set, so IsPersistent() stays true while database_ is null.
  // Flush relies on that pair to tell this state from an in-memory store.
  if (!EnsurePrivateFolder(dataFolder, ec)) {
    Log::Error("stored settings: cannot create the data folder {} ({}); settings of this run are "
               "kept in memory only",
               dataFolder.string(), ec.message());
    return;
  }
  SettingsDatabase::OpenResult opened = SettingsDatabase::Open(filePath_);
  database_ = std::move(opened.database);
  setAside_ = std::move(opened.setAside);
  values_.reserve(opened.rows.size());
  // Loaded entries start clean because the file already holds them.
  for (SettingRow& row : opened.rows)
    values_.insert_or_assign(std::move(row.key), Entry{std::move(row.value), false});
}

StoredSettings::~StoredSettings() {
  // unsynced_ matters on its own: Tick may have committed every change without a sync.
  if (DirtyCount() > 0 || unsynced_) Save();
}

// The pointer leads into the map and is valid only until that entry is erased.
const SettingValue* StoredSettings::Find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second.value;
}

int StoredSettings::GetInt(std::string_view key, int defaultValue) const {
  const SettingValue* v = Find(key);
  return v && v->index() == 0 ? std::get<0>(*v) : defaultValue;
}

float StoredSettings::GetFloat(std::string_view key, float defaultValue) const {
  const SettingValue* v = Find(key);
  return v && v->index() == 1 ? std::get<1>(*v) : defaultValue;
}

std::string StoredSettings::GetString(std::string_view key, std::string_view defaultValue) const {
  const SettingValue* v = Find(key);
  return v && v->index() == 2 ? std::get<2>(*v) : std::string(defaultValue);
}

bool StoredSettings::HasKey(std::string_view key) const { return Find(key) != nullptr; }

void StoredSettings::SetInt(std::string_view key, int value) {
  Set(key, SettingValue(std::in_place_index<0>, value));
}

void StoredSettings::SetFloat(std::string_view key, float value) {
  Set(key, SettingValue(std::in_place_index<1>, value));
}

void StoredSettings::SetString(std::string_view key, std::string_view value) {
  // The limit itself is allowed: 16777216 bytes pass, one more is refused and the old value stays.
  if (value.size() > kMaxTextBytes) {
    Log::Error("stored settings: refused a {}-byte value for key \"{}\" (the limit is {} bytes)",
               value.size(), key.substr(0, 64), kMaxTextBytes);
    return;
  }
  Set(key, SettingValue(std::in_place_index<2>, std::string(value)));
}

// The hot path: one hash lookup, no allocation for a key that exists, no disk access.
void StoredSettings::Set(std::string_view key, SettingValue value) {
  if (key.size() > kMaxTextBytes) {
    Log::Error("stored settings: refused a {}-byte key", key.size());
    return;
  }
  auto it = values_.find(key);
  if (it != values_.end()) {
    // An equal value returns before MarkDirty, so setting the same option every frame causes no
    // writes.
    if (SameValue(it->second.value, value)) return;
    it->second.value = std::move(value);
  } else {
    it = values_.emplace(std::string(key), Entry{std::move(value), false}).first;
  }
  MarkDirty(it->second);
}

// Keeps dirtyCount_ equal to the number of entries whose flag is set: three changes to one key
// between flushes count once.
void StoredSettings::MarkDirty(Entry& entry) {
  if (!IsPersistent() || entry.dirty) return;
  entry.dirty = true;
  ++dirtyCount_;
}

void StoredSettings::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  if (it->second.dirty) --dirtyCount_;
  values_.erase(it);
  // The row may exist in the file, so its key is remembered. With a DeleteAll pending, that
  // already covers the row.
  if (IsPersistent() && !clearAll_) deleted_.emplace(key);
}

void StoredSettings::DeleteAll() {
  values_.clear();
  deleted_.clear();
  dirtyCount_ = 0;
  if (IsPersistent()) clearAll_ = true;
}

bool StoredSettings::Save() { return Flush(/*sync=*/true); }

void StoredSettings::Tick(double realSeconds) {
  // The first call, or a clock that went back, only restarts the interval. After a flush at 10.0,
  // a change at 10.2 waits until a Tick at 11.0 or later.
  if (!clockStarted_ || realSeconds < lastFlushAt_) {
    clockStarted_ = true;
    lastFlushAt_ = realSeconds;
  }
  if (DirtyCount() == 0 || realSeconds - lastFlushAt_ < kFlushIntervalSeconds) return;
  // Set before the outcome is known, so a failing file is retried once per interval and not every
  // frame.
  lastFlushAt_ = realSeconds;
  Flush(/*sync=*/false);
}

bool StoredSettings::Flush(bool sync) {
  if (!database_) {
    // No file (in-memory store, or one that could not be opened): nothing to write.
    for (auto& [key, entry] : values_) entry.dirty = false;
    dirtyCount_ = 0;
    deleted_.clear();
    clearAll_ = false;
    // False for a store that should have had a file, so Save reports that nothing reached the
    // disk.
    return !IsPersistent();
  }
  if (DirtyCount() > 0) {
    SettingsBatch batch;
    batch.deleteAll = clearAll_;
    // The batch and this list point into values_ and deleted_, so neither container may change
    // until the write is over.
    std::vector<Entry*> written;
    written.reserve(dirtyCount_);
    batch.upserts.reserve(dirtyCount_);
    if (dirtyCount_ > 0) {
      for (auto& [key, entry] : values_) {
        if (!entry.dirty) continue;
        batch.upserts.emplace_back(&key, &entry.value);
        written.push_back(&entry);
      }
    }
    // A key deleted and then set again is in both containers. Its upsert carries the new value, so
    // the delete is left out.
    for (const std::string& key : deleted_)
      if (values_.find(key) == values_.end()) batch.deletes.push_back(&key);
    std::string error;
    if (!database_->Write(batch, &error)) {
      ++stats_.failedFlushes;
      if (!failing_)
        Log::Error("stored settings: could not write {} ({}); will try again",
                   filePath_.string(), error);
      failing_ = true;
      return false;
    }
    if (failing_) Log::Info("stored settings: writing {} works again", filePath_.string());
    failing_ = false;
    for (Entry* entry : written) entry->dirty = false;
    dirtyCount_ = 0;
    deleted_.clear();
    clearAll_ = false;
    unsynced_ = true;
    ++stats_.flushes;
  }
  if (sync && unsynced_) {
    std::string error;
    // The rows are committed by now and no longer dirty; on failure unsynced_ stays set so that
    // the next Save tries the sync again.
    if (!database_->Checkpoint(&error)) {
      Log::Error("stored settings: could not sync {} ({})", filePath_.string(), error);
      return false;
    }
    unsynced_ = false;
  }
  return true;
}

StoredSettings::Stats StoredSettings::GetStats() const {
  Stats s = stats_;
  if (database_) {
    s.transactions = database_->Transactions();
    s.rowsWritten = database_->RowsWritten();
    s.rowsDeleted = database_->RowsDeleted();
    s.sqliteChanges = database_->SqliteChanges();
  }
  return s;
}

}  // namespace eng
