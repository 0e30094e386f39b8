/*
 * Loads particle descriptions that are written as property lists into a temporary asset folder,
 * steps them by a fixed 1/60 s and compares the particles, quads and log lines with values worked
 * out by hand. The fixture holds a reference to each loaded system until TearDown and reseeds the
 * shared random generator before a test starts. Drawing goes to a renderer that records batches,
 * so geometry and colour can be checked without a screen. The stage tests at the end leave the
 * updates to the director's main loop, to show when a system runs at all.
 */
#include "engine/scene/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/director/director.h"
#include "engine/formats/codec.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"
#include "fx_test_util.h"

namespace {

using eng::ParticleSystem;
using Entries = std::map<std::string, std::string>;
// Used both for the updates made by hand and as the director's fixed step, so 60 frames are one
// second in either kind of test.
constexpr float kStep = 1.0f / 60.0f;

// std::to_string writes six decimals, so 0.05 becomes <real>0.050000</real> and anything much
// smaller than a millionth would be written as zero.
std::string real(double v) { return "<real>" + std::to_string(v) + "</real>"; }

// A gravity-mode description without randomness: particles rise at 50 points
// per second against a gravity of -10, shrink from 8 to 4, fade from orange
// to transparent blue and spin to 90 degrees over their 2 s life.
Entries gravityEntries() {
  Entries e;
  // No variance key is listed, and the first test expects an empty log, so a description may leave
  // those out without a warning. 100 particles over a life of 2 s give the rate of 50 per second
  // that later counts rest on.
  for (const auto& [k, v] : std::map<std::string, double>{
           {"maxParticles", 100},         {"duration", -1},       {"emitterType", 0},      {"sourcePositionx", 10},
           {"sourcePositiony", 20},       {"angle", 90},          {"particleLifespan", 2}, {"startParticleSize", 8},
           {"finishParticleSize", 4},     {"rotationStart", 0},   {"rotationEnd", 90},     {"startColorRed", 1},
           {"startColorGreen", 0.5},      {"startColorBlue", 0},  {"startColorAlpha", 1},  {"finishColorRed", 0},
           {"finishColorGreen", 0.5},     {"finishColorBlue", 1}, {"finishColorAlpha", 0}, {"blendFuncSource", 1},
           {"blendFuncDestination", 771}, {"gravityx", 0},        {"gravityy", -10},       {"speed", 50}})
    e[k] = real(v);
  // Only the first test writes this picture to disk. The others that keep the name run without a
  // texture, unless they embed one.
  e["textureFileName"] = "<string>spark.png</string>";
  return e;
}

// The same in radius mode: from radius 100 down to 20, turning 90 degrees a second.
Entries radiusEntries() {
  Entries e = gravityEntries();
  // The gravity keys are removed rather than left at zero, so loading this must not report them as
  // missing in radius mode.
  for (const char* k : {"gravityx", "gravityy", "speed"}) e.erase(k);
  e["emitterType"] = real(1);
  e["maxRadius"] = real(100);
  e["minRadius"] = real(20);
  // Over the 2 s life this adds up to half a turn, from 90 to 270 degrees.
  e["rotatePerSecond"] = real(90);
  return e;
}

// Records every quad batch instead of drawing.
struct RecordingRenderer : eng::NullRenderer {
  struct Call {
    eng::Texture2D* texture;
    std::vector<eng::Vertex> vertices;
    eng::BlendFunc blend;
  };
  std::vector<Call> calls;
  void drawQuads(eng::Texture2D* t, const eng::Vertex* v, int n, const eng::BlendFunc& b) override {
    // n counts quads of four vertices each, so 25 particles give 100 vertices. They are copied
    // because the array belongs to the caller and may change once the call returns.
    calls.push_back({t, std::vector<eng::Vertex>(v, v + 4 * n), b});
  }
};

class ParticleTest : public ::testing::Test {
 protected:
  // With the same seed each time, a result cannot depend on how many random numbers earlier tests
  // used up.
  void SetUp() override { eng::random().seed(7); }
  void TearDown() override {
    // The order matters: our references go first, then the pool lets go of what it still holds,
    // and only then is the texture cache emptied, when no system should need a picture any more.
    systems_.clear();
    eng::AutoreleasePool::instance().drain();
    eng::TextureCache::instance().removeAllTextures();
  }

