/*
 * Turns a skeleton's local bone values into world matrices, and those into attachment vertices,
 * bounds and hit tests. Construction copies the shared setup data into instance state and works
 * out once which bones must be remade after each constraint. Afterwards, changes to locals, mixes
 * or flips show only once updateWorldTransform has run: it poses the bones in list order, then
 * runs the constraints one by one, remaking the bones below each. The vertex, bounds and hit
 * queries read the stored matrices and slot attachments without refreshing them, so they must come
 * after that call.
 */
#include "engine/skeleton/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/skeleton/constraints.h"

namespace eng::spine {

// Touches the locals and flips only; the applied values and the world matrix keep the old pose
// until the next world update.
void Bone::setToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
  shearX = data->shearX;
  shearY = data->shearY;
  flipX = data->flipX;
  flipY = data->flipY;
}

// The column (a, c) is where the bone's x axis lands in world space, so its angle is the rotation
// and its length the x scale. The lengths are never negative, so mirroring doesn't show in the
// scales.
float Bone::worldRotationX() const { return radToDeg(std::atan2(c, a)); }
float Bone::worldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::worldScaleY() const { return std::sqrt(b * b + d * d); }

Vec2 Bone::worldToLocal(Vec2 p) const {
  float det = a * d - b * c;
  // A bone scaled to zero on an axis has no inverse; returning the origin avoids dividing by zero.
  if (std::fabs(det) < 1e-12f) return {0, 0};
  float x = p.x - worldX, y = p.y - worldY;
  return {(x * d - y * b) / det, (y * a - x * c) / det};
}

// Bones, slots and constraints keep raw pointers into the vectors of the shared data. Holding
// data_ keeps them alive, but those vectors must not grow or be reordered while a skeleton uses
// them.
Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
  bones_.resize(data_->bones.size());
  for (size_t i = 0; i < bones_.size(); ++i) {
    bones_[i].data = &data_->bones[i];
    bones_[i].parent = data_->bones[i].parent;
  }
  slots_.resize(data_->slots.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].data = &data_->slots[i];
    slots_[i].bone = data_->slots[i].bone;
  }
  ik_.resize(data_->ikConstraints.size());
  for (size_t i = 0; i < ik_.size(); ++i) ik_[i].data = &data_->ikConstraints[i];
  transform_.resize(data_->transformConstraints.size());
  for (size_t i = 0; i < transform_.size(); ++i) transform_[i].data = &data_->transformConstraints[i];
  path_.resize(data_->pathConstraints.size());
  for (size_t i = 0; i < path_.size(); ++i) path_[i].data = &data_->pathConstraints[i];

  // Update order: by each constraint's order number (IK, transform, path on a tie), then
  // per constraint the bones hanging below the ones it moves.
  struct Entry {
    // The kind numbers 0, 1 and 2 must match Step::Kind, because they are cast to it below; they
    // also decide ties in the sort.
    int order = 0, kind = 0, index = 0;
  };
  std::vector<Entry> order;
  for (size_t i = 0; i < ik_.size(); ++i) order.push_back({ik_[i].data->order, 0, static_cast<int>(i)});
  for (size_t i = 0; i < transform_.size(); ++i) order.push_back({transform_[i].data->order, 1, static_cast<int>(i)});
  for (size_t i = 0; i < path_.size(); ++i) order.push_back({path_[i].data->order, 2, static_cast<int>(i)});
  std::stable_sort(order.begin(), order.end(), [](const Entry& x, const Entry& y) {
    return x.order != y.order ? x.order < y.order : x.kind < y.kind;
  });
  std::vector<char> moved(bones_.size()), below(bones_.size());
  for (const Entry& e : order) {
    Step step{static_cast<Step::Kind>(e.kind), e.index, {}};
    const std::vector<int>& list = e.kind == 0   ? ik_[e.index].data->bones
                                   : e.kind == 1 ? transform_[e.index].data->bones
                                                 : path_[e.index].data->bones;
    std::fill(moved.begin(), moved.end(), 0);
    std::fill(below.begin(), below.end(), 0);
    for (int b : list) moved[b] = 1;
    // One pass finds all descendants because a parent's index is lower than its child's. In a
    // chain 0-1-2-3-4 with bones 1 and 3 constrained, 2 and 4 go into follow; 3 is left out since
    // the constraint itself poses it, and remaking it would undo that.
    for (size_t i = 0; i < bones_.size(); ++i) {
      int p = bones_[i].parent;
      if (p >= 0 && (moved[p] || below[p]) && !moved[i]) {
        below[i] = 1;
        step.follow.push_back(static_cast<int>(i));
      }
    }
    steps_.push_back(std::move(step));
  }
  // The locals must be filled before the first world update reads them. This also sizes the draw
  // order and resolves the setup attachments, so a new skeleton can be queried at once.
  setToSetupPose();
  updateWorldTransform();
}

