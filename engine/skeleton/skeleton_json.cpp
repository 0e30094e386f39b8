// Skeleton JSON reader. Every field may be missing or of the wrong type: a
// wrong field is logged and replaced by its default, a broken bone, slot,
// attachment or timeline is logged and left out, and the rest still loads.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/log.h"
#include "engine/skeleton/skeleton_data.h"

namespace eng::spine {

// --- Lookups of the shared data -----------------------------------------------

const Attachment* Skin::find(int slot, std::string_view name) const {
  if (slot < 0 || slot >= static_cast<int>(attachments.size())) return nullptr;
  const auto& m = attachments[slot];
  auto it = m.find(std::string(name));
  return it == m.end() ? nullptr : it->second;
}

int SkeletonData::findBone(std::string_view n) const {
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == n) return static_cast<int>(i);
  return -1;
}

int SkeletonData::findSlot(std::string_view n) const {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].name == n) return static_cast<int>(i);
  return -1;
}

const Skin* SkeletonData::findSkin(std::string_view n) const {
  for (const Skin& s : skins)
    if (s.name == n) return &s;
  return nullptr;
}

const Animation* SkeletonData::findAnimation(std::string_view n) const {
  for (const Animation& a : animations)
    if (a.name == n) return &a;
  return nullptr;
}

// --- Curves ------------------------------------------------------------------

float Curve::apply(float p) const {
  if (kind == Linear) return p;
  if (kind == Stepped) return 0;
  // Cubic Bézier from (0,0) to (1,1): find t with x(t) = p (Newton steps
  // kept inside a shrinking bracket), then return y(t).
  auto bez = [](float t, float c1, float c2) {
    float u = 1 - t;
    return 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t;
  };
  auto dbez = [](float t, float c1, float c2) {
    float u = 1 - t;
    return 3 * u * u * c1 + 6 * u * t * (c2 - c1) + 3 * t * t * (1 - c2);
  };
  float lo = 0, hi = 1, t = p;
  for (int i = 0; i < 16; ++i) {
    float err = bez(t, cx1, cx2) - p;
    if (std::fabs(err) < 1e-6f) break;
    if (err > 0)
      hi = t;
    else
      lo = t;
    float slope = dbez(t, cx1, cx2);
    float next = slope > 1e-6f ? t - err / slope : (lo + hi) * 0.5f;
    if (next <= lo || next >= hi) next = (lo + hi) * 0.5f;
    t = next;
  }
  return bez(t, cy1, cy2);
}

namespace {

using json = nlohmann::json;

// Channel of a curve timeline: which property, which key field, its default.
struct Channel {
  Property prop;
  const char* key;
  const char* altKey;  // newer files name single values "value"
  float def;
  bool scaled;  // multiplied by the load scale (translations)
};

class Loader {
 public:
  Loader(SkeletonData& d, float scale, const std::string& what) : d_(d), scale_(scale), what_(what) {}

  bool run(const json& root);

 private:
  void warn(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void skipKind(const std::string& kind);

  // Typed reads: a missing or null field gives the default silently, a field
  // of the wrong type gives the default and a log line.
  float num(const json& o, const char* key, float def, const std::string& ctx);
  bool flag(const json& o, const char* key, bool def, const std::string& ctx);
  std::string text(const json& o, const char* key, const std::string& def, const std::string& ctx);
  Color4F color(const json& o, const char* key, const std::string& ctx);
  bool floats(const json& o, const char* key, std::vector<float>& out);

  void readBones(const json& root);
  void readSlots(const json& root);
  void readSkins(const json& root);
  void readSkin(const std::string& name, const json& attachments);
  void readAttachment(Skin& skin, int slot, const std::string& key, const json& o);
  bool readMesh(Attachment& a, const json& o, const std::string& ctx);
  void resolveLinkedMeshes();
  void readAnimations(const json& root);
  void readAnimation(const std::string& name, const json& o);
  bool readCurveTimeline(const json& keys, CurveTimeline& tl, const std::string& ctx,
                         const std::function<void(const json& key, float* out)>& values);
  bool readBoneTimeline(Animation& anim, int bone, const std::string& kind, const json& keys, const std::string& ctx);
  bool readSlotTimeline(Animation& anim, int slot, const std::string& kind, const json& keys, const std::string& ctx);
  void readDrawOrder(Animation& anim, const json& keys);
  const std::string* intern(const std::string& s);

  SkeletonData& d_;
  float scale_;
  const std::string& what_;
  int major_ = 3;
  std::set<std::string> skipped_;
  std::unordered_map<std::string, const std::string*> interned_;

  struct PendingLink {
    Attachment* mesh;
    int skin;
    int slot;
    std::string parent, parentSkin;
  };
  std::vector<PendingLink> links_;
  std::vector<std::unique_ptr<Attachment>> linkStore_;
  std::unordered_map<const Attachment*, std::vector<float>> regionUVs_;  // mesh uvs in the original picture
};

void Loader::warn(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  logWarn("skeleton %s: %s", what_.c_str(), buf);
}

void Loader::skipKind(const std::string& kind) {
  if (skipped_.insert(kind).second) warn("%s are not played", kind.c_str());
}

float Loader::num(const json& o, const char* key, float def, const std::string& ctx) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return def;
  if (it->is_number()) {
    float v = static_cast<float>(it->get<double>());
    if (std::isfinite(v)) return v;
  }
  warn("%s: '%s' is not a usable number", ctx.c_str(), key);
  return def;
}

bool Loader::flag(const json& o, const char* key, bool def, const std::string& ctx) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return def;
  if (it->is_boolean()) return it->get<bool>();
  warn("%s: '%s' is not true or false", ctx.c_str(), key);
  return def;
}

