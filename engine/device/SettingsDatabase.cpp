/*
 * Opens a SQLite key/value store, reads its rows into memory and writes later changes back in
 * transactions. Open runs TryOpen, which ends in an Outcome: a corrupt file goes through SetAside
 * and TryOpen runs once more, while an unavailable one stays in place and the caller gets no
 * database. On success the connection passes to a SettingsDatabase, whose Prepare must succeed
 * before Write can use the three statements. Write and ReadValue share the type codes 0, 1 and 2,
 * so both must change together.
 */
#include "engine/device/SettingsDatabase.h"

#include <sqlite3.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace eng {
namespace {

// Must match the user_version literal in TryOpen's CREATE script. If only one changed, the next
// start would take a store just created for a foreign one and move it away.
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 250;

// Decides the fate of the file: Open moves it away on Corrupt and leaves it untouched on
// Unavailable.
enum class Outcome { Ok, Corrupt, Unavailable };

// Holds `db` as a plain pointer with no destructor: either Fail closes it or Open hands it to a
// SettingsDatabase.
struct Attempt {
  Outcome outcome = Outcome::Unavailable;
  std::string reason;
  sqlite3* db = nullptr;
  std::vector<SettingRow> rows;
};

// Extended codes carry the primary code in the low byte: 267 & 0xff is 11, SQLITE_CORRUPT.
bool IsCorruption(int rc) {
  rc &= 0xff;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || rc == SQLITE_FORMAT;
}

// Anything not clearly corruption, such as a locked file or an I/O error, counts as Unavailable,
// so a passing problem does not cost the player the stored settings.
Outcome Classify(int rc) { return IsCorruption(rc) ? Outcome::Corrupt : Outcome::Unavailable; }

// SQLite may fail to allocate a connection at all; the text then comes from the code alone.
std::string ErrorText(sqlite3* db, int rc) {
  return fmt::format("{} (code {})", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

// Runs a statement that returns text rows (pragmas); collects the first column.
int QueryText(sqlite3* db, const char* sql, std::vector<std::string>* out) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (out) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      out->emplace_back(text ? text : "");
    }
  }
  sqlite3_finalize(stmt);
  // SQLITE_DONE is the normal end of stepping and is mapped to SQLITE_OK, so callers test for one
  // value.
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Reads one row of the settings table; nullopt for a row that does not hold what its type says.
std::optional<SettingValue> ReadValue(sqlite3_stmt* stmt) {
  const sqlite3_int64 type = sqlite3_column_int64(stmt, 1);
  // Read before any column_text call, since a conversion can make the reported type undefined.
  const int storage = sqlite3_column_type(stmt, 2);
  switch (type) {
    case 0:
      if (storage != SQLITE_INTEGER) return std::nullopt;
      {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
        // SQLite integers have 64 bits: 2147483648 is refused here instead of wrapping to a
        // negative number.
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max())
          return std::nullopt;
        return SettingValue(std::in_place_index<0>, static_cast<std::int32_t>(v));
      }
    case 1:
      // SQLite stores a NaN as NULL.
      if (storage == SQLITE_NULL) return SettingValue(std::in_place_index<1>, std::nanf(""));
      if (storage != SQLITE_FLOAT && storage != SQLITE_INTEGER) return std::nullopt;
      {
        const double v = sqlite3_column_double(stmt, 2);
        // Infinities pass, but a finite 1e39 is refused, as it does not fit a float.
        if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return std::nullopt;
        return SettingValue(std::in_place_index<1>, static_cast<float>(v));
      }
    case 2:
      if (storage != SQLITE_TEXT) return std::nullopt;
      {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
        // Asked for after column_text, so it is the length of the UTF-8 form; with it, a text
        // containing zero bytes is kept whole.
        const int bytes = sqlite3_column_bytes(stmt, 2);
        return SettingValue(std::in_place_index<2>, std::string(text ? text : "", bytes));
      }
    default:
      return std::nullopt;
  }
}

