// The vehicle catalogue as content: every model loads and makes a car, names and ids, and a
// damaged file is refused with its file and field named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Vehicles/Vehicle/Motorcycle/MotorcycleSettings.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"

namespace game::test {
namespace {

// Checks the shipped vehicle catalogue through the shared VehicleHolder, then registers its
// templates in a runtime and samples the torque curves built from each engine's ratios. The last
// test loads altered copies of the content from a temporary directory and expects a ContentError
// that points at the changed field. The shared holder is not touched by those copies, since each
// one is loaded through a Content of its own.
TEST(VehicleHolder, TheCatalogueHoldsTheCarsOfEachClass) {
  const VehicleHolder& h = *VehicleHolder::Instance();
  ASSERT_GE(h.vehicles.size(), 5u);
  std::set<std::string> brands;
  int notSold = 0, motorcycles = 0;
  for (std::size_t i = 0; i < h.vehicles.size(); ++i) {
    const VehicleReference& v = h.vehicles[i];
    // An id is the position in the list. Comparing addresses shows that both lookups return the
    // entry itself, and the lookup by name also fails here if two entries share a name.
    EXPECT_EQ(&h.GetVehicleById(static_cast<std::uint16_t>(i)), &v);
    EXPECT_EQ(&h.GetVehicleByName(v.name), &v);
    EXPECT_EQ(v.vehicle, VehicleTemplateName(v.name));
    // A car or a motorcycle, never both.
    ASSERT_NE(v.car == nullptr, v.motorcycle == nullptr) << v.name;
    if (v.motorcycle) {
      ++motorcycles;
      EXPECT_FALSE(v.motorcycle->displayName.empty());
      EXPECT_GE(v.motorcycle->engine.ratios.size(), 4u);  // forward gears only
    } else {
      EXPECT_FALSE(v.car->displayName.empty());
      EXPECT_GE(v.car->engine.ratios.size(), 4u);  // forward gears and a reverse
      EXPECT_LT(v.car->engine.ratios.back(), 0);
    }
    brands.insert(v.marca);
    // Adds 1 for a vehicle that is not for sale and 0 otherwise.
    notSold += v.willNotSell;
  }
  EXPECT_GE(brands.size(), 2u);
  EXPECT_GE(motorcycles, 2);  // a 160 cc street bike and a bigger one
  EXPECT_EQ(notSold, 1);  // the police car
  EXPECT_TRUE(h.GetVehicleByName("Patrulha").willNotSell);
  EXPECT_GE(h.wheels.size(), 2u);
  EXPECT_EQ(h.colors.size(), 4u);
  // Written out by hand because EXPECT_THROW would check the type of the exception but not its
  // message.
  try {
    h.GetVehicleByName("Fusquinha");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No vehicle found with name: Fusquinha");
  }
  // The size is the first id past the end: with 5 vehicles the valid ids are 0 to 4.
  EXPECT_THROW(h.GetVehicleById(static_cast<std::uint16_t>(h.vehicles.size())), std::out_of_range);
  // Unlike a vehicle id, a negative colour id does not throw but gives the first colour.
  EXPECT_EQ(&h.GetColorById(-3), &h.colors[0]);
}

TEST(VehicleHolder, EveryModelBuildsAndItsGearsCarryTheReverseSign) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  RegisterVehicleTemplates(rt);
  for (const VehicleReference& v : VehicleHolder::Instance()->vehicles) {
    EXPECT_TRUE(rt.Templates().Has(v.vehicle)) << v.name;
    if (v.motorcycle) {
      const std::vector<Gear> gears = MakeMotorcycleGears(v.motorcycle->engine);
      // Neighbouring gears are compared at the same engine speed, and each higher gear must pull
      // strictly less; there is no reverse at the end to leave out.
      for (std::size_t g = 1; g < gears.size(); ++g)
        EXPECT_GT(gears[g - 1].torque.Evaluate(4000), gears[g].torque.Evaluate(4000)) << v.name;
      // A motorcycle has no car settings, so going on would dereference a null pointer.
      continue;
    }
    const std::vector<Gear> gears = MakeGears(v.car->engine);
    EXPECT_GT(gears.front().torque.Evaluate(3000), 0) << v.name;
    EXPECT_LT(gears.back().torque.Evaluate(3000), 0) << v.name;  // reverse drives backwards
    // Lower gears pull harder, up to what the tyres put down.
    EXPECT_GE(gears[0].torque.Evaluate(4000), gears[1].torque.Evaluate(4000)) << v.name;
  }
}

// A copy of the content with one file changed.
struct BrokenContent {
  std::filesystem::path root;
  BrokenContent(const std::string& file, const std::string& from, const std::string& to) {
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for the cases within one run.
    root = std::filesystem::temp_directory_path() / ("veiculos-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    // The recursive copy does not create missing parent directories, so the root has to exist
    // first.
    std::filesystem::create_directories(root / "vehicles" / "cars");
    const std::filesystem::path source = eng::Content::DefaultRoot() / "vehicles";
    std::filesystem::copy(source, root / "vehicles", std::filesystem::copy_options::recursive);
    std::ifstream in(root / file);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find(from);
    // If the content is edited and the pattern disappears, the file would stay intact and the case
    // would test nothing, so this is reported; the check below keeps replace from throwing on
    // npos.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // anything loads it.
    std::ofstream(root / file) << text;
  }
  ~BrokenContent() { std::filesystem::remove_all(root); }
  static inline int count = 0;
};

TEST(VehicleHolder, ADamagedFileIsRefusedWithItsField) {
  const struct {
    const char* file;
    const char* from;
    const char* to;
    // The path to the refused field inside the JSON, with list positions from 0: /wheels/1/style
    // is the second wheel.
    const char* pointer;
  } cases[] = {
      {"vehicles/cars/sabia.json", "\"ratios\": [3.73", "\"ratios\": [-3.73", "/engine/ratios"},
      {"vehicles/cars/sabia.json", "\"mass\": 1000", "\"mass\": -5", "/body/mass"},
      {"vehicles/cars/sabia.json", "\"drive\": \"front\"", "\"drive\": \"sideways\"", "/engine/drive"},
      {"vehicles/catalogue.json", "\"name\": \"Sabia\"", "\"name\": \"Sabiá 1.0\"", "/vehicles/0/name"},
      {"vehicles/catalogue.json", "\"style\": \"disc\"", "\"style\": \"square\"", "/wheels/1/style"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    // Lives until the end of the loop body, so the directory is still there during Load and is
    // gone before the next case.
    BrokenContent content(c.file, c.from, c.to);
    try {
      VehicleHolder::Load(eng::Content(content.root));
      ADD_FAILURE() << "accepted";
    } catch (const eng::ContentError& e) {
      // The error names the file relative to the content, not by its place in the temporary
      // directory.
      EXPECT_EQ(e.File(), std::string("content/") + c.file);
      EXPECT_EQ(e.Pointer(), c.pointer);
    }
  }
}

}  // namespace
}  // namespace game::test