  // Writes `entries` as `name` and loads it.
  ParticleSystem* load(const Entries& entries, const std::string& name = "fx.plist") {
    // The default name is overwritten by each load within a test. That does no harm to earlier
    // systems, which took their values from the file when they were created.
    assets.write(name, fxtest::plistXml(entries));
    return keep(ParticleSystem::create(name));
  }
  // Holds a reference, so the raw pointer handed back stays usable until TearDown, even after the
  // system was taken out of its parent.
  ParticleSystem* keep(ParticleSystem* ps) {
    systems_.emplace_back(ps);
    return ps;
  }
  static void run(ParticleSystem* ps, float seconds) {
    // Rounds to whole frames: 1.5 s is 90 updates. Plain truncation could lose a frame when the
    // float division comes out just below a whole number.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / kStep)); i < n; ++i) ps->update(kStep);
  }
  // timeToLive counts down from the full life, so 0.5 s left of 2 s means an age of 1.5 s. This
  // holds only while the life has no variance.
  static float age(const ParticleSystem::Particle& p, float life) { return life - p.timeToLive; }

  // The folder is named after the running test and wiped when created, so no test finds files left
  // by another. As a member it is ready, and set as the search path, before the test body loads
  // anything.
  fxtest::TempAssets assets{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  fxtest::LogCapture log;

 private:
  std::vector<eng::RefPtr<ParticleSystem>> systems_;
};

// --- Description ----------------------------------------------------------

TEST_F(ParticleTest, ReadsTheDescriptionOfEitherMode) {
  assets.write("spark.png", fxtest::pngBytes(4, 4, 0xFFFFFFFF));
  ParticleSystem* g = load(gravityEntries(), "gravity.plist");
  ParticleSystem* r = load(radiusEntries(), "radius.plist");
  // The message is built only when the check fails, that is when there is a line to show. On an
  // empty log lines[0] would be out of range.
  EXPECT_TRUE(log.lines.empty()) << log.lines[0];
  for (ParticleSystem* ps : {g, r}) {
    ASSERT_TRUE(ps->isValid());
    EXPECT_TRUE(ps->isActive());
    EXPECT_EQ(ps->getTotalParticles(), 100);
    EXPECT_EQ(ps->getDuration(), -1);
    EXPECT_FLOAT_EQ(ps->getEmissionRate(), 50);  // 100 particles / 2 s
    EXPECT_EQ(ps->getPosition(), eng::Vec2(10, 20));
    // The pair is kept just as the file gives it. A different source factor may be used for
    // drawing, which the drawing test checks.
    EXPECT_EQ(ps->getBlendFunc(), (eng::BlendFunc{1, 771}));
    ASSERT_TRUE(ps->getTexture());
    EXPECT_EQ(ps->getTexture()->width(), 4);
    const auto& c = ps->getConfig();
    // Exact comparison works here because 0, 0.5 and 1 have exact float values.
    EXPECT_EQ(c.startColor, (eng::Color4F{1, 0.5f, 0, 1}));
    EXPECT_EQ(c.endColor, (eng::Color4F{0, 0.5f, 1, 0}));
    EXPECT_EQ(c.startSize, 8);
    EXPECT_EQ(c.endSpin, 90);
  }
  using Mode = ParticleSystem::Config::Mode;
  EXPECT_EQ(g->getConfig().mode, Mode::Gravity);
  EXPECT_EQ(g->getConfig().gravity, eng::Vec2(0, -10));
  EXPECT_EQ(g->getConfig().speed, 50);
  EXPECT_EQ(r->getConfig().mode, Mode::Radius);
  // The file's larger radius is where a particle starts and the smaller one where it ends, so the
  // motion goes inwards.
  EXPECT_EQ(r->getConfig().startRadius, 100);
  EXPECT_EQ(r->getConfig().endRadius, 20);
  EXPECT_EQ(r->getConfig().rotatePerSecond, 90);
}

// --- Simulation ----------------------------------------------------------

TEST_F(ParticleTest, GravityParticlesMoveAndChangeOverTheirLife) {
  ParticleSystem* ps = load(gravityEntries());
  // Shorter than the 2 s life, so no particle has died and about 75 of different ages are alive.
  // The loop thus checks the curves at many points.
  run(ps, 1.5f);
  // Without this guard an empty system would pass, since the loop below would check nothing.
  ASSERT_GT(ps->getParticleCount(), 50u);
  for (const auto& p : ps->getParticles()) {
    // t runs from 0 at birth to 1 at death. At a = 1 it is 0.5, which gives size 6, rotation 45
    // and a height of 45.
    float a = age(p, 2), t = a / 2;
    // Rising at 50/s against gravity 10: y = 50a - 5a^2 (less one step of Euler error).
    EXPECT_NEAR(p.pos.x, 0, 1e-3);
    // Stepping is off by half a step's gravity times the age: 10 x 1.5 / 120 = 0.125 for the
    // oldest particle, inside the 0.2 allowed. The system's own position of 10, 20 does not show
    // in pos.
    EXPECT_NEAR(p.pos.y, 50 * a - 5 * a * a, 0.2f);
    EXPECT_NEAR(p.size, 8 - 4 * t, 1e-3);
    EXPECT_NEAR(p.rotation, 90 * t, 1e-2);
    EXPECT_NEAR(p.color.r, 1 - t, 1e-4);
    EXPECT_NEAR(p.color.b, t, 1e-4);
    EXPECT_NEAR(p.color.a, 1 - t, 1e-4);
  }
}

TEST_F(ParticleTest, RadiusParticlesCircleInwards) {
  ParticleSystem* ps = load(radiusEntries());
  run(ps, 1.5f);
  ASSERT_GT(ps->getParticleCount(), 50u);
  for (const auto& p : ps->getParticles()) {
    float a = age(p, 2);
    // At a = 1 the radius is 60 and the angle 180 degrees, so the particle should be at -60, 0.
    float radius = 100 - 80 * a / 2;
    float angle = eng::degToRad(90 + 90 * a);
    EXPECT_NEAR(p.pos.x, std::cos(angle) * radius, 1e-2);
    EXPECT_NEAR(p.pos.y, std::sin(angle) * radius, 1e-2);
  }
}

TEST_F(ParticleTest, EmitsAtMaxOverLifeForItsDurationThenFinishes) {
  struct Case {
    double max, life, duration, seconds;
    // Bounds for the live count at the end of the run. They are ranges because emission comes in
    // whole frames: at 1000 per second one frame adds 16 or 17 particles, so a burst of three
    // frames gives 50 and a fourth frame up to 67.
    int minCount, maxCount;
    bool active;
  } cases[] = {
      // 1000 per second for 0.05 s: a burst of about 50 (up to one more frame's worth).
      {1000, 1, 0.05, 0.2, 48, 50 + 17, false},
      {1000, 1, 0.05, 1.5, 0, 0, false},  // every burst particle has died
      {100, 2, -1, 1, 48, 50, true},      // 50 per second, forever
      {100, 2, -1, 5, 98, 100, true},     // held at maxParticles
      {10, 0.1, -1, 3, 5, 10, true},      // 100 per second, never more than 10 alive
      {1000, 1, 0, 0.2, 16, 17, false},   // a zero duration emits in its first frame only
  };
  for (const auto& c : cases) {
    Entries e = gravityEntries();
    e["maxParticles"] = real(c.max);
    e["particleLifespan"] = real(c.life);
    e["duration"] = real(c.duration);
    ParticleSystem* ps = load(e);
    // Sampled after every update, because an overshoot in the middle of the run would no longer
    // show in the final count.
    unsigned peak = 0;
    for (int i = 0, n = static_cast<int>(std::lround(c.seconds / kStep)); i < n; ++i) {
      ps->update(kStep);
      peak = std::max(peak, ps->getParticleCount());
    }
    SCOPED_TRACE(testing::Message() << "max " << c.max << " life " << c.life << " duration " << c.duration << " after "
                                    << c.seconds << " s");
    EXPECT_LE(peak, c.max);
    EXPECT_GE(static_cast<int>(ps->getParticleCount()), c.minCount);
    EXPECT_LE(static_cast<int>(ps->getParticleCount()), c.maxCount);
    EXPECT_EQ(ps->isActive(), c.active);
    // Finished means that emission has ended and nobody is alive. Only the second row meets both,
    // as its 1.5 s run outlasts the burst and the 1 s life; the other inactive rows still have
    // live particles.
    EXPECT_EQ(ps->isFinished(), !c.active && c.maxCount == 0);
  }
}

TEST_F(ParticleTest, SetDurationMakesABurstOfRateTimesDuration) {
  Entries e = gravityEntries();
  e["maxParticles"] = real(600);  // 300 per second
  ParticleSystem* ps = load(e);
  ps->setDuration(0.05f);
  // Half a second is less than the 2 s life, so the live count equals the number emitted: 5 per
  // frame, 15 in three frames, 20 if a fourth one counts.
  run(ps, 0.5f);
  EXPECT_FALSE(ps->isActive());
  EXPECT_GE(ps->getParticleCount(), 14u);  // 300 x 0.05, less one for rounding
  EXPECT_LE(ps->getParticleCount(), 20u);  // at most one frame more
}

TEST_F(ParticleTest, StopLetsParticlesDieAndResetStartsAgain) {
  ParticleSystem* ps = load(gravityEntries());
  run(ps, 1);
  unsigned live = ps->getParticleCount();
  ASSERT_GT(live, 0u);

  // Ends emission only. After 1 s the oldest particle has about a second left, so the next update
  // must not change the count.
  ps->stopSystem();
  ps->update(kStep);
  EXPECT_FALSE(ps->isActive());
  EXPECT_EQ(ps->getParticleCount(), live);  // none new, none died yet
  // A little over the 2 s life, so even a particle emitted in the last frame before the stop has
  // died.
  run(ps, 2.1f);
  EXPECT_TRUE(ps->isFinished());

  ps->resetSystem();
  EXPECT_TRUE(ps->isActive());
  run(ps, 1);
  // The counts can only agree exactly if a reset puts emission back to the state of a newly loaded
  // system.
  EXPECT_EQ(ps->getParticleCount(), live);  // same emission as the first second

  ps->resetSystem();  // a reset also drops the live particles
  EXPECT_EQ(ps->getParticleCount(), 0u);
}

TEST_F(ParticleTest, SeededRandomnessReplaysExactly) {
  Entries e = gravityEntries();
  e["angleVariance"] = real(180);
  e["speedVariance"] = real(20);
  e["startColorVarianceRed"] = real(0.5);
  auto positions = [&](uint64_t seed) {
    // Reseeding comes before the load, so random numbers drawn while loading and while running
    // both start from the same point.
    eng::random().seed(seed);
    ParticleSystem* ps = load(e);
    run(ps, 0.5f);
    std::vector<eng::Vec2> out;
    for (const auto& p : ps->getParticles()) out.push_back(p.pos);
    return out;
  };
  auto first = positions(42);
  // Compared without tolerance and in order, so each particle must land on the very same floats
  // and in the same slot.
  EXPECT_EQ(positions(42), first);
  // Guards the check above: a system that ignored its variances would repeat for any seed.
  EXPECT_NE(positions(43), first);
}

// --- Drawing -------------------------------------------------------------

TEST_F(ParticleTest, DrawsAllParticlesInOneBatchWhereTheyWereEmitted) {
  using PT = ParticleSystem::Config::PositionType;
  struct Case {
    int positionType;
    PT expected;
    float xAfterMove;  // centre x of the first particle once the system moved by 100
  } cases[] = {{0, PT::Free, 10}, {1, PT::Relative, 10}, {2, PT::Grouped, 110}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.positionType);
    Entries e = gravityEntries();
    // With speed and gravity at zero the particles stay where they were emitted, so only the move
    // of the system can change the x at which they are drawn.
    e["speed"] = real(0);
    e["gravityy"] = real(0);
    e["positionType"] = real(c.positionType);
    ParticleSystem* ps = load(e);
    EXPECT_EQ(ps->getConfig().positionType, c.expected);
    run(ps, 0.5f);
    // No update follows the move, so drawing itself must work out the place. Free and relative
    // particles stay at x 10, while grouped ones go along from 10 to 110.
    ps->setPosition(ps->getPosition() + eng::Vec2(100, 0));

    RecordingRenderer r;
    ps->visit(r, eng::AffineTransform::identity());
    ASSERT_EQ(r.calls.size(), 1u);
    const auto& call = r.calls[0];
    ASSERT_EQ(call.vertices.size(), 4 * ps->getParticleCount());
    EXPECT_EQ(call.texture, nullptr);  // spark.png is absent
    // The file's "one" source factor is drawn as source alpha on straight-alpha pictures.
    EXPECT_EQ(call.blend, (eng::BlendFunc{eng::blend::kSrcAlpha, 771}));

    // Quads follow the order of getParticles, so the first four vertices belong to particle 0.
    // Corners 0 and 3 lie opposite each other, so their midpoint is the centre at any spin.
    const auto& p = ps->getParticles()[0];
    const eng::Vertex* q = call.vertices.data();
    float cx = (q[0].x + q[3].x) / 2, cy = (q[0].y + q[3].y) / 2;
    EXPECT_NEAR(cx, c.xAfterMove, 1e-3);
    EXPECT_NEAR(cy, 20, 1e-3);
    // The diagonal of a square of side `size`, whatever its spin.
    EXPECT_NEAR(std::hypot(q[3].x - q[0].x, q[3].y - q[0].y), p.size * std::sqrt(2.0f), 1e-3);
    // Channels go from 0..1 to bytes by rounding, so 0.5 becomes 128 rather than 127.
    EXPECT_EQ(q[0].r, std::lround(p.color.r * 255));
    EXPECT_EQ(q[0].a, std::lround(p.color.a * 255));
    EXPECT_EQ(q[3].u, 1);
    EXPECT_EQ(q[3].v, 0);  // top-right corner: top of the picture
  }
}

TEST_F(ParticleTest, SystemScaleAndOpacityApplyToItsParticles) {
  Entries e = gravityEntries();
  e["speed"] = real(0);
  e["gravityy"] = real(0);
  e["sourcePositionx"] = real(0);
  e["sourcePositiony"] = real(0);
  // Spreads the particles up to 30 to either side, so the test also sees that their offsets are
  // scaled. With all of them at 0, scaling the size alone would pass.
  e["sourcePositionVariancex"] = real(30);
  ParticleSystem* ps = load(e);
  run(ps, 0.5f);
  ps->setScale(2);
  ps->setOpacity(51);  // a fifth

  RecordingRenderer r;
  // The parent's translation is applied outside the system's scale: a particle at x 10 is drawn at
  // 5 + 2 x 10 = 25, not at 30.
  ps->visit(r, eng::AffineTransform::translation(5, 0));
  ASSERT_EQ(r.calls.size(), 1u);
  for (size_t i = 0; i < ps->getParticleCount(); ++i) {
    const auto& p = ps->getParticles()[i];
    const eng::Vertex* q = &r.calls[0].vertices[4 * i];
    EXPECT_NEAR((q[0].x + q[3].x) / 2, 5 + 2 * p.pos.x, 1e-3);
    EXPECT_NEAR(std::hypot(q[3].x - q[0].x, q[3].y - q[0].y), 2 * p.size * std::sqrt(2.0f), 1e-3);
    // A whole step is allowed because the vertex alpha is a byte: at alpha 0.8 the exact value is
    // 40.8.
    EXPECT_NEAR(q[0].a, p.color.a * 255 / 5, 1);
  }

  ps->setScale(0);  // collapsed: nothing to draw
  RecordingRenderer none;
  ps->visit(none, eng::AffineTransform::identity());
  EXPECT_TRUE(none.calls.empty());
}

// --- Textures ------------------------------------------------------------

TEST_F(ParticleTest, TextureFromTheNamedPictureOrEmbeddedData) {
  // Width and height differ, and the pixel read below is in the last column and row, so swapped
  // sides or a picture cut short would show.
  auto png = fxtest::pngBytes(3, 5, 0x20A0F0FF);
  auto b64 = [](const std::vector<uint8_t>& b) { return eng::codec::encodeBase64(b.data(), b.size()); };
  struct Case {
    const char* name;
    bool pictureOnDisk;
    // The row with wrapped lines inserts at 20 before it inserts at 8, so the first insertion does
    // not shift the second. Its white space must be skipped when decoding.
    std::string data;
    int width;  // of the texture used
  } cases[] = {
      {"gzip", false, b64(fxtest::compress(png, true)), 3},
      {"zlib", false, b64(fxtest::compress(png, false)), 3},
      {"raw png", false, b64(png), 3},
      {"wrapped lines", false, b64(png).insert(20, "\n   ").insert(8, "\r\n"), 3},
      {"named picture first", true, b64(fxtest::compress(fxtest::pngBytes(9, 9, 0xFFFFFFFF))), 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case names its own picture, so a texture cached for one of them cannot be mistaken for
    // that of the next.
    std::string picture = std::string(c.name) + ".png";
    // The disk picture is 7 wide and the embedded one 9, so the width tells which of the two was
    // used.
    if (c.pictureOnDisk) assets.write(picture, fxtest::pngBytes(7, 7, 0xFFFFFFFF));
    Entries e = gravityEntries();
    e["textureFileName"] = "<string>" + picture + "</string>";
    e["textureImageData"] = "<string>" + c.data + "</string>";
    ParticleSystem* ps = load(e);
    ASSERT_TRUE(ps->getTexture());
    EXPECT_EQ(ps->getTexture()->width(), c.width);
    if (!c.pictureOnDisk) {
      EXPECT_EQ(ps->getTexture()->image().pixelRGBA(2, 4), 0x20A0F0FFu);
    }
  }
  // Falling back to embedded data is no error: the absent named pictures must not leave a line in
  // the log.
  EXPECT_TRUE(log.lines.empty()) << log.lines[0];
}

TEST_F(ParticleTest, BrokenEmbeddedTexturesAreLoggedAndLeaveNoTexture) {
  auto png = fxtest::pngBytes(3, 5, 0x20A0F0FF);
  auto gz = fxtest::compress(png);
  auto b64 = [](const std::vector<uint8_t>& b) { return eng::codec::encodeBase64(b.data(), b.size()); };
  // The truncated case cuts this at a multiple of four characters, for example 100 to 48, so the
  // base64 stays well formed and it is the gzip stream that ends early.
  std::string full = b64(gz);
  // Zeros, one byte over the cap once inflated. They compress to very little, so the cap has to be
  // applied to the inflated size.
  std::vector<uint8_t> bomb = fxtest::compress(std::vector<uint8_t>(ParticleSystem::kMaxEmbeddedTextureBytes + 1));
  std::vector<uint8_t> gzNotPng = fxtest::compress(std::vector<uint8_t>(100, 'x'));
  // The first half still carries the PNG signature, so the data is taken for a PNG and fails only
  // when decoded.
  std::vector<uint8_t> cutPng(png.begin(), png.begin() + png.size() / 2);
  struct Case {
    const char* name;
    std::string data;
    const char* says;  // in the log line
  } cases[] = {
      {"neither gzip nor png", b64(std::vector<uint8_t>(64, 'a')), "neither"},
      {"truncated base64", full.substr(0, full.size() / 2 / 4 * 4), "truncated"},
      {"broken base64", full.substr(0, 10) + "*" + full.substr(10), "base64"},
      {"over the cap", b64(bomb), "over the cap"},
      {"gzip of something else", b64(gzNotPng), "neither"},
      {"truncated png", b64(cutPng), "textureImageData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fxtest::LogCapture caseLog;
    Entries e = gravityEntries();
    e["textureImageData"] = "<string>" + c.data + "</string>";
    ParticleSystem* ps = load(e, "broken texture.plist");
    EXPECT_TRUE(ps->isValid());
    EXPECT_EQ(ps->getTexture(), nullptr);
    // Exactly one line, so the absent spark.png must not add a second one of its own.
    ASSERT_EQ(caseLog.lines.size(), 1u);
    EXPECT_NE(caseLog.lines[0].find("broken texture.plist"), std::string::npos) << caseLog.lines[0];
    EXPECT_NE(caseLog.lines[0].find(c.says), std::string::npos) << caseLog.lines[0];
    run(ps, 0.5f);  // still emits and draws, in plain colour
    RecordingRenderer r;
    ps->visit(r, eng::AffineTransform::identity());
    EXPECT_EQ(r.calls.size(), 1u);
  }
}

// --- Broken descriptions -------------------------------------------------

TEST_F(ParticleTest, BrokenDescriptionsAreLoggedAndGiveSafeSystems) {
  Entries wrongTypes = gravityEntries();
  // This one falls back to 0, so the system counts as valid but has room for no particles.
  wrongTypes["maxParticles"] = "<string>lots</string>";
  wrongTypes["duration"] = "<true/>";
  wrongTypes["speed"] = "<array/>";
  Entries missing = {{"maxParticles", real(20)}};
  Entries huge = gravityEntries();
  huge["maxParticles"] = real(1e9);
  huge["particleLifespan"] = real(1);  // 5000 per second once capped
  Entries badEnums = gravityEntries();
  badEnums["emitterType"] = real(7);
  badEnums["blendFuncSource"] = real(12345);
  Entries noLife = gravityEntries();
  // The emission rate is particles divided by life, so a life of zero needs special care. The run
  // below must still stay within 100.
  noLife["particleLifespan"] = real(0);

  struct Case {
    const char* name;
    std::string text;
    bool valid;
    int total;         // maxParticles after loading
    const char* says;  // in the log line
  } cases[] = {
      {"bad xml", "<plist><dict><key>x</key>", false, 0, "bad XML"},
      {"root not a dict", "<plist><array/></plist>", false, 0, "not a dict"},
      {"wrong types", fxtest::plistXml(wrongTypes), true, 0, "not numbers [maxParticles, duration, speed]"},
      {"missing keys", fxtest::plistXml(missing), true, 20, "missing keys [emitterType, duration"},
      {"huge maxParticles", fxtest::plistXml(huge), true, ParticleSystem::kMaxParticlesCap, "clamped to 5000"},
      {"unknown enums", fxtest::plistXml(badEnums), true, 100, "emitterType 7"},
      {"zero life", fxtest::plistXml(noLife), true, 100, "particleLifespan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fxtest::LogCapture caseLog;
    assets.write("bad.plist", c.text);
    // Even a file that cannot be read gives an object, not null, and callers tell the two apart
    // with isValid.
    ParticleSystem* ps = keep(ParticleSystem::create("bad.plist"));
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->isValid(), c.valid);
    EXPECT_EQ(ps->getTotalParticles(), c.total);
    EXPECT_EQ(caseLog.count(c.says), 1) << (caseLog.lines.empty() ? "" : caseLog.lines[0]);
    EXPECT_GT(caseLog.count("bad.plist"), 0);
    run(ps, 2);
    // With a total of 0, as for the broken files and wrong types, this demands that nothing was
    // emitted in the 2 s.
    EXPECT_LE(static_cast<int>(ps->getParticleCount()), c.total);
    RecordingRenderer r;
    ps->visit(r, eng::AffineTransform::identity());
    EXPECT_LE(r.calls.size(), 1u);
  }
  ParticleSystem* absent = keep(ParticleSystem::create("absent.plist"));
  EXPECT_FALSE(absent->isValid());
  EXPECT_GT(log.count("absent.plist"), 0);
}

// --- On stage ------------------------------------------------------------

class ParticleStageTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    eng::Director::instance().setRenderer(std::make_unique<eng::NullRenderer>());
    // Makes each main loop advance the simulation by kStep, however long the frame really takes.
    eng::Director::instance().setFixedTimeStep(kStep);
    scene = eng::Scene::create();
    eng::Director::instance().runWithScene(scene);
    // Runs one frame so that the scene is on stage before the test body adds anything to it.
    eng::Director::instance().mainLoop();
  }
  void TearDown() override {
    // The director goes first, so the scene lets go of its children before the base class drops
    // its references and empties the texture cache.
    eng::Director::instance().reset();
    ParticleTest::TearDown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) eng::Director::instance().mainLoop();
  }
  eng::Scene* scene = nullptr;
};

