#include "engine/director/director.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>

#include "engine/core/log.h"
#include "engine/core/ref.h"
#include "engine/director/action_manager.h"
#include "engine/director/callback_owner.h"
#include "engine/director/scheduler.h"
#include "engine/director/transition.h"
#include "engine/render/picture_loader.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/layer.h"
#include "engine/scene/menu.h"
#include "engine/scene/scene.h"

namespace eng {

namespace {

enum class InputKind { Began, Moved, Ended, Cancelled, Back };

// ids and points run in parallel, and Back leaves both empty. Points stay in view coordinates, as
// the host gave them.
struct InputEvent {
  InputKind kind = InputKind::Began;
  std::vector<int> ids;
  std::vector<Vec2> points;
};

template <class T>
bool contains(const std::vector<T*>& v, const T* p) {
  return std::find(v.begin(), v.end(), p) != v.end();
}

}  // namespace

struct Director::Impl {
  Scheduler scheduler;
  ActionManager actionManager;

  std::vector<Layer*> touchLayers;  // in order of registration
  struct Targeted {
    Menu* menu = nullptr;
    // Taken from a counter that only grows, so a menu that unregisters and registers again counts
    // as the newest.
    uint64_t order = 0;
  };
  std::vector<Targeted> menus;
  uint64_t nextMenuOrder = 0;
  std::vector<Layer*> keypadLayers;

  // Guards `input` alone. Taken by the thread the host delivers touches and
  // the back key on (`handleTouches...`, `handleKeyBack`: the main thread in
  // both hosts today, so a host may as well deliver from another) and by the
  // main thread when it takes the queue at the start of a frame and when it
  // resets. The fields below it are the main thread's.
  std::mutex inputMutex;
  std::deque<InputEvent> input;
  std::map<int, RefPtr<Touch>> touches;  // fingers down, by id
  std::map<int, Menu*> claims;           // touch id -> menu that owns it
  int firstFinger = -1;                  // with multi-touch off, the finger delivered

  // Guards `tasks` alone. Taken by any thread that calls `runOnMainThread`
  // and by the main thread when it takes the tasks at the end of a frame and
  // when it resets; the tasks themselves run outside it.
  std::mutex taskMutex;
  std::vector<std::function<void()>> tasks;

  bool inFrame = false;
  bool nextFromTransition = false;
  bool clockValid = false;
  std::chrono::steady_clock::time_point lastClock;

  bool isTargetedRegistered(const Menu* m) const {
    return std::any_of(menus.begin(), menus.end(), [m](const Targeted& t) { return t.menu == m; });
  }
  // Once its claim is gone, a finger still down is treated as unclaimed, and its later events go
  // to the layers.
  void dropClaimsOf(const Menu* m) {
    std::erase_if(claims, [m](const auto& c) { return c.second == m; });
  }
};

Director& Director::instance() {
  // Never destroyed: nodes released late (other statics) still reach it.
  static Director* d = new Director();
  return *d;
}

Director::Director() : impl_(std::make_unique<Impl>()) {}
Director::~Director() { reset(); }

// --- Set-up ---------------------------------------------------------------------

void Director::setRenderer(std::unique_ptr<Renderer> r) {
  // Null is accepted and becomes a NullRenderer, so renderer() has an object to return.
  renderer_ = r ? std::move(r) : std::make_unique<NullRenderer>();
  hasView_ = !renderer_->isNull();
  Renderer::setCurrent(renderer_.get());
}

Renderer& Director::renderer() {
  if (!renderer_) setRenderer(nullptr);
  return *renderer_;
}

void Director::setFrameSize(float w, float h) {
  // Sizes that are not positive are ignored and the old ones kept, because the conversions below
  // divide by them.
  if (w > 0 && h > 0) frameSize_ = {w, h};
}

void Director::setDesignResolutionSize(float w, float h) {
  if (w > 0 && h > 0) designSize_ = {w, h};
}

// Scales each axis on its own and flips y. With a 2048x1536 frame and a 1024x768 design, view
// (512, 384) gives x = 512 * 1024 / 2048 = 256 and y = 768 - 384 * 768 / 1536 = 576.
Vec2 Director::convertToGL(const Vec2& view) const {
  return {view.x * designSize_.width / frameSize_.width,
          designSize_.height - view.y * designSize_.height / frameSize_.height};
}

// The inverse: y is flipped before it is scaled. With the same sizes, (256, 576) gives x = 512 and
// y = (768 - 576) * 2 = 384.
Vec2 Director::convertToUI(const Vec2& gl) const {
  return {gl.x * frameSize_.width / designSize_.width,
          (designSize_.height - gl.y) * frameSize_.height / designSize_.height};
}

Scheduler& Director::getScheduler() { return impl_->scheduler; }
ActionManager& Director::getActionManager() { return impl_->actionManager; }

// --- Scenes -----------------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
  if (!scene) {
    logWarn("runWithScene: null scene ignored");
    return;
  }
  if (runningScene_) {
    replaceScene(scene);
    return;
  }
  scene->retain();
  // Set before the callbacks, so getRunningScene() already returns this scene inside onEnter.
  runningScene_ = scene;
  scene->onEnter();
  scene->onEnterTransitionDidFinish();
  if (observer_.onSceneRunning) observer_.onSceneRunning(scene->screenName());
}

