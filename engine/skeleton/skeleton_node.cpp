/*
 * Shows an animated skeleton as a scene node. Creation fetches skeleton data that equal nodes
 * share, then builds this node's own pose and animation state over it; if loading fails both stay
 * null and the calls below do nothing or return empty results. Each update advances the state,
 * writes it into the pose and recomputes the bones. Drawing then walks the slots in draw order,
 * tints, clips and transforms their vertices and hands them to the renderer. The vertex buffers
 * are static and shared by all nodes, so draws must not overlap.
 */
#include "engine/skeleton/skeleton_node.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/clipping.h"
#include "engine/skeleton/skeleton.h"

namespace eng {

namespace {

// Skeleton data is shared by every node showing the same files at the same
// scale, and freed with the last of them.
std::shared_ptr<spine::SkeletonData> loadShared(const std::string& jsonFile, const std::string& atlasFile,
                                                float scale) {
  // Weak pointers let the data die with its last node; an expired entry stays in the map until the
  // same key is loaded again and overwrites it.
  static std::unordered_map<std::string, std::weak_ptr<spine::SkeletonData>> cache;
  // The newlines keep the parts apart, so "a" with "bc" and "ab" with "c" give different keys.
  std::string key = jsonFile + '\n' + atlasFile + '\n' + std::to_string(scale);
  if (auto it = cache.find(key); it != cache.end())
    if (auto data = it->second.lock()) return data;

  FileUtils& files = FileUtils::instance();
  auto atlasText = files.getString(atlasFile);
  if (!atlasText) {
    logWarn("skeleton %s: atlas %s missing; the node stays empty", jsonFile.c_str(), atlasFile.c_str());
    return nullptr;
  }
  auto jsonText = files.getString(jsonFile);
  if (!jsonText) {
    logWarn("skeleton %s: file missing; the node stays empty", jsonFile.c_str());
    return nullptr;
  }
  // Page pictures are named relative to the atlas file.
  size_t slash = atlasFile.find_last_of('/');
  // The slash is kept: "ui/hero.atlas" gives "ui/", and a bare file name gives an empty prefix.
  std::string dir = slash == std::string::npos ? "" : atlasFile.substr(0, slash + 1);
  auto atlas = std::make_shared<spine::Atlas>();
  atlas->parse(*atlasText, atlasFile,
               [&](const std::string& page) { return TextureCache::instance().addImage(dir + page); });
  auto data = spine::loadSkeletonJson(*jsonText, std::move(atlas), scale, jsonFile);
  // A failed load is not stored, so the next node with these files tries again.
  if (data) cache[key] = data;
  return data;
}

// Premultiplied pictures already carry alpha in their colour, so additive blending takes them at
// full strength instead of multiplying by alpha twice. Multiply and Screen use the same factors
// for both kinds.
BlendFunc blendFor(spine::BlendMode mode, bool premultiplied) {
  switch (mode) {
    case spine::BlendMode::Additive:
      return {premultiplied ? blend::kOne : blend::kSrcAlpha, blend::kOne};
    case spine::BlendMode::Multiply:
      return {blend::kDstColor, blend::kOneMinusSrcAlpha};
    case spine::BlendMode::Screen:
      return {blend::kOne, blend::kOneMinusSrcColor};
    case spine::BlendMode::Normal:
      break;
  }
  return premultiplied ? BlendFunc::alphaPremultiplied() : BlendFunc::alphaNonPremultiplied();
}

// Clamping comes first because a tint product may leave 0..1 and would wrap in a byte. 0.5 gives
// 127.5, which rounds to 128.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// A line of `width` points between two world points, as one untextured quad.
void drawLine(Renderer& r, Vec2 p0, Vec2 p1, float width, Color4B c) {
  Vec2 dir = p1 - p0;
  float len = dir.length();
  // Equal end points have no direction; this one avoids a division by zero below.
  if (len <= 0) dir = {1, 0}, len = 1;
  // Half the width, at right angles to the line. From (0,0) to (10,0) with width 2, the factor is
  // 0.1 and n is (0,1), so the quad spans y from -1 to 1.
  Vec2 n = Vec2(-dir.y, dir.x) * (width * 0.5f / len);
  Vec2 pts[4] = {p0 - n, p1 - n, p0 + n, p1 + n};
  Vertex q[4];
  for (int i = 0; i < 4; ++i) q[i] = {pts[i].x, pts[i].y, 0, 0, c.r, c.g, c.b, c.a};
  r.drawQuads(nullptr, q, 1, BlendFunc::alphaNonPremultiplied());
}

}  // namespace

// Both are defined here, not in the header, because destroying the unique_ptr members needs the
// full types that the header only forward declares.
SkeletonAnimation::SkeletonAnimation() = default;
SkeletonAnimation::~SkeletonAnimation() = default;

SkeletonAnimation* SkeletonAnimation::createWithFile(const std::string& jsonFile, const std::string& atlasFile,
                                                     float scale) {
  auto* node = new SkeletonAnimation();
  // "hero.json" becomes "hero"; a name that is just ".json" is kept whole rather than becoming
  // empty.
  node->name_ = jsonFile.size() > 5 && jsonFile.ends_with(".json") ? jsonFile.substr(0, jsonFile.size() - 5) : jsonFile;
  node->data_ = loadShared(jsonFile, atlasFile, scale);
  if (node->data_) {
    // Pose and state are created together or not at all, so a check of either one covers both.
    node->skeleton_ = std::make_unique<spine::Skeleton>(node->data_);
    node->state_ = std::make_unique<spine::AnimationState>(node->data_);
    node->scheduleUpdate();  // counts from when the node enters the stage
  }
  node->autorelease();
  return node;
}

SkeletonAnimation* SkeletonAnimation::createWithName(const std::string& name, float scale) {
  return createWithFile(name + ".json", name + ".atlas", scale);
}

// Only the state changes here; the pose follows when update next applies it.
void SkeletonAnimation::setAnimation(int track, const std::string& name, bool loop) {
  if (state_) state_->setAnimation(track, name, loop);
}

void SkeletonAnimation::addAnimation(int track, const std::string& name, bool loop, float delay) {
  if (state_) state_->addAnimation(track, name, loop, delay);
}

void SkeletonAnimation::clearTrack(int track) {
  if (state_) state_->clearTrack(track);
}

std::string SkeletonAnimation::currentAnimationName(int track) const {
  const spine::TrackEntry* e = state_ ? state_->current(track) : nullptr;
  return e ? e->animation->name : std::string();
}

// A node that failed to load drops the listener.
void SkeletonAnimation::setAnimationListener(std::function<void(const spine::AnimationEvent&)> listener) {
  if (state_) state_->setListener(std::move(listener));
}

std::string SkeletonAnimation::boundingBoxAt(Vec2 worldPoint) const {
  if (!skeleton_) return {};
  // Boxes are tested in the skeleton's own space, so the node's position, scale and rotation are
  // undone first.
  Vec2 local = nodeToWorldTransform().inverse().apply(worldPoint);
  const spine::Attachment* a = skeleton_->boundingBoxAt(local);
  return a ? a->name : std::string();
}

// False means either an empty node or an unknown skin. Only the second is logged, once per pair of
// skeleton and skin.
bool SkeletonAnimation::setSkin(const std::string& name) {
  if (!skeleton_) return false;
  if (!skeleton_->setSkin(name)) {
    logWarnOnce("skeleton-skin:" + name_ + "/" + name, "skeleton %s: no skin '%s'", name_.c_str(), name.c_str());
    return false;
  }
  return true;
}

void SkeletonAnimation::setToSetupPose() {
  if (!skeleton_) return;
  skeleton_->setToSetupPose();
  // Bones are recomputed at once, so a draw or bounds query before the next update sees the new
  // pose.
  skeleton_->updateWorldTransform();
}

void SkeletonAnimation::setBonesToSetupPose() {
  if (!skeleton_) return;
  skeleton_->setBonesToSetupPose();
  skeleton_->updateWorldTransform();
}

void SkeletonAnimation::setSlotsToSetupPose() {
  if (skeleton_) skeleton_->setSlotsToSetupPose();
}

// The order matters: time moves first, the state then sets the pose, and world transforms are
// derived from that pose last. With dt 0.5 and timeScale 2 the animation advances by one second.
void SkeletonAnimation::update(float dt) {
  if (!skeleton_) return;
  state_->update(dt * timeScale);
  state_->apply(*skeleton_);
  skeleton_->updateWorldTransform();
}

void SkeletonAnimation::onEnter() { Node::onEnter(); }

Rect SkeletonAnimation::poseBounds() const {
  Rect box;  // nothing shown: an empty box at the node's origin
  if (!skeleton_ || !skeleton_->bounds(box)) box = Rect();
  return box;
}

Rect SkeletonAnimation::boundingBox() const { return nodeToParentTransform().applyToRect(poseBounds()); }
Rect SkeletonAnimation::worldBoundingBox() const { return nodeToWorldTransform().applyToRect(poseBounds()); }

// Draws one slot, or nothing when it has no drawable picture, no texture or no opacity. A null
// clipper means no mask is active.
void SkeletonAnimation::drawSlot(Renderer& renderer, const AffineTransform& world, const Color4F& node,
                                 const spine::Slot& slot, const spine::SkeletonClipper* clipper) {
  static std::vector<float> local, clippedXY, clippedUV;
  static std::vector<uint16_t> clippedIdx;
  static std::vector<Vertex> verts;
  // Corners run bottom-left, bottom-right, top-left, top-right; the two triangles share the edge
  // between corners 1 and 2.
  static constexpr uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 1, 3};
  const spine::Skeleton& sk = *skeleton_;
  const spine::Attachment* att = slot.attachment;
  if (!att || !att->region || !att->drawn()) return;
  const spine::AtlasPage& page = data_->atlas->pageOf(*att->region);
  if (!page.texture) return;
  float a = node.a * sk.color.a * slot.color.a * att->color.a;
  if (a <= 0) return;
  // Premultiplied pages need the tint scaled by alpha too: full red at alpha 0.5 gives a red byte
  // of 128, against 255 on other pages.
  float m = page.premultipliedAlpha ? a : 1;
  Color4B c{toByte(node.r * sk.color.r * slot.color.r * att->color.r * m),
            toByte(node.g * sk.color.g * slot.color.g * att->color.g * m),
            toByte(node.b * sk.color.b * slot.color.b * att->color.b * m), toByte(a)};
  const bool region = att->type == spine::AttachmentType::Region;
  if (!region && att->triangles.empty()) return;
  int n = sk.computeWorldVertices(slot, local);
  const float* uvs = region ? att->uvs : att->meshUVs.data();
  const uint16_t* tris = region ? kQuadTriangles : att->triangles.data();
  int triCount = region ? 6 : static_cast<int>(att->triangles.size());
  const float* xy = local.data();
  // Clipping can add and remove vertices, so positions, UVs, indices and both counts must all
  // switch to its output together.
  if (clipper) {
    clipper->clip(local.data(), uvs, n, tris, triCount, clippedXY, clippedUV, clippedIdx);
    if (clippedIdx.empty()) return;
    n = static_cast<int>(clippedXY.size() / 2);
    xy = clippedXY.data(), uvs = clippedUV.data(), tris = clippedIdx.data();
    triCount = static_cast<int>(clippedIdx.size());
  }
  verts.resize(n);
  for (int i = 0; i < n; ++i) {
    // The node transform comes after clipping, because the mask polygon is in skeleton space as
    // well.
    Vec2 p = world.apply({xy[2 * i], xy[2 * i + 1]});
    verts[i] = {p.x, p.y, uvs[2 * i], uvs[2 * i + 1], c.r, c.g, c.b, c.a};
  }
  BlendFunc bf = blendFor(slot.data->blend, page.premultipliedAlpha);
  // Only an unclipped region is sure to have exactly four corners; a clipped one can take another
  // shape and goes out as triangles.
  if (region && !clipper)
    renderer.drawQuads(page.texture, verts.data(), 1, bf);
  else
    renderer.drawTriangles(page.texture, verts.data(), n, tris, triCount, bf);
}

