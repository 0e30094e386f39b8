/*
 * Turns a plist description into a Config, then simulates and draws the particles it describes.
 * initWithFile parses the file, derives the emission rate, loads the picture and ends in
 * resetSystem, which starts emission only if loading succeeded. Each frame update emits through
 * addParticle, checks the duration, ages and moves the live particles through advance and may take
 * the node out of its parent. Particles store per-second rates fixed at birth, so advance only has
 * to add them up. draw then builds four vertices per particle and hands them over in one call.
 */
#include "engine/scene/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/formats/codec.h"
#include "engine/formats/plist.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"

namespace eng {

namespace {

// --- Reading the description ------------------------------------------------

// Reads numbers from the description and remembers which keys were missing
// or of another type, so the file gets one log line.
struct KeyReader {
  // Held by reference, so the dictionary must outlive the reader.
  const plist::Dict& d;
  std::string missing, wrong;

  // Absent keys are noted only when required, while a present key that is not a number is noted
  // either way. Both cases return the default, so reading goes on to the end.
  float num(const char* key, float def, bool required = false) {
    auto it = d.find(key);
    if (it == d.end()) {
      if (required) missing += missing.empty() ? key : std::string(", ") + key;
      return def;
    }
    // NAN serves as the "not a number" marker, because an ordinary default could not be told apart
    // from a real value in the file.
    double v = plist::getNumber(d, key, NAN);
    if (std::isnan(v)) {
      wrong += wrong.empty() ? key : std::string(", ") + key;
      return def;
    }
    // Bounding the value keeps later integer casts defined: 1e9 still fits in a uint32_t, and an
    // infinite value becomes 1e9.
    return static_cast<float>(std::clamp(v, -1e9, 1e9));
  }
  Color4F color(const char* prefix, float def, bool required) {
    std::string p(prefix);
    return {num((p + "Red").c_str(), def, required), num((p + "Green").c_str(), def, required),
            num((p + "Blue").c_str(), def, required), num((p + "Alpha").c_str(), def, required)};
  }
};

// Takes whole numbers that are zero, one or within the two ranges of GL factor values. 770
// (0x0302) passes, 770.5 and 2 do not. The sign is checked before the cast because converting a
// negative float to unsigned is undefined.
bool isBlendFactor(float v) {
  constexpr uint32_t kConstantColor = 0x8001, kOneMinusConstantAlpha = 0x8004, kSrcAlphaSaturate = 0x0308;
  if (v != std::floor(v) || v < 0) return false;
  auto f = static_cast<uint32_t>(v);
  return f == blend::kZero || f == blend::kOne || (f >= blend::kSrcColor && f <= kSrcAlphaSaturate) ||
         (f >= kConstantColor && f <= kOneMinusConstantAlpha);
}

// Never fails: missing, mistyped or out-of-range entries are replaced and logged, so the caller
// always gets a usable Config.
ParticleSystem::Config readConfig(const plist::Dict& d, const std::string& file) {
  using Config = ParticleSystem::Config;
  KeyReader k{d, {}, {}};
  Config c;
  // Kept as a float until it has been clamped further down; only then is it converted to int.
  float maxParticles = k.num("maxParticles", 0, true);
  float mode = k.num("emitterType", 0, true);
  float positionType = k.num("positionType", 0);
  c.duration = k.num("duration", Config().duration, true);
  c.sourcePosition = {k.num("sourcePositionx", 0), k.num("sourcePositiony", 0)};
  c.sourcePositionVar = {k.num("sourcePositionVariancex", 0), k.num("sourcePositionVariancey", 0)};
  c.angle = k.num("angle", 0, true);
  c.angleVar = k.num("angleVariance", 0);
  c.life = k.num("particleLifespan", 0, true);
  c.lifeVar = k.num("particleLifespanVariance", 0);
  c.startSize = k.num("startParticleSize", 0, true);
  c.startSizeVar = k.num("startParticleSizeVariance", 0);
  // The default of -1 means "keep the start size": addParticle leaves the size rate at zero for a
  // negative end size.
  c.endSize = k.num("finishParticleSize", -1, true);
  c.endSizeVar = k.num("finishParticleSizeVariance", 0);
  c.startSpin = k.num("rotationStart", 0);
  c.startSpinVar = k.num("rotationStartVariance", 0);
  c.endSpin = k.num("rotationEnd", 0);
  c.endSpinVar = k.num("rotationEndVariance", 0);
  c.startColor = k.color("startColor", 1, true);
  c.startColorVar = k.color("startColorVariance", 0, false);
  c.endColor = k.color("finishColor", 1, true);
  c.endColorVar = k.color("finishColorVariance", 0, false);
  float src = k.num("blendFuncSource", static_cast<float>(c.blend.src));
  float dst = k.num("blendFuncDestination", static_cast<float>(c.blend.dst));

  // Decides which keys count as required, so a gravity file is not reported for lacking radius
  // keys, nor the reverse. An unknown mode such as 2 is treated as gravity here too.
  bool radius = mode == 1;
  c.gravity = {k.num("gravityx", 0, !radius), k.num("gravityy", 0, !radius)};
  c.speed = k.num("speed", 0, !radius);
  c.speedVar = k.num("speedVariance", 0);
  c.radialAccel = k.num("radialAcceleration", 0);
  c.radialAccelVar = k.num("radialAccelVariance", 0);
  c.tangentialAccel = k.num("tangentialAcceleration", 0);
  c.tangentialAccelVar = k.num("tangentialAccelVariance", 0);
  // The numeric reading is passed as the default of the boolean one, so a non-zero number is
  // accepted as well as a plist boolean.
  c.rotationIsDir = plist::getBool(d, "rotationIsDir", plist::getNumber(d, "rotationIsDir", 0) != 0);
  // The start radius comes from maxRadius and the end radius from minRadius: with 100 and 0 the
  // particles travel inwards.
  c.startRadius = k.num("maxRadius", 0, radius);
  c.startRadiusVar = k.num("maxRadiusVariance", 0);
  c.endRadius = k.num("minRadius", 0, radius);
  c.endRadiusVar = k.num("minRadiusVariance", 0);
  c.rotatePerSecond = k.num("rotatePerSecond", 0, radius);
  c.rotatePerSecondVar = k.num("rotatePerSecondVariance", 0);
  c.textureFileName = plist::getString(d, "textureFileName");

  if (!k.missing.empty() || !k.wrong.empty())
    logWarn("particles %s: missing keys [%s], not numbers [%s]; using defaults", file.c_str(), k.missing.c_str(),
            k.wrong.c_str());

  if (mode != 0 && mode != 1) logWarn("particles %s: emitterType %g unknown, using gravity", file.c_str(), mode);
  c.mode = radius ? Config::Mode::Radius : Config::Mode::Gravity;
  // draw only asks whether the type is Grouped, so Free and Relative place particles alike.
  if (positionType == 2) {
    c.positionType = Config::PositionType::Grouped;
  } else if (positionType == 1) {
    c.positionType = Config::PositionType::Relative;
  } else if (positionType != 0) {
    logWarn("particles %s: positionType %g unknown, using free", file.c_str(), positionType);
  }

  // The result lies in 0..5000: 1e9 becomes 5000 and -3 becomes 0, which gives an emission rate of
  // zero.
  if (maxParticles > ParticleSystem::kMaxParticlesCap || maxParticles < 0) {
    float clamped = std::clamp(maxParticles, 0.0f, static_cast<float>(ParticleSystem::kMaxParticlesCap));
    logWarn("particles %s: maxParticles %g clamped to %g", file.c_str(), maxParticles, clamped);
    maxParticles = clamped;
  }
  c.maxParticles = static_cast<int>(maxParticles);
  if (c.duration < 0) c.duration = ParticleSystem::kDurationInfinity;

  // The factors are replaced as a pair; one bad value leaves both at the defaults of BlendFunc.
  if (isBlendFactor(src) && isBlendFactor(dst)) {
    c.blend = {static_cast<uint32_t>(src), static_cast<uint32_t>(dst)};
  } else {
    logWarn("particles %s: blend factors %g, %g are not GL blend factors; using %u, %u", file.c_str(), src, dst,
            c.blend.src, c.blend.dst);
  }
  return c;
}

// --- Texture ----------------------------------------------------------------

bool isPNG(const std::vector<uint8_t>& b) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The size test must come first, since memcmp reads eight bytes whatever the length of the data.
  return b.size() >= 8 && std::memcmp(b.data(), kSig, 8) == 0;
}

// The picture embedded as base64 of a gzip/zlib-compressed or plain PNG.
Texture2D* embeddedTexture(const std::string& base64, const std::string& file, const std::string& name) {
  auto bytes = codec::decodeBase64(base64);
  if (!bytes) {
    logWarn("particles %s: textureImageData is not valid base64", file.c_str());
    return nullptr;
  }
  if (codec::looksCompressed(bytes->data(), bytes->size())) {
    std::string why;
    // The output limit (16 MiB) keeps a small compressed block from expanding without bound in
    // memory.
    auto inflated = codec::inflate(bytes->data(), bytes->size(), ParticleSystem::kMaxEmbeddedTextureBytes, &why);
    if (!inflated) {
      logWarn("particles %s: textureImageData: %s", file.c_str(), why.c_str());
      return nullptr;
    }
    bytes = std::move(inflated);
  }
  // Tested after inflating, so that compressed and plain pictures go through the same check.
  if (!isPNG(*bytes)) {
    logWarn("particles %s: textureImageData is neither compressed nor PNG data", file.c_str());
    return nullptr;
  }
  Image image;
  if (!image.decodePNG(bytes->data(), bytes->size(), file + " textureImageData")) return nullptr;
  return Texture2D::createWithImage(image, name.empty() ? file + "#textureImageData" : name);
}

// The named picture when it exists, else the embedded one.
Texture2D* loadTexture(const plist::Dict& d, const std::string& name, const std::string& file) {
  if (!name.empty() && FileUtils::instance().isFileExist(name)) {
    // A named picture that fails to load does not end the search; the embedded data is tried next.
    if (Texture2D* t = TextureCache::instance().addImage(name)) return t;
  }
  std::string data = plist::getString(d, "textureImageData");
  if (!data.empty()) return embeddedTexture(data, file, name);
  if (name.empty()) {
    logWarn("particles %s: no textureFileName and no textureImageData", file.c_str());
    return nullptr;
  }
  // Keyed by the picture name, so several descriptions sharing one absent picture produce a single
  // line.
  logWarnOnce("particles picture " + name, "particles %s: picture %s is missing", file.c_str(),
              shownText(name).c_str());
  return nullptr;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Rounds to the nearest step, so 0.5 gives 127.5 and then 128. Clamping first keeps the result
// within a byte.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

}  // namespace

// --- Life cycle -------------------------------------------------------------

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
  // The result of initWithFile is ignored on purpose of always returning a node. It is
  // autoreleased, so a caller that keeps it must retain it or add it to a parent.
  auto* ps = new ParticleSystem();
  ps->initWithFile(plistFile);
  ps->autorelease();
  return ps;
}

