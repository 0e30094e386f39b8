/*
 * Parses small property lists and checks the values, the fallbacks and the log lines that come
 * out. A good document gives a dictionary that the typed getters read; a broken one gives nothing
 * and one log line with the name passed along with the text. The last test lowers the parser's
 * limits, which are shared by all later parsing, and must put the defaults back before it ends.
 */
#include "engine/formats/plist.h"

#include <gtest/gtest.h>

#include "fx_test_util.h"

namespace {

using namespace eng::plist;

TEST(Plist, ReadsEveryValueKind) {
  fxtest::LogCapture log;
  // plistXml takes a sorted map, so the entries are written in key order, with "blob" first, and
  // not as listed here.
  auto d = parseDict(fxtest::plistXml({
                         {"name", "<string>star &amp; dust</string>"},
                         {"real", "<real>-12.5</real>"},
                         {"int", "<integer>42</integer>"},
                         {"yes", "<true/>"},
                         {"no", "<false/>"},
                         {"blob", "<data>\n  TWFu\n  TWFu\n</data>"},
                         {"list", "<array><integer>1</integer><string>two</string></array>"},
                         {"inner", "<dict><key>x</key><real>3</real></dict>"},
                     }),
                     "kinds.plist");
  // An ASSERT, because the lines below dereference the result.
  ASSERT_TRUE(d);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(getString(*d, "name"), "star & dust");
  EXPECT_EQ(getNumber(*d, "real", 0), -12.5);
  EXPECT_EQ(getNumber(*d, "int", 0), 42);
  EXPECT_TRUE(getBool(*d, "yes", false));
  EXPECT_FALSE(getBool(*d, "no", true));
  // Data stays base64 text with its white space removed; it is not decoded to bytes.
  EXPECT_EQ(getString(*d, "blob"), "TWFuTWFu");
  const Array* list = d->at("list").array();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_TRUE((*list)[0].isNumber());
  EXPECT_TRUE((*list)[1].isString());
  const Dict* inner = d->at("inner").dict();
  ASSERT_TRUE(inner);
  EXPECT_EQ(getNumber(*inner, "x", 0), 3);
  // Asking a value for a kind it does not hold gives null, so the pointer doubles as a type check.
  EXPECT_EQ(d->at("name").dict(), nullptr);
}

TEST(Plist, TypedGettersFallBackOnMissingOrOtherTypes) {
  auto d = parseDict(fxtest::plistXml({{"num", "<real>2</real>"},
                                       {"numText", "<string> 7.25 </string>"},
                                       {"text", "<string>seven</string>"},
                                       {"flag", "<true/>"}}),
                     "getters.plist");
  ASSERT_TRUE(d);
  // The fallbacks passed below, -1 and "-", occur nowhere in the document, so seeing them proves a
  // fallback was taken. Text that holds a number is read as one despite its spaces, while
  // getString keeps them. A flag is not read as a number.
  struct Case {
    const char* key;
    double number;
    const char* string;
    bool flag;
  } cases[] = {
      {"num", 2, "-", false},  {"numText", 7.25, " 7.25 ", false}, {"text", -1, "seven", false},
      {"flag", -1, "-", true}, {"absent", -1, "-", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getNumber(*d, c.key, -1), c.number) << c.key;
    EXPECT_EQ(getString(*d, c.key, "-"), c.string) << c.key;
    EXPECT_EQ(getBool(*d, c.key, false), c.flag) << c.key;
  }
}

TEST(Plist, RejectsBrokenDocumentsWithOneLineNamingTheFile) {
  const char* docs[] = {
      "",
      "<plist><dict><key>a</key><real>1</real></plist>",  // unclosed dict
      "<plist><array><real>1</real></array></plist>",
      "<plist></plist>",
      "<array/>",
      "not xml at all",
  };
  for (const char* doc : docs) {
    fxtest::LogCapture log;
    EXPECT_FALSE(parseDict(doc, "broken.plist")) << doc;
    // Exactly one line, so a failure must not be logged again on its way up to the caller.
    EXPECT_EQ(log.lines.size(), 1u) << doc;
    EXPECT_EQ(log.count("broken.plist"), 1) << doc;
  }
}

TEST(Plist, SkipsMalformedEntriesAndKeepsTheRest) {
  fxtest::LogCapture log;
  auto d = parseDict(
      "<plist><dict>"
      "<key>good</key><real>1</real>"
      "<real>5</real>"                      // value without a key
      "<key>bad</key><real>1.2.3</real>"    // not a number
      "<key>inf</key><real>1e999</real>"    // not finite
      "<key>odd</key><colour>red</colour>"  // unknown element
      "<key>lonely</key>"                   // key without a value
      "<key>after</key><integer>9</integer>"
      "</dict></plist>",
      "messy.plist");
  ASSERT_TRUE(d);
  EXPECT_EQ(getNumber(*d, "good", 0), 1);
  EXPECT_EQ(getNumber(*d, "after", 0), 9);
  // Reading -1 shows only that no number is there, not whether the key was kept.
  for (const char* key : {"bad", "inf", "odd"}) EXPECT_EQ(getNumber(*d, key, -1), -1) << key;
  EXPECT_EQ(d->count("lonely"), 0u);
  // The five bad entries share one line: the value without a key, 1.2.3, 1e999, the unknown
  // element and the key without a value.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("messy.plist"), std::string::npos);
  EXPECT_NE(log.lines[0].find("5 malformed"), std::string::npos) << log.lines[0];
}

// Documents past a limit are refused before they are parsed: each limit
// lowered so a small document reaches it; at the limit the document loads.
TEST(Plist, DocumentsPastALimitAreRefusedWithOneWarning) {
  auto times = [](int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Each key brings a value, and plist and dict add two, so keys(4) has 10 elements and keys(5)
  // has 12.
  auto keys = [](int n) {
    std::string body;
    for (int i = 0; i < n; ++i) body += "<key>k" + std::to_string(i) + "</key><true/>";
    return "<plist><dict>" + body + "</dict></plist>";
  };
  struct Case {
    const char* what;
    // A pointer to the member, so that each row can say which limit it lowers.
    size_t Limits::*limit;
    size_t value;
    // `under` sits exactly at the limit. For depth, plist, dict and four arrays make 6 levels.
    // Array values are summed over the document: two arrays of 3 make 6, though neither passes 5
    // alone.
    std::string under, over;
    const char* warning;
  };
  const Case cases[] = {
      {"keys", &Limits::keys, 5, keys(5), keys(6), "more than 5 keys"},
      {"array values", &Limits::arrayItems, 5,
       "<plist><dict><key>a</key><array>" + times(5, "<real>1</real>") + "</array></dict></plist>",
       "<plist><dict><key>a</key><array>" + times(3, "<real>1</real>") + "</array><key>b</key><array><!-- <x/> -->" +
           times(3, "<real>1</real>") + "</array></dict></plist>",
       "more than 5 array values"},
      {"depth", &Limits::depth, 6,
       "<plist><dict><key>a</key>" + times(4, "<array>") + times(4, "</array>") + "</dict></plist>",
       "<plist><dict><key>a</key>" + times(5, "<array>") + times(5, "</array>") + "</dict></plist>",
       "more than 6 levels of nesting"},
      // <plist> and <dict>, then a key and its value each
      {"elements", &Limits::elements, 10, keys(4), keys(5), "more than 10 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the defaults for each case, so only the lowered limit can be the one that
    // refuses the document.
    Limits limits;
    limits.*c.limit = c.value;
    setLimitsForTesting(limits);
    {
      fxtest::LogCapture log;
      EXPECT_TRUE(parseDict(c.under, "fits.plist")) << log.all();
      EXPECT_EQ(log.count("the limit"), 0) << log.all();
    }
    fxtest::LogCapture log;
    EXPECT_FALSE(parseDict(c.over, "big.plist"));
    EXPECT_EQ(log.lines.size(), 1u) << log.all();
    EXPECT_EQ(log.count(c.warning), 1) << log.all();
    EXPECT_EQ(log.count("big.plist"), 1) << log.all();
  }
  // The loop uses only EXPECT checks, so a failed one still gets here and later tests find the
  // default limits.
  setLimitsForTesting({});
}

}  // namespace