// The pointer leads into bones_, so it is good only as long as this skeleton lives.
Bone* Skeleton::findBone(std::string_view name) {
  int i = data_->findBone(name);
  return i < 0 ? nullptr : &bones_[i];
}

Slot* Skeleton::findSlot(std::string_view name) {
  int i = data_->findSlot(name);
  return i < 0 ? nullptr : &slots_[i];
}

// Walks the list, as constraints have no name index; with duplicate names the first one wins.
IkConstraint* Skeleton::findIkConstraint(std::string_view name) {
  for (IkConstraint& c : ik_)
    if (c.data->name == name) return &c;
  return nullptr;
}

PathConstraint* Skeleton::findPathConstraint(std::string_view name) {
  for (PathConstraint& c : path_)
    if (c.data->name == name) return &c;
  return nullptr;
}

TransformConstraint* Skeleton::findTransformConstraint(std::string_view name) {
  for (TransformConstraint& c : transform_)
    if (c.data->name == name) return &c;
  return nullptr;
}

void Skeleton::setToSetupPose() {
  setBonesToSetupPose();
  setSlotsToSetupPose();
}

// Constraint mixes are reset along with the bones, so animated mixes don't survive a call meant
// for bones.
void Skeleton::setBonesToSetupPose() {
  for (Bone& b : bones_) b.setToSetupPose();
  setConstraintsToSetupPose();
}

void Skeleton::setConstraintsToSetupPose() {
  for (IkConstraint& c : ik_) {
    const IkConstraintData& d = *c.data;
    c.mix = d.mix, c.softness = d.softness, c.bendDirection = d.bendDirection;
    c.compress = d.compress, c.stretch = d.stretch;
  }
  for (TransformConstraint& c : transform_) {
    const TransformConstraintData& d = *c.data;
    c.mixRotate = d.mixRotate, c.mixX = d.mixX, c.mixY = d.mixY;
    c.mixScaleX = d.mixScaleX, c.mixScaleY = d.mixScaleY, c.mixShearY = d.mixShearY;
  }
  for (PathConstraint& c : path_) {
    const PathConstraintData& d = *c.data;
    c.position = d.position, c.spacing = d.spacing, c.mixRotate = d.mixRotate, c.mixX = d.mixX, c.mixY = d.mixY;
  }
}

void Skeleton::setSlotsToSetupPose() {
  drawOrder_.resize(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    drawOrder_[i] = static_cast<int>(i);
    s.color = s.data->color;
    // With the remembered name cleared, setAttachment can't take its early return and looks the
    // attachment up again in the current skin.
    s.attachmentName = nullptr;
    s.deform.clear();
    setAttachment(static_cast<int>(i), &s.data->attachment);
  }
}

// Poses from the applied values, so they must be set first, either by takeLocals or by a
// constraint.
void Skeleton::updateBone(Bone& bone) {
  if (data_->model == PoseModel::V2)
    updateBone2(bone);
  else
    updateBoneMatrix(bone, &bone.ax);
}

