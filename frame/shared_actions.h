// Small actions shared by the screens: a timed sound, a picture swap, and the
// squash-and-stretch press effect of buttons.
#pragma once

#include <string>

#include "engine/actions/actions.h"
#include "engine/scene/menu.h"

namespace game {

// Plays a sound effect when started and stops it when the action ends or is
// stopped, so it plays at most `duration` seconds of the file.
class SoundAction : public eng::ActionInterval {
 public:
  static SoundAction* create(const std::string& file, float duration);
  void startWithTarget(eng::Node* target) override;
  void stop() override;
  void update(float) override {}
  SoundAction* clone() const override;
  SoundAction* reverse() const override;
  const std::string& getFileName() const { return file_; }
  unsigned getID() const { return id_; }

 private:
  std::string file_;
  unsigned id_ = 0;
};

// Shows another picture on the target sprite (after `duration` seconds).
class ImageChange : public eng::ActionInterval {
 public:
  static ImageChange* create(const std::string& file);
  static ImageChange* create(const std::string& file, float duration);
  void startWithTarget(eng::Node* target) override;
  void update(float) override {}
  ImageChange* clone() const override;
  const std::string& getFileName() const { return file_; }

 private:
  std::string file_;
};

// Five scale-to steps of d seconds: 1.2u; (sx, 1.2sy); (1.2sx, sy); (sx, 1.2sy); u.
void ShakingJelly_Circle_Inner(eng::MenuItem* item, float stepDuration, float unused);

}  // namespace game
