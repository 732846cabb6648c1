// Fuzzes the values a device keeps between games: the settings file (whatever bytes it holds
// when the game starts: a damaged or foreign file is moved aside and the game runs on
// defaults) and the records kept in it as JSON texts (owned vehicles, paint and parts,
// clothes), which are read with TryParseRecord: every text gives the record or an error, never
// a crash or a half-read record.
//
// Input: one byte choosing the kind (even: a settings file, odd: a record text), then the
// bytes. With FUZZ_SEED_DIR set, the first run writes seeds there (a real settings file and
// record texts) to start a corpus from.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/device/JsonRecord.h"
#include "engine/device/StoredSettings.h"

namespace fuzzrec {

// The shapes the game keeps: lists of names, numbers of every kind, colours, nested lists.
struct Part {
  int category = 0;
  int index = -1;
  std::optional<float> size;
};
ENG_JSON_RECORD(Part, category, index, size)

struct Owned {
  std::vector<std::string> vehicles;
  std::uint16_t personalId = 0;
  int selected = 0;
  float fuel = 1;
  double odometer = 0;
  bool locked = false;
  eng::Rgba color{1, 1, 1, 1};
  std::vector<Part> parts;
};
ENG_JSON_RECORD(Owned, vehicles, personalId, selected, fuel, odometer, locked, color, parts)

}  // namespace fuzzrec

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::filesystem::path& Root() {
  static std::filesystem::path root;
  return root;
}

bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void WriteSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  {
    const std::filesystem::path folder = Root() / "seed";
    eng::StoredSettings s(folder);
    s.SetString("username", "Convidado");
    s.SetInt("Character", 0);
    s.SetFloat("cash", 1512);
    s.SetString("VehiclesRoleplayMode", R"({"vehicles":["Tupã Sertão","Jacaré 1.0"]})");
    s.Save();
  }
  std::ifstream db(Root() / "seed" / std::string(eng::StoredSettings::kFileName), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
  std::ofstream(dir / "settings-file", std::ios::binary) << '\0' << bytes;
  fuzzrec::Owned o;
  o.vehicles = {"Tupã Sertão"};
  o.parts = {{1, 2, 0.5f}, {3, -1, std::nullopt}};
  std::ofstream(dir / "record", std::ios::binary) << '\1' << eng::ToJsonText(o);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::Log::SetEcho(false);
  char dir[] = "/tmp/fuzz-stored-XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  Root() = dir;
  std::atexit([] { std::filesystem::remove_all(Root()); });
  if (const char* seeds = std::getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    // The game starting on a settings file with these bytes.
    const std::filesystem::path folder = Root() / "device";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / std::string(eng::StoredSettings::kFileName), std::ios::binary) << bytes;
    eng::StoredSettings s(folder);
    // Whatever the file held, reads give a value or the default, and writes go on.
    s.GetString("username", "Convidado");
    s.GetInt("Character", 0);
    s.GetFloat("cash", 1512);
    s.GetString("VehiclesRoleplayMode");
    s.SetInt("Character", 3);
    Check(s.GetInt("Character", 0) == 3);
    s.Save();
    return 0;
  }
  fuzzrec::Owned record;
  record.selected = 77;
  std::string error;
  if (!eng::TryParseRecord(bytes, record, &error)) {
    Check(record.selected == 77 && !error.empty());  // a refused text leaves the record alone
    return 0;
  }
  // What was read writes back and reads again as the same record.
  fuzzrec::Owned again;
  Check(eng::TryParseRecord(eng::ToJsonText(record), again, &error));
  Check(again.vehicles.size() == record.vehicles.size() && again.parts.size() == record.parts.size());
  Check(again.personalId == record.personalId && again.selected == record.selected && again.locked == record.locked);
  Check(SameFloat(again.fuel, record.fuel));
  return 0;
}