ParticleSystem::~ParticleSystem() {
  if (texture_) texture_->release();
}

// May be called again on the same object. The flags and particles are cleared before anything can
// fail, so after a failed load the system is empty and resetSystem cannot start it, though the
// earlier config_ and texture_ remain.
bool ParticleSystem::initWithFile(const std::string& plistFile) {
  file_ = plistFile;
  valid_ = active_ = false;
  particles_.clear();
  auto text = FileUtils::instance().getString(plistFile);  // logs a missing file
  if (!text) return false;
  auto dict = plist::parseDict(*text, plistFile);
  if (!dict) return false;

  config_ = readConfig(*dict, plistFile);
  maxParticles_ = config_.maxParticles;
  duration_ = config_.duration;
  blend_ = config_.blend;
  if (config_.life > 0) {
    // 100 particles with a lifespan of 2 s give 50 per second, which keeps the system about full.
    // The lifespan variance plays no part.
    emissionRate_ = static_cast<float>(maxParticles_) / config_.life;
  } else {
    emissionRate_ = 0;
    logWarn("particles %s: particleLifespan %g is not positive; nothing is emitted", plistFile.c_str(), config_.life);
  }
  // Overwrites the node's position, so a caller's own position has to be set after loading.
  setPosition(config_.sourcePosition);
  particles_.reserve(static_cast<size_t>(maxParticles_));

  if (texture_) texture_->release();
  texture_ = loadTexture(*dict, config_.textureFileName, plistFile);
  // Balanced by the release in the destructor or in the next load.
  if (texture_) texture_->retain();

  valid_ = true;
  // Must follow valid_ = true, because resetSystem copies that flag into active_.
  resetSystem();
  return true;
}