std::string Loader::text(const json& o, const char* key, const std::string& def, const std::string& ctx) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return def;
  if (it->is_string()) return it->get<std::string>();
  warn("%s: '%s' is not a text", ctx.c_str(), key);
  return def;
}

// "rrggbbaa" or "rrggbb" (alpha 1).
Color4F Loader::color(const json& o, const char* key, const std::string& ctx) {
  std::string s = text(o, key, "", ctx);
  if (s.empty()) return {};
  unsigned v[4] = {255, 255, 255, 255};
  bool ok = s.size() == 8 || s.size() == 6;
  for (size_t i = 0; ok && i < s.size() / 2; ++i) {
    unsigned hi = 0, lo = 0;
    auto hex = [](char c, unsigned& out) {
      if (c >= '0' && c <= '9')
        out = c - '0';
      else if (c >= 'a' && c <= 'f')
        out = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        out = c - 'A' + 10;
      else
        return false;
      return true;
    };
    ok = hex(s[2 * i], hi) && hex(s[2 * i + 1], lo);
    v[i] = hi * 16 + lo;
  }
  if (!ok) {
    warn("%s: '%s' is not a colour: %s", ctx.c_str(), key, s.c_str());
    return {};
  }
  return {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
}

bool Loader::floats(const json& o, const char* key, std::vector<float>& out) {
  out.clear();
  auto it = o.find(key);
  if (it == o.end() || !it->is_array()) return false;
  out.reserve(it->size());
  for (const json& v : *it) {
    if (!v.is_number()) return false;
    float f = static_cast<float>(v.get<double>());
    if (!std::isfinite(f)) return false;
    out.push_back(f);
  }
  return true;
}

const std::string* Loader::intern(const std::string& s) {
  auto it = interned_.find(s);
  if (it != interned_.end()) return it->second;
  d_.nameStore.push_back(std::make_unique<std::string>(s));
  const std::string* p = d_.nameStore.back().get();
  interned_.emplace(s, p);
  return p;
}

// --- Bones and slots -----------------------------------------------------------

void Loader::readBones(const json& root) {
  const json& bones = root["bones"];
  for (size_t i = 0; i < bones.size(); ++i) {
    const json& b = bones[i];
    std::string ctx = "bone " + std::to_string(i);
    if (!b.is_object()) {
      warn("%s is not an object", ctx.c_str());
      continue;
    }
    BoneData bd;
    bd.name = text(b, "name", "", ctx);
    if (bd.name.empty()) {
      warn("%s has no name; left out", ctx.c_str());
      continue;
    }
    ctx = "bone '" + bd.name + "'";
    if (d_.findBone(bd.name) >= 0) {
      warn("%s is defined twice; the second is left out", ctx.c_str());
      continue;
    }
    std::string parent = text(b, "parent", "", ctx);
    if (!parent.empty()) {
      bd.parent = d_.findBone(parent);
      // Parents come first, so a parent named later (or a cycle) is not found.
      if (bd.parent < 0) {
        warn("%s: parent '%s' is not an earlier bone; left out", ctx.c_str(), parent.c_str());
        continue;
      }
    }
    bd.length = num(b, "length", 0, ctx) * scale_;
    bd.x = num(b, "x", 0, ctx) * scale_;
    bd.y = num(b, "y", 0, ctx) * scale_;
    bd.rotation = num(b, "rotation", 0, ctx);
    bd.scaleX = num(b, "scaleX", 1, ctx);
    bd.scaleY = num(b, "scaleY", 1, ctx);
    bd.shearX = num(b, "shearX", 0, ctx);
    bd.shearY = num(b, "shearY", 0, ctx);
    std::string mode = text(b, "transform", text(b, "inherit", "", ctx), ctx);
    if (!mode.empty()) {
      static const std::pair<const char*, Inherit> kModes[] = {
          {"normal", Inherit::Normal},
          {"onlyTranslation", Inherit::OnlyTranslation},
          {"noRotationOrReflection", Inherit::NoRotationOrReflection},
          {"noScale", Inherit::NoScale},
          {"noScaleOrReflection", Inherit::NoScaleOrReflection}};
      bool found = false;
      for (auto& [n, m] : kModes)
        if (mode == n) bd.inherit = m, found = true;
      if (!found) warn("%s: unknown transform mode '%s'", ctx.c_str(), mode.c_str());
    } else {
      bool rot = flag(b, "inheritRotation", true, ctx), scl = flag(b, "inheritScale", true, ctx);
      bd.inherit = rot && scl     ? Inherit::Normal
                   : !rot && !scl ? Inherit::OnlyTranslation
                   : !rot         ? Inherit::NoRotationOrReflection
                                  : Inherit::NoScale;
    }
    d_.bones.push_back(std::move(bd));
  }
}

void Loader::readSlots(const json& root) {
  auto it = root.find("slots");
  if (it == root.end()) return;
  if (!it->is_array()) {
    warn("'slots' is not an array");
    return;
  }
  for (size_t i = 0; i < it->size(); ++i) {
    const json& s = (*it)[i];
    std::string ctx = "slot " + std::to_string(i);
    if (!s.is_object()) {
      warn("%s is not an object", ctx.c_str());
      continue;
    }
    SlotData sd;
    sd.name = text(s, "name", "", ctx);
    if (sd.name.empty() || d_.findSlot(sd.name) >= 0) {
      warn("%s has no name or a name already used; left out", ctx.c_str());
      continue;
    }
    ctx = "slot '" + sd.name + "'";
    std::string bone = text(s, "bone", "", ctx);
    sd.bone = d_.findBone(bone);
    if (sd.bone < 0) {
      warn("%s: bone '%s' does not exist; left out", ctx.c_str(), bone.c_str());
      continue;
    }
    sd.color = color(s, "color", ctx);
    sd.attachment = text(s, "attachment", "", ctx);
    std::string blend = text(s, "blend", "normal", ctx);
    if (blend == "additive")
      sd.blend = BlendMode::Additive;
    else if (blend == "multiply")
      sd.blend = BlendMode::Multiply;
    else if (blend == "screen")
      sd.blend = BlendMode::Screen;
    else if (blend != "normal")
      warn("%s: unknown blend '%s'", ctx.c_str(), blend.c_str());
    d_.slots.push_back(std::move(sd));
  }
}

// --- Skins and attachments -----------------------------------------------------

void Loader::readSkins(const json& root) {
  auto it = root.find("skins");
  if (it == root.end()) return;
  std::vector<std::pair<std::string, const json*>> list;
  if (it->is_object()) {  // older form: { skinName: { slot: { attachment: {...} } } }
    for (auto& [name, v] : it->items()) list.emplace_back(name, &v);
  } else if (it->is_array()) {  // newer form: [ { name, attachments } ]
    for (const json& s : *it) {
      if (!s.is_object()) continue;
      auto a = s.find("attachments");
      list.emplace_back(text(s, "name", "", "skin"), a == s.end() ? nullptr : &*a);
    }
  } else {
    warn("'skins' is neither an object nor an array");
  }
  d_.skins.reserve(list.size());
  for (auto& [name, attachments] : list) {
    if (name.empty() || d_.findSkin(name)) {
      warn("a skin has no name or a name already used; left out");
      continue;
    }
    static const json kNone = json::object();
    readSkin(name, attachments ? *attachments : kNone);
  }
  d_.defaultSkin = d_.findSkin("default");
  resolveLinkedMeshes();
}

void Loader::readSkin(const std::string& name, const json& attachments) {
  Skin& skin = d_.skins.emplace_back();
  skin.name = name;
  skin.attachments.resize(d_.slots.size());
  if (!attachments.is_object()) {
    warn("skin '%s': attachments are not an object", name.c_str());
    return;
  }
  for (auto& [slotName, entries] : attachments.items()) {
    int slot = d_.findSlot(slotName);
    if (slot < 0) {
      warn("skin '%s': slot '%s' does not exist", name.c_str(), slotName.c_str());
      continue;
    }
    if (!entries.is_object()) continue;
    for (auto& [key, o] : entries.items()) readAttachment(skin, slot, key, o);
  }
}

void Loader::readAttachment(Skin& skin, int slot, const std::string& key, const json& o) {
  std::string ctx = "attachment '" + key + "' of slot '" + d_.slots[slot].name + "'";
  if (!o.is_object()) {
    warn("%s is not an object", ctx.c_str());
    return;
  }
  std::string type = text(o, "type", "region", ctx);
  bool mesh = type == "mesh" || type == "skinnedmesh" || type == "weightedmesh";
  bool linked = type == "linkedmesh" || type == "weightedlinkedmesh";
  if (type != "region" && !mesh && !linked) {
    skipKind("'" + type + "' attachments");
    return;
  }
  auto a = std::make_unique<Attachment>();
  a->type = type == "region" ? AttachmentType::Region : AttachmentType::Mesh;
  a->name = text(o, "name", key, ctx);
  a->path = text(o, "path", a->name, ctx);
  a->color = color(o, "color", ctx);
  a->region = d_.atlas ? d_.atlas->findRegion(a->path) : nullptr;
  if (!a->region) {
    warn("%s: region '%s' is not in the atlas; left out", ctx.c_str(), a->path.c_str());
    return;
  }
  const AtlasRegion& r = *a->region;

  if (type == "region") {
    float x = num(o, "x", 0, ctx) * scale_, y = num(o, "y", 0, ctx) * scale_;
    float rot = num(o, "rotation", 0, ctx);
    float sx = num(o, "scaleX", 1, ctx), sy = num(o, "scaleY", 1, ctx);
    float w = num(o, "width", static_cast<float>(r.originalWidth), ctx) * scale_;
    float h = num(o, "height", static_cast<float>(r.originalHeight), ctx) * scale_;
    // The packed area sits inside the original picture at the region's offset.
    float rsx = r.originalWidth > 0 ? w / r.originalWidth * sx : 0;
    float rsy = r.originalHeight > 0 ? h / r.originalHeight * sy : 0;
    float x1 = -w / 2 * sx + r.offsetX * rsx, y1 = -h / 2 * sy + r.offsetY * rsy;
    float x2 = x1 + r.width * rsx, y2 = y1 + r.height * rsy;
    float c = std::cos(degToRad(rot)), s = std::sin(degToRad(rot));
    const float corners[8] = {x1, y1, x2, y1, x1, y2, x2, y2};
    for (int i = 0; i < 4; ++i) {
      float lx = corners[2 * i], ly = corners[2 * i + 1];
      a->offsets[2 * i] = lx * c - ly * s + x;
      a->offsets[2 * i + 1] = lx * s + ly * c + y;
    }
    const float plain[8] = {r.u, r.v2, r.u2, r.v2, r.u, r.v, r.u2, r.v};
    const float turned[8] = {r.u2, r.v2, r.u2, r.v, r.u, r.v2, r.u, r.v};
    std::copy_n(r.rotate ? turned : plain, 8, a->uvs);
  } else if (mesh) {
    if (!readMesh(*a, o, ctx)) return;
  } else {
    std::string parent = text(o, "parent", "", ctx);
    links_.push_back(
        {a.get(), static_cast<int>(&skin - d_.skins.data()), slot, parent, text(o, "skin", "default", ctx)});
    linkStore_.push_back(std::move(a));
    return;  // added to its skin once the parent mesh is known
  }
  skin.attachments[slot][key] = a.get();
  d_.attachmentStore.push_back(std::move(a));
}

// Page texture coordinates of a mesh from its coordinates in the original
// picture (0..1, v down), through the packed and possibly turned region.
static void mapMeshUVs(Attachment& a, const std::vector<float>& regionUVs) {
  const AtlasRegion& r = *a.region;
  a.meshUVs.resize(regionUVs.size());
  float pw = r.width > 0 ? static_cast<float>(r.width) : 1, ph = r.height > 0 ? static_cast<float>(r.height) : 1;
  float top = r.originalHeight - r.offsetY - r.height;  // stripped rows above the packed area
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    float fs = (regionUVs[i] * r.originalWidth - r.offsetX) / pw;
    float ft = (regionUVs[i + 1] * r.originalHeight - top) / ph;
    if (r.rotate) {
      a.meshUVs[i] = r.u + ft * (r.u2 - r.u);
      a.meshUVs[i + 1] = r.v + (1 - fs) * (r.v2 - r.v);
    } else {
      a.meshUVs[i] = r.u + fs * (r.u2 - r.u);
      a.meshUVs[i + 1] = r.v + ft * (r.v2 - r.v);
    }
  }
}

