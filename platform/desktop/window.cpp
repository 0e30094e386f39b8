// Window host: an SDL2 window with a GLES2 context, the real clock and 60
// frames per second. The mouse is finger 0; Space holds a second finger where
// the mouse was last pressed (pedal and gear at once); touchscreens work
// through SDL's finger events. Keys stand in for what the Android host does.
#include <SDL2/SDL.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "engine/director/director.h"
#include "engine/render/renderer.h"
#include "platform/desktop/platform.h"

namespace desktop {

namespace {

// Mouse and Space keep fixed touch ids, so touchscreen fingers have to be numbered around them
// (see idInUse).
constexpr int kMouseFinger = 0;
constexpr int kSpaceFinger = 1;

class Window {
 public:
  explicit Window(Host& host) : host_(host) {}
  // The context goes before the window it draws to. The null checks cover an open that failed
  // partway.
  ~Window() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool open(std::string& error) {
    // Touches arrive as finger events only, the mouse as mouse events only.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = std::string("SDL video: ") + SDL_GetError();
      return false;
    }
    // The attributes must be set before the window is created, because SDL chooses the window's
    // pixel format from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    window_ =
        SDL_CreateWindow("Bus Buddies", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, host_.options().width,
                         host_.options().height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
      error = std::string("SDL window: ") + SDL_GetError();
      return false;
    }
    return createContext(error);
  }

  bool createContext(std::string& error) {
    context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0) {
      error = std::string("GLES2 context: ") + SDL_GetError();
      return false;
    }
    // The result is not checked: without vsync the game still runs, since runWindow limits the
    // frame rate itself.
    SDL_GL_SetSwapInterval(1);
    return true;
  }

  // Destroys the GL context and makes a new one, as Android does when the
  // surface goes away; the game then restores its GL state.
  bool loseContext(std::string& error) {
    // The host hears of the loss while the old context still exists, and of the new one only once
    // it is current, so it can make GL calls in either callback.
    host_.contextLosing();
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    if (!createContext(error)) return false;
    auto [w, h] = drawableSize();
    host_.contextRecreated(w, h);
    return true;
  }

  std::pair<int, int> drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
  }

  // Window coordinates (mouse) to drawable pixels (differs on HiDPI screens).
  std::pair<float, float> toPixels(int x, int y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    auto [dw, dh] = drawableSize();
    // With a window 960 wide and a drawable of 1920 pixels, x = 100 becomes 200. A window size of
    // zero leaves the coordinate unscaled instead of dividing by it.
    return {ww > 0 ? x * static_cast<float>(dw) / ww : x, wh > 0 ? y * static_cast<float>(dh) / wh : y};
  }

  // False when the user closed the window.
  bool handleEvents(std::string& error) {
    SDL_Event e;
    // Drains the whole queue before the frame is drawn. When the result is false, an empty error
    // means the window was closed and a filled one means the context could not be re-created;
    // runWindow picks the exit code by that.
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          return false;
        case SDL_WINDOWEVENT:
          handleWindowEvent(e.window);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            mouseButton(e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
          break;
        case SDL_MOUSEMOTION:
          // Motion without the button held is hovering, which has no touch counterpart.
          if (e.motion.which != SDL_TOUCH_MOUSEID && mouseDown_) {
            auto [px, py] = toPixels(e.motion.x, e.motion.y);
            host_.touchPixels(TouchPhase::Move, kMouseFinger, px, py);
          }
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
          finger(e.tfinger, e.type);
          break;
        case SDL_KEYDOWN:
          // Key repeats are dropped, so holding Escape sends one back press and holding P does not
          // flip between background and foreground.
          if (!e.key.repeat && !keyDown(e.key.keysym.sym, error)) return false;
          break;
        case SDL_KEYUP:
          if (e.key.keysym.sym == SDLK_SPACE && spaceDown_) {
            spaceDown_ = false;
            host_.touchPixels(TouchPhase::Up, kSpaceFinger, lastPress_.first, lastPress_.second);
          }
          break;
      }
    }
    return true;
  }

  Host& host() { return host_; }
  SDL_Window* window() const { return window_; }

 private:
  void handleWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
      case SDL_WINDOWEVENT_EXPOSED:
        eng::Director::instance().renderer().forgetShownPicture();
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        auto [dw, dh] = drawableSize();
        eng::Director::instance().setFrameSize(static_cast<float>(dw), static_cast<float>(dh));
        break;
      }
      case SDL_WINDOWEVENT_MINIMIZED:
        if (!host_.isInBackground()) {
          host_.background();
          minimized_ = true;
        }
        break;
      case SDL_WINDOWEVENT_RESTORED:
        if (minimized_) {
          host_.foreground();
          minimized_ = false;
        }
        break;
    }
  }

  void mouseButton(bool down, int x, int y) {
    auto [px, py] = toPixels(x, y);
    // Drops a release with no press before it and a second press without a release, so downs and
    // ups sent for the mouse alternate.
    if (down == mouseDown_) return;
    mouseDown_ = down;
    if (down) lastPress_ = {px, py};
    host_.touchPixels(down ? TouchPhase::Down : TouchPhase::Up, kMouseFinger, px, py);
  }

  void finger(const SDL_TouchFingerEvent& f, uint32_t type) {
    auto [dw, dh] = drawableSize();
    // SDL gives finger positions as fractions of the window: 0.5 on a drawable 1920 pixels wide is
    // pixel 960.
    float px = f.x * dw, py = f.y * dh;
    auto it = fingers_.find(f.fingerId);
    if (type == SDL_FINGERDOWN) {
      if (it != fingers_.end()) return;
      // Takes the lowest free id. With nothing held the first finger gets 0 and the next 1; while
      // the mouse is down the first finger gets 1 instead. An id is free again once its finger
      // lifts.
      int id = 0;
      while (idInUse(id)) ++id;
      fingers_[f.fingerId] = id;
      host_.touchPixels(TouchPhase::Down, id, px, py);
      return;
    }
    // A move or lift of a finger whose press was not recorded has no id to report, so it is
    // ignored.
    if (it == fingers_.end()) return;
    if (type == SDL_FINGERMOTION) {
      host_.touchPixels(TouchPhase::Move, it->second, px, py);
    } else {
      host_.touchPixels(TouchPhase::Up, it->second, px, py);
      fingers_.erase(it);
    }
  }

  bool idInUse(int id) const {
    // The mouse and Space are tracked by flags and not in fingers_, so they are checked
    // separately.
    if ((id == kMouseFinger && mouseDown_) || (id == kSpaceFinger && spaceDown_)) return true;
    for (const auto& [finger, used] : fingers_)
      if (used == id) return true;
    return false;
  }

  // False to stop (a failed context re-creation).
  bool keyDown(SDL_Keycode key, std::string& error) {
    switch (key) {
      case SDLK_ESCAPE:
      case SDLK_BACKSPACE:
      case SDLK_AC_BACK:
        host_.back();
        break;
      case SDLK_SPACE:
        // Space does nothing while a touchscreen finger already holds id 1, since two touches
        // under one id could not be told apart.
        if (!spaceDown_ && !idInUse(kSpaceFinger)) {
          spaceDown_ = true;
          host_.touchPixels(TouchPhase::Down, kSpaceFinger, lastPress_.first, lastPress_.second);
        }
        break;
      case SDLK_p:
        if (host_.isInBackground()) {
          host_.foreground();
        } else {
          host_.background();
        }
        break;
      case SDLK_l:
        return loseContext(error);
      case SDLK_1:
        host_.scaleMyView("89");
        break;
      case SDLK_2:
        host_.scaleMyView("-91");
        break;
      case SDLK_3:
        host_.scaleMyView("99");
        break;
    }
    return true;
  }

  Host& host_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool mouseDown_ = false, spaceDown_ = false, minimized_ = false;
  // Where Space puts its finger, in drawable pixels; (0, 0) until the first mouse press.
  std::pair<float, float> lastPress_{0, 0};
  // SDL's finger id to the touch id given to the host; an entry lasts from finger down to finger
  // up.
  std::map<SDL_FingerID, int> fingers_;
};

}  // namespace

