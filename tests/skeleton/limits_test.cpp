// Skeleton files past the loader's limits: each limit lowered so a small file
// reaches it; a file just at the limit loads, one just past it is refused
// with one warning naming the limit.
#include <functional>

#include "skeleton_test_util.h"

using namespace eng::spine;

namespace {

// Joins the items for 0 to n - 1 with commas and puts none after the last, so the result fits
// between JSON brackets. Three numbers give "0,1,2"; a count of 0 gives an empty string and so an
// empty array or object.
std::string repeat(int n, const std::function<std::string(int)>& item) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + item(i);
  return out;
}

std::string n(int i) { return std::to_string(i); }

// A bare member without outer braces, so that a case can wrap it and add further members after a
// comma.
const std::string kRootBone = R"("bones": [{"name": "root"}])";

struct LimitCase {
  const char* what;
  // A pointer to member, so one loop can lower a different field for each row.
  size_t SkeletonLimits::*limit;
  size_t value;
  // These are arguments for file, not amounts of the limited thing. They differ from value where
  // one item costs several units, or where the text around the items is counted too.
  int under, over;  // counts that just fit and just do not
  std::function<std::string(int)> file;
  const char* warning;
};

const LimitCase kCases[] = {
    {"bones", &SkeletonLimits::bones, 5, 5, 6,
     [](int c) {
       // The first bone has no parent and each later one names the bone before it, so a count of 2
       // gives b0, then b1 under b0. A parent must come earlier in the list.
       return R"({"bones": [)" +
              repeat(
                  c,
                  [](int i) { return R"({"name": "b)" + n(i) + (i ? R"(", "parent": "b)" + n(i - 1) : "") + "\"}"; }) +
              "]}";
     },
     "more than 5 bones"},
    {"slots", &SkeletonLimits::slots, 5, 5, 6,
     [](int c) {
       return "{" + kRootBone + R"(, "slots": [)" +
              repeat(c, [](int i) { return R"({"name": "s)" + n(i) + R"(", "bone": "root"})"; }) + "]}";
     },
     "more than 5 slots"},
    {"skins", &SkeletonLimits::skins, 3, 3, 4,
     [](int c) {
       return "{" + kRootBone + R"(, "skins": [)" +
              repeat(c, [](int i) { return R"({"name": "k)" + n(i) + R"(", "attachments": {}})"; }) + "]}";
     },
     "more than 3 skins"},
    {"attachments", &SkeletonLimits::attachments, 4, 4, 5,
     [](int c) {
       return "{" + kRootBone + R"(, "slots": [{"name": "s", "bone": "root"}], "skins": {"default": {"s": {)" +
              repeat(c, [](int i) { return "\"p" + n(i) + R"(": {"type": "point"})"; }) + "}}}}";
     },
     "more than 4 attachments in all skins"},
    {"constraints", &SkeletonLimits::constraints, 3, 3, 4,
     [](int c) {
       // "aim" is a sibling of "arm", since a target hanging below the constrained bone would be
       // rejected for a reason other than the limit.
       return R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root"}, {"name": "aim", "parent": "root"}],
                  "ik": [)" +
              repeat(c, [](int i) { return R"({"name": "ik)" + n(i) + R"(", "bones": ["arm"], "target": "aim"})"; }) +
              "]}";
     },
     "more than 3 constraints"},
    {"animations", &SkeletonLimits::animations, 3, 3, 4,
     [](int c) {
       return "{" + kRootBone + R"(, "animations": {)" + repeat(c, [](int i) { return "\"a" + n(i) + "\": {}"; }) +
              "}}";
     },
     "more than 3 animations"},
    {"keys of one timeline", &SkeletonLimits::keys, 10, 10, 11,
     [](int c) {
       // The item number serves as the time, so the keys are in rising order and draw no warning
       // about their order.
       return "{" + kRootBone + R"(, "animations": {"spin": {"bones": {"root": {"rotate": [)" +
              repeat(c, [](int i) { return R"({"time": )" + n(i) + R"(, "angle": 1})"; }) + "]}}}}}";
     },
     "more than 10 keys in all animations"},
    {"keys spread over animations", &SkeletonLimits::keys, 10, 5, 6,
     [](int c) {
       // An animation here has two timelines of one key each, so 5 animations hold 10 keys and
       // fit, while 6 hold 12. The row passes only if keys are summed over the whole file.
       return "{" + kRootBone + R"(, "animations": {)" +
              repeat(c,
                     [](int i) {
                       return "\"a" + n(i) +
                              R"(": {"bones": {"root": {"rotate": [{"time": 0}], "scale": [{"time": 1}]}}})";
                     }) +
              "}}";
     },
     "more than 10 keys in all animations"},
    {"draw-order places", &SkeletonLimits::drawOrderPlaces, 8, 2, 3,
     [](int c) {
       // A draw-order key costs one place per slot, although its offsets name only s0. With four
       // slots, 2 keys take 8 places and fit; 3 take 12.
       return "{" + kRootBone + R"(, "slots": [)" +
              repeat(4, [](int i) { return R"({"name": "s)" + n(i) + R"(", "bone": "root"})"; }) +
              R"(], "animations": {"shuffle": {"drawOrder": [)" +
              repeat(c,
                     [](int i) { return R"({"time": )" + n(i) + R"(, "offsets": [{"slot": "s0", "offset": 1}]})"; }) +
              "]}}}";
     },
     "more than 8 slot places in draw-order keys"},
    {"mesh numbers", &SkeletonLimits::meshNumbers, 30, 2, 3,
     [](int c) {
       // One mesh costs 6 uvs, 6 vertex coordinates and 3 triangle indices, 15 numbers in all. Two
       // meshes reach 30 exactly; three make 45.
       return "{" + kRootBone + R"(, "slots": [{"name": "s", "bone": "root"}], "skins": {"default": {"s": {)" +
              repeat(c,
                     [](int i) {
                       return "\"m" + n(i) +
                              R"(": {"type": "mesh", "path": "a", "uvs": [0, 0, 1, 0, 0, 1],
                                     "vertices": [0, 0, 10, 0, 0, 10], "triangles": [0, 1, 2]})";
                     }) +
              "}}}}";
     },
     "more than 30 mesh numbers"},
    // root object, bones array, bone object, its name, the "pad" array, then numbers
    {"values in the file", &SkeletonLimits::jsonValues, 40, 35, 36,
     [](int c) { return "{" + kRootBone + R"(, "pad": [)" + repeat(c, [](int) { return "0"; }) + "]}"; },
     "more than 40 values in the file"},
};

