/*
 * Checks a typed key-value store that keeps its values in memory and writes changes to a SQLite
 * file later. Sets and deletes mark keys as dirty; Save, a Tick after a full interval, destruction
 * or an app lifecycle event then flushes them. The tests look at the result from two sides:
 * through the store, often reopened on the same folder, and through a separate SQLite connection
 * that sees just what was committed. Others damage, lock or replace the file to check that bad
 * data is set aside, failed writes stay pending and the store keeps working.
 */
#include "engine/device/StoredSettings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/CompilerQuirks.h"
#include "engine/core/Log.h"
#include "engine/device/Application.h"
#include "engine/device/SettingsLifecycle.h"
#include "tests/engine/device/TempFolder.h"

namespace eng {
namespace {

using testing::TempFolder;

std::filesystem::path StoreFile(const TempFolder& dir) { return dir.Path() / StoredSettings::kFileName; }

// Reads the rows straight from the file, as another process would see them.
std::map<std::string, std::string> RawRows(const std::filesystem::path& file) {
  // Each row becomes its type number, a colon and the value as an SQL literal: the int 2 reads
  // "0:2" and the float 99 reads "1:99.0". That lets one comparison check both type and value.
  std::map<std::string, std::string> rows;
  sqlite3* db = nullptr;
  // Read-only, so looking at the file can neither create it nor change it. A second connection
  // sees committed rows alone, which is what makes this a check of the disk and not of the store's
  // memory.
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key, type, quote(value) FROM settings", -1, &stmt, nullptr), SQLITE_OK);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // Built with an explicit byte length, so a key is copied whole even if it contains a zero
    // byte.
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    rows[key] = std::to_string(sqlite3_column_int(stmt, 1)) + ":" +
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
  }
  // The statement has to go first: sqlite3_close refuses to close a connection that still has
  // unfinalized statements.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// Returns "ok" for a sound database, otherwise the first problem SQLite reports. If the check
// cannot even be prepared, the result stays "no answer", which fails a comparison with "ok".
std::string IntegrityCheck(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* stmt = nullptr;
  std::string result = "no answer";
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  // Binary mode keeps the bytes exactly as given, and trunc drops earlier content. The stream
  // closes at the end of the function, so the file is complete when the caller opens it.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StoredSettings, TypesDefaultsAndDeletionInMemoryAndOnFile) {
  TempFolder dir;
  // Both kinds of store run through the same steps, so typed reads, defaults and deletion cannot
  // drift apart between memory and file.
  for (bool onFile : {false, true}) {
    SCOPED_TRACE(onFile ? "file" : "memory");
    auto s = onFile ? std::make_unique<StoredSettings>(dir.Path())
                    : std::make_unique<StoredSettings>(StoredSettings::InMemory{});
    EXPECT_EQ(s->IsPersistent(), onFile);
    EXPECT_EQ(s->GetInt("npa", -1), -1);
    EXPECT_EQ(s->GetString("username", "Convidado"), "Convidado");
    EXPECT_FLOAT_EQ(s->GetFloat("cash", 1512), 1512);
    EXPECT_FALSE(s->HasKey("npa"));

    s->SetInt("npa", 1);
    s->SetFloat("cash", 250.5f);
    s->SetString("username", "Zé");
    EXPECT_EQ(s->GetInt("npa", -1), 1);
    EXPECT_FLOAT_EQ(s->GetFloat("cash", 1512), 250.5f);
    EXPECT_EQ(s->GetString("username", "Convidado"), "Zé");

    // A key holds one type: reading it as another gives the default; the last Set wins.
    EXPECT_EQ(s->GetInt("cash", 7), 7);
    EXPECT_EQ(s->GetString("npa", "x"), "x");
    EXPECT_FLOAT_EQ(s->GetFloat("username", 3), 3);
    s->SetString("npa", "texto");
    EXPECT_EQ(s->GetInt("npa", -1), -1);
    EXPECT_EQ(s->GetString("npa"), "texto");

    s->DeleteKey("npa");
    // Deleting a key that was never set is accepted and has no effect on the others.
    s->DeleteKey("never-set");
    EXPECT_FALSE(s->HasKey("npa"));
    EXPECT_TRUE(s->HasKey("cash"));
    s->DeleteAll();
    EXPECT_EQ(s->Count(), 0u);
    EXPECT_FALSE(s->HasKey("cash"));
    // A store asked to live in memory reports a successful Save, unlike one that fell back to
    // memory because its folder was unusable.
    EXPECT_TRUE(s->Save());
  }
}

TEST(StoredSettings, ValuesSurviveARestart) {
  TempFolder dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string longText(100000, 'x');
  const std::string jsonText = R"({"r":0.5,"g":1,"b":0,"a":1})";
  {
    // The inner block destroys this store before the next one opens the same folder, so the values
    // below must come from the file.
    StoredSettings s(dir.Path());
    s.SetInt("min", std::numeric_limits<int>::min());
    s.SetInt("max", std::numeric_limits<int>::max());
    s.SetFloat("cash", 1512.37f);
    s.SetFloat("nan", nan);
    s.SetFloat("inf", -std::numeric_limits<float>::infinity());
    // Minus zero compares equal to zero, so the check after reopening looks at the sign bit
    // instead.
    s.SetFloat("negzero", -0.0f);
    s.SetString("username", "João \xF0\x9F\x9A\x97");
    s.SetString("empty", "");
    s.SetString("", "empty key");
    // The length is given because building the string from the literal alone would stop at the
    // zero byte and store just "a".
    s.SetString("nul", std::string("a\0b", 3));
    s.SetString("long", longText);
    s.SetString("ColorCopied", jsonText);
    s.SetInt("gone", 5);
    EXPECT_TRUE(s.Save());
    // The row is already on disk from the Save above, so the deletion itself has to reach the
    // file; dropping the key from memory would let it return on restart.
    s.DeleteKey("gone");
    // No Save follows: the destructor has to flush this value and the deletion before it.
    s.SetInt("unsaved-but-flushed-on-destruction", 9);
  }
  StoredSettings s(dir.Path());
  EXPECT_FALSE(s.SetAsideFile().has_value());
  EXPECT_EQ(s.GetInt("min"), std::numeric_limits<int>::min());
  EXPECT_EQ(s.GetInt("max"), std::numeric_limits<int>::max());
  EXPECT_EQ(s.GetFloat("cash"), 1512.37f);
  EXPECT_TRUE(std::isnan(s.GetFloat("nan", 0)));
  EXPECT_EQ(s.GetFloat("inf"), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::signbit(s.GetFloat("negzero", 1)));
  EXPECT_EQ(s.GetString("username"), "João \xF0\x9F\x9A\x97");
  EXPECT_TRUE(s.HasKey("empty"));
  EXPECT_EQ(s.GetString(""), "empty key");
  EXPECT_EQ(s.GetString("nul"), std::string("a\0b", 3));
  EXPECT_EQ(s.GetString("long"), longText);
  EXPECT_EQ(s.GetString("ColorCopied"), jsonText);
  EXPECT_FALSE(s.HasKey("gone"));
  EXPECT_EQ(s.GetInt("unsaved-but-flushed-on-destruction"), 9);
  // Six numbers, six texts and the value flushed on destruction make 13. The empty key and the
  // empty text count as ordinary entries, and "gone" does not.
  EXPECT_EQ(s.Count(), 13u);
}

// GCC 12 reports an overlapping copy in the key concatenation (a known false positive).
ENG_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
TEST(StoredSettings, DeleteAllSurvivesARestartAndKeepsLaterSets) {
  TempFolder dir;
  {
    StoredSettings s(dir.Path());
    for (int i = 0; i < 10; ++i) s.SetInt("k" + std::to_string(i), i);
    // Puts the ten rows on disk first, so DeleteAll has to clear the file and not just pending
    // changes.
    s.Save();
    s.DeleteAll();
    // Set between DeleteAll and Save, so one flush carries both. The clearing must take effect
    // before this write, or the new key would be wiped with the old ones.
    s.SetInt("after", 1);
    s.Save();
  }
  StoredSettings s(dir.Path());
  EXPECT_EQ(s.Count(), 1u);
  EXPECT_EQ(s.GetInt("after"), 1);
}
ENG_GCC_FALSE_POSITIVE_END

// 50 physics steps of 1,000 writes each cost no disk access; the write-behind then writes
// each changed key once, in one transaction.
TEST(StoredSettings, SetsCostNoDiskWritesUntilTheWriteBehindFlush) {
  TempFolder dir;
  StoredSettings s(dir.Path());
  // Transactions and SQLite changes are compared with this baseline, while flushes and rowsWritten
  // are expected to start from zero.
  const auto before = s.GetStats();
  std::vector<std::string> keys;
  for (int i = 0; i < 100; ++i) keys.push_back("PlayerHunger" + std::to_string(i) + "RoleplayMode");

  double now = 0;
  // The first Tick starts the interval at time 0.
  s.Tick(now);
  // 49 steps of 0.02 s reach 0.98 s, just short of the one-second interval, so none of these ticks
  // may flush.
  for (int step = 0; step < 49; ++step) {
    // The index wraps around, so each step sets all 100 keys ten times with changing values, and
    // the last one wins.
    for (int n = 0; n < 1000; ++n) s.SetFloat(keys[n % keys.size()], static_cast<float>(step * 1000 + n));
    now += 0.02;
    s.Tick(now);
  }
  auto stats = s.GetStats();
  EXPECT_EQ(stats.transactions, before.transactions);
  EXPECT_EQ(stats.sqliteChanges, before.sqliteChanges);
  EXPECT_EQ(stats.flushes, 0u);
  EXPECT_EQ(s.DirtyCount(), keys.size());
  // The query itself must succeed, so the table already exists after opening; it simply has no
  // rows yet.
  EXPECT_TRUE(RawRows(StoreFile(dir)).empty());

  now += 0.02;  // one second of real time has passed
  s.Tick(now);
  stats = s.GetStats();
  EXPECT_EQ(stats.flushes, 1u);
  EXPECT_EQ(stats.transactions, before.transactions + 1);
  // 49,000 sets have collapsed into 100 rows, one for each key.
  EXPECT_EQ(stats.rowsWritten, keys.size());
  EXPECT_EQ(stats.sqliteChanges - before.sqliteChanges, static_cast<std::int64_t>(keys.size()));
  EXPECT_EQ(s.DirtyCount(), 0u);
  const auto rows = RawRows(StoreFile(dir));  // on disk for any other reader, before any Save
  ASSERT_EQ(rows.size(), keys.size());
  // The last write to this key came in step 48 with n = 999: 48 * 1000 + 999 = 48999.
  EXPECT_EQ(rows.at(keys[99]), "1:48999.0");

  // Nothing dirty: ticks do nothing; re-setting equal values dirties nothing.
  for (const auto& key : keys) s.SetFloat(key, s.GetFloat(key));
  // Two more seconds pass, long enough for two intervals, and with nothing dirty no transaction
  // may be opened.
  for (int i = 0; i < 100; ++i) s.Tick(now += 0.02);
  EXPECT_EQ(s.GetStats().transactions, stats.transactions);

  // Only what changed is written: 3 sets and 2 deletes.
  s.SetFloat(keys[0], -1);
  s.SetFloat(keys[1], -1);
  // Changes the key's type from float to int. It replaces the same row, so it counts as one write
  // and does not add a row.
  s.SetInt(keys[2], 3);
  s.DeleteKey(keys[3]);
  s.DeleteKey(keys[4]);
  s.Tick(now += 1.0);
  const auto last = s.GetStats();
  EXPECT_EQ(last.transactions, stats.transactions + 1);
  EXPECT_EQ(last.rowsWritten, stats.rowsWritten + 3);
  EXPECT_EQ(last.rowsDeleted, 2u);
  // The two deleted keys leave 98 of the 100 rows.
  EXPECT_EQ(RawRows(StoreFile(dir)).size(), keys.size() - 2);
}

TEST(StoredSettings, AClockThatGoesBackRestartsTheInterval) {
  TempFolder dir;
  StoredSettings s(dir.Path());
  s.Tick(100.0);
  s.SetInt("a", 1);
  // An earlier time than the last one restarts the interval here. At 5.9 just 0.9 s have passed,
  // and at 6.0 the full second has. If the store kept counting from 100, the change would wait
  // until the new clock reached 101.
  s.Tick(5.0);  // a new runtime clock
  s.Tick(5.9);
  EXPECT_EQ(s.GetStats().flushes, 0u);
  s.Tick(6.0);
  EXPECT_EQ(s.GetStats().flushes, 1u);
}

TEST(StoredSettings, KeysAndValuesWithSqlTextAreStoredLiterally) {
  TempFolder dir;
  const std::vector<std::string> keys = {
      "it's",
      "\"quoted\"",
      "'; DROP TABLE settings; --",
      "Robert'); DELETE FROM settings WHERE ('1'='1",
      "key\nwith\nnewlines",
      "%_*?[]",
      "ação",
  };
  {
    StoredSettings s(dir.Path());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Each value is the next key in the list, and the last takes the first, so the same awkward
      // texts are tried as keys and as values.
      s.SetString(keys[i], keys[(i + 1) % keys.size()]);
    }
    ASSERT_TRUE(s.Save());
  }
  const auto rows = RawRows(StoreFile(dir));
  EXPECT_EQ(rows.size(), keys.size());
  StoredSettings s(dir.Path());
  ASSERT_EQ(s.Count(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(s.GetString(keys[i]), keys[(i + 1) % keys.size()]) << keys[i];
    EXPECT_EQ(rows.count(keys[i]), 1u) << keys[i];
  }
  // Deletes the key that looks like a DROP TABLE command. Exactly one row may go; had the text
  // been run as SQL, the count below would fail.
  s.DeleteKey(keys[2]);
  s.Save();
  EXPECT_EQ(RawRows(StoreFile(dir)).size(), keys.size() - 1);
}

// An unreadable store is moved aside with a log line; the game starts on defaults and the
// fresh store works.
TEST(StoredSettings, UnreadableStoreFilesAreSetAsideAndReplaced) {
  struct Case {
    const char* name;
    // Receives the path the store will use, in a fresh folder, and leaves a damaged or foreign
    // file there.
    std::function<void(const std::filesystem::path& file)> make;
  };
  const std::vector<Case> cases = {
      {"garbage", [](const auto& file) { WriteBytes(file, std::string(5000, '\x5a') + "not a database"); }},
      {"text file", [](const auto& file) { WriteBytes(file, "username=Convidado\ncash=1512\n"); }},
      {"truncated store",
       [](const auto& file) {
         {
           // The inner block closes the store, which flushes all 400 texts, about 80,000 bytes,
           // before the file is cut.
           StoredSettings s(file.parent_path());
           for (int i = 0; i < 400; ++i) s.SetString("key" + std::to_string(i), std::string(200, 'v'));
         }
         const auto size = std::filesystem::file_size(file);
         // ASSERT macros return from the current function, so here a failure leaves this lambda
         // and not the test.
         ASSERT_GT(size, 16384u);
         // Half the size plus 100 bytes ends inside a database page, so the file loses whole pages
         // and also breaks off in the middle of one.
         std::filesystem::resize_file(file, size / 2 + 100);
       }},
      {"header only",
       [](const auto& file) {
         {
           StoredSettings s(file.parent_path());
           s.SetInt("a", 1);
         }
         // A SQLite file starts with a 100-byte header, so 60 bytes cut into the header itself.
         std::filesystem::resize_file(file, 60);
       }},
      {"another schema",
       [](const auto& file) {
         // This is a sound database, but it belongs to something else. Opening without an SQLite
         // error is not enough for the store to accept it.
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE players(name TEXT); INSERT INTO players VALUES('x');", nullptr, nullptr,
                      nullptr);
         sqlite3_close(db);
       }},
      {"settings table without its columns",
       [](const auto& file) {
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         // Here the table name is right and user_version is set, but the columns are not those the
         // store reads, so the file must be set aside as well.
         sqlite3_exec(db, "CREATE TABLE settings(k TEXT); PRAGMA user_version=1;", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const auto file = StoreFile(dir);
    c.make(file);
    // Read before the store opens the folder, so the set-aside file can be compared byte for byte:
    // it must be kept as it was, not repaired or rewritten.
    const std::string original = ReadBytes(file);

    // Has to exist before the store is constructed, because the error is logged while opening.
    LogCapture log;
    {
      StoredSettings s(dir.Path());
      EXPECT_TRUE(s.HasFile());
      ASSERT_TRUE(s.SetAsideFile().has_value());
      // Comparing inside EXPECT_TRUE keeps gtest from printing both files' raw bytes on a
      // mismatch.
      EXPECT_TRUE(ReadBytes(*s.SetAsideFile()) == original) << "the set-aside file differs";
      EXPECT_NE(s.SetAsideFile()->filename().string().find("StoredSettings.db.corrupt-"), std::string::npos);
      EXPECT_EQ(log.Count(LogKind::Error, "unreadable"), 1);
      EXPECT_EQ(s.Count(), 0u);
      EXPECT_EQ(s.GetString("username", "Convidado"), "Convidado");
      s.SetFloat("cash", 10);
      EXPECT_TRUE(s.Save());
    }
    // A second start must find the replacement store readable, so the file is set aside once and
    // not on each start.
    StoredSettings again(dir.Path());
    EXPECT_FALSE(again.SetAsideFile().has_value());
    EXPECT_EQ(again.GetFloat("cash"), 10);
    EXPECT_EQ(IntegrityCheck(file), "ok");
  }
}

TEST(StoredSettings, AnEmptyFileIsANewStoreNotACorruptOne) {
  TempFolder dir;
  // SQLite treats a zero-length file as a new, empty database, so there is nothing here to rescue.
  WriteBytes(StoreFile(dir), "");
  StoredSettings s(dir.Path());
  EXPECT_TRUE(s.HasFile());
  EXPECT_FALSE(s.SetAsideFile().has_value());
  s.SetInt("a", 1);
  EXPECT_TRUE(s.Save());
}

TEST(StoredSettings, ARowThatDoesNotHoldItsTypeIsSkippedAndTheRestKept) {
  TempFolder dir;
  {
    // Closed before the rows are edited below, so no later flush can overwrite the edits.
    StoredSettings s(dir.Path());
    s.SetInt("good", 1);
    s.SetInt("bad", 2);
  }
  sqlite3* db = nullptr;
  sqlite3_open(StoreFile(dir).c_str(), &db);
  sqlite3_exec(db, "UPDATE settings SET value = 'text' WHERE key = 'bad'", nullptr, nullptr, nullptr);
  // Type 1 is a float and 1e300 does not fit in one; type 9 is not a type the store knows. With
  // the text under an int key, that makes three bad rows and three log lines, while "good" still
  // loads.
  sqlite3_exec(db, "INSERT INTO settings VALUES('huge', 1, 1e300), ('kind', 9, 1)", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  LogCapture log;
  StoredSettings s(dir.Path());
  EXPECT_FALSE(s.SetAsideFile().has_value());
  EXPECT_EQ(s.GetInt("good"), 1);
  EXPECT_FALSE(s.HasKey("bad"));
  EXPECT_FALSE(s.HasKey("huge"));
  EXPECT_FALSE(s.HasKey("kind"));
  EXPECT_EQ(log.Count(LogKind::Error, "ignoring"), 3);
}

// A flush the file refuses (another process holds the write lock) loses nothing: the
// changes stay pending and the next flush writes them.
TEST(StoredSettings, AFailedFlushKeepsTheChangesForTheNextOne) {
  TempFolder dir;
  StoredSettings s(dir.Path());
  s.SetInt("a", 1);
  ASSERT_TRUE(s.Save());

  sqlite3* other = nullptr;
  sqlite3_open(StoreFile(dir).c_str(), &other);
  // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
  // leave the store free to save.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  s.SetInt("a", 2);
  s.SetInt("b", 3);
  LogCapture log;
  EXPECT_FALSE(s.Save());
  // The second failure is counted in failedFlushes but adds no further log line.
  EXPECT_FALSE(s.Save());
  EXPECT_EQ(s.GetStats().failedFlushes, 2u);
  EXPECT_EQ(log.Count(LogKind::Error, "could not write"), 1);  // once per failure streak
  EXPECT_EQ(s.DirtyCount(), 2u);
  // Releases the lock without having written anything, so the rows checked below can come only
  // from the store's own retry.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  EXPECT_TRUE(s.Save());
  EXPECT_EQ(s.DirtyCount(), 0u);
  const auto rows = RawRows(StoreFile(dir));
  EXPECT_EQ(rows.at("a"), "0:2");
  EXPECT_EQ(rows.at("b"), "0:3");
}

TEST(StoredSettings, AnUnusableDataFolderFallsBackToMemory) {
  TempFolder dir;
  // A plain file stands where the data folder should be, so no database can be created inside it.
  WriteBytes(dir / "not-a-folder", "x");
  LogCapture log;
  StoredSettings s(dir / "not-a-folder");
  EXPECT_FALSE(s.HasFile());
  EXPECT_EQ(log.Count(LogKind::Error, "memory only"), 1);
  s.SetInt("a", 1);
  EXPECT_EQ(s.GetInt("a"), 1);
  // Sets and reads work, but Save must report failure, because the values will not outlive the
  // process.
  EXPECT_FALSE(s.Save());
}

TEST(StoredSettings, OversizedTextsAreRefusedAndChangeNothing) {
  StoredSettings s(StoredSettings::InMemory{});
  s.SetString("username", "Convidado");
  LogCapture log;
  // One byte over the limit. The refusal must leave the old value in place, neither cutting the
  // new text nor removing the key.
  s.SetString("username", std::string(StoredSettings::kMaxTextBytes + 1, 'x'));
  EXPECT_EQ(s.GetString("username"), "Convidado");
  EXPECT_EQ(log.Count(LogKind::Error, "refused"), 1);
}

TEST(StoredSettings, FlushedWhenTheAppGoesToTheBackgroundAndOnQuit) {
  TempFolder dir;
  Application app(dir.Path());
  StoredSettings s(dir.Path());
  // Declared last and so destroyed first, while the app and the store it ties together still
  // exist.
  FlushSettingsOnLifecycle binding(app, s);

  s.SetFloat("cash", 99);
  // Flushes at once, with no Tick or Save, since a background app may be ended without further
  // notice.
  app.SetInBackground(true);
  EXPECT_EQ(RawRows(StoreFile(dir)).at("cash"), "1:99.0");
  app.SetInBackground(false);
  s.SetFloat("cash", 98);
  // A Set alone does not touch the file, even right after coming back to the foreground.
  EXPECT_EQ(RawRows(StoreFile(dir)).at("cash"), "1:99.0");
  app.Quit();
  EXPECT_EQ(RawRows(StoreFile(dir)).at("cash"), "1:98.0");
  // One flush for the background and one for quitting; returning to the foreground adds none.
  EXPECT_EQ(s.GetStats().flushes, 2u);
}

}  // namespace
}  // namespace eng