bool Loader::readMesh(Attachment& a, const json& o, const std::string& ctx) {
  std::vector<float> uvs, verts, tris;
  if (!floats(o, "uvs", uvs) || !floats(o, "vertices", verts) || !floats(o, "triangles", tris)) {
    warn("%s: uvs, vertices or triangles missing or not numbers; left out", ctx.c_str());
    return false;
  }
  if (uvs.empty() || uvs.size() % 2 || uvs.size() / 2 > 65535 || tris.size() % 3) {
    warn("%s: bad uv or triangle count; left out", ctx.c_str());
    return false;
  }
  a.vertexCount = static_cast<int>(uvs.size() / 2);
  for (float t : tris) {
    if (t < 0 || t >= a.vertexCount || t != std::floor(t)) {
      warn("%s: triangle index %g out of range; left out", ctx.c_str(), t);
      return false;
    }
    a.triangles.push_back(static_cast<uint16_t>(t));
  }
  if (verts.size() == uvs.size()) {
    for (float& v : verts) v *= scale_;
    a.vertices = std::move(verts);
  } else {
    // Weighted: per vertex a bone count, then bone index, x, y, weight.
    size_t i = 0;
    for (int v = 0; v < a.vertexCount; ++v) {
      float count = i < verts.size() ? verts[i++] : -1;
      if (count < 0 || count != std::floor(count) || count > verts.size() ||
          i + 4 * static_cast<size_t>(count) > verts.size()) {
        warn("%s: weighted vertices are cut short; left out", ctx.c_str());
        return false;
      }
      a.bones.push_back(static_cast<int>(count));
      for (int k = 0; k < static_cast<int>(count); ++k, i += 4) {
        float bone = verts[i];
        if (bone < 0 || bone >= d_.bones.size() || bone != std::floor(bone)) {
          warn("%s: vertex bone %g does not exist; left out", ctx.c_str(), bone);
          return false;
        }
        a.bones.push_back(static_cast<int>(bone));
        a.vertices.insert(a.vertices.end(), {verts[i + 1] * scale_, verts[i + 2] * scale_, verts[i + 3]});
      }
    }
    if (i != verts.size()) warn("%s: %zu extra vertex numbers ignored", ctx.c_str(), verts.size() - i);
  }
  mapMeshUVs(a, uvs);
  regionUVs_[&a] = std::move(uvs);  // linked meshes map these through their own region
  a.vertices.shrink_to_fit();
  return true;
}