[[gnu::always_inline]] inline void Skeleton::updateBone2(Bone& bone) {
  const BoneData& bd = *bone.data;
  {
    // Rotations add up and scales multiply along each bone's own axes; the
    // matrix is only ever a rotation times an axis scale, never a skew.
    float wr = bone.arotation, wsx = bone.ascaleX, wsy = bone.ascaleY;
    if (bone.parent < 0) {
      bone.worldX = bone.ax + x;
      bone.worldY = bone.ay + y;
      bone.worldFlipX = bone.flipX, bone.worldFlipY = bone.flipY;
    } else {
      const Bone& p = bones_[bone.parent];
      bone.worldX = p.a * bone.ax + p.b * bone.ay + p.worldX;
      bone.worldY = p.c * bone.ax + p.d * bone.ay + p.worldY;
      // The parent's running scale and rotation are used rather than its matrix, which is already
      // mirrored. A parent at 30 degrees and x scale 2 with a child at 45 and 1.5 gives 75 degrees
      // and 3.
      if (bd.inheritScale) wsx *= p.worldScaleX2, wsy *= p.worldScaleY2;
      if (bd.inheritRotation) wr += p.worldRotation2;
      // Two mirrors cancel out: a flipped bone under a flipped parent ends up unflipped.
      bone.worldFlipX = p.worldFlipX != bone.flipX, bone.worldFlipY = p.worldFlipY != bone.flipY;
    }
    bone.worldRotation2 = wr, bone.worldScaleX2 = wsx, bone.worldScaleY2 = wsy;
    float r = degToRad(wr), cs = std::cos(r), sn = std::sin(r);
    bone.a = cs * wsx, bone.c = sn * wsx, bone.b = -sn * wsy, bone.d = cs * wsy;
    // Mirroring turns world x (or y) round for the bone and all below it.
    if (bone.worldFlipX) bone.a = -bone.a, bone.b = -bone.b;
    if (bone.worldFlipY) bone.c = -bone.c, bone.d = -bone.d;
  }
}

