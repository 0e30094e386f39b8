#include "platform/desktop/options.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(Options, ReadsEveryOptionInBothSpellings) {
  Options o;
  std::string error;
  ASSERT_TRUE(parseOptions({"--headless", "--script", "s.txt", "--trace=-", "--assets", "real", "--writable-dir=w",
                            "--language", "fr", "--setting", "IsLocalAppLanguage=true", "--setting=AdScaleRatio=0.9",
                            "--seed", "42", "--size=640x480", "--scene", "Level_Screen", "--stats=frames.csv", "--paced"},
                           o, error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.scriptFile, "s.txt");
  EXPECT_EQ(o.traceFile, "-");
  EXPECT_EQ(o.assetsDir, "real");
  EXPECT_EQ(o.writableDir, "w");
  EXPECT_EQ(o.language, "fr");
  using Setting = std::pair<std::string, std::string>;
  EXPECT_EQ(o.settings, (std::vector<Setting>{{"IsLocalAppLanguage", "true"}, {"AdScaleRatio", "0.9"}}));
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.scene, "Level_Screen");
  EXPECT_EQ(o.statsFile, "frames.csv");
  EXPECT_TRUE(o.paced);
}

TEST(Options, DefaultsWithoutArguments) {
  Options o;
  std::string error;
  ASSERT_TRUE(parseOptions({}, o, error));
  EXPECT_FALSE(o.headless);
  EXPECT_FALSE(o.seed.has_value());
  EXPECT_FALSE(o.paced);
  EXPECT_EQ(o.width, 1024);
  EXPECT_EQ(o.height, 768);
}

TEST(Options, RejectsBadValues) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--fast"}, "unknown option '--fast' (see --help)"},
      {{"--script"}, "--script needs a value"},
      {{"--size", "640"}, "--size expects WxH in pixels (1 to 8192 each), got '640'"},
      {{"--size=0x480"}, "--size expects WxH in pixels (1 to 8192 each), got '0x480'"},
      {{"--size=640x480x2"}, "--size expects WxH in pixels (1 to 8192 each), got '640x480x2'"},
      {{"--size=9000x480"}, "--size expects WxH in pixels (1 to 8192 each), got '9000x480'"},
      {{"--seed", "-3"}, "--seed expects a whole number, got '-3'"},
      {{"--setting", "novalue"}, "--setting expects KEY=VALUE, got 'novalue'"},
      {{"--setting", "=1"}, "--setting expects KEY=VALUE, got '=1'"},
      {{"--setting", "Foo=1"},
       "--setting: unknown key 'Foo'; the known keys are IsLocalAppLanguage, MyMultiLanguageID, isAdLoaded, "
       "AdScaleRatio"},
      {{"--setting", "isadloaded=true"},
       "--setting: unknown key 'isadloaded'; the known keys are IsLocalAppLanguage, MyMultiLanguageID, isAdLoaded, "
       "AdScaleRatio"},
      {{"--setting", "isAdLoaded=yes"}, "--setting: isAdLoaded expects true, false, 1 or 0, got 'yes'"},
      {{"--monkey", "100"}, "--monkey needs --headless"},
      {{"--stats", "frames.csv"}, "--stats needs --headless"},
      {{"--paced"}, "--paced needs --headless"},
      {{"--headless", "--monkey", "0"}, "--monkey expects a number of events from 1 to 10000000, got '0'"},
      {{"--headless", "--monkey", "many"}, "--monkey expects a number of events from 1 to 10000000, got 'many'"},
      {{"--setting", "MyMultiLanguageID=2.5"}, "--setting: MyMultiLanguageID expects a whole number, got '2.5'"},
      {{"--setting", "MyMultiLanguageID=99999999999"},
       "--setting: MyMultiLanguageID expects a whole number, got '99999999999'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    Options o;
    std::string error;
    EXPECT_FALSE(parseOptions(c.args, o, error));
    EXPECT_EQ(error, c.error);
  }
}

// Exactly the values the settings panel applies: 0.01 to 1 as a float.
TEST(Options, AdScaleRatioMustBeAFiniteFractionOfTheHeight) {
  // The lower bound is the delicate one: 0.01 as a float is slightly less than 0.01 as a double,
  // so comparing the two directly would refuse it.
  for (const char* good : {"1", "0.5", "0.87", "0.01", "1e-2"}) {
    Options o;
    std::string error;
    EXPECT_TRUE(parseOptions({"--setting", std::string("AdScaleRatio=") + good}, o, error)) << good << ": " << error;
  }
  // Below 0.01 however it is written (1e-50 is even 0 as a float).
  for (const char* bad : {"", "0", "-0.5", "1.01", "nan", "inf", "0.5x", "1e-50", "0.005", "1e-3", "0.0099"}) {
    Options o;
    std::string error;
    EXPECT_FALSE(parseOptions({"--setting", std::string("AdScaleRatio=") + bad}, o, error)) << bad;
    // The empty value gets this message too, ending in got '', because a key with nothing after
    // the equals sign still counts as KEY=VALUE; only a missing key or equals sign gives the other
    // error.
    EXPECT_EQ(error, std::string("--setting: AdScaleRatio expects a number from 0.01 to 1, got '") + bad + "'");
  }
}

TEST(Options, LanguageComesFromTheLocale) {
  const struct {
    const char* locale;
    const char* code;
  } cases[] = {
      {"fr_FR.UTF-8", "fr"}, {"de_DE", "de"}, {"pt-BR", "pt"},   {"en_US.UTF-8", "en"}, {"ja", "ja"},
      {"sr@latin", "sr"},    {"ZH_cn", "zh"}, {"C.UTF-8", "en"}, {"POSIX", "en"},       {"", "en"},
  };
  // The code is the part before the first underscore, hyphen, dot or at sign, in lower case: ZH_cn
  // gives zh. C, POSIX and an empty locale name no language and fall back to en.
  for (const auto& c : cases) EXPECT_EQ(languageFromLocale(c.locale), c.code) << c.locale;
}

}  // namespace
}  // namespace desktop