void Loader::resolveLinkedMeshes() {
  // A linked mesh may name another linked mesh; resolve in rounds so chains
  // work, and anything left over (missing parent or a cycle) is dropped.
  bool progress = true;
  while (progress && !links_.empty()) {
    progress = false;
    for (size_t i = 0; i < links_.size();) {
      PendingLink& l = links_[i];
      const Skin* ps = d_.findSkin(l.parentSkin);
      const Attachment* parent = ps ? ps->find(l.slot, l.parent) : nullptr;
      if (!parent || parent->type != AttachmentType::Mesh) {
        ++i;
        continue;
      }
      Attachment& a = *l.mesh;
      a.vertexCount = parent->vertexCount;
      a.bones = parent->bones;
      a.vertices = parent->vertices;
      a.triangles = parent->triangles;
      std::vector<float> uvs = regionUVs_[parent];
      mapMeshUVs(a, uvs);
      regionUVs_[&a] = std::move(uvs);
      Skin& skin = d_.skins[l.skin];
      for (auto& store : linkStore_) {
        if (store.get() != &a) continue;
        skin.attachments[l.slot][a.name] = &a;
        d_.attachmentStore.push_back(std::move(store));
        break;
      }
      links_.erase(links_.begin() + i);
      progress = true;
    }
  }
  for (const PendingLink& l : links_)
    warn("linked mesh '%s' of slot '%s': parent mesh '%s' not found; left out", l.mesh->name.c_str(),
         d_.slots[l.slot].name.c_str(), l.parent.c_str());
  links_.clear();
  linkStore_.clear();
}