void Director::replaceScene(Scene* scene) {
  if (!scene) {
    logWarn("replaceScene: null scene ignored");
    return;
  }
  if (!runningScene_) {
    runWithScene(scene);
    return;
  }
  // The change happens between the frame's updates and its drawing, never
  // inside a callback of the scene being replaced.
  scene->retain();
  // The new scene was retained first, so passing the one already pending does not destroy it. The
  // last request wins: an earlier pending scene is released without having entered.
  if (nextScene_) nextScene_->release();
  nextScene_ = scene;
  impl_->nextFromTransition = false;
}

// Queues like replaceScene but raises the flag by which applyNextScene knows that the transition
// itself asked for the change.
void Director::setNextSceneFromTransition(Scene* scene) {
  if (!scene) return;
  scene->retain();
  if (nextScene_) nextScene_->release();
  nextScene_ = scene;
  impl_->nextFromTransition = true;
}

TransitionScene* Director::getRunningTransition() const { return dynamic_cast<TransitionScene*>(runningScene_); }

namespace {
// A scene that is not running gets no exit callbacks, only cleanup().
void leaveStage(Scene* s) {
  if (s->isRunning()) {
    s->onExitTransitionDidStart();
    s->onExit();
  }
  s->cleanup();
}
}  // namespace

// Applies the pending scene change.
static void applyNextScene(Director& d, Scene*& running, Scene*& next, bool fromTransition,
                           const SceneObserver& observer) {
  // The pending pointer is cleared before any callback runs, so a replaceScene made from onEnter
  // queues a further change for the next frame instead of being lost.
  Scene* incoming = next;
  next = nullptr;
  Scene* old = running;
  auto* oldTransition = dynamic_cast<TransitionScene*>(old);
  auto* newTransition = dynamic_cast<TransitionScene*>(incoming);
  (void)d;
  // Both the flag and the scene must match. A replaceScene made during a transition clears the
  // flag and takes the general path below, where the transition leaves like any other scene.
  if (oldTransition && fromTransition && oldTransition->getInScene() == incoming) {
    // A transition ends: it leaves with the outgoing scene; the incoming one
    // is already on stage.
    running = incoming;
    leaveStage(oldTransition);
    oldTransition->release();
    incoming->onEnterTransitionDidFinish();
    if (observer.onSceneRunning) observer.onSceneRunning(incoming->screenName());
    return;
  }
  running = incoming;
  if (newTransition) {
    // The transition now owns the outgoing scene, which stays on stage until it ends.
    if (old) {
      // Only the first half of leaving happens here: neither onExit nor cleanup is called on the
      // old scene, and just the director's own reference is dropped.
      old->onExitTransitionDidStart();
      old->release();
    }
    if (observer.onTransition)
      observer.onTransition(newTransition->transitionKind(), newTransition->getDuration(),
                            newTransition->getInScene() ? newTransition->getInScene()->screenName() : "");
    incoming->onEnter();
    incoming->onEnterTransitionDidFinish();
    return;
  }
  if (old) {
    // The old scene leaves and is released before the new one enters, so the two are not on stage
    // together.
    leaveStage(old);
    old->release();
  }
  if (observer.onTransition) observer.onTransition("none", 0.0f, incoming->screenName());
  incoming->onEnter();
  incoming->onEnterTransitionDidFinish();
  if (observer.onSceneRunning) observer.onSceneRunning(incoming->screenName());
}

// ended_ is set before the observer is told, so a second end() from there returns at once. Outside
// a frame the scenes go now; inside one, a callback of the running scene may be the caller, so
// mainLoop lets them go later.
void Director::end() {
  if (ended_) return;
  ended_ = true;
  if (observer_.onEnd) observer_.onEnd();
  if (!impl_->inFrame) {
    if (nextScene_) std::exchange(nextScene_, nullptr)->release();
    if (runningScene_) {
      Scene* s = std::exchange(runningScene_, nullptr);
      leaveStage(s);
      s->release();
    }
  }
}