void ParticleSystem::onEnter() {
  Node::onEnter();
  scheduleUpdate();  // again after a cleanup; a second request changes nothing
}

void ParticleSystem::stopSystem() {
  active_ = false;
  emitCounter_ = 0;
}

void ParticleSystem::resetSystem() {
  particles_.clear();
  // Copying valid_ instead of setting true keeps a system whose file failed to load from emitting.
  // duration_ and blend_ are left alone, so values set by the caller survive a restart.
  active_ = valid_;
  elapsed_ = 0;
  emitCounter_ = 0;
}

// --- Simulation -------------------------------------------------------------

void ParticleSystem::addParticle() {
  // Each varied value is base + variance * a random number from -1 to 1. The draws come from a
  // seedable sequence, so adding, removing or reordering one changes all later particles for a
  // given seed.
  const Config& c = config_;
  Random& rnd = random();
  Particle p;
  p.timeToLive = std::max(0.0f, c.life + c.lifeVar * rnd.minus1to1());
  // The floor avoids dividing by zero in the rates below. timeToLive itself stays 0, so update
  // drops such a particle in the same pass.
  float life = std::max(p.timeToLive, 1e-6f);

  p.pos = {c.sourcePositionVar.x * rnd.minus1to1(), c.sourcePositionVar.y * rnd.minus1to1()};
  // Remembers where the system stood; draw uses the difference from the current position to leave
  // the particle behind when the system moves.
  p.startPos = position_;

  Color4F start{clamp01(c.startColor.r + c.startColorVar.r * rnd.minus1to1()),
                clamp01(c.startColor.g + c.startColorVar.g * rnd.minus1to1()),
                clamp01(c.startColor.b + c.startColorVar.b * rnd.minus1to1()),
                clamp01(c.startColor.a + c.startColorVar.a * rnd.minus1to1())};
  Color4F end{clamp01(c.endColor.r + c.endColorVar.r * rnd.minus1to1()),
              clamp01(c.endColor.g + c.endColorVar.g * rnd.minus1to1()),
              clamp01(c.endColor.b + c.endColorVar.b * rnd.minus1to1()),
              clamp01(c.endColor.a + c.endColorVar.a * rnd.minus1to1())};
  p.color = start;
  // Change per second: alpha from 1 to 0 over 2 s gives -0.5. Both ends are already clamped, so
  // the values between them stay in range.
  p.deltaColor = {(end.r - start.r) / life, (end.g - start.g) / life, (end.b - start.b) / life,
                  (end.a - start.a) / life};

  p.size = std::max(0.0f, c.startSize + c.startSizeVar * rnd.minus1to1());
  // A negative end size skips this block, leaving deltaSize at 0 and taking no random number.
  if (c.endSize >= 0) {
    float endSize = std::max(0.0f, c.endSize + c.endSizeVar * rnd.minus1to1());
    p.deltaSize = (endSize - p.size) / life;
  }

  p.rotation = c.startSpin + c.startSpinVar * rnd.minus1to1();
  float endSpin = c.endSpin + c.endSpinVar * rnd.minus1to1();
  p.deltaRotation = (endSpin - p.rotation) / life;

  float angle = degToRad(c.angle + c.angleVar * rnd.minus1to1());
  if (c.mode == Config::Mode::Gravity) {
    float speed = c.speed + c.speedVar * rnd.minus1to1();
    p.dir = Vec2(std::cos(angle), std::sin(angle)) * speed;
    p.radialAccel = c.radialAccel + c.radialAccelVar * rnd.minus1to1();
    p.tangentialAccel = c.tangentialAccel + c.tangentialAccelVar * rnd.minus1to1();
    // atan2 measures counter-clockwise while rotation is clockwise, hence the minus: a particle
    // moving straight up gets -90. This is set at emission only; advance does not turn it again
    // when the path bends.
    if (c.rotationIsDir) p.rotation = -radToDeg(std::atan2(p.dir.y, p.dir.x));
  } else {
    float startRadius = c.startRadius + c.startRadiusVar * rnd.minus1to1();
    float endRadius = c.endRadius + c.endRadiusVar * rnd.minus1to1();
    p.radius = startRadius;
    p.deltaRadius = (endRadius - startRadius) / life;
    p.angle = angle;
    // Holds radians per second despite its name, since advance adds it straight to an angle in
    // radians.
    p.degreesPerSecond = degToRad(c.rotatePerSecond + c.rotatePerSecondVar * rnd.minus1to1());
    // Replaces the offset drawn from sourcePositionVar; in radius mode the position follows from
    // angle and radius alone.
    p.pos = {std::cos(angle) * startRadius, std::sin(angle) * startRadius};
  }
  particles_.push_back(p);
}