// --- Animations ----------------------------------------------------------------

// Latest "time" found in the keys of a timeline we do not play, so the
// animation still lasts as long as it was made to.
static float latestKeyTime(const json& v, int depth) {
  float t = 0;
  if (depth > 6) return t;
  if (v.is_object()) {
    auto it = v.find("time");
    if (it != v.end() && it->is_number()) t = static_cast<float>(it->get<double>());
    for (const json& c : v) t = std::max(t, latestKeyTime(c, depth + 1));
  } else if (v.is_array()) {
    for (const json& c : v) t = std::max(t, latestKeyTime(c, depth + 1));
  }
  return std::isfinite(t) ? t : 0;
}

bool Loader::readCurveTimeline(const json& keys, CurveTimeline& tl, const std::string& ctx,
                               const std::function<void(const json& key, float* out)>& values) {
  if (!keys.is_array()) {
    warn("%s: keys are not an array", ctx.c_str());
    return false;
  }
  const int n = tl.channels;
  std::vector<const json*> objs;
  for (const json& k : keys) {
    if (!k.is_object()) {
      warn("%s: a key is not an object; left out", ctx.c_str());
      continue;
    }
    float t = num(k, "time", 0, ctx);
    if (!tl.times.empty() && t < tl.times.back()) {
      warn("%s: key at %g comes before the previous key", ctx.c_str(), t);
      t = tl.times.back();
    }
    tl.times.push_back(t);
    float v[4] = {};
    values(k, v);
    tl.values.insert(tl.values.end(), v, v + n);
    objs.push_back(&k);
  }
  if (tl.times.empty()) return false;

  tl.curves.resize(tl.times.size() * n);
  for (size_t i = 0; i + 1 < objs.size(); ++i) {
    const json& k = *objs[i];
    Curve* c = &tl.curves[i * n];
    auto it = k.find("curve");
    if (it == k.end() || it->is_null()) continue;
    auto setAll = [&](Curve cv) { std::fill(c, c + n, cv); };
    if (it->is_string()) {
      std::string s = it->get<std::string>();
      if (s == "stepped")
        setAll({Curve::Stepped});
      else if (s != "linear")
        warn("%s: unknown curve '%s'", ctx.c_str(), s.c_str());
    } else if (it->is_number()) {
      // cx1 in "curve", then cy1, cx2, cy2 in c2, c3, c4.
      setAll({Curve::Bezier, std::clamp(num(k, "curve", 0, ctx), 0.0f, 1.0f), num(k, "c2", 0, ctx),
              std::clamp(num(k, "c3", 1, ctx), 0.0f, 1.0f), num(k, "c4", 1, ctx)});
    } else if (it->is_array()) {
      std::vector<float> cv;
      if (!floats(k, "curve", cv) || cv.size() < 4) {
        warn("%s: curve is not four numbers", ctx.c_str());
        continue;
      }
      if (major_ < 4) {
        setAll({Curve::Bezier, std::clamp(cv[0], 0.0f, 1.0f), cv[1], std::clamp(cv[2], 0.0f, 1.0f), cv[3]});
        continue;
      }
      // Newer files: four numbers per channel, in the timeline's own time and
      // value units; normalise them to the segment.
      float t0 = tl.times[i], t1 = tl.times[i + 1];
      for (int ch = 0; ch < n; ++ch) {
        size_t at = cv.size() >= 4u * (ch + 1) ? 4u * ch : 0;
        float v0 = tl.values[i * n + ch], v1 = tl.values[(i + 1) * n + ch];
        if (t1 <= t0 || v1 == v0) continue;
        c[ch] = {Curve::Bezier, std::clamp((cv[at] - t0) / (t1 - t0), 0.0f, 1.0f), (cv[at + 1] - v0) / (v1 - v0),
                 std::clamp((cv[at + 2] - t0) / (t1 - t0), 0.0f, 1.0f), (cv[at + 3] - v0) / (v1 - v0)};
      }
    } else {
      warn("%s: curve of an unknown kind", ctx.c_str());
    }
  }
  return true;
}