void Director::pause() { paused_ = true; }

void Director::resume() {
  paused_ = false;
  impl_->clockValid = false;  // the pause is not a frame's worth of time
}

// --- Frame -------------------------------------------------------------------------

void Director::mainLoop(float dt) {
  Impl& im = *impl_;
  if (im.inFrame) return;  // no frame inside a frame
  // The list is swapped out under the lock and run without it. A task may therefore call
  // runOnMainThread without a deadlock, and what it adds waits for the next mainLoop call.
  auto runTasks = [&im] {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(im.taskMutex);
      tasks.swap(im.tasks);
    }
    for (auto& t : tasks) t();
  };
  // Completes an end() made during the frame. Later calls find both scene pointers null, so
  // repeating it is harmless.
  auto purgeIfEnded = [this] {
    if (!ended_) return;
    if (nextScene_) std::exchange(nextScene_, nullptr)->release();
    if (runningScene_) {
      Scene* s = std::exchange(runningScene_, nullptr);
      leaveStage(s);
      s->release();
    }
    AutoreleasePool::instance().drain();
  };
  if (ended_) {
    purgeIfEnded();
    runTasks();
    return;
  }
  // Tasks still run while frames are held back; queued input stays in its queue until the next
  // real frame.
  if (paused_ || !animating_) {
    runTasks();
    return;
  }

  float step = dt;
  // A negative dt means none was given. A dt of 0.1 is used as it is; -1 with a fixed step of 1/60
  // gives 1/60; -1 with a fixed step of 0 gives the measured time, or the animation interval when
  // there is no valid earlier reading.
  if (step < 0) {
    if (fixedStep_ > 0) {
      step = fixedStep_;
    } else {
      auto now = std::chrono::steady_clock::now();
      step = im.clockValid ? std::chrono::duration<float>(now - im.lastClock).count()
                           : static_cast<float>(animationInterval_);
      im.lastClock = now;
      im.clockValid = true;
    }
  }
  // From here a nested mainLoop returns at once and end() puts off its clean-up.
  im.inFrame = true;
  lastDt_ = step;
  totalTime_ += step;
  ++frames_;

  im.scheduler.beginFrame();  // timers set by this frame's input count from the next
  dispatchInput();
  im.scheduler.update(step);
  // The action manager knows nothing of the time scale, so it is applied here: a step of 0.02 at
  // scale 0.5 moves actions by 0.01.
  im.actionManager.update(step * im.scheduler.getTimeScale());
  // Noted now because applyNextScene clears nextScene_, and the clean-up after drawing needs to
  // know. Once the director has ended, a pending scene is not brought in but released by
  // purgeIfEnded.
  const bool sceneChanged = nextScene_ && !ended_;
  if (sceneChanged) applyNextScene(*this, runningScene_, nextScene_, im.nextFromTransition, observer_);
  if (!ended_) drawScene();
  im.inFrame = false;

  purgeIfEnded();
  // Drained before the texture clean-up, since objects waiting in the pool may still hold textures
  // of the scene that left.
  AutoreleasePool::instance().drain();
  if (sceneChanged) releaseUnusedResources();
  runTasks();
}

