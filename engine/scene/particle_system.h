// Particle systems loaded from plist descriptions (gravity and radius modes,
// variances, colours, sizes, spin, duration, embedded textures). A broken
// file gives an empty system that draws nothing. Randomness comes from the
// engine's seedable source.
//
// Particles live in the parent's space: once emitted, a particle stays where
// it is when the system moves (so a burst moved away leaves its sparks
// behind), while the system's scale and rotation still apply to all of them.
// A description with positionType 2 ("grouped") moves its particles with the
// system instead.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/scene/node.h"

namespace eng {

class Texture2D;

class ParticleSystem : public Node {
 public:
  static constexpr int kMaxParticlesCap = 5000;
  // Largest embedded picture accepted, after inflating.
  static constexpr size_t kMaxEmbeddedTextureBytes = 16u << 20;
  static constexpr float kDurationInfinity = -1;

  // Always a node; a missing or broken file gives an empty one (isValid false).
  static ParticleSystem* create(const std::string& plistFile);
  ~ParticleSystem() override;
  bool initWithFile(const std::string& plistFile);

  void update(float dt) override;
  void draw(Renderer& renderer, const AffineTransform& world) override;
  void onEnter() override;
  const char* typeName() const override { return "particles"; }
  std::string pictureName() const override { return file_; }

  // Emission time in seconds; -1 (any negative) forever.
  void setDuration(float d) { duration_ = d; }
  float getDuration() const { return duration_; }
  void stopSystem();   // stop emitting; live particles finish
  void resetSystem();  // drop live particles and restart emitting from zero
  bool isActive() const { return active_; }
  // Not emitting and no particle left.
  bool isFinished() const { return !active_ && particles_.empty(); }
  unsigned getParticleCount() const { return static_cast<unsigned>(particles_.size()); }
  int getTotalParticles() const { return maxParticles_; }
  // Particles per second: maxParticles / particleLifespan.
  float getEmissionRate() const { return emissionRate_; }
  // Removes the node from its parent once finished.
  void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }
  Texture2D* getTexture() const { return texture_; }
  void setBlendFunc(const BlendFunc& b) { blend_ = b; }
  const BlendFunc& getBlendFunc() const { return blend_; }
  // True when the description loaded.
  bool isValid() const { return valid_; }

  // Sizes in points for particles emitted from now on; end size -1 keeps
  // the start size.
  void setStartSize(float s) { config_.startSize = s; }
  void setEndSize(float s) { config_.endSize = s; }
  float getStartSize() const { return config_.startSize; }
  float getEndSize() const { return config_.endSize; }

  struct Particle {
    Vec2 pos, startPos, dir;  // pos: offset from the emission point; startPos: system position at emission
    float radialAccel = 0, tangentialAccel = 0;
    float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;
    Color4F color, deltaColor;
    float size = 0, deltaSize = 0, rotation = 0, deltaRotation = 0, timeToLive = 0;
  };

  // Parsed description. Angles in degrees (counter-clockwise, 0 = right),
  // spins in degrees clockwise, times in seconds, colours 0..1.
  struct Config {
    enum class Mode { Gravity = 0, Radius = 1 };
    enum class PositionType { Free = 0, Relative = 1, Grouped = 2 };
    Mode mode = Mode::Gravity;
    PositionType positionType = PositionType::Free;
    int maxParticles = 0;
    float duration = kDurationInfinity;
    Vec2 sourcePosition, sourcePositionVar;
    float angle = 0, angleVar = 0;
    float life = 0, lifeVar = 0;
    float startSize = 0, startSizeVar = 0, endSize = 0, endSizeVar = 0;
    float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;
    Color4F startColor, startColorVar{0, 0, 0, 0}, endColor, endColorVar{0, 0, 0, 0};
    BlendFunc blend;
    // Gravity mode.
    Vec2 gravity;
    float speed = 0, speedVar = 0;
    float radialAccel = 0, radialAccelVar = 0, tangentialAccel = 0, tangentialAccelVar = 0;
    bool rotationIsDir = false;
    // Radius mode: a particle starts on the start-radius circle in the
    // direction `angle` from the centre and moves to the end radius over its life.
    float startRadius = 0, startRadiusVar = 0, endRadius = 0, endRadiusVar = 0;
    float rotatePerSecond = 0, rotatePerSecondVar = 0;
    std::string textureFileName;
  };
  const Config& getConfig() const { return config_; }
  const std::vector<Particle>& getParticles() const { return particles_; }

 private:
  void addParticle();
  void advance(Particle& p, float dt) const;
  std::string file_;
  bool valid_ = false;
  bool active_ = false;
  bool autoRemove_ = false;
  float duration_ = -1, elapsed_ = 0, emitCounter_ = 0, emissionRate_ = 0;
  int maxParticles_ = 0;
  std::vector<Particle> particles_;
  std::vector<Vertex> vertices_;  // draw scratch, kept between frames
  Texture2D* texture_ = nullptr;  // retained
  BlendFunc blend_;
  Config config_;
};

}  // namespace eng