bool Loader::readBoneTimeline(Animation& anim, int bone, const std::string& kind, const json& keys,
                              const std::string& ctx) {
  static const struct {
    const char* name;
    int channels;
    Channel ch[2];
  } kKinds[] = {
      {"rotate", 1, {{Property::Rotate, "angle", "value", 0, false}}},
      {"translate", 2, {{Property::X, "x", "x", 0, true}, {Property::Y, "y", "y", 0, true}}},
      {"translatex", 1, {{Property::X, "value", "value", 0, true}}},
      {"translatey", 1, {{Property::Y, "value", "value", 0, true}}},
      {"scale", 2, {{Property::ScaleX, "x", "x", 1, false}, {Property::ScaleY, "y", "y", 1, false}}},
      {"scalex", 1, {{Property::ScaleX, "value", "value", 1, false}}},
      {"scaley", 1, {{Property::ScaleY, "value", "value", 1, false}}},
      {"shear", 2, {{Property::ShearX, "x", "x", 0, false}, {Property::ShearY, "y", "y", 0, false}}},
      {"shearx", 1, {{Property::ShearX, "value", "value", 0, false}}},
      {"sheary", 1, {{Property::ShearY, "value", "value", 0, false}}},
  };
  for (const auto& k : kKinds) {
    if (kind != k.name) continue;
    CurveTimeline tl;
    tl.target = bone;
    tl.channels = k.channels;
    tl.shortestRotation = major_ < 4;
    for (int c = 0; c < k.channels; ++c) tl.props[c] = k.ch[c].prop;
    bool ok = readCurveTimeline(keys, tl, ctx, [&](const json& key, float* out) {
      for (int c = 0; c < k.channels; ++c) {
        const Channel& ch = k.ch[c];
        float v = num(key, ch.key, ch.def, ctx);
        if (key.find(ch.key) == key.end()) v = num(key, ch.altKey, ch.def, ctx);
        out[c] = ch.scaled ? v * scale_ : v;
      }
    });
    if (ok) anim.curves.push_back(std::move(tl));
    return true;
  }
  return false;
}