// `t` is the transform to pose from: the applied values, or in the first
// pass the locals themselves (the same numbers, without waiting for the copy).
// Both blocks run x, y, rotation, scaleX, scaleY, shearX, shearY.
[[gnu::always_inline]] inline void Skeleton::updateBoneMatrix(Bone& bone, const float* t) {
  const BoneData& bd = *bone.data;
  // Reads seven floats in a row, which relies on the field layout that the assertions below check.
  const float bx = t[0], by = t[1], rotation = t[2], sx = t[3], sy = t[4], shx = t[5], shy = t[6];
  // The y axis rests 90 degrees ahead of the x axis, and each shear tilts its own axis. Without
  // rotation or shear, scales 2 and 3 give la = 2, lb = 0, lc = 0, ld = 3.
  float rx = degToRad(rotation + shx), ry = degToRad(rotation + 90 + shy);
  float la = std::cos(rx) * sx, lb = std::cos(ry) * sy;
  float lc = std::sin(rx) * sx, ld = std::sin(ry) * sy;
  if (bone.parent < 0) {
    bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld;
    bone.worldX = bx + x;
    bone.worldY = by + y;
    return;
  }
  const Bone& p = bones_[bone.parent];
  float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
  // The position goes through the parent's full matrix whatever the inherit mode; the modes below
  // change only the bone's axes.
  bone.worldX = pa * bx + pb * by + p.worldX;
  bone.worldY = pc * bx + pd * by + p.worldY;
  if (bd.rotationsOnly) {
    float r = 0;
    // Sums applied rotations up the chain and stops after the first ancestor that doesn't inherit
    // rotation, whose own rotation still counts. With 10 on the parent, 20 on a non-inheriting
    // grandparent and 30 above it, the sum is 30.
    for (int i = bone.parent; i >= 0; i = bones_[i].parent) {
      r += bones_[i].arotation;
      if (!bones_[i].data->inheritRotation) break;
    }
    r = degToRad(r);
    pa = std::cos(r), pb = -std::sin(r), pc = std::sin(r), pd = std::cos(r);
    bone.a = pa * la + pb * lc, bone.b = pa * lb + pb * ld;
    bone.c = pc * la + pd * lc, bone.d = pc * lb + pd * ld;
    return;
  }
  switch (bd.inherit) {
    case Inherit::Normal:
      bone.a = pa * la + pb * lc, bone.b = pa * lb + pb * ld;
      bone.c = pc * la + pd * lc, bone.d = pc * lb + pd * ld;
      break;
    case Inherit::OnlyTranslation:
      bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld;
      break;
    case Inherit::NoRotationOrReflection: {
      // Keep the parent's scale along its axes, drop its rotation.
      float s = pa * pa + pc * pc, prx;
      if (s > 0.0001f) {
        // Rebuilds the y axis at a right angle to the x axis, with the length that keeps the
        // parent's area; fabs drops any reflection. For a parent turned 90 degrees with scales 2
        // and 3, pa = 0, pc = 2, s = 6 / 4 = 1.5, pb = 3 and prx = 90. An unrotated child of unit
        // scale then gets a = 3 and d = 2: the parent's scales stay on its own axes while the
        // child stays upright.
        s = std::fabs(pa * pd - pb * pc) / s;
        pb = pc * s;
        pd = pa * s;
        prx = radToDeg(std::atan2(pc, pa));
      } else {
        // The parent's x axis has almost no length, so its angle is taken from the y axis instead:
        // one pointing straight up gives 90 - 90 = 0.
        pa = 0;
        pc = 0;
        prx = 90 - radToDeg(std::atan2(pd, pb));
      }
      float rx2 = degToRad(rotation + shx - prx);
      float ry2 = degToRad(rotation + shy - prx + 90);
      la = std::cos(rx2) * sx, lb = std::cos(ry2) * sy;
      lc = std::sin(rx2) * sx, ld = std::sin(ry2) * sy;
      bone.a = pa * la - pb * lc, bone.b = pa * lb - pb * ld;
      bone.c = pc * la + pd * lc, bone.d = pc * lb + pd * ld;
      break;
    }
    case Inherit::NoScale:
    case Inherit::NoScaleOrReflection: {
      // The parent turns the bone's direction; its length stays the bone's own.
      float r = degToRad(rotation), cs = std::cos(r), sn = std::sin(r);
      float za = pa * cs + pb * sn, zc = pc * cs + pd * sn;
      float len = std::sqrt(za * za + zc * zc);
      // A direction too short to normalise is left as it is, so the bone collapses with its parent
      // instead of dividing by zero.
      if (len > 0.00001f) za /= len, zc /= len;
      float s = std::sqrt(za * za + zc * zc);
      // A negative determinant means the parent is mirrored. NoScale passes that on by reversing
      // the y axis: under a parent with a = 1 and d = -1, an unrotated bone gets zb near 0 and zd
      // = -1.
      if (bd.inherit == Inherit::NoScale && pa * pd - pb * pc < 0) s = -s;
      float perp = kPi / 2 + std::atan2(zc, za);
      float zb = std::cos(perp) * s, zd = std::sin(perp) * s;
      // The bone's rotation is already in za and zc, so only shear and scale are left to apply.
      float shxr = degToRad(shx), shyr = degToRad(90 + shy);
      la = std::cos(shxr) * sx, lb = std::cos(shyr) * sy;
      lc = std::sin(shxr) * sx, ld = std::sin(shyr) * sy;
      bone.a = za * la + zb * lc, bone.b = za * lb + zb * ld;
      bone.c = zc * la + zd * lc, bone.d = zc * lb + zd * ld;
      break;
    }
  }
}

// The applied transform mirrors the locals field for field (x, y, rotation,
// scaleX, scaleY, shearX, shearY), so one block copy takes them all.
static_assert(offsetof(Bone, shearY) - offsetof(Bone, x) == 6 * sizeof(float));
static_assert(offsetof(Bone, ashearY) - offsetof(Bone, ax) == 6 * sizeof(float));
[[gnu::always_inline]] inline void takeLocals(Bone& b) { std::memcpy(&b.ax, &b.x, 7 * sizeof(float)); }

