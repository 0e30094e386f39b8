// Screen-test harness: boots the real game with the null renderer, the
// recording audio backend and the host recorder, the generated asset pack and
// a temporary writable directory, then plays it in simulated time.
//
//   GameHarness game;          // everything reset, nothing launched yet
//   game.launch();             // the real launch: title screen (or Options::firstScene)
//   game.advance(8.5);         // fixed 1/60 s frames
//   game.tap({530, 255});      // design points
//   EXPECT_TRUE(game.played("particle.mp3"));
//
// Every input call runs one frame so that what it caused can be read at once.
// The destructor resets every engine singleton and the game's globals, so
// tests do not see each other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/recording_backend.h"
#include "engine/core/types.h"
#include "engine/host/host_bridge.h"
#include "engine/scene/layer.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "frame/screen_registry.h"

namespace bbtest {

inline constexpr double kFrame = 1.0 / 60.0;

// A scene change seen by the director.
struct TransitionSeen {
  std::string kind;  // "round-fade", "fade", "none" (at once)…
  float duration = 0;
  std::string to;  // screen name of the incoming scene
  double at = 0;   // game time
};

class GameHarness {
 public:
  struct Options {
    std::string deviceLanguage = "en";  // answer of the host's language query
    // Settings-store values the host wrote before launch ("IsLocalAppLanguage", "true").
    std::vector<std::pair<std::string, std::string>> settings;
    game::SceneFactory firstScene = nullptr;  // null: the title screen
    uint64_t seed = 1;
    // The surface the host reports, in pixels (the game plays in design
    // points whatever it is).
    int surfaceWidth = 1024, surfaceHeight = 768;
  };

  GameHarness();
  explicit GameHarness(Options options);
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // The host's first renderer initialisation (the options' surface), the wait
  // for the title's decodes and the launch: the title is built, its first
  // frame still to come.
  void launch();
  // Resets every engine singleton and global (also done by the destructor).
  static void resetAll();

  // --- Time (fixed 1/60 s frames) -------------------------------------------
  void frames(int n = 1);
  void advance(double seconds);                                          // round(seconds * 60) frames
  void advanceTo(double t);                                              // frames until time() >= t
  double time() const { return static_cast<double>(frames_) * kFrame; }  // since launch

  // --- Input, in design points; each call runs one frame --------------------
  void touchDown(eng::Vec2 p, int id = 0);
  void touchMove(eng::Vec2 p, int id = 0);
  void touchUp(eng::Vec2 p, int id = 0);
  void tap(eng::Vec2 p, int id = 0);  // down, frame, up, frame
  void tap(const eng::Node* node, int id = 0) { tap(centerOf(node), id); }
  void backKey();
  void background();  // the host goes to the background (no frame)
  void foreground();

  // --- The running scene -----------------------------------------------------
  eng::Scene* scene() const;
  // The running screen layer (the scene's first child), or null.
  eng::Layer* screen() const;
  template <class T>
  T* screenAs() const {
    return dynamic_cast<T*>(screen());
  }
  std::string screenName() const;
  bool ended() const;  // the game ended the director

  // Depth-first search of the running scene (or `root`), parents first.
  using Pred = std::function<bool(const eng::Node*)>;
  std::vector<eng::Node*> findAll(const Pred& pred, const eng::Node* root = nullptr) const;
  eng::Node* find(const Pred& pred, const eng::Node* root = nullptr) const;
  eng::Node* findByPicture(const std::string& file) const;  // the picture a node shows now
  std::vector<eng::Node*> findAllByPicture(const std::string& file) const;
  eng::Node* findByTag(int tag) const;
  eng::Node* findByName(const std::string& name) const;
  std::vector<eng::Node*> findByType(const std::string& typeName) const;  // Node::typeName()
  template <class T>
  std::vector<T*> findAllOf() const {
    std::vector<T*> out;
    for (eng::Node* n : findAll([](const eng::Node* x) { return dynamic_cast<const T*>(x) != nullptr; }))
      out.push_back(static_cast<T*>(n));
    return out;
  }
  // Centre of a node's box in scene (design) space.
  static eng::Vec2 centerOf(const eng::Node* node);

  // --- Sound ------------------------------------------------------------------
  eng::RecordingAudioBackend& audio() const { return *audio_; }
  const std::vector<eng::AudioEvent>& audioEvents() const { return audioEvents_; }
  bool played(const std::string& file) const { return !audio_->soundsOf(file).empty(); }
  std::vector<eng::RecordedSound> soundsOf(const std::string& file) const { return audio_->soundsOf(file); }
  float musicVolume() const;
  float effectsVolume() const;

  // --- Host -------------------------------------------------------------------
  const std::vector<eng::HostCall>& hostCalls() const;
  int hostCallCount(const std::string& method) const;
  // Arguments of each call of `method`, in order.
  std::vector<std::vector<std::string>> hostCallArgs(const std::string& method) const;
  // Calls of `method` count as not found, as with a host lacking it.
  void setHostMissing(const std::string& method);

  // --- Scenes and logs ----------------------------------------------------------
  const std::vector<TransitionSeen>& transitions() const { return transitions_; }
  const std::vector<std::string>& scenesRun() const { return scenesRun_; }  // in order
  const std::vector<std::string>& warnings() const { return warnings_; }    // warn and error lines
  const std::string& writableDir() const { return writable_; }

  // --- Files made by a test -------------------------------------------------------
  // Writes an asset into a folder searched before the asset pack; returns its path.
  std::string writeAsset(const std::string& name, const std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> silentWav(double seconds);  // 16-bit mono, 8 kHz
  static std::vector<uint8_t> solidPng(int w, int h, eng::Color4B color);

 private:
  void boot();
  Options options_;
  eng::RecordingAudioBackend* audio_ = nullptr;  // owned by the audio engine
  std::vector<eng::AudioEvent> audioEvents_;
  std::vector<TransitionSeen> transitions_;
  std::vector<std::string> scenesRun_;
  std::vector<std::string> warnings_;
  std::string writable_;
  std::string extraAssets_;
  int logSink_ = -1;
  uint64_t frames_ = 0;
};

}  // namespace bbtest