void ParticleSystem::advance(Particle& p, float dt) const {
  if (config_.mode == Config::Mode::Gravity) {
    // Radial acceleration pushes away from the emission point, tangential
    // acceleration turns around it.
    Vec2 radial;
    float len = p.pos.length();
    // At the emission point itself there is no direction, and dividing by a zero length would
    // yield NaN. Elsewhere, (3, 4) gives radial (0.6, 0.8) and tangential (-0.8, 0.6), a quarter
    // turn counter-clockwise.
    if (len > 0) radial = p.pos / len;
    Vec2 tangential(-radial.y, radial.x);
    Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + config_.gravity;
    // Velocity changes before position, so the new speed already counts in this step: dir.y 50
    // with gravity -100 and dt 0.1 becomes 40, and the particle rises by 4.
    p.dir += accel * dt;
    p.pos += p.dir * dt;
  } else {
    p.angle += p.degreesPerSecond * dt;
    p.radius += p.deltaRadius * dt;
    p.pos = {std::cos(p.angle) * p.radius, std::sin(p.angle) * p.radius};
  }
  p.color.r += p.deltaColor.r * dt;
  p.color.g += p.deltaColor.g * dt;
  p.color.b += p.deltaColor.b * dt;
  p.color.a += p.deltaColor.a * dt;
  p.size = std::max(0.0f, p.size + p.deltaSize * dt);
  p.rotation += p.deltaRotation * dt;
}