// Starts again from the locals, so applied values an earlier constraint gave a listed bone are
// replaced. The list must hold parents before children, as each bone reads its parent's finished
// matrix.
void Skeleton::updateBones(const std::vector<int>& list) {
  for (int i : list) {
    takeLocals(bones_[i]);
    updateBone(bones_[i]);
  }
}

// Parents come before children in the bone list, so one pass suffices.
void Skeleton::updateWorldTransform() {
  // The 2.x path reads the applied values, so the copy comes first. The matrix path reads the
  // locals directly and copies afterwards, but still before the next bone, because a rotationsOnly
  // child sums its ancestors' applied rotations.
  if (data_->model == PoseModel::V2) {
    for (Bone& bone : bones_) {
      takeLocals(bone);
      updateBone2(bone);
    }
  } else {
    for (Bone& bone : bones_) {
      updateBoneMatrix(bone, &bone.x);
      takeLocals(bone);
    }
  }
  // Each constraint sees the results of those before it, so its followers are remade before the
  // next step starts.
  for (const Step& step : steps_) {
    if (step.kind == Step::Ik)
      ConstraintSolver::applyIk(*this, ik_[step.constraint]);
    else if (step.kind == Step::Transform)
      ConstraintSolver::applyTransform(*this, transform_[step.constraint]);
    else
      ConstraintSolver::applyPath(*this, path_[step.constraint]);
    updateBones(step.follow);
  }
}

bool Skeleton::setSkin(std::string_view name) {
  const Skin* skin = data_->findSkin(name);
  if (!skin) return false;
  skin_ = skin;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const std::string* shown = slots_[i].attachmentName;
    // The name is the same pointer as before, so without clearing it setAttachment would return
    // early and keep the old skin's attachment. The old attachment itself stays in place for the
    // deform check.
    slots_[i].attachmentName = nullptr;
    setAttachment(static_cast<int>(i), shown);
  }
  return true;
}

const Attachment* Skeleton::getAttachment(int slot, std::string_view name) const {
  if (skin_)
    if (const Attachment* a = skin_->find(slot, name)) return a;
  return data_->defaultSkin ? data_->defaultSkin->find(slot, name) : nullptr;
}

// Names are compared by address, not by text, and the pointer is kept, so the string must outlive
// its use by the slot.
void Skeleton::setAttachment(int slot, const std::string* name) {
  Slot& s = slots_[slot];
  const Attachment* before = s.attachment;
  if (!name || name->empty()) {
    s.attachment = nullptr;
    s.attachmentName = nullptr;
  } else {
    if (s.attachmentName == name) return;
    s.attachmentName = name;
    // A name found in neither skin shows nothing but is still remembered, so a later setSkin can
    // bring the attachment back.
    s.attachment = getAttachment(slot, *name);
  }
  // Deformed vertices stay only while the shown attachment takes the same deform keys.
  if (s.attachment != before && (!s.attachment || !before || s.attachment->deformSource != before->deformSource))
    s.deform.clear();
}