// Closes the connection and drops rows already read, so a failed attempt hands out nothing.
// Callers build `reason` from the connection as an argument, before this body closes it.
Attempt Fail(Attempt a, Outcome outcome, std::string reason) {
  if (a.db) sqlite3_close_v2(a.db);
  a.db = nullptr;
  a.rows.clear();
  a.outcome = outcome;
  a.reason = std::move(reason);
  return a;
}

Attempt TryOpen(const std::filesystem::path& file) {
  Attempt a;
  // NOMUTEX leaves out the connection's own lock, so two threads must not use it at the same time.
  int rc = sqlite3_open_v2(file.c_str(), &a.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) return Fail(std::move(a), Classify(rc), ErrorText(a.db, rc));
  sqlite3_extended_result_codes(a.db, 1);
  sqlite3_busy_timeout(a.db, kBusyTimeoutMs);

  // Reading anything makes SQLite look at the header: a file that is not SQLite fails here.
  std::vector<std::string> check;
  rc = QueryText(a.db, "PRAGMA quick_check", &check);
  if (rc != SQLITE_OK) return Fail(std::move(a), Classify(rc), ErrorText(a.db, rc));
  // A sound database answers with the single row "ok"; otherwise the rows describe the damage, and
  // the first one goes into the reason.
  if (check.size() != 1 || check[0] != "ok")
    return Fail(std::move(a), Outcome::Corrupt,
                "integrity check failed: " + (check.empty() ? std::string("no answer") : check[0]));

  // Only reads until the file is known to be ours: a file set aside keeps its bytes.
  std::vector<std::string> version, tables;
  rc = QueryText(a.db, "PRAGMA user_version", &version);
  if (rc == SQLITE_OK)
    rc = QueryText(a.db, "SELECT name FROM sqlite_master WHERE type IN ('table','view')", &tables);
  if (rc != SQLITE_OK) return Fail(std::move(a), Classify(rc), ErrorText(a.db, rc));
  const std::string userVersion = version.empty() ? "0" : version[0];
  // An empty file has no tables and version 0. Tables with version 0 belong to some other
  // database, so that file is not fresh and fails the version check below.
  const bool fresh = tables.empty() && userVersion == "0";
  if (!fresh && userVersion != std::to_string(kSchemaVersion))
    return Fail(std::move(a), Outcome::Corrupt,
                fmt::format("not a settings store (schema version {})", userVersion));
  if (!fresh) {
    sqlite3_stmt* probe = nullptr;
    // Preparing without stepping is enough to check that the table and its three columns exist.
    rc = sqlite3_prepare_v2(a.db, "SELECT key, type, value FROM settings", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (rc != SQLITE_OK) {
      const std::string reason = "wrong layout: " + ErrorText(a.db, rc);
      // A missing table or column is reported as plain SQLITE_ERROR, which Classify would call
      // Unavailable; here it means a wrong layout.
      const bool corrupt = IsCorruption(rc) || (rc & 0xff) == SQLITE_ERROR;
      return Fail(std::move(a), corrupt ? Outcome::Corrupt : Outcome::Unavailable, reason);
    }
  }

  std::vector<std::string> mode;
  rc = QueryText(a.db, "PRAGMA journal_mode=WAL", &mode);
  if (rc != SQLITE_OK) return Fail(std::move(a), Classify(rc), ErrorText(a.db, rc));
  // When SQLite cannot change the mode it may still return success and name the old mode, so the
  // answer itself is checked.
  if (mode.size() != 1 || mode[0] != "wal")
    return Fail(std::move(a), Outcome::Unavailable, "could not switch the file to WAL mode");
  rc = QueryText(a.db, "PRAGMA synchronous=NORMAL", nullptr);
  if (rc != SQLITE_OK) return Fail(std::move(a), Classify(rc), ErrorText(a.db, rc));

  if (fresh) {
    // A new (or empty) file: lay out the table.
    char* message = nullptr;
    // The table and the version are committed together: a process killed halfway leaves a file
    // that still counts as fresh. `value` has no declared type, so SQLite keeps each value in the
    // storage class it was bound with, which ReadValue relies on.
    rc = sqlite3_exec(a.db,
                      "BEGIN IMMEDIATE;"
                      "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL,"
                      " type INTEGER NOT NULL, value) WITHOUT ROWID;"
                      "PRAGMA user_version=1;"
                      "COMMIT;",
                      nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      // Copied before sqlite3_free releases the message.
      std::string reason = message ? message : sqlite3_errstr(rc);
      sqlite3_free(message);
      return Fail(std::move(a), Classify(rc), reason);
    }
    a.outcome = Outcome::Ok;
    return a;
  }
  sqlite3_stmt* select = nullptr;
  rc = sqlite3_prepare_v2(a.db, "SELECT key, type, value FROM settings", -1, &select, nullptr);
  if (rc != SQLITE_OK) return Fail(std::move(a), Classify(rc), ErrorText(a.db, rc));
  // An unreadable row is skipped and logged, not treated as corruption, so one bad value does not
  // discard the rest.
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    const int keyBytes = sqlite3_column_bytes(select, 0);
    std::string keyText(key ? key : "", key ? keyBytes : 0);
    if (auto value = ReadValue(select)) {
      a.rows.push_back({std::move(keyText), std::move(*value)});
    } else {
      Log::Error("stored settings: ignoring the unreadable value of key \"{}\"", keyText);
    }
  }
  sqlite3_finalize(select);
  // The loop also ends on an error; rows read up to then are dropped by Fail.
  if (rc != SQLITE_DONE) return Fail(std::move(a), Classify(rc), ErrorText(a.db, rc));
  a.outcome = Outcome::Ok;
  return a;
}