int runWindow(Host& host, const Script* script) {
  Window window(host);
  std::string error;
  if (!window.open(error)) {
    std::fprintf(stderr, "busbuddies: %s (use --headless without a display)\n", error.c_str());
    return 1;
  }
  auto [w, h] = window.drawableSize();
  if (!host.launch(w, h, error)) {
    std::fprintf(stderr, "busbuddies: %s\n", error.c_str());
    host.shutdown();
    return 1;
  }
  std::optional<ScriptPlayer> player;
  if (script) player.emplace(*script, host, [&window](std::string& message) { return window.loseContext(message); });

  int exitCode = 0;
  constexpr double kFrame = 1.0 / 60.0;
  uint64_t start = SDL_GetPerformanceCounter();
  const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
  auto now = [&] { return static_cast<double>(SDL_GetPerformanceCounter() - start) / ticksPerSecond; };
  double nextFrame = 0;
  bool clockStarted = false;
  while (!host.hasEnded()) {
    if (!window.handleEvents(error)) {
      if (!error.empty()) {
        std::fprintf(stderr, "busbuddies: %s\n", error.c_str());
        exitCode = 1;
      }
      break;
    }
    // Blank frames while the launch waits for the title's decodes; the
    // script's time starts with the game's first frame.
    const bool waiting = !host.isStarted() && !host.startWhenReady(error);
    if (!error.empty()) {
      std::fprintf(stderr, "busbuddies: %s\n", error.c_str());
      exitCode = 1;
      break;
    }
    if (!waiting && !clockStarted) {
      start = SDL_GetPerformanceCounter();
      nextFrame = 0;
      clockStarted = true;
    }
    if (player && !waiting) {
      ScriptPlayer::Status status = player->advance(now());
      if (status == ScriptPlayer::Status::Failed) {
        std::fprintf(stderr, "%s\n", player->error().c_str());
        exitCode = 1;
      }
      if (status != ScriptPlayer::Status::Running) break;
    }
    host.frame();
    // No frame is drawn in the background, nor one that would draw the
    // picture shown: the front buffer keeps it, and nothing is swapped.
    if (!host.isInBackground() && !eng::Director::instance().renderer().lastFrameSkipped())
      SDL_GL_SwapWindow(window.window());
    // Vsync paces most displays; this caps faster ones (and Xvfb) at 60.
    nextFrame += kFrame;
    double wait = nextFrame - now();
    if (wait > 0) {
      SDL_Delay(static_cast<uint32_t>(wait * 1000));
    } else if (wait < -0.25) {
      nextFrame = now();  // fell far behind (a debugger, a stall): don't race to catch up
    }
  }
  host.shutdown();
  if (!host.finishRecording(error)) {
    std::fprintf(stderr, "busbuddies: %s\n", error.c_str());
    return 1;
  }
  return exitCode;
}

}  // namespace desktop