int Skeleton::computeWorldVertices(const Slot& slot, std::vector<float>& out) const {
  const Attachment* a = slot.attachment;
  // Here out keeps its old contents, so callers must go by the returned count and not by the size
  // of out.
  if (!a) return 0;
  const Bone& bone = bones_[slot.bone];
  if (a->type == AttachmentType::Region) {
    out.resize(8);
    for (int i = 0; i < 8; i += 2) {
      Vec2 p = bone.localToWorld({a->offsets[i], a->offsets[i + 1]});
      out[i] = p.x, out[i + 1] = p.y;
    }
    return 4;
  }
  if (a->type == AttachmentType::Point) {
    Vec2 p = bone.localToWorld({a->pointX, a->pointY});
    out.assign({p.x, p.y});
    return 1;
  }
  // Deform data of the wrong length is ignored, which keeps the reads below within its bounds.
  // Unweighted, it holds whole positions that replace the vertices; weighted, it holds offsets
  // that are added to them.
  const bool deformed = !slot.deform.empty() && slot.deform.size() == a->deformSize();
  out.resize(2 * static_cast<size_t>(a->vertexCount));
  if (!a->weighted()) {
    const float* v = deformed ? slot.deform.data() : a->vertices.data();
    for (int i = 0; i < 2 * a->vertexCount; i += 2) {
      Vec2 p = bone.localToWorld({v[i], v[i + 1]});
      out[i] = p.x, out[i + 1] = p.y;
    }
    return a->vertexCount;
  }
  // Three cursors run side by side: bi over counts and bone indices, vi over x, y, weight triples,
  // di over x, y deform pairs. With bones {2, 4, 7, 1, 4}, the first vertex blends bones 4 and 7
  // and the second follows bone 4 alone.
  size_t bi = 0, vi = 0, di = 0;
  for (int v = 0; v < a->vertexCount; ++v) {
    int count = a->bones[bi++];
    float wx = 0, wy = 0;
    for (int k = 0; k < count; ++k, vi += 3, di += 2) {
      const Bone& b = bones_[a->bones[bi++]];
      float w = a->vertices[vi + 2];
      float lx = a->vertices[vi], ly = a->vertices[vi + 1];
      if (deformed) lx += slot.deform[di], ly += slot.deform[di + 1];
      Vec2 p = b.localToWorld({lx, ly});
      // If two bones put the vertex at x = 10 and x = 20 with weights 0.75 and 0.25, the sum is
      // 7.5 + 5 = 12.5. Weights are used as given, not normalised.
      wx += p.x * w;
      wy += p.y * w;
    }
    out[2 * v] = wx, out[2 * v + 1] = wy;
  }
  return a->vertexCount;
}

bool Skeleton::bounds(Rect& out) const {
  // The limits start inside out, so the first vertex sets them all; if none comes, minX stays
  // above maxX, and the function returns false with out untouched.
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  std::vector<float> verts;
  for (const Slot& s : slots_) {
    if (!s.attachment || !s.attachment->drawn()) continue;
    int n = computeWorldVertices(s, verts);
    for (int i = 0; i < n; ++i) {
      minX = std::min(minX, verts[2 * i]), maxX = std::max(maxX, verts[2 * i]);
      minY = std::min(minY, verts[2 * i + 1]), maxY = std::max(maxY, verts[2 * i + 1]);
    }
  }
  if (minX > maxX) return false;
  out = Rect(minX, minY, maxX - minX, maxY - minY);
  return true;
}

const Attachment* Skeleton::boundingBoxAt(Vec2 point, int* slotOut) const {
  std::vector<float> poly;
  // Later slots are drawn on top, so going backwards finds the front-most box first.
  for (auto it = drawOrder_.rbegin(); it != drawOrder_.rend(); ++it) {
    const Slot& s = slots_[*it];
    if (!s.attachment || s.attachment->type != AttachmentType::BoundingBox) continue;
    int n = computeWorldVertices(s, poly);
    // Even-odd rule: a ray to the right crosses the edges an odd number of times.
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the closing edge is tested too.
    for (int i = 0, j = n - 1; i < n; j = i++) {
      float xi = poly[2 * i], yi = poly[2 * i + 1], xj = poly[2 * j], yj = poly[2 * j + 1];
      // The first test skips horizontal edges, so yj - yi is never zero, and counts a corner at
      // the ray's height consistently for both its edges. For the square (0,0) to (4,4) and point
      // (1,2), the right edge crosses at x = 4 and toggles, the left at x = 0 doesn't: inside.
      if ((yi > point.y) != (yj > point.y) && point.x < (xj - xi) * (point.y - yi) / (yj - yi) + xi) inside = !inside;
    }
    if (inside) {
      if (slotOut) *slotOut = *it;
      return s.attachment;
    }
  }
  return nullptr;
}

}  // namespace eng::spine