bool Loader::readSlotTimeline(Animation& anim, int slot, const std::string& kind, const json& keys,
                              const std::string& ctx) {
  if (kind == "attachment") {
    if (!keys.is_array()) return true;
    AttachmentTimeline tl;
    tl.slot = slot;
    for (const json& k : keys) {
      if (!k.is_object()) continue;
      float t = std::max(num(k, "time", 0, ctx), tl.times.empty() ? 0.0f : tl.times.back());
      std::string name = text(k, "name", "", ctx);
      tl.times.push_back(t);
      tl.names.push_back(name.empty() ? nullptr : intern(name));
    }
    if (!tl.times.empty()) anim.attachments.push_back(std::move(tl));
    return true;
  }
  int channels = kind == "color" || kind == "rgba" ? 4 : kind == "rgb" ? 3 : kind == "alpha" ? 1 : 0;
  if (!channels) return false;
  CurveTimeline tl;
  tl.target = slot;
  tl.slot = true;
  tl.channels = channels;
  static constexpr Property kRGBA[4] = {Property::R, Property::G, Property::B, Property::A};
  if (channels == 1)
    tl.props[0] = Property::A;
  else
    std::copy_n(kRGBA, channels, tl.props);
  bool ok = readCurveTimeline(keys, tl, ctx, [&](const json& key, float* out) {
    if (channels == 1) {
      out[0] = num(key, "value", 1, ctx);
      return;
    }
    Color4F c = color(key, "color", ctx);
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    std::copy_n(rgba, channels, out);
  });
  if (ok) anim.curves.push_back(std::move(tl));
  return true;
}

void Loader::readDrawOrder(Animation& anim, const json& keys) {
  if (!keys.is_array()) return;
  const int n = static_cast<int>(d_.slots.size());
  for (const json& k : keys) {
    if (!k.is_object()) continue;
    float t =
        std::max(num(k, "time", 0, "draw order"), anim.drawOrder.times.empty() ? 0.0f : anim.drawOrder.times.back());
    std::vector<int> order;
    auto offs = k.find("offsets");
    if (offs != k.end() && offs->is_array()) {
      // Each named slot moves by its offset; the others keep their relative
      // order in the remaining places.
      order.assign(n, -1);
      std::vector<int> unchanged;
      int original = 0;
      bool ok = true;
      for (const json& o : *offs) {
        if (!o.is_object()) {
          ok = false;
          break;
        }
        int slot = d_.findSlot(text(o, "slot", "", "draw order"));
        float off = num(o, "offset", 0, "draw order");
        int to = std::fabs(off) <= n ? slot + static_cast<int>(off) : -1;
        if (slot < original || to < 0 || to >= n || order[to] != -1) {
          ok = false;
          break;
        }
        while (original != slot) unchanged.push_back(original++);
        order[to] = original++;
      }
      while (ok && original < n) unchanged.push_back(original++);
      for (int i = n - 1; ok && i >= 0; --i)
        if (order[i] == -1) {
          order[i] = unchanged.back();
          unchanged.pop_back();
        }
      if (!ok) {
        warn("animation '%s': bad draw order key at %g; setup order used", anim.name.c_str(), t);
        order.clear();
      }
    }
    anim.drawOrder.times.push_back(t);
    anim.drawOrder.orders.push_back(std::move(order));
  }
}

