#pragma once
// The SQLite file behind StoredSettings. It opens the store (setting aside a file that is not
// a readable store), loads every row once, and writes a batch of changes in one transaction.
//
// Durability: the file runs in WAL mode with synchronous=NORMAL. A commit is a write() of the
// changed pages to the WAL, which the operating system keeps even when the process is killed
// (kill -9, a crash, the phone's task killer), and WAL recovery never leaves a half-written
// transaction behind: a killed process loses nothing that was committed and never corrupts
// the file. Only a power cut can roll back the newest commits (still without corruption);
// Checkpoint() syncs the file to storage and is used where that matters (an explicit save,
// quitting, going to the background). FULL would put an fsync on every write-behind flush,
// on the main thread, for no gain against killed processes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

// One stored value. The variant's index is the type code kept in the file (0 int, 1 float,
// 2 string), so never reorder it.
using SettingValue = std::variant<std::int32_t, float, std::string>;

struct SettingRow {
  std::string key;
  SettingValue value;
};

// The changes of one flush. Pointers refer to the caller's storage for the call's duration.
struct SettingsBatch {
  bool deleteAll = false;  // applied first
  std::vector<std::pair<const std::string*, const SettingValue*>> upserts;
  std::vector<const std::string*> deletes;
};

class SettingsDatabase {
 public:
  struct OpenResult {
    std::unique_ptr<SettingsDatabase> database;  // null when the store could not be opened
    std::vector<SettingRow> rows;                // the stored values
    std::optional<std::filesystem::path> setAside;  // where an unreadable file was moved
  };

  // Opens or creates the store `file`. A file that is not a readable store (not SQLite,
  // another schema, truncated or otherwise corrupt) is renamed to `file` + ".corrupt-<time>"
  // with a log line and a fresh store is created. A file that is merely busy or not
  // accessible is left alone and no database is returned (the caller runs from memory).
  static OpenResult Open(const std::filesystem::path& file);

  ~SettingsDatabase();
  SettingsDatabase(const SettingsDatabase&) = delete;
  SettingsDatabase& operator=(const SettingsDatabase&) = delete;

  // Writes the batch in one transaction; on failure nothing is written and `error` says why.
  bool Write(const SettingsBatch& batch, std::string* error);
  // Syncs the WAL and the database to storage.
  bool Checkpoint(std::string* error);

  // Instrumentation: committed transactions, rows written and deleted, and SQLite's own
  // count of changed rows on this connection.
  std::uint64_t Transactions() const { return transactions_; }
  std::uint64_t RowsWritten() const { return rowsWritten_; }
  std::uint64_t RowsDeleted() const { return rowsDeleted_; }
  std::int64_t SqliteChanges() const;

 private:
  explicit SettingsDatabase(sqlite3* db);
  bool Prepare(std::string* error);
  bool Exec(const char* sql, std::string* error);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  std::uint64_t transactions_ = 0, rowsWritten_ = 0, rowsDeleted_ = 0;
};

}  // namespace eng