void SkeletonAnimation::draw(Renderer& renderer, const AffineTransform& world) {
  if (!skeleton_) return;
  static std::vector<float> local;
  const spine::Skeleton& sk = *skeleton_;
  const Color4F node{color_.r / 255.0f, color_.g / 255.0f, color_.b / 255.0f, opacity_ / 255.0f};

  // A clipping attachment masks the slots after it up to its end slot.
  spine::SkeletonClipper clipper;
  // Matches no slot index until a mask begins.
  int clipEnd = -1;

  for (int index : sk.drawOrder()) {
    const spine::Slot& slot = sk.slots()[index];
    const spine::Attachment* att = slot.attachment;
    if (att && att->type == spine::AttachmentType::Clipping) {
      int n = sk.computeWorldVertices(slot, local);
      if (clipper.begin(local.data(), n)) clipEnd = att->endSlot;
      // The mask itself is never drawn.
      continue;
    }
    drawSlot(renderer, world, node, slot, clipper.active() ? &clipper : nullptr);
    // Checked after drawing, so the end slot is still masked: with endSlot 7, slot 7 is clipped
    // and the one drawn after it is not.
    if (clipper.active() && index == clipEnd) clipper.end();
  }
  if (debugSlots) {
    for (const spine::Slot& slot : sk.slots()) {
      int n = sk.computeWorldVertices(slot, local);
      const spine::Attachment* att = slot.attachment;
      // This must stay ahead of the reads of att below, which rely on a slot without an attachment
      // yielding no vertices.
      if (!n) continue;
      auto edge = [&](int i0, int i1) {
        drawLine(renderer, world.apply({local[2 * i0], local[2 * i0 + 1]}),
                 world.apply({local[2 * i1], local[2 * i1 + 1]}), 1, {0, 0, 255, 255});
      };
      if (att->type == spine::AttachmentType::Region) {
        // Corners come bottom-left, bottom-right, top-left, top-right.
        edge(0, 1), edge(1, 3), edge(3, 2), edge(2, 0);
      } else {
        // The modulo closes each triangle by joining its third corner to its first.
        for (size_t t = 0; t + 2 < att->triangles.size(); t += 3)
          for (int e = 0; e < 3; ++e) edge(att->triangles[t + e], att->triangles[t + (e + 1) % 3]);
      }
    }
  }
  if (debugBones) {
    for (const spine::Bone& b : sk.bones()) {
      Vec2 from = world.apply({b.worldX, b.worldY});
      // A bone's tip lies its length along its own x axis.
      Vec2 to = world.apply(b.localToWorld({b.data->length, 0}));
      drawLine(renderer, from, to, 2, {255, 0, 0, 255});
      drawLine(renderer, from - Vec2(2, 0), from + Vec2(2, 0), 4, {0, 255, 0, 255});  // joint
    }
  }
}

}  // namespace eng