class SkeletonLimitsTest : public ::testing::Test {
 protected:
  // The limits outlive a test, so the defaults are put back even when an assertion ended it early.
  // Otherwise the last row's limit of 40 values would refuse the next test's large file.
  void TearDown() override { setSkeletonLimitsForTesting({}); }
};

TEST_F(SkeletonLimitsTest, JustUnderLoadsJustOverIsRefusedWithOneWarning) {
  for (const LimitCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Starts from the defaults on each pass, so the row's own limit is the only one lowered.
    SkeletonLimits limits;
    limits.*c.limit = c.value;
    setSkeletonLimitsForTesting(limits);
    {
      // This capture ends with its block, which keeps the messages of the fitting file apart from
      // those of the refused one.
      sktest::LogCapture log;
      EXPECT_NE(sktest::load(c.file(c.under)), nullptr) << log.all();
      EXPECT_EQ(log.count("the limit"), 0) << log.all();
    }
    sktest::LogCapture log;
    EXPECT_EQ(sktest::load(c.file(c.over)), nullptr);
    EXPECT_EQ(log.count(c.warning), 1) << log.all();
    // The check above proves which limit was named. This one counts wording shared by the limit
    // warnings, so a second warning about another limit fails as well.
    EXPECT_EQ(log.count("the limit"), 1) << log.all();
  }
}

