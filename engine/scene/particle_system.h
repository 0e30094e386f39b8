// Particle systems loaded from plist descriptions (gravity and radius modes,
// variances, colours, sizes, spin, duration, embedded textures). A broken
// file gives an empty system that draws nothing. Randomness comes from the
// engine's seedable source.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/node.h"

namespace eng {

class Texture2D;

class ParticleSystem : public Node {
 public:
  static constexpr int kMaxParticlesCap = 5000;
  static ParticleSystem* create(const std::string& plistFile);
  ~ParticleSystem() override;
  bool initWithFile(const std::string& plistFile);

  void update(float dt) override;
  void draw(Renderer& renderer, const AffineTransform& world) override;
  void onEnter() override;
  const char* typeName() const override { return "particles"; }
  std::string pictureName() const override { return file_; }

  // Emission time in seconds; -1 forever.
  void setDuration(float d) { duration_ = d; }
  float getDuration() const { return duration_; }
  void stopSystem();  // stop emitting; live particles finish
  void resetSystem(); // restart emitting from zero
  bool isActive() const { return active_; }
  unsigned getParticleCount() const { return static_cast<unsigned>(particles_.size()); }
  int getTotalParticles() const { return maxParticles_; }
  void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }
  Texture2D* getTexture() const { return texture_; }
  void setBlendFunc(const BlendFunc& b) { blend_ = b; }
  const BlendFunc& getBlendFunc() const { return blend_; }
  // True when the description loaded.
  bool isValid() const { return valid_; }

  struct Particle {
    Vec2 pos, startPos, dir;
    float radialAccel = 0, tangentialAccel = 0;
    float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;
    Color4F color, deltaColor;
    float size = 0, deltaSize = 0, rotation = 0, deltaRotation = 0, timeToLive = 0;
  };
  struct Config;  // parsed description

 private:
  void addParticle();
  std::string file_;
  bool valid_ = false;
  bool active_ = false;
  bool autoRemove_ = false;
  float duration_ = -1, elapsed_ = 0, emitCounter_ = 0, emissionRate_ = 0;
  int maxParticles_ = 0;
  std::vector<Particle> particles_;
  Texture2D* texture_ = nullptr;
  BlendFunc blend_;
  Config* config_ = nullptr;
};

}  // namespace eng