std::string Timestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Renames the store (and its WAL, which belongs to it) out of the way; nullopt if it cannot.
std::optional<std::filesystem::path> SetAside(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  const std::string base = file.string() + ".corrupt-" + Timestamp();
  fs::path target = base;
  std::error_code ec;
  // Timestamps have one-second steps, so a second file in the same second gets "-2", then "-3".
  // The "-wal" name is tested too, to keep an earlier WAL from being overwritten.
  for (int n = 2; fs::exists(target, ec) || fs::exists(target.string() + "-wal", ec); ++n)
    target = base + "-" + std::to_string(n);
  fs::rename(file, target, ec);
  if (ec) {
    Log::Error("stored settings: could not move {} aside: {}", file.string(), ec.message());
    return std::nullopt;
  }
  // Left behind, these would lie beside the new store under the names SQLite looks for.
  for (const char* suffix : {"-wal", "-journal"}) {
    const fs::path side = file.string() + suffix;
    if (fs::exists(side, ec)) fs::rename(side, target.string() + suffix, ec);
  }
  fs::remove(file.string() + "-shm", ec);  // an index SQLite rebuilds
  return target;
}

}  // namespace

SettingsDatabase::OpenResult SettingsDatabase::Open(const std::filesystem::path& file) {
  OpenResult result;
  Attempt a = TryOpen(file);
  if (a.outcome == Outcome::Corrupt) {
    result.setAside = SetAside(file);
    // SetAside has already logged why. A second TryOpen would only meet the same file again.
    if (!result.setAside) return result;
    Log::Error("stored settings: {} was unreadable ({}); moved it to {} and starting from defaults",
               file.string(), a.reason, result.setAside->string());
    // Tried once more only: a second failure of any kind ends in the memory-only path below.
    a = TryOpen(file);
  }
  if (a.outcome != Outcome::Ok) {
    Log::Error("stored settings: cannot open {} ({}); settings of this run are kept in memory only",
               file.string(), a.reason);
    return result;
  }
  // From here the object owns the connection, so a failing Prepare also closes it through the
  // destructor.
  auto database = std::unique_ptr<SettingsDatabase>(new SettingsDatabase(a.db));
  std::string error;
  if (!database->Prepare(&error)) {
    Log::Error("stored settings: cannot use {} ({}); settings of this run are kept in memory only",
               file.string(), error);
    return result;
  }
  result.database = std::move(database);
  result.rows = std::move(a.rows);
  return result;
}