// Files of few values that each cost much: two million texts of 28
// characters (58 MB of file, 456 MB once parsed into a tree) or two million
// empty objects. What the tree takes is reckoned while the file is parsed,
// and the file is refused as soon as that passes the limit, long before the
// tree is whole. The same shapes a thousand times smaller load.
TEST_F(SkeletonLimitsTest, FilesWhoseValuesWouldTakeTooMuchMemoryAreRefusedWhileParsed) {
  const std::string kText = "\"" + std::string(28, 'x') + "\"";
  for (const std::string& item : {kText, std::string("{}")}) {
    SCOPED_TRACE(item);
    for (int count : {1'999, 1'999'000}) {  // the second within the limit of values, not of memory
      std::string json = "{" + kRootBone + R"(, "pad": [)";
      json.reserve(json.size() + size_t(count) * (item.size() + 1) + 2);
      for (int i = 0; i < count; ++i) (json += i ? "," : "") += item;
      json += "]}";
      sktest::LogCapture log;
      const bool loaded = sktest::load(json) != nullptr;
      EXPECT_EQ(loaded, count < 1'000'000) << log.all();
      EXPECT_EQ(log.count("its values would take more than 64 MB, the limit of a skeleton; not loaded"), loaded ? 0 : 1)
          << log.all();
    }
  }
}

// Names are found by lookup, not by scanning: a chain of linked meshes listed
// child first and a long bone chain load, each link taking its parent's mesh.
TEST_F(SkeletonLimitsTest, LinkedMeshChainsResolveWhateverTheirOrder) {
  const int kLinks = 2000;
  std::string meshes = repeat(kLinks, [&](int i) {
    int k = kLinks - i;  // "l2000" links to "l1999", ..., "l1" to the mesh "m"
    return "\"l" + n(k) + R"(": {"type": "linkedmesh", "path": "b", "parent": ")" + (k == 1 ? "m" : "l" + n(k - 1)) +
           "\"}";
  });
  // "cycle1" and "cycle2" name each other and never reach a real mesh, so both must be dropped
  // without disturbing the chain. The text before the links ends in a comma, so kLinks must be at
  // least 1.
  std::string json = "{" + kRootBone + R"(, "slots": [{"name": "s", "bone": "root", "attachment": "l2000"}],
      "skins": {"default": {"s": {"m": {"type": "mesh", "path": "a", "uvs": [0, 0, 1, 0, 0, 1],
                                        "vertices": [0, 0, 10, 0, 0, 10], "triangles": [0, 1, 2]},
                                  "cycle1": {"type": "linkedmesh", "path": "b", "parent": "cycle2"},
                                  "cycle2": {"type": "linkedmesh", "path": "b", "parent": "cycle1"},
                                  )" +
                     meshes + "}}}}";
  sktest::LogCapture log;
  auto data = sktest::load(json);
  ASSERT_NE(data, nullptr);
  const int slot = data->findSlot("s");
  const Attachment* last = data->defaultSkin->find(slot, "l2000");
  ASSERT_NE(last, nullptr);
  // The links have no geometry of their own, so these counts can only have come from "m", handed
  // down through 2000 links.
  EXPECT_EQ(last->vertexCount, 3);
  EXPECT_EQ(last->triangles.size(), 3u);
  EXPECT_EQ(data->defaultSkin->find(slot, "cycle1"), nullptr);
  EXPECT_EQ(log.count("parent mesh"), 2) << log.all();
}

// A name of a megabyte is logged as a short printable prefix with its length.
TEST_F(SkeletonLimitsTest, LongNamesAreCutInWarnings) {
  std::string name(1'000'000, 'x');
  // Two bytes replace two, so the name keeps the length of 1000000 that is checked below. Each
  // byte of the character becomes its own "?".
  name.replace(3, 2, "\xc3\xa9");  // UTF-8, shown as "??"
  sktest::LogCapture log;
  sktest::load("{" + kRootBone + R"(, "slots": [{"name": "s", "bone": ")" + name + "\"}]}");
  // The failure text is cut too, as an uncut name would put a megabyte into the test output.
  ASSERT_EQ(log.count("does not exist"), 1) << log.all().substr(0, 300);
  EXPECT_EQ(log.count("xxx??xxx"), 1);
  EXPECT_EQ(log.count("(1000000 bytes)"), 1);
  for (const std::string& line : log.lines) EXPECT_LT(line.size(), 300u);
}

}  // namespace
