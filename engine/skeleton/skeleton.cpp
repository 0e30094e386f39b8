#include "engine/skeleton/skeleton.h"

#include <algorithm>
#include <cmath>

namespace eng::spine {

void Bone::setToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
  shearX = data->shearX;
  shearY = data->shearY;
}

float Bone::worldRotationX() const { return radToDeg(std::atan2(c, a)); }
float Bone::worldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::worldScaleY() const { return std::sqrt(b * b + d * d); }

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
  setToSetupPose();
  updateWorldTransform();
}

Bone* Skeleton::findBone(std::string_view name) {
  int i = data_->findBone(name);
  return i < 0 ? nullptr : &bones_[i];
}

Slot* Skeleton::findSlot(std::string_view name) {
  int i = data_->findSlot(name);
  return i < 0 ? nullptr : &slots_[i];
}

void Skeleton::setToSetupPose() {
  setBonesToSetupPose();
  setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
  for (Bone& b : bones_) b.setToSetupPose();
}

void Skeleton::setSlotsToSetupPose() {
  drawOrder_.resize(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    drawOrder_[i] = static_cast<int>(i);
    s.color = s.data->color;
    s.attachmentName = nullptr;
    setAttachment(static_cast<int>(i), &s.data->attachment);
  }
}

// Parents come before children in the bone list, so one pass suffices.
void Skeleton::updateWorldTransform() {
  for (Bone& bone : bones_) {
    float rx = degToRad(bone.rotation + bone.shearX), ry = degToRad(bone.rotation + 90 + bone.shearY);
    float la = std::cos(rx) * bone.scaleX, lb = std::cos(ry) * bone.scaleY;
    float lc = std::sin(rx) * bone.scaleX, ld = std::sin(ry) * bone.scaleY;
    if (bone.parent < 0) {
      bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld;
      bone.worldX = bone.x + x;
      bone.worldY = bone.y + y;
      continue;
    }
    const Bone& p = bones_[bone.parent];
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    bone.worldX = pa * bone.x + pb * bone.y + p.worldX;
    bone.worldY = pc * bone.x + pd * bone.y + p.worldY;
    switch (bone.data->inherit) {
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
          s = std::fabs(pa * pd - pb * pc) / s;
          pb = pc * s;
          pd = pa * s;
          prx = radToDeg(std::atan2(pc, pa));
        } else {
          pa = 0;
          pc = 0;
          prx = 90 - radToDeg(std::atan2(pd, pb));
        }
        float rx2 = degToRad(bone.rotation + bone.shearX - prx), ry2 = degToRad(bone.rotation + bone.shearY - prx + 90);
        la = std::cos(rx2) * bone.scaleX, lb = std::cos(ry2) * bone.scaleY;
        lc = std::sin(rx2) * bone.scaleX, ld = std::sin(ry2) * bone.scaleY;
        bone.a = pa * la - pb * lc, bone.b = pa * lb - pb * ld;
        bone.c = pc * la + pd * lc, bone.d = pc * lb + pd * ld;
        break;
      }
      case Inherit::NoScale:
      case Inherit::NoScaleOrReflection: {
        // The parent turns the bone's direction; its length stays the bone's own.
        float r = degToRad(bone.rotation), cs = std::cos(r), sn = std::sin(r);
        float za = pa * cs + pb * sn, zc = pc * cs + pd * sn;
        float len = std::sqrt(za * za + zc * zc);
        if (len > 0.00001f) za /= len, zc /= len;
        float s = std::sqrt(za * za + zc * zc);
        if (bone.data->inherit == Inherit::NoScale && pa * pd - pb * pc < 0) s = -s;
        float perp = kPi / 2 + std::atan2(zc, za);
        float zb = std::cos(perp) * s, zd = std::sin(perp) * s;
        float shx = degToRad(bone.shearX), shy = degToRad(90 + bone.shearY);
        la = std::cos(shx) * bone.scaleX, lb = std::cos(shy) * bone.scaleY;
        lc = std::sin(shx) * bone.scaleX, ld = std::sin(shy) * bone.scaleY;
        bone.a = za * la + zb * lc, bone.b = za * lb + zb * ld;
        bone.c = zc * la + zd * lc, bone.d = zc * lb + zd * ld;
        break;
      }
    }
  }
}

bool Skeleton::setSkin(std::string_view name) {
  const Skin* skin = data_->findSkin(name);
  if (!skin) return false;
  skin_ = skin;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const std::string* shown = slots_[i].attachmentName;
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

void Skeleton::setAttachment(int slot, const std::string* name) {
  Slot& s = slots_[slot];
  if (!name || name->empty()) {
    s.attachment = nullptr;
    s.attachmentName = nullptr;
    return;
  }
  if (s.attachmentName == name) return;
  s.attachmentName = name;
  s.attachment = getAttachment(slot, *name);
}

int Skeleton::computeWorldVertices(const Slot& slot, std::vector<float>& out) const {
  const Attachment* a = slot.attachment;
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
  out.resize(2 * static_cast<size_t>(a->vertexCount));
  if (!a->weighted()) {
    for (int i = 0; i < 2 * a->vertexCount; i += 2) {
      Vec2 p = bone.localToWorld({a->vertices[i], a->vertices[i + 1]});
      out[i] = p.x, out[i + 1] = p.y;
    }
    return a->vertexCount;
  }
  size_t bi = 0, vi = 0;
  for (int v = 0; v < a->vertexCount; ++v) {
    int count = a->bones[bi++];
    float wx = 0, wy = 0;
    for (int k = 0; k < count; ++k, vi += 3) {
      const Bone& b = bones_[a->bones[bi++]];
      float w = a->vertices[vi + 2];
      Vec2 p = b.localToWorld({a->vertices[vi], a->vertices[vi + 1]});
      wx += p.x * w;
      wy += p.y * w;
    }
    out[2 * v] = wx, out[2 * v + 1] = wy;
  }
  return a->vertexCount;
}

bool Skeleton::bounds(Rect& out) const {
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  std::vector<float> verts;
  for (const Slot& s : slots_) {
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

}  // namespace eng::spine