SettingsDatabase::SettingsDatabase(sqlite3* db) : db_(db) {}

// Statements are finalized before the connection closes. After a partly failed Prepare some are
// still null, which finalize accepts.
SettingsDatabase::~SettingsDatabase() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(delete_);
  sqlite3_finalize(deleteAll_);
  sqlite3_close_v2(db_);
}

bool SettingsDatabase::Prepare(std::string* error) {
  const struct {
    const char* sql;
    sqlite3_stmt** stmt;
  } statements[] = {
      {"INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3)"
       " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
       &upsert_},
      {"DELETE FROM settings WHERE key = ?1", &delete_},
      {"DELETE FROM settings", &deleteAll_},
  };
  for (const auto& s : statements) {
    // PERSISTENT tells SQLite that the statements will be kept and reused for a long time.
    const int rc = sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
    if (rc != SQLITE_OK) {
      if (error) *error = ErrorText(db_, rc);
      return false;
    }
  }
  return true;
}

bool SettingsDatabase::Exec(const char* sql, std::string* error) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK && error) *error = ErrorText(db_, rc);
  return rc == SQLITE_OK;
}

bool SettingsDatabase::Write(const SettingsBatch& batch, std::string* error) {
  // Takes the write lock at once, so a busy file shows up here, after the wait of kBusyTimeoutMs,
  // before any row has changed.
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  // Runs one prepared statement to completion and readies it for the next use.
  auto run = [&](sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    // SQLITE_STATIC bindings point into the caller's strings, which are only good for this call,
    // so none may stay on the statement.
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE && error) *error = ErrorText(db_, rc);
    return rc == SQLITE_DONE;
  };
  // Ignores its own result, so `error` keeps the cause of the failure.
  auto rollback = [&] {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  std::uint64_t deleted = 0;
  if (batch.deleteAll) {
    if (!run(deleteAll_)) return rollback();
    deleted += static_cast<std::uint64_t>(sqlite3_changes64(db_));
  }
  // Deletes run before upserts, so a key in both lists ends up stored with its new value. Deleting
  // an absent key adds 0 to the count.
  for (const std::string* key : batch.deletes) {
    sqlite3_bind_text(delete_, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
    if (!run(delete_)) return rollback();
    deleted += static_cast<std::uint64_t>(sqlite3_changes64(db_));
  }
  for (const auto& [key, value] : batch.upserts) {
    sqlite3_bind_text(upsert_, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 2, static_cast<int>(value->index()));
    switch (value->index()) {
      case 0:
        sqlite3_bind_int(upsert_, 3, std::get<0>(*value));
        break;
      case 1: {
        const float f = std::get<1>(*value);
        if (std::isnan(f)) {
          sqlite3_bind_null(upsert_, 3);
        } else {
          sqlite3_bind_double(upsert_, 3, f);
        }
        break;
      }
      default: {
        const std::string& s = std::get<2>(*value);
        sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        break;
      }
    }
    if (!run(upsert_)) return rollback();
  }
  if (!Exec("COMMIT", error)) return rollback();
  // The counters move only after COMMIT, so a batch that was rolled back leaves them as they were.
  ++transactions_;
  rowsWritten_ += batch.upserts.size();
  rowsDeleted_ += deleted;
  return true;
}

bool SettingsDatabase::Checkpoint(std::string* error) {
  // PASSIVE does not wait for other connections; the null name covers every database attached to
  // this one.
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK && error) *error = ErrorText(db_, rc);
  return rc == SQLITE_OK;
}

std::int64_t SettingsDatabase::SqliteChanges() const { return sqlite3_total_changes64(db_); }

}  // namespace eng