// Emission comes first, so new particles are aged by the full dt in the same call, and the frame
// that exceeds the duration still emits.
void ParticleSystem::update(float dt) {
  if (active_ && emissionRate_ > 0) {
    float interval = 1.0f / emissionRate_;
    emitCounter_ += dt;
    // At 50 per second the interval is 0.02 s; a dt of 0.05 emits two particles and carries 0.01
    // over to the next frame.
    while (particles_.size() < static_cast<size_t>(maxParticles_) && emitCounter_ > interval) {
      addParticle();
      emitCounter_ -= interval;
    }
    // A full system does not save up emissions for later.
    if (particles_.size() >= static_cast<size_t>(maxParticles_)) emitCounter_ = 0;
  }
  if (active_) {
    elapsed_ += dt;
    // A negative duration never stops, and a duration of 0 stops in the first update with a
    // positive dt.
    if (duration_ >= 0 && elapsed_ > duration_) stopSystem();
  }

  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.timeToLive -= dt;
    if (p.timeToLive > 0) {
      advance(p, dt);
      ++i;
    } else {
      // The last particle fills the gap, which avoids shifting the rest but changes their order. i
      // stays put because the moved particle has not been aged yet.
      p = particles_.back();
      particles_.pop_back();
    }
  }

  // valid_ is tested because a system whose file failed to load also counts as finished, and would
  // otherwise be removed at once.
  if (autoRemove_ && valid_ && isFinished() && parent_) {
    retain();  // stays alive to the end of the frame: we are inside our own update
    removeFromParentAndCleanup(true);
    autorelease();
  }
}