// Once the scenes that left are gone: pictures no running scene shows leave
// the texture cache, and the allocator hands the freed memory back. Sounds
// follow in the audio engine's next update.
void Director::releaseUnusedResources() {
  ++sceneGeneration_;
  TextureCache::instance().removeUnusedTextures();
  // Pictures decoded ahead for a screen that it never asked for go once it
  // has left the stage: asked at generation g (it is built then), it comes
  // in by g + 2 and its way out, during which it still runs, ends by g + 4.
  // They are freed on a loader worker, which then hands the freed memory
  // back to the system (trimming takes milliseconds).
  auto trim = [] {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (The sanitizers bring allocators of their own: glibc's has nothing to
    // trim there, and trimming it from a worker thread crashes under them.)
    malloc_trim(0);
#endif
  };
  // The generation is unsigned, so subtracting 4 too early would wrap to a huge number. The fourth
  // change passes 0 and the sixth passes 2; the first three only trim.
  if (sceneGeneration_ >= 4)
    PictureLoader::instance().dropUntaken(sceneGeneration_ - 4, trim);
  else
    PictureLoader::instance().runOnWorker(trim);
}

void Director::drawScene() {
  Renderer& r = renderer();
  r.beginFrame(static_cast<int>(frameSize_.width), static_cast<int>(frameSize_.height), designSize_,
               Color4F{0, 0, 0, 1});
  // Without a running scene the frame is still begun and ended, just with nothing visited.
  if (runningScene_) runningScene_->visit(r, AffineTransform::identity());
  r.endFrame();
}

// --- Input ---------------------------------------------------------------------------

void Director::handleTouchesBegin(int id, float viewX, float viewY) {
  std::lock_guard lock(impl_->inputMutex);
  impl_->input.push_back({InputKind::Began, {id}, {Vec2(viewX, viewY)}});
}

void Director::handleTouchesEnd(int id, float viewX, float viewY) {
  std::lock_guard lock(impl_->inputMutex);
  impl_->input.push_back({InputKind::Ended, {id}, {Vec2(viewX, viewY)}});
}

static InputEvent makeEvent(InputKind kind, const std::vector<int>& ids, const std::vector<float>& xs,
                            const std::vector<float>& ys) {
  InputEvent ev{kind, {}, {}};
  // The shortest list decides: 3 ids with 2 xs and 3 ys give 2 points, and the third finger is
  // left out.
  size_t n = std::min({ids.size(), xs.size(), ys.size()});
  for (size_t i = 0; i < n; ++i) {
    ev.ids.push_back(ids[i]);
    ev.points.emplace_back(xs[i], ys[i]);
  }
  return ev;
}

void Director::handleTouchesMove(const std::vector<int>& ids, const std::vector<float>& xs,
                                 const std::vector<float>& ys) {
  std::lock_guard lock(impl_->inputMutex);
  impl_->input.push_back(makeEvent(InputKind::Moved, ids, xs, ys));
}

void Director::handleTouchesCancel(const std::vector<int>& ids, const std::vector<float>& xs,
                                   const std::vector<float>& ys) {
  std::lock_guard lock(impl_->inputMutex);
  impl_->input.push_back(makeEvent(InputKind::Cancelled, ids, xs, ys));
}

void Director::handleKeyBack() {
  std::lock_guard lock(impl_->inputMutex);
  impl_->input.push_back({InputKind::Back, {}, {}});
}

void Director::addStandardTouchHandler(Layer* layer) {
  if (layer && !contains(impl_->touchLayers, layer)) impl_->touchLayers.push_back(layer);
}

void Director::removeStandardTouchHandler(Layer* layer) { std::erase(impl_->touchLayers, layer); }

void Director::addTargetedTouchHandler(Menu* menu) {
  if (menu && !impl_->isTargetedRegistered(menu)) impl_->menus.push_back({menu, impl_->nextMenuOrder++});
}

void Director::removeTargetedTouchHandler(Menu* menu) {
  std::erase_if(impl_->menus, [menu](const Impl::Targeted& t) { return t.menu == menu; });
  impl_->dropClaimsOf(menu);
}

void Director::addKeypadHandler(Layer* layer) {
  if (layer && !contains(impl_->keypadLayers, layer)) impl_->keypadLayers.push_back(layer);
}

void Director::removeKeypadHandler(Layer* layer) { std::erase(impl_->keypadLayers, layer); }

void Director::runOnMainThread(std::function<void()> fn) {
  if (!fn) return;
  std::lock_guard lock(impl_->taskMutex);
  impl_->tasks.push_back(std::move(fn));
}

void Director::dispatchInput() {
  Impl& im = *impl_;
  std::deque<InputEvent> queue;
  {
    std::lock_guard lock(im.inputMutex);
    queue.swap(im.input);
  }
  while (!queue.empty()) {
    InputEvent ev = std::move(queue.front());
    queue.pop_front();
    // Input is dropped while a transition runs (finger bookkeeping still goes on).
    const bool drop = getRunningTransition() != nullptr || !runningScene_;

    if (ev.kind == InputKind::Back) {
      if (drop) continue;
      std::vector<Layer*> layers = im.keypadLayers;
      for (Layer* l : layers)
        if (contains(im.keypadLayers, l)) {
          CallbackOwnerScope owner(l);
          l->keyBackClicked();
        }
      continue;
    }

    std::vector<RefPtr<Touch>> alive;  // keeps this event's touches during delivery
    TouchSet unclaimed;
    std::vector<std::pair<Menu*, Touch*>> claimed;
    for (size_t i = 0; i < ev.ids.size(); ++i) {
      const int id = ev.ids[i];
      const Vec2 p = ev.points[i];
      if (ev.kind == InputKind::Began) {
        if (!multiTouch_ && im.firstFinger != -1 && im.firstFinger != id) continue;
        if (!multiTouch_) im.firstFinger = id;
        im.claims.erase(id);
        RefPtr<Touch> t(new Touch(id, p));
        t->release();  // the RefPtr holds the only reference
        im.touches[id] = t;
        alive.push_back(t);
        if (drop) continue;
        // Menus by priority (lower first), later registrations first among equals.
        std::vector<Impl::Targeted> menus = im.menus;
        std::sort(menus.begin(), menus.end(), [](const Impl::Targeted& a, const Impl::Targeted& b) {
          int pa = a.menu->getHandlerPriority(), pb = b.menu->getHandlerPriority();
          return pa != pb ? pa < pb : a.order > b.order;
        });
        bool taken = false;
        for (const auto& m : menus) {
          if (!im.isTargetedRegistered(m.menu)) continue;
          CallbackOwnerScope owner(m.menu);
          if (m.menu->ccTouchBegan(t.get())) {
            im.claims[id] = m.menu;
            taken = true;
            break;
          }
        }
        if (!taken) unclaimed.push_back(t.get());
        continue;
      }
      auto it = im.touches.find(id);
      if (it == im.touches.end()) continue;  // a finger we do not deliver
      RefPtr<Touch> t = it->second;
      alive.push_back(t);
      t->moveTo(p);
      if (ev.kind != InputKind::Moved) {
        im.touches.erase(it);
        if (im.firstFinger == id) im.firstFinger = -1;
      }
      auto claim = im.claims.find(id);
      Menu* owner = claim == im.claims.end() ? nullptr : claim->second;
      if (ev.kind != InputKind::Moved && claim != im.claims.end()) im.claims.erase(claim);
      if (drop) continue;
      if (owner)
        claimed.emplace_back(owner, t.get());
      else
        unclaimed.push_back(t.get());
    }
    if (drop) continue;

    for (auto& [menu, touch] : claimed) {
      if (!im.isTargetedRegistered(menu)) continue;
      CallbackOwnerScope owner(menu);
      switch (ev.kind) {
        case InputKind::Moved:
          menu->ccTouchMoved(touch);
          break;
        case InputKind::Ended:
          menu->ccTouchEnded(touch);
          break;
        case InputKind::Cancelled:
          menu->ccTouchCancelled(touch);
          break;
        default:
          break;
      }
    }
    if (unclaimed.empty()) continue;
    std::vector<Layer*> layers = im.touchLayers;
    for (Layer* l : layers) {
      if (!contains(im.touchLayers, l)) continue;
      CallbackOwnerScope owner(l);
      switch (ev.kind) {
        case InputKind::Began:
          l->ccTouchesBegan(unclaimed);
          break;
        case InputKind::Moved:
          l->ccTouchesMoved(unclaimed);
          break;
        case InputKind::Ended:
          l->ccTouchesEnded(unclaimed);
          break;
        case InputKind::Cancelled:
          l->ccTouchesCancelled(unclaimed);
          break;
        default:
          break;
      }
    }
  }
}

// --- Reset -------------------------------------------------------------------------

void Director::reset() {
  Impl& im = *impl_;
  // The scenes leave first, while handlers, timers and actions are still in place for their exit
  // callbacks. Whatever they leave behind is cleared below.
  if (nextScene_) std::exchange(nextScene_, nullptr)->release();
  if (runningScene_) {
    Scene* s = std::exchange(runningScene_, nullptr);
    leaveStage(s);
    s->release();
  }
  {
    std::lock_guard lock(im.inputMutex);
    im.input.clear();
  }
  im.touches.clear();
  im.claims.clear();
  im.firstFinger = -1;
  {
    std::lock_guard lock(im.taskMutex);
    im.tasks.clear();
  }
  // Objects freed here may still reach the scheduler or the action manager, so the pool is drained
  // before those are emptied.
  AutoreleasePool::instance().drain();
  im.scheduler.unscheduleAll();
  im.scheduler.setTimeScale(1.0f);
  im.actionManager.removeAllActions();
  im.touchLayers.clear();
  im.menus.clear();
  im.keypadLayers.clear();
  im.inFrame = false;
  im.nextFromTransition = false;
  im.clockValid = false;
  // Renderer, sizes, step settings, observer and sceneGeneration_ are kept. The generation thus
  // goes on counting, and a value noted before the reset does not come up again.
  totalTime_ = 0;
  frames_ = 0;
  lastDt_ = 0;
  ended_ = false;
  paused_ = false;
  animating_ = true;
  multiTouch_ = false;
}

}  // namespace eng