void Loader::readAnimation(const std::string& name, const json& o) {
  Animation anim;
  anim.name = name;
  float latest = 0;
  for (auto& [section, v] : o.items()) {
    if (section == "bones" || section == "slots") {
      if (!v.is_object()) continue;
      bool bones = section == "bones";
      for (auto& [target, timelines] : v.items()) {
        int index = bones ? d_.findBone(target) : d_.findSlot(target);
        std::string ctx = "animation '" + name + "' " + (bones ? "bone '" : "slot '") + target + "'";
        if (index < 0) {
          warn("%s does not exist", ctx.c_str());
          continue;
        }
        if (!timelines.is_object()) continue;
        for (auto& [kind, keys] : timelines.items()) {
          bool known =
              bones ? readBoneTimeline(anim, index, kind, keys, ctx) : readSlotTimeline(anim, index, kind, keys, ctx);
          if (!known) {
            skipKind("'" + kind + "' timelines");
            latest = std::max(latest, latestKeyTime(keys, 0));
          }
        }
      }
    } else if (section == "drawOrder" || section == "draworder") {
      readDrawOrder(anim, v);
    } else {
      // events, ik, transform, path, deform, attachments (newer deform)...
      skipKind("'" + section + "' timelines");
      latest = std::max(latest, latestKeyTime(v, 0));
    }
  }
  for (const CurveTimeline& t : anim.curves) latest = std::max(latest, t.times.back());
  for (const AttachmentTimeline& t : anim.attachments) latest = std::max(latest, t.times.back());
  if (!anim.drawOrder.times.empty()) latest = std::max(latest, anim.drawOrder.times.back());
  anim.duration = latest;
  d_.animations.push_back(std::move(anim));
}

void Loader::readAnimations(const json& root) {
  auto it = root.find("animations");
  if (it == root.end()) return;
  if (!it->is_object()) {
    warn("'animations' is not an object");
    return;
  }
  for (auto& [name, o] : it->items()) {
    if (!o.is_object()) {
      warn("animation '%s' is not an object", name.c_str());
      continue;
    }
    readAnimation(name, o);
  }
}

bool Loader::run(const json& root) {
  if (!root.is_object()) {
    warn("not a skeleton object");
    return false;
  }
  auto sk = root.find("skeleton");
  if (sk != root.end() && sk->is_object()) {
    d_.version = text(*sk, "spine", "", "skeleton");
    if (!d_.version.empty() && d_.version[0] >= '0' && d_.version[0] <= '9') major_ = std::atoi(d_.version.c_str());
    d_.width = num(*sk, "width", 0, "skeleton");
    d_.height = num(*sk, "height", 0, "skeleton");
  }
  auto bones = root.find("bones");
  if (bones == root.end() || !bones->is_array()) {
    warn("no 'bones' array");
    return false;
  }
  readBones(root);
  if (d_.bones.empty()) {
    warn("no usable bones");
    return false;
  }
  readSlots(root);
  readSkins(root);
  for (const char* kind : {"ik", "transform", "path", "physics"}) {
    auto c = root.find(kind);
    if (c != root.end() && c->is_array() && !c->empty()) skipKind(std::string("'") + kind + "' constraints");
  }
  readAnimations(root);
  return true;
}

}  // namespace

std::shared_ptr<SkeletonData> loadSkeletonJson(std::string_view text, std::shared_ptr<Atlas> atlas, float scale,
                                               const std::string& what) {
  json root = json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) {
    logWarn("skeleton %s: not valid JSON (truncated or broken)", what.c_str());
    return nullptr;
  }
  auto data = std::make_shared<SkeletonData>();
  data->atlas = std::move(atlas);
  std::string name = what;
  if (size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (size_t dot = name.rfind(".json"); dot != std::string::npos && dot + 5 == name.size()) name.erase(dot);
  data->name = name;
  Loader loader(*data, std::isfinite(scale) ? scale : 1.0f, what);
  if (!loader.run(root)) return nullptr;
  return data;
}

}  // namespace eng::spine
