// Assets and settings that a host hands over instead of folders and a file:
// an asset reader tried after the search paths, and a typed settings store.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/safe_file.h"
#include "engine/core/settings.h"
#include "tests/core/core_test_util.h"

namespace {

using namespace eng;

// Stands in for a host that supplies assets and settings, and checks how FileUtils and Settings
// use it. FakeSource serves files from a map and records the names it was asked for, so a test can
// tell which lookups reached the host; TypedStore does the same job for settings with typed
// values. A test fills one of them, hands it to the singleton as a shared pointer, then reads
// through the usual calls and counts warnings. The fixture detaches both afterwards, since the
// singletons outlive the test.
class FakeSource : public AssetSource {
 public:
  std::map<std::string, Read> files;
  // Mutable because exists() and read() are const but still have to record the call.
  mutable std::vector<std::string> asked;
  mutable size_t lastLimit = 0;

  bool exists(const std::string& name) const override {
    asked.push_back(name);
    return files.count(name) != 0;
  }
  Read read(const std::string& name, size_t maxBytes) const override {
    asked.push_back(name);
    lastLimit = maxBytes;
    auto it = files.find(name);
    // An unknown name gives a default Read, which FileUtils reports as "file not found", unlike
    // the Unreadable status with its reason.
    return it == files.end() ? Read{} : it->second;
  }
};

// Wraps text as a successful read: its bytes, and no reason for a failure.
AssetSource::Read ok(const std::string& text) {
  return {AssetSource::Read::Status::Ok, std::vector<uint8_t>(text.begin(), text.end()), ""};
}

class HostStoreTest : public coretest::EngineTest {
 protected:
  // Detaches the host objects before the base tears down; otherwise later tests would go on
  // reading from them. Clearing Settings also drops the text value one of the tests sets.
  void TearDown() override {
    FileUtils::instance().setAssetSource(nullptr);
    Settings::instance().setBackend(nullptr);
    Settings::instance().clear();
    EngineTest::TearDown();
  }
};

TEST_F(HostStoreTest, TheAssetSourceComesAfterTheFoldersAndReportsLikeThem) {
  const std::string dir = tempDir() + "/folder";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/both.txt") << "folder";
  auto source = std::make_shared<FakeSource>();
  source->files["both.txt"] = ok("package");
  source->files["only.txt"] = ok("package only");
  // The reason given here has to turn up in brackets in the warning.
  source->files["broken.png"] = {AssetSource::Read::Status::Unreadable, {}, "larger than 5 bytes"};
  FileUtils& fu = FileUtils::instance();
  fu.setSearchPaths({dir});
  fu.setAssetSource(source);

  EXPECT_EQ(fu.getString("both.txt").value_or(""), "folder");
  EXPECT_EQ(fu.getString("only.txt").value_or(""), "package only");
  // The limit comes from the read of only.txt; both.txt was answered by the folder. It shows that
  // getString passes the text limit on to the host.
  EXPECT_EQ(source->lastLimit, limits::kTextAssetBytes);
  EXPECT_TRUE(fu.isFileExist("only.txt"));
  EXPECT_EQ(fu.fullPathForFilename("only.txt"), "");  // no path, and no warning
  EXPECT_EQ(fu.foundFiles().at("only.txt"), 1u);      // counted after the one folder

  // The second round repeats both failures, which must add no further warnings.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(fu.getData("gone.png").has_value());
    EXPECT_FALSE(fu.getData("broken.png").has_value());
  }
  EXPECT_FALSE(fu.isFileExist("gone.png"));
  EXPECT_EQ(warningsContaining("file not found: \"gone.png\""), 1);
  EXPECT_EQ(warningsContaining("file cannot be read: \"broken.png\" (larger than 5 bytes)"), 1);
  // The total proves that the lookups of only.txt and the existence checks logged nothing.
  EXPECT_EQ(warnings_.size(), 2u) << ::testing::PrintToString(warnings_);

  // Names that leave the asset folder never reach the host.
  source->asked.clear();
  EXPECT_FALSE(fu.getData("../secret.txt").has_value());
  EXPECT_FALSE(fu.isFileExist("/etc/passwd"));
  EXPECT_TRUE(source->asked.empty());
}

class TypedStore : public SettingsBackend {
 public:
  std::map<std::string, SettingValue> values;
  SettingValue get(const std::string& key) const override {
    auto it = values.find(key);
    // A key that is absent gives a default SettingValue, which reads as the caller's default
    // without a warning.
    return it == values.end() ? SettingValue{} : it->second;
  }
};

// Each helper sets the type tag and the one matching field; the fields not named keep their
// defaults.
SettingValue boolValue(bool b) { return {.type = SettingValue::Type::Bool, .b = b}; }
SettingValue intValue(int i) { return {.type = SettingValue::Type::Int, .i = i}; }
SettingValue floatValue(float f) { return {.type = SettingValue::Type::Float, .f = f}; }
SettingValue otherValue(const char* type) { return {.type = SettingValue::Type::Other, .otherType = type}; }

TEST_F(HostStoreTest, TypedValuesReadAsStoredOtherwiseTheDefaultWithOneWarning) {
  auto store = std::make_shared<TypedStore>();
  store->values = {{"bool", boolValue(true)},          {"int", intValue(26)},
                   {"float", floatValue(0.8f)},        {"string", otherValue("String")},
                   {"nan", floatValue(std::nanf(""))}, {"inf", floatValue(std::numeric_limits<float>::infinity())}};
  Settings& s = Settings::instance();
  s.setString("int", "99");  // the text store is not read while a host store is set
  s.setBackend(store);

  struct Case {
    const char* key;
    char asked;  // b, i, f
    // One float holds the result for all three getters: true is 1, false is 0, and 26 is exact.
    float expected;
    int warnings;  // about this key
  };
  // Types are not converted: a stored bool read as int gives 0, and the stored int 26 read as
  // float gives 0.5, with one warning each. A missing key gives the default silently.
  const Case cases[] = {
      {"bool", 'b', 1, 0},    {"int", 'i', 26, 0},   {"float", 'f', 0.8f, 0}, {"missing", 'b', 0, 0},
      {"missing", 'i', 0, 0}, {"string", 'b', 0, 1}, {"bool", 'i', 0, 1},     {"int", 'f', 0.5f, 1},
      {"nan", 'f', 0.5f, 1},  {"inf", 'f', 0.5f, 1},
  };
  for (const Case& c : cases) {
    warnings_.clear();
    // Some keys appear in two cases, so the record of warnings already given is wiped between
    // cases; otherwise an earlier case could silence a later one.
    resetLogOnce();
    // Reads twice, so a warning repeated on the second read would break the count.
    for (int i = 0; i < 2; ++i) {
      float got = c.asked == 'b'   ? float(s.getBool(c.key, false))
                  : c.asked == 'i' ? float(s.getInt(c.key, 0))
                                   : s.getFloat(c.key, 0.5f);
      EXPECT_FLOAT_EQ(got, c.expected) << c.key << " as " << c.asked;
    }
    EXPECT_EQ(warningsContaining(std::string("settings: ") + c.key), c.warnings)
        << c.key << " as " << c.asked << ": " << ::testing::PrintToString(warnings_);
  }
  // 0.8 lies within 0.01..1, so the stored value wins over the default 1.0.
  EXPECT_FLOAT_EQ(s.getFloat("float", 1.0f, 0.01f, 1.0f), 0.8f);
}

}  // namespace