TEST_F(ParticleStageTest, RunsOnlyOnStage) {
  ParticleSystem* onStage = load(gravityEntries());
  ParticleSystem* offStage = load(gravityEntries());
  scene->addChild(onStage);
  frames(60);
  EXPECT_GT(onStage->getParticleCount(), 40u);
  EXPECT_EQ(offStage->getParticleCount(), 0u);

  // The fixture's reference keeps the system alive here, so its particles can still be counted and
  // it can be added again.
  onStage->removeFromParentAndCleanup(true);
  unsigned before = onStage->getParticleCount();
  frames(30);
  EXPECT_EQ(onStage->getParticleCount(), before);  // frozen while off stage
  scene->addChild(onStage);
  frames(30);
  EXPECT_NE(onStage->getParticleCount(), before);  // runs again after coming back
}

TEST_F(ParticleStageTest, AutoRemoveTakesAFinishedBurstOffTheStage) {
  Entries e = gravityEntries();
  e["duration"] = real(0.05);
  // The last particles die about 0.55 s after the start, or 33 frames. The check after 20 frames
  // thus finds some alive, and the one after 50 finds none.
  e["particleLifespan"] = real(0.5);
  // A finished system without the flag, to show that removal comes from the flag and not from
  // finishing.
  ParticleSystem* kept = load(e);
  ParticleSystem* removed = load(e);
  removed->setAutoRemoveOnFinish(true);
  scene->addChild(kept);
  scene->addChild(removed);
  frames(20);
  EXPECT_EQ(removed->getParent(), scene);  // still has live particles
  frames(30);
  EXPECT_TRUE(removed->isFinished());
  EXPECT_EQ(removed->getParent(), nullptr);
  EXPECT_EQ(kept->getParent(), scene);
}

}  // namespace