// --- Drawing ----------------------------------------------------------------

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& world) {
  if (particles_.empty()) return;
  // Also needed for the inverse below, which exists only when the determinant is not zero.
  AffineTransform local = nodeToParentTransform();
  // With zero scale every particle collapses to a point: nothing to draw.
  if (local.a * local.d - local.b * local.c == 0) return;
  // The parent's transform, so particles can be placed where the system
  // stood when they were emitted.
  AffineTransform parentWorld = world * local.inverse();
  bool grouped = config_.positionType == Config::PositionType::Grouped;

  float opacity = opacity_ / 255.0f;
  vertices_.resize(particles_.size() * 4);
  Vertex* v = vertices_.data();
  for (const Particle& p : particles_) {
    AffineTransform t = local;
    if (!grouped) {
      // Cancels the movement since emission: emitted at x = 100 with the system now at 130, the
      // shift is -30. Scale and rotation in local remain the current ones.
      t.tx += p.startPos.x - position_.x;
      t.ty += p.startPos.y - position_.y;
    }
    t = parentWorld * t;
    // Corners of the particle's square, turned clockwise by its rotation.
    float h = p.size * 0.5f;
    float rad = -degToRad(p.rotation);
    // Half the size is multiplied in here. With size 10 and no rotation cs is 5 and sn is 0,
    // giving (-5, -5), (5, -5), (-5, 5), (5, 5): bottom left, bottom right, top left, top right.
    float cs = std::cos(rad) * h, sn = std::sin(rad) * h;
    const Vec2 corners[4] = {{-cs + sn, -sn - cs}, {cs + sn, sn - cs}, {-cs - sn, -sn + cs}, {cs - sn, sn + cs}};
    // Listed in the same order as the corners; v is 1 at the bottom, so the two must be changed
    // together.
    static constexpr float kU[4] = {0, 1, 0, 1}, kV[4] = {1, 1, 0, 0};
    // The node's opacity scales alpha only, and the node's own colour is not applied.
    uint8_t r = toByte(p.color.r), g = toByte(p.color.g), b = toByte(p.color.b), a = toByte(p.color.a * opacity);
    for (int i = 0; i < 4; ++i) {
      Vec2 w = t.apply(p.pos + corners[i]);
      *v++ = {w.x, w.y, kU[i], kV[i], r, g, b, a};
    }
  }
  // Descriptions made for premultiplied pictures say "one" for the source
  // factor; our pictures and vertex colours are straight alpha, where
  // source-alpha gives the same result.
  BlendFunc blend = blend_;
  // Changes the local copy only, so getBlendFunc still reports the factors that were set.
  if (blend.src == blend::kOne && !(texture_ && texture_->premultipliedAlpha())) blend.src = blend::kSrcAlpha;
  renderer.drawQuads(texture_, vertices_.data(), static_cast<int>(particles_.size()), blend);
}

}  // namespace eng
