// Skeleton JSON reader. Every field may be missing or of the wrong type: a
// wrong field is logged and replaced by its default, a broken bone, slot,
// attachment or timeline is logged and left out, and the rest still loads.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>
#include <vector>

#include "engine/core/log.h"
#include "engine/skeleton/skeleton_data.h"

namespace eng::spine {

// --- Lookups of the shared data -----------------------------------------------

const Attachment* Skin::find(int slot, std::string_view name) const {
  // Two lookups, slot first and then name, and a miss in either gives null. The returned pointer
  // is a plain one: readAttachment and resolveLinkedMeshes put the owning pointer into the shared
  // attachmentStore, so the result lives as long as the skeleton data.
  auto perSlot = attachments.find(slot);
  if (perSlot == attachments.end()) return nullptr;
  auto it = perSlot->second.find(std::string(name));
  return it == perSlot->second.end() ? nullptr : it->second;
}

namespace {

// -1 stands for "not found" throughout this file, so callers must test the sign before they cast
// the result to size_t or index with it.
int indexOf(const SkeletonData::NameIndex& index, std::string_view n) {
  auto it = index.find(n);
  return it == index.end() ? -1 : it->second;
}

// One function-local object serves the whole process and is built on first use. It is handed out
// as a mutable reference so that the setter below can overwrite it in place.
SkeletonLimits& limitsInForce() {
  static SkeletonLimits limits;
  return limits;
}

}  // namespace

const SkeletonLimits& skeletonLimits() { return limitsInForce(); }
// The new limits stay in force for every later load in the process until they are set again, so a
// test that changes them has to put the old ones back.
void setSkeletonLimitsForTesting(const SkeletonLimits& limits) { limitsInForce() = limits; }

int SkeletonData::findBone(std::string_view n) const { return indexOf(boneIndex, n); }
int SkeletonData::findSlot(std::string_view n) const { return indexOf(slotIndex, n); }

const Skin* SkeletonData::findSkin(std::string_view n) const {
  // The result points into the skins vector, so it holds only while no skin is added. Loader
  // reserves the vector first and takes such pointers after the last skin is in.
  int i = indexOf(skinIndex, n);
  return i < 0 ? nullptr : &skins[size_t(i)];
}

const Animation* SkeletonData::findAnimation(std::string_view n) const {
  int i = indexOf(animationIndex, n);
  return i < 0 ? nullptr : &animations[size_t(i)];
}

const EventData* SkeletonData::findEvent(std::string_view n) const {
  int i = indexOf(eventIndex, n);
  // Events are held through their own pointers, so this address stays valid while the list grows.
  // Event keys keep it as their link to the declaration.
  return i < 0 ? nullptr : events[size_t(i)].get();
}

// --- Curves ------------------------------------------------------------------

namespace {

using json = nlohmann::json;

// Channel of a curve timeline: which property, which key field, its default.
struct Channel {
  Property prop = Property::Rotate;
  // Read first; altKey is tried only when this field is absent from the key object.
  const char* key = "";
  const char* altKey = "";  // newer files name single values "value"
  float def = 0;
  bool scaled = false;  // multiplied by the load scale (translations)
};

// Holds the state of one load and is meant for a single run(): the counters, the interned names
// and the pending links all build up across the file. The readers write straight into the
// SkeletonData passed in, and later ones look up by name what earlier ones stored, so their order
// in run() matters.
class Loader {
 public:
  // Keeps references to the data and to `what`, not copies, so both must outlive the loader.
  Loader(SkeletonData& d, float scale, const std::string& what) : d_(d), scale_(scale), what_(what) {}

  bool run(const json& root);

 private:
  // In the format attribute the hidden `this` counts as argument 1, which makes the format string
  // argument 2 and the first value argument 3.
  void warn(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void skipKind(const std::string& kind);
  // Past a limit the whole file is refused: one warning naming the limit,
  // and every reader stops at once.
  bool over(size_t count, size_t limit, const char* what);
  // Counts a timeline's keys against the limit before they are read.
  bool takeKeys(const json& keys);
  bool refused() const { return refused_; }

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
  bool readVertices(Attachment& a, std::vector<float>& verts, int vertexCount, const std::string& ctx);
  void readConstraints(const json& root);
  std::vector<int> boneList(const json& o, const std::string& ctx);
  void readEvents(const json& root);
  bool readCurve(const json& k, int ch, float t0, float t1, float v0, float v1, Curve& out, const std::string& ctx);
  void readConstraintTimelines(Animation& anim, const json& v, bool ik);
  void readDeformTimeline(Animation& anim, const std::string& skin, const std::string& slot,
                          const std::string& attachment, const json& keys);
  void readDeformSection(Animation& anim, const json& v, bool newer);
  void readEventTimeline(Animation& anim, const json& keys);
  void readPathTimelines(Animation& anim, const json& v);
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
  // A reference to the process-wide limits, not a snapshot of them.
  const SkeletonLimits& limits_ = skeletonLimits();
  bool refused_ = false;
  // Totals over the whole file, not per skin or animation, so many small items meet the same limit
  // as one large one.
  size_t attachments_ = 0, keys_ = 0, drawOrderPlaces_ = 0, meshNumbers_ = 0;
  // From constraint name to position in the matching constraint vector. Filled at the end of
  // readConstraints, and needed by the constraint timelines of the animations.
  SkeletonData::NameIndex ikIndex_, transformIndex_, pathIndex_;
  float scale_ = 1;
  const std::string& what_;
  // Replaced by run() before any reader starts; the readers choose field names and curve forms by
  // these numbers.
  int major_ = 3, minor_ = 8;
  // Kinds already reported by skipKind, so that a kind used by hundreds of keys gives one log
  // line.
  std::set<std::string> skipped_;
  // The pointers lead to strings owned by the shared data's nameStore, so they stay good after the
  // loader is gone.
  std::unordered_map<std::string, const std::string*> interned_;

  // A linked mesh noted down while the skins are read. Its parent may come later in the file or
  // sit in another skin, so the link is resolved only after the last skin.
  struct PendingLink {
    Attachment* mesh = nullptr;
    int skin = 0;
    int slot = 0;
    std::string key, parent, parentSkin;
    bool inheritDeform = false;
  };
  std::vector<PendingLink> links_;
  // Runs parallel to links_: entry i owns the attachment that links_[i].mesh points to, until the
  // link is resolved and ownership moves to the shared data.
  std::vector<std::unique_ptr<Attachment>> linkStore_;
  std::unordered_map<const Attachment*, std::vector<float>> regionUVs_;  // mesh uvs in the original picture
};

void Loader::warn(const char* fmt, ...) {
  // vsnprintf cuts a longer message to fit and still terminates it, so long names can shorten a
  // log line but not overrun the buffer.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  logWarn("skeleton %s: %s", what_.c_str(), buf);
}

bool Loader::over(size_t count, size_t limit, const char* what) {
  // A count equal to the limit still passes: with a limit of 100, 100 is accepted and 101 refused.
  // Within the limit the result is refused_ rather than false, so after one refusal every later
  // check also says stop.
  if (count <= limit) return refused_;
  if (!refused_) warn("more than %zu %s, the limit of a skeleton; not loaded", limit, what);
  refused_ = true;
  return true;
}

bool Loader::takeKeys(const json& keys) {
  // Malformed keys count too, since the size is taken before any key is looked at. A value that is
  // not an array adds nothing and is left for the caller to handle.
  if (keys.is_array()) keys_ += keys.size();
  return !over(keys_, limits_.keys, "keys in all animations");
}

void Loader::skipKind(const std::string& kind) {
  // insert() reports whether the kind was new, which is what limits the message to one per kind.
  if (skipped_.insert(kind).second) warn("%s are not played", kind.c_str());  // names already cut
}

float Loader::num(const json& o, const char* key, float def, const std::string& ctx) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return def;
  if (it->is_number()) {
    // The test for finite comes after the narrowing to float, because a number such as 1e39 fits a
    // double but not a float. Callers can therefore count on a finite result as long as the
    // default they pass is finite.
    float v = static_cast<float>(it->get<double>());
    if (std::isfinite(v)) return v;
  }
  warn("%s: '%s' is not a usable number", ctx.c_str(), key);
  return def;
}

bool Loader::flag(const json& o, const char* key, bool def, const std::string& ctx) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return def;
  // Only a real JSON true or false is taken; 0, 1 or "true" are logged and give the default.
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
  // Covers a missing field, an empty text and a field of the wrong type alike; the last has
  // already been logged by text().
  if (s.empty()) return {};
  // Starting at 255 gives a six-digit colour its full alpha, as the loop then writes only the
  // first three entries. "ff8000" becomes 255, 128, 0, 255, which is returned as 1, 0.502, 0, 1.
  unsigned v[4] = {255, 255, 255, 255};
  bool ok = s.size() == 8 || s.size() == 6;
  for (size_t i = 0; ok && i < s.size() / 2; ++i) {
    unsigned hi = 0, lo = 0;
    // Turns one digit of either case into 0..15 and reports anything else as false, which ends the
    // loop.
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
  // One bad digit or a wrong length discards the whole text, so no half-read colour gets through.
  if (!ok) {
    warn("%s: '%s' is not a colour: %s", ctx.c_str(), key, shownText(s).c_str());
    return {};
  }
  return {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
}

// All or nothing: one entry that is not a finite number makes the whole list fail. It logs nothing
// itself, because what a failure means differs by caller. On false, `out` can still hold the
// numbers before the bad one.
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

// Gives equal names one shared address. Each string is allocated on its own, so growth of
// nameStore moves only the owning pointers and the addresses already handed out stay valid.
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
  // Indexing a const json by a key it lacks is not allowed, so this relies on run() having checked
  // that "bones" exists and is an array.
  const json& bones = root["bones"];
  if (over(bones.size(), limits_.bones, "bones")) return;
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
    // Messages name the bone by its position until the name is known, and by name from here on.
    ctx = "bone '" + shownText(bd.name) + "'";
    // The first bone keeps the name, so a name leads to exactly one bone in the index.
    if (d_.findBone(bd.name) >= 0) {
      warn("%s is defined twice; the second is left out", ctx.c_str());
      continue;
    }
    std::string parent = text(b, "parent", "", ctx);
    if (!parent.empty()) {
      // Keeps the rule that a parent's index is lower than its child's, which lets hangsBelow walk
      // up the parents and be sure to end. Leaving a bone out also takes its descendants with it,
      // since their parent is then not found.
      bd.parent = d_.findBone(parent);
      // Parents come first, so a parent named later (or a cycle) is not found.
      if (bd.parent < 0) {
        warn("%s: parent '%s' is not an earlier bone; left out", ctx.c_str(), shownText(parent).c_str());
        continue;
      }
    }
    // Lengths and positions take the load scale. Rotation, scale and shear below have no length
    // unit and stay as written.
    bd.length = num(b, "length", 0, ctx) * scale_;
    bd.x = num(b, "x", 0, ctx) * scale_;
    bd.y = num(b, "y", 0, ctx) * scale_;
    bd.rotation = num(b, "rotation", 0, ctx);
    bd.scaleX = num(b, "scaleX", 1, ctx);
    bd.scaleY = num(b, "scaleY", 1, ctx);
    bd.shearX = num(b, "shearX", 0, ctx);
    bd.shearY = num(b, "shearY", 0, ctx);
    bd.flipX = flag(b, "flipX", false, ctx);
    bd.flipY = flag(b, "flipY", false, ctx);
    // "transform" is preferred, and "inherit" is read as its default: a bone with only "inherit":
    // "noScale" gets mode "noScale". If neither is given the text is empty, and the two older
    // flags decide instead.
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
      // An unknown mode leaves bd.inherit at its initial value, and the two flags below are then
      // derived from that.
      if (!found) warn("%s: unknown transform mode '%s'", ctx.c_str(), shownText(mode).c_str());
      // The flags restate the mode so that both forms agree whichever one the file used.
      // "noScale", for example, gives inheritRotation true and inheritScale false.
      bd.inheritRotation =
          bd.inherit == Inherit::Normal || bd.inherit == Inherit::NoScale || bd.inherit == Inherit::NoScaleOrReflection;
      bd.inheritScale = bd.inherit == Inherit::Normal || bd.inherit == Inherit::NoRotationOrReflection;
    } else {
      bool rot = flag(b, "inheritRotation", true, ctx), scl = flag(b, "inheritScale", true, ctx);
      bd.inheritRotation = rot, bd.inheritScale = scl;
      // Set only for versions 3.0 to 3.4, and there only for a bone that takes rotation but not
      // scale from its parent.
      bd.rotationsOnly = major_ == 3 && minor_ < 5 && rot && !scl;
      // The four combinations of the older flags map to modes: both on is Normal, both off
      // OnlyTranslation, scale alone NoRotationOrReflection, rotation alone NoScale.
      bd.inherit = rot && scl     ? Inherit::Normal
                   : !rot && !scl ? Inherit::OnlyTranslation
                   : !rot         ? Inherit::NoRotationOrReflection
                                  : Inherit::NoScale;
    }
    // The index entry must come before the push: size() is still the position the bone is about to
    // get, and the move on the next line would empty bd.name.
    d_.boneIndex.emplace(bd.name, int(d_.bones.size()));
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
  if (over(it->size(), limits_.slots, "slots")) return;
  for (size_t i = 0; i < it->size(); ++i) {
    const json& s = (*it)[i];
    std::string ctx = "slot " + std::to_string(i);
    if (!s.is_object()) {
      warn("%s is not an object", ctx.c_str());
      continue;
    }
    SlotData sd;
    sd.name = text(s, "name", "", ctx);
    // The first slot with a name keeps it, as with bones. The message uses the position in the
    // file, because the name is empty or would point to the other slot.
    if (sd.name.empty() || d_.findSlot(sd.name) >= 0) {
      warn("%s has no name or a name already used; left out", ctx.c_str());
      continue;
    }
    ctx = "slot '" + shownText(sd.name) + "'";
    std::string bone = text(s, "bone", "", ctx);
    // A missing "bone" field arrives here as an empty name. No stored bone has one, so the slot is
    // left out just like a slot with an unknown bone.
    sd.bone = d_.findBone(bone);
    if (sd.bone < 0) {
      warn("%s: bone '%s' does not exist; left out", ctx.c_str(), shownText(bone).c_str());
      continue;
    }
    sd.color = color(s, "color", ctx);
    // Only the name is stored. Skins are read after the slots, so it can't be checked against them
    // here.
    sd.attachment = text(s, "attachment", "", ctx);
    std::string blend = text(s, "blend", "normal", ctx);
    if (blend == "additive")
      sd.blend = BlendMode::Additive;
    else if (blend == "multiply")
      sd.blend = BlendMode::Multiply;
    else if (blend == "screen")
      sd.blend = BlendMode::Screen;
    else if (blend != "normal")
      warn("%s: unknown blend '%s'", ctx.c_str(), shownText(blend).c_str());
    // A slot's index is its place among the slots kept, and slot timelines, skins and draw-order
    // keys refer to that number.
    d_.slotIndex.emplace(sd.name, int(d_.slots.size()));
    d_.slots.push_back(std::move(sd));
  }
}

// --- Skins and attachments -----------------------------------------------------

void Loader::readSkins(const json& root) {
  auto it = root.find("skins");
  if (it == root.end()) return;
  // Brings both file forms down to pairs of name and attachments, so the rest of the method
  // needn't know which one it had. The pointers lead into the parsed tree, which outlives the
  // load.
  std::vector<std::pair<std::string, const json*>> list;
  if ((it->is_object() || it->is_array()) && over(it->size(), limits_.skins, "skins")) return;
  if (it->is_object()) {  // older form: { skinName: { slot: { attachment: {...} } } }
    for (auto& [name, v] : it->items()) list.emplace_back(name, &v);
  } else if (it->is_array()) {  // newer form: [ { name, attachments } ]
    for (const json& s : *it) {
      if (!s.is_object()) continue;
      auto a = s.find("attachments");
      // A skin without attachments is listed with a null pointer and still becomes an empty skin,
      // so looking it up by name works.
      list.emplace_back(text(s, "name", "", "skin"), a == s.end() ? nullptr : &*a);
    }
  } else {
    warn("'skins' is neither an object nor an array");
  }
  // Reserving for the full list keeps the vector from reallocating while skins are added. readSkin
  // holds a reference to the skin it fills, and readAttachment works out the skin's index from
  // that reference's address.
  d_.skins.reserve(list.size());
  for (auto& [name, attachments] : list) {
    if (refused_) return;
    if (name.empty() || d_.findSkin(name)) {
      warn("a skin has no name or a name already used; left out");
      continue;
    }
    static const json kNone = json::object();
    readSkin(name, attachments ? *attachments : kNone);
  }
  // Taken once the last skin is in place, and null if no skin is named "default".
  d_.defaultSkin = d_.findSkin("default");
  // Has to wait for the last skin, since a link can name a parent in a skin that comes after its
  // own.
  resolveLinkedMeshes();
}

void Loader::readSkin(const std::string& name, const json& attachments) {
  // Written before the skin is appended, while size() is still the new skin's position. The skin
  // stays in the list even if its attachments turn out unusable.
  d_.skinIndex.emplace(name, int(d_.skins.size()));
  Skin& skin = d_.skins.emplace_back();
  skin.name = name;
  if (!attachments.is_object()) {
    warn("skin '%s': attachments are not an object", shownText(name).c_str());
    return;
  }
  for (auto& [slotName, entries] : attachments.items()) {
    if (refused_) return;
    int slot = d_.findSlot(slotName);
    if (slot < 0) {
      warn("skin '%s': slot '%s' does not exist", shownText(name).c_str(), shownText(slotName).c_str());
      continue;
    }
    if (!entries.is_object()) continue;
    for (auto& [key, o] : entries.items()) readAttachment(skin, slot, key, o);
  }
}

void Loader::readAttachment(Skin& skin, int slot, const std::string& key, const json& o) {
  // Counts each entry before its content is examined, so broken and unsupported attachments use up
  // the limit as well.
  if (over(++attachments_, limits_.attachments, "attachments in all skins")) return;
  std::string ctx = "attachment '" + shownText(key) + "' of slot '" + shownText(d_.slots[slot].name) + "'";
  if (!o.is_object()) {
    warn("%s is not an object", ctx.c_str());
    return;
  }
  std::string type = text(o, "type", "region", ctx);
  // Three type names across file versions lead to the same mesh reader; plain and weighted
  // vertices are told apart later by the length of the list.
  bool mesh = type == "mesh" || type == "skinnedmesh" || type == "weightedmesh";
  bool linked = type == "linkedmesh" || type == "weightedlinkedmesh";
  static const std::pair<const char*, AttachmentType> kShapes[] = {{"boundingbox", AttachmentType::BoundingBox},
                                                                   {"clipping", AttachmentType::Clipping},
                                                                   {"path", AttachmentType::Path},
                                                                   {"point", AttachmentType::Point}};
  // These four types have no picture, so they are finished in this loop and load even without an
  // atlas. A match always returns from the method.
  for (auto& [kind, shapeType] : kShapes) {
    if (type != kind) continue;
    auto a = std::make_unique<Attachment>();
    a->type = shapeType;
    a->name = text(o, "name", key, ctx);
    a->color = color(o, "color", ctx);
    if (shapeType == AttachmentType::Point) {
      a->pointX = num(o, "x", 0, ctx) * scale_;
      a->pointY = num(o, "y", 0, ctx) * scale_;
      a->pointRotation = num(o, "rotation", 0, ctx);
    } else {
      std::vector<float> verts;
      float count = num(o, "vertexCount", 0, ctx);
      // The count arrives as a float and is checked for range and for being whole before the cast:
      // 4.5, 0 and 70000 are each refused.
      if (!floats(o, "vertices", verts) || !(count >= 1 && count <= 65535) || count != std::floor(count)) {
        warn("%s: vertexCount or vertices missing or bad; left out", ctx.c_str());
        return;
      }
      if (!readVertices(*a, verts, static_cast<int>(count), ctx)) return;
      if (shapeType == AttachmentType::Clipping) {
        std::string end = text(o, "end", "", ctx);
        // -1 means that no slot ends the clipping; it is the result both for a missing "end" and
        // for a name that isn't found.
        a->endSlot = end.empty() ? -1 : d_.findSlot(end);
        if (!end.empty() && a->endSlot < 0)
          warn("%s: end slot '%s' does not exist; clips to the end", ctx.c_str(), shownText(end).c_str());
      }
      if (shapeType == AttachmentType::Path) {
        a->closed = flag(o, "closed", false, ctx);
        a->constantSpeed = flag(o, "constantSpeed", true, ctx);
        floats(o, "lengths", a->lengths);
        // The lengths are distances along the path, so they have to follow the same scale as the
        // vertices.
        for (float& l : a->lengths) l *= scale_;
      }
    }
    // The skin gets a plain pointer while attachmentStore takes ownership. get() must be called
    // before the move, which leaves `a` null but doesn't change the address of the attachment.
    skin.attachments[slot][key] = a.get();
    d_.attachmentStore.push_back(std::move(a));
    return;
  }
  if (type != "region" && !mesh && !linked) {
    skipKind("'" + shownText(type) + "' attachments");
    return;
  }
  auto a = std::make_unique<Attachment>();
  a->type = type == "region" ? AttachmentType::Region : AttachmentType::Mesh;
  a->name = text(o, "name", key, ctx);
  // The name falls back to the key and the path to the name: an entry "head" with neither field
  // looks up the region "head".
  a->path = text(o, "path", a->name, ctx);
  a->color = color(o, "color", ctx);
  a->region = d_.atlas ? d_.atlas->findRegion(a->path) : nullptr;
  // Regions, meshes and linked meshes can't be used without their picture, so with no atlas all of
  // them are left out here. Past this point a->region is never null, which mapMeshUVs depends on.
  if (!a->region) {
    warn("%s: region '%s' is not in the atlas; left out", ctx.c_str(), shownText(a->path).c_str());
    return;
  }
  const AtlasRegion& r = *a->region;

  if (type == "region") {
    float x = num(o, "x", 0, ctx) * scale_, y = num(o, "y", 0, ctx) * scale_;
    float rot = num(o, "rotation", 0, ctx);
    float sx = num(o, "scaleX", 1, ctx), sy = num(o, "scaleY", 1, ctx);
    // Without its own size the attachment takes that of the original picture, before packing
    // stripped its empty border.
    float w = num(o, "width", static_cast<float>(r.originalWidth), ctx) * scale_;
    float h = num(o, "height", static_cast<float>(r.originalHeight), ctx) * scale_;
    // The packed area sits inside the original picture at the region's offset.
    float rsx = r.originalWidth > 0 ? w / r.originalWidth * sx : 0;
    // A picture with no height gives a factor of 0 instead of a division by zero, which makes the
    // quad flat.
    float rsy = r.originalHeight > 0 ? h / r.originalHeight * sy : 0;
    // Centres the original picture on the attachment's origin, then moves in to the packed part.
    // For a 100 x 50 picture at scale 1 with 80 x 40 packed at offset 10, 5: x1 = -50 + 10 = -40,
    // y1 = -25 + 5 = -20, x2 = 40 and y2 = 20.
    float x1 = -w / 2 * sx + r.offsetX * rsx, y1 = -h / 2 * sy + r.offsetY * rsy;
    float x2 = x1 + r.width * rsx, y2 = y1 + r.height * rsy;
    float c = std::cos(degToRad(rot)), s = std::sin(degToRad(rot));
    // Corner order is x1 y1, x2 y1, x1 y2, x2 y2. Both texture tables below list their pairs in
    // this same order, so a change here has to be made in all three.
    const float corners[8] = {x1, y1, x2, y1, x1, y2, x2, y2};
    for (int i = 0; i < 4; ++i) {
      float lx = corners[2 * i], ly = corners[2 * i + 1];
      // Each corner is turned about the attachment's origin first and moved by x, y afterwards, so
      // the position itself isn't rotated.
      a->offsets[2 * i] = lx * c - ly * s + x;
      a->offsets[2 * i + 1] = lx * s + ly * c + y;
    }
    const float plain[8] = {r.u, r.v2, r.u2, r.v2, r.u, r.v, r.u2, r.v};
    // For a region packed turned, the axes swap: going from the first corner to the second, along
    // the picture's width, changes the vertical page coordinate and leaves the horizontal one
    // alone.
    const float turned[8] = {r.u2, r.v2, r.u2, r.v, r.u, r.v2, r.u, r.v};
    std::copy_n(r.rotate ? turned : plain, 8, a->uvs);
  } else if (mesh) {
    if (!readMesh(*a, o, ctx)) return;
  } else {
    std::string parent = text(o, "parent", "", ctx);
    // "deform" wins when present; otherwise "timelines" is used, and if both are missing the
    // answer is true.
    bool inheritDeform = flag(o, "deform", flag(o, "timelines", true, ctx), ctx);
    // The skin is stored as an index, found from its place in the vector. The raw mesh pointer is
    // taken here, before the next line moves the ownership to linkStore_, and the two pushes keep
    // both lists in step.
    links_.push_back({a.get(), static_cast<int>(&skin - d_.skins.data()), slot, key, parent,
                      text(o, "skin", "default", ctx), inheritDeform});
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
  // A region with zero width or height would divide by zero below; 1 is used in its place.
  float pw = r.width > 0 ? static_cast<float>(r.width) : 1, ph = r.height > 0 ? static_cast<float>(r.height) : 1;
  // offsetY is measured from the bottom while these coordinates run down from the top, so the
  // stripped rows above are what remains: 50 high, 40 packed, offset 5 leaves 5.
  float top = r.originalHeight - r.offsetY - r.height;  // stripped rows above the packed area
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    // Turns a position in the original picture into a fraction of the packed area. With a 100 wide
    // picture, 80 packed at offset 10: 0.5 gives (50 - 10) / 80 = 0.5, and 0 gives -0.125. Such
    // points in the stripped border fall outside 0..1 and are not clamped.
    float fs = (regionUVs[i] * r.originalWidth - r.offsetX) / pw;
    float ft = (regionUVs[i + 1] * r.originalHeight - top) / ph;
    if (r.rotate) {
      // In a turned region the picture's vertical fraction runs along the page's horizontal axis,
      // and its horizontal fraction runs backwards along the vertical one. This agrees with the
      // turned corner table of plain regions.
      a.meshUVs[i] = r.u + ft * (r.u2 - r.u);
      a.meshUVs[i + 1] = r.v + (1 - fs) * (r.v2 - r.v);
    } else {
      a.meshUVs[i] = r.u + fs * (r.u2 - r.u);
      a.meshUVs[i + 1] = r.v + ft * (r.v2 - r.v);
    }
  }
}

// Plain vertices are x, y pairs; longer lists are weighted: per vertex a bone
// count, then bone index, x, y, weight.
bool Loader::readVertices(Attachment& a, std::vector<float>& verts, int vertexCount, const std::string& ctx) {
  a.vertexCount = vertexCount;
  // The length alone decides the form: 4 vertices with 8 numbers are plain pairs. In this case
  // `verts` is moved out, so the caller must not use it after a true result.
  if (verts.size() == 2 * static_cast<size_t>(vertexCount)) {
    for (float& v : verts) v *= scale_;
    a.vertices = std::move(verts);
    return true;
  }
  size_t i = 0;
  for (int v = 0; v < vertexCount; ++v) {
    // Running out of numbers yields -1, which the next check refuses together with negative and
    // fractional counts.
    float count = i < verts.size() ? verts[i++] : -1;
    // The count is compared with the list size before it is cast and multiplied by 4, so a huge
    // value is refused before it can overflow the sum.
    if (count < 0 || count != std::floor(count) || count > verts.size() ||
        i + 4 * static_cast<size_t>(count) > verts.size()) {
      warn("%s: weighted vertices are cut short; left out", ctx.c_str());
      return false;
    }
    // a.bones holds a count and then that many bone indices for each vertex, while a.vertices
    // holds x, y, weight for each reference. At scale 1 the input 2, 0, 10, 5, 0.75, 3, -2, 4,
    // 0.25 gives bones 2, 0, 3 and vertices 10, 5, 0.75, -2, 4, 0.25.
    a.bones.push_back(static_cast<int>(count));
    for (int k = 0; k < static_cast<int>(count); ++k, i += 4) {
      float bone = verts[i];
      // Tested as a float before the cast, so negative, fractional and too large indices are all
      // refused and a stored index fits the bones vector.
      if (bone < 0 || bone >= d_.bones.size() || bone != std::floor(bone)) {
        warn("%s: vertex bone %g does not exist; left out", ctx.c_str(), bone);
        return false;
      }
      a.bones.push_back(static_cast<int>(bone));
      // x and y are relative to the bone and take the load scale; the weight is a share and must
      // not.
      a.vertices.insert(a.vertices.end(), {verts[i + 1] * scale_, verts[i + 2] * scale_, verts[i + 3]});
    }
  }
  if (i != verts.size()) warn("%s: %zu extra vertex numbers ignored", ctx.c_str(), verts.size() - i);
  a.vertices.shrink_to_fit();
  return true;
}

bool Loader::readMesh(Attachment& a, const json& o, const std::string& ctx) {
  std::vector<float> uvs, verts, tris;
  if (!floats(o, "uvs", uvs) || !floats(o, "vertices", verts) || !floats(o, "triangles", tris)) {
    warn("%s: uvs, vertices or triangles missing or not numbers; left out", ctx.c_str());
    return false;
  }
  // At most 65535 vertices are allowed, so each valid triangle index fits the uint16_t it is
  // stored in. An empty triangle list passes.
  if (uvs.empty() || uvs.size() % 2 || uvs.size() / 2 > 65535 || tris.size() % 3) {
    warn("%s: bad uv or triangle count; left out", ctx.c_str());
    return false;
  }
  // Added to the total of the whole file before the numbers are copied into the attachment, so a
  // refusal comes ahead of that work.
  meshNumbers_ += uvs.size() + verts.size() + tris.size();
  if (over(meshNumbers_, limits_.meshNumbers, "mesh numbers (uvs, vertices, triangles)")) return false;
  a.vertexCount = static_cast<int>(uvs.size() / 2);
  for (float t : tris) {
    // The index has to be checked against the vertex count while still a float, since the cast
    // below would turn some bad values into valid-looking ones.
    if (t < 0 || t >= a.vertexCount || t != std::floor(t)) {
      warn("%s: triangle index %g out of range; left out", ctx.c_str(), t);
      return false;
    }
    a.triangles.push_back(static_cast<uint16_t>(t));
  }
  // The uvs fix the vertex count: 8 uv numbers mean 4 vertices, and the vertex list has to match
  // that in one of its two forms.
  if (!readVertices(a, verts, a.vertexCount, ctx)) return false;
  mapMeshUVs(a, uvs);
  // Comes after mapMeshUVs because the move empties `uvs`. The attachment's address serves as key
  // and stays the same when its owning pointer is moved.
  regionUVs_[&a] = std::move(uvs);  // linked meshes map these through their own region
  a.vertices.shrink_to_fit();
  return true;
}

void Loader::resolveLinkedMeshes() {
  // A linked mesh may name another linked mesh. Each chain is walked up to a
  // real mesh once, then filled in from the top down, so the work is linear
  // in the number of links; a missing parent or a cycle drops the chain.
  enum State : char { Pending, OnPath, Done, Failed };
  // Pending links haven't been visited, OnPath marks the chain being walked now, and Done and
  // Failed are final. Finding an OnPath link again means that the chain loops.
  std::vector<char> state(links_.size(), Pending);
  // The keys view strings inside links_, so links_ must not be changed or cleared while this map
  // is still being searched.
  std::map<std::tuple<int, int, std::string_view>, size_t> byKey;  // (skin, slot, name) -> link
  for (size_t i = 0; i < links_.size(); ++i)
    byKey.emplace(std::make_tuple(links_[i].skin, links_[i].slot, std::string_view(links_[i].key)), i);
  // Copies the geometry of a parent that is itself complete into link i and publishes it. False
  // means the number limit was passed, and the link then stays unpublished.
  auto fill = [&](size_t i, const Attachment& parent) {
    PendingLink& l = links_[i];
    Attachment& a = *l.mesh;
    // Each link gets its own copy of the parent's numbers, so many links to one large mesh add up.
    // The last term stands for the uvs, two per vertex.
    meshNumbers_ += parent.vertices.size() + parent.triangles.size() + 2 * size_t(parent.vertexCount);
    if (over(meshNumbers_, limits_.meshNumbers, "mesh numbers (uvs, vertices, triangles)")) return false;
    a.vertexCount = parent.vertexCount;
    a.bones = parent.bones;
    a.vertices = parent.vertices;
    a.triangles = parent.triangles;
    // A copy, because other links to the same parent need its coordinates too. They are mapped
    // through this mesh's own region, which can be packed elsewhere or turned differently.
    std::vector<float> uvs = regionUVs_[&parent];
    mapMeshUVs(a, uvs);
    regionUVs_[&a] = std::move(uvs);
    // Takes the parent's source rather than the parent itself, so in a chain where each link
    // inherits, all of them share the source of the mesh at the top. A link that doesn't inherit
    // is its own source and starts a new group for the links below it.
    a.deformSource = l.inheritDeform ? parent.deformSource : &a;
    // Once it is in its skin, this mesh is found by the ordinary skin lookup when a later chain
    // names it as parent.
    d_.skins[l.skin].attachments[l.slot][l.key] = &a;
    d_.attachmentStore.push_back(std::move(linkStore_[i]));
    return true;
  };
  std::vector<size_t> path;
  for (size_t first = 0; first < links_.size() && !refused_; ++first) {
    if (state[first] != Pending) continue;
    path.clear();
    const Attachment* base = nullptr;
    // Climbs from link to parent and notes each step in `path`. It ends with `base` set when it
    // meets a usable attachment, and with `base` null when the parent skin or mesh is missing, the
    // parent has failed, or the chain loops.
    for (size_t cur = first;;) {
      state[cur] = OnPath;
      path.push_back(cur);
      const PendingLink& l = links_[cur];
      int parentSkin = indexOf(d_.skinIndex, l.parentSkin);
      if (parentSkin < 0) break;
      // Looks among the attachments already in the skin before the unresolved links, which covers
      // both ordinary meshes and links filled by an earlier chain.
      if (const Attachment* real = d_.skins[size_t(parentSkin)].find(l.slot, l.parent)) {
        base = real;
        break;
      }
      auto next = byKey.find(std::make_tuple(parentSkin, l.slot, std::string_view(l.parent)));
      if (next == byKey.end() || state[next->second] == OnPath || state[next->second] == Failed) break;
      if (state[next->second] == Done) {
        base = links_[next->second].mesh;
        break;
      }
      cur = next->second;
    }
    // Unwinds the chain from its far end, so each parent is filled before its child. If C links to
    // B and B to the real mesh A, path is C, B: B is filled from A, and then C from B.
    for (size_t k = path.size(); k-- > 0;) {
      size_t i = path[k];
      // The name may lead to something other than a mesh, such as a region; that fails the chain
      // as a missing parent does.
      if (base && base->type == AttachmentType::Mesh && fill(i, *base)) {
        state[i] = Done;
        base = links_[i].mesh;
      } else {
        state[i] = Failed;
        // With no base left, each remaining link down the chain fails as well.
        base = nullptr;
      }
    }
  }
  // A refused file has had its one warning; listing the unresolved links would only add noise.
  if (refused_) return;
  for (size_t i = 0; i < links_.size(); ++i) {
    if (state[i] == Done) continue;
    const PendingLink& l = links_[i];
    warn("linked mesh '%s' of slot '%s': parent mesh '%s' not found; left out", shownText(l.mesh->name).c_str(),
         shownText(d_.slots[l.slot].name).c_str(), shownText(l.parent).c_str());
  }
  links_.clear();
  // Frees the attachments of links that failed. Those that were resolved have already moved to the
  // shared store.
  linkStore_.clear();
}

// --- Animations ----------------------------------------------------------------

// Latest "time" found in the keys of a timeline we do not play, so the
// animation still lasts as long as it was made to.
static float latestKeyTime(const json& v, int depth) {
  float t = 0;
  // Bounds the recursion, so deep nesting in a section that isn't played can't use up the stack.
  // Anything deeper counts as time 0.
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
  // The keys are counted before any is read, so passing the limit stops the work at the start of
  // the timeline.
  if (!takeKeys(keys)) return false;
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
      // A key that goes back in time is moved up to the one before it, which keeps the times in
      // ascending order: 0, 0.5, 0.3 becomes 0, 0.5, 0.5. Equal times are allowed.
      t = tl.times.back();
    }
    tl.times.push_back(t);
    float v[CurveTimeline::kMaxChannels] = {};
    // Called exactly once for each key that is kept, in order. The IK reader relies on this, as
    // its callback also appends to per-key lists that must match tl.times. The buffer starts at
    // zero and only the first n values are used.
    values(k, v);
    // Values lie key by key: channel ch of key i is at i * n + ch. The curves below use the same
    // layout.
    tl.values.insert(tl.values.end(), v, v + n);
    // Keys left out add nothing to any list, so index i means the same key in objs, times and
    // values.
    objs.push_back(&k);
  }
  // False makes the callers drop the timeline, so a stored one has at least one key and
  // readAnimation can call times.back() on it.
  if (tl.times.empty()) return false;

  // Every key gets its entries, though the loop below stops before the last key, which has no
  // segment after it and keeps the default curve.
  tl.curves.resize(tl.times.size() * n);
  for (size_t i = 0; i + 1 < objs.size(); ++i)
    for (int ch = 0; ch < n; ++ch)
      if (!readCurve(*objs[i], ch, tl.times[i], tl.times[i + 1], tl.values[i * n + ch], tl.values[(i + 1) * n + ch],
                     tl.curves[i * n + ch], ctx))
        break;  // logged once for the key
  // Has to come last, when times, values and curves are complete.
  tl.prepare();
  return true;
}

// The curve from key `k` to the next one for channel `ch`. Older files give
// one normalised Bézier for every channel (an array, or "curve", "c2", "c3",
// "c4"); newer ones four numbers per channel in the timeline's own time and
// value units. Handles are kept where they are, also outside the segment.
// False when the curve is unusable (logged; the key stays linear).
bool Loader::readCurve(const json& k, int ch, float t0, float t1, float v0, float v1, Curve& out,
                       const std::string& ctx) {
  auto it = k.find("curve");
  // No curve is not an error: `out` keeps its default, which is the linear segment.
  if (it == k.end() || it->is_null()) return true;
  if (it->is_string()) {
    std::string s = it->get<std::string>();
    if (s == "stepped")
      out = {Curve::Stepped};
    else if (s != "linear") {
      warn("%s: unknown curve '%s'", ctx.c_str(), shownText(s).c_str());
      return false;
    }
    return true;
  }
  if (it->is_number()) {
    // In this form "curve" is only the first handle number. The others default to 0, 1 and 1, so a
    // key may leave them out.
    out = {Curve::Bezier, num(k, "curve", 0, ctx), num(k, "c2", 0, ctx), num(k, "c3", 1, ctx), num(k, "c4", 1, ctx)};
    out.prepare();
    return true;
  }
  if (!it->is_array()) {
    warn("%s: curve of an unknown kind", ctx.c_str());
    return false;
  }
  std::vector<float> cv;
  if (!floats(k, "curve", cv) || cv.size() < 4) {
    warn("%s: curve is not four numbers", ctx.c_str());
    return false;
  }
  // Before version 4 the four numbers are already normalised and shared, so the channel and the
  // times and values passed in play no part.
  if (major_ < 4) {
    out = {Curve::Bezier, cv[0], cv[1], cv[2], cv[3]};
    out.prepare();
    return true;
  }
  // Channel 1 reads numbers 4 to 7 if at least 8 are given. If the list is too short for a
  // channel, that channel uses the first four instead of reading past the end.
  size_t at = cv.size() >= 4u * (ch + 1) ? 4u * ch : 0;
  // Two keys at the same time leave no span to normalise by; the segment keeps its default and no
  // division by zero takes place.
  if (!(t1 > t0)) return true;
  // A flat segment stays flat whatever its handles say.
  if (v1 == v0) return true;
  // Handle times become fractions of the segment: between keys at 1 and 3, a handle at 1.5 gives
  // (1.5 - 1) / 2 = 0.25.
  Curve c{Curve::Bezier, (cv[at] - t0) / (t1 - t0), (cv[at + 1] - v0) / (v1 - v0), (cv[at + 2] - t0) / (t1 - t0),
          (cv[at + 3] - v0) / (v1 - v0)};
  // A very short segment can push the quotients past the float range; such a curve is dropped
  // before it reaches prepare().
  if (!std::isfinite(c.cx1) || !std::isfinite(c.cy1) || !std::isfinite(c.cx2) || !std::isfinite(c.cy2)) {
    warn("%s: curve handles out of any usable range", ctx.c_str());
    return false;
  }
  out = c;
  out.prepare();
  return true;
}

// The result says whether the kind is known, not whether it was read. A known kind with bad keys
// still returns true; false makes the caller report the kind as not played and use its key times
// for the duration only.
bool Loader::readBoneTimeline(Animation& anim, int bone, const std::string& kind, const json& keys,
                              const std::string& ctx) {
  static const struct {
    const char* name = "";
    int channels = 0;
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
  if (kind == "flipX" || kind == "flipY") {
    if (!keys.is_array() || !takeKeys(keys)) return true;
    FlipTimeline tl;
    tl.bone = bone;
    tl.y = kind == "flipY";
    for (const json& k : keys) {
      if (!k.is_object()) continue;
      // The first key may have any time, also a negative one, because there is nothing before it
      // to clamp to. Later keys can't go below their predecessor.
      tl.times.push_back(std::max(num(k, "time", 0, ctx), tl.times.empty() ? -INFINITY : tl.times.back()));
      tl.flips.push_back(flag(k, tl.y ? "y" : "x", false, ctx));
    }
    // An empty timeline is never stored, since the duration is later taken from times.back().
    if (!tl.times.empty()) anim.flips.push_back(std::move(tl));
    return true;
  }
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
        // The second name is tried only if the first is absent: a rotate key with "value": 30 has
        // no "angle" and gives 30. A field that is present but unusable keeps the default from the
        // line above.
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
    if (!keys.is_array() || !takeKeys(keys)) return true;
    AttachmentTimeline tl;
    tl.slot = slot;
    for (const json& k : keys) {
      if (!k.is_object()) continue;
      // Unlike flip keys, the first time here is also held at 0 or later.
      float t = std::max(num(k, "time", 0, ctx), tl.times.empty() ? 0.0f : tl.times.back());
      std::string name = text(k, "name", "", ctx);
      tl.times.push_back(t);
      // Null records a key without a name. Other names are interned, so equal names share one
      // pointer, and that pointer stays valid after loading.
      tl.names.push_back(name.empty() ? nullptr : intern(name));
    }
    if (!tl.times.empty()) anim.attachments.push_back(std::move(tl));
    return true;
  }
  // The kind fixes how many channels are read; 0 marks a kind this reader doesn't know.
  int channels = kind == "color" || kind == "rgba" ? 4 : kind == "rgb" ? 3 : kind == "alpha" ? 1 : 0;
  if (!channels) return false;
  CurveTimeline tl;
  tl.target = slot;
  tl.slot = true;
  tl.on = TimelineTarget::Slot;
  tl.channels = channels;
  static constexpr Property kRGBA[4] = {Property::R, Property::G, Property::B, Property::A};
  // "alpha" drives only the alpha property, from channel 0. The other kinds take the first entries
  // of the list, so "rgb" stops before alpha and leaves it to other timelines.
  if (channels == 1)
    tl.props[0] = Property::A;
  else
    std::copy_n(kRGBA, channels, tl.props);
  bool ok = readCurveTimeline(keys, tl, ctx, [&](const json& key, float* out) {
    // An "alpha" key carries a plain number in "value", while the other kinds carry a colour text.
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

// IK ("ik") or transform ("transform") constraint keys: { name: [keys] }.
void Loader::readConstraintTimelines(Animation& anim, const json& v, bool ik) {
  if (!v.is_object()) return;
  for (auto& [name, keys] : v.items()) {
    if (refused_) return;
    std::string ctx =
        "animation '" + shownText(anim.name) + "' " + (ik ? "ik '" : "transform '") + shownText(name) + "'";
    // The index can come up empty for a constraint that is in the file but was left out as
    // unusable; its timelines are then dropped with a message too.
    int index = indexOf(ik ? ikIndex_ : transformIndex_, name);  // the last of a repeated name
    if (index < 0) {
      warn("%s: no such constraint", ctx.c_str());
      continue;
    }
    CurveTimeline tl;
    tl.target = index;
    tl.on = ik ? TimelineTarget::Ik : TimelineTarget::Transform;
    bool ok;
    if (ik) {
      const IkConstraintData& c = d_.ikConstraints[index];
      tl.channels = 2;
      tl.props[0] = Property::IkMix, tl.props[1] = Property::IkSoftness;
      ok = readCurveTimeline(keys, tl, ctx, [&](const json& k, float* out) {
        out[0] = num(k, "mix", 1, ctx);
        out[1] = num(k, "softness", 0, ctx) * scale_;
        // The flags can't be blended like numbers, so they go to lists of their own, one entry per
        // key kept.
        tl.bend.push_back(flag(k, "bendPositive", true, ctx) ? 1 : -1);
        tl.compress.push_back(flag(k, "compress", false, ctx));
        tl.stretch.push_back(flag(k, "stretch", false, ctx));
        (void)c;
      });
    } else {
      tl.channels = 6;
      static constexpr Property kMixes[6] = {Property::MixRotate, Property::MixX,      Property::MixY,
                                             Property::MixScaleX, Property::MixScaleY, Property::MixShearY};
      std::copy_n(kMixes, 6, tl.props);
      ok = readCurveTimeline(keys, tl, ctx, [&](const json& k, float* out) {
        if (major_ >= 4) {
          out[0] = num(k, "mixRotate", 1, ctx);
          out[1] = num(k, "mixX", 1, ctx);
          // The second axis follows the first when it isn't given: a key with only "mixX": 0.5
          // gets 0.5 for both x and y and 1 for the rest. This makes the order of these lines
          // matter.
          out[2] = num(k, "mixY", out[1], ctx);
          out[3] = num(k, "mixScaleX", 1, ctx);
          out[4] = num(k, "mixScaleY", out[3], ctx);
          out[5] = num(k, "mixShearY", 1, ctx);
        } else {
          out[0] = num(k, "rotateMix", 1, ctx);
          // Older files have one mix for both axes of translation, and likewise for scale, so it
          // is written to both channels.
          out[1] = out[2] = num(k, "translateMix", 1, ctx);
          out[3] = out[4] = num(k, "scaleMix", 1, ctx);
          out[5] = num(k, "shearMix", 1, ctx);
        }
      });
    }
    if (ok) anim.curves.push_back(std::move(tl));
  }
}

// Keys of vertex offsets for one attachment: { time, offset, vertices, curve }.
// Unweighted offsets add to the setup vertices, weighted ones to each bone
// reference's position; numbers not given are 0.
void Loader::readDeformTimeline(Animation& anim, const std::string& skinName, const std::string& slotName,
                                const std::string& attName, const json& keys) {
  std::string ctx = "animation '" + shownText(anim.name) + "' deform '" + shownText(skinName) + "/" +
                    shownText(slotName) + "/" + shownText(attName) + "'";
  const Skin* skin = d_.findSkin(skinName);
  int slot = d_.findSlot(slotName);
  // Linked meshes have been added to their skins by this time, so deform keys can address them
  // like ordinary meshes.
  const Attachment* att = skin && slot >= 0 ? skin->find(slot, attName) : nullptr;
  if (!att || att->type == AttachmentType::Region || att->type == AttachmentType::Point) {
    warn("%s: no such mesh", ctx.c_str());
    return;
  }
  if (!keys.is_array()) {
    warn("%s: keys are not an array", ctx.c_str());
    return;
  }
  if (!takeKeys(keys)) return;
  DeformTimeline tl;
  tl.slot = slot;
  tl.attachment = att;
  // The size of the attachment's offset list; each key must fit within it.
  const size_t n = att->deformSize();
  std::vector<const json*> objs;
  for (const json& k : keys) {
    if (!k.is_object()) continue;
    std::vector<float> given;
    // A key without "vertices" is valid and keeps an empty list, whereas a list with a bad entry
    // drops the key.
    if (k.contains("vertices") && !floats(k, "vertices", given)) {
      warn("%s: vertices are not numbers; key left out", ctx.c_str());
      continue;
    }
    float start = num(k, "offset", 0, ctx);
    // Each key stores only a run of numbers and where it starts. With n = 8, four numbers from
    // offset 4 fit exactly, and from offset 6 they would end at 10 and the key is left out.
    if (start < 0 || start != std::floor(start) || start + given.size() > n) {
      warn("%s: %zu vertex numbers from %g do not fit %zu; key left out", ctx.c_str(), given.size(), start, n);
      continue;
    }
    for (float& g : given) g *= scale_;
    float t = std::max(num(k, "time", 0, ctx), tl.times.empty() ? -INFINITY : tl.times.back());
    tl.times.push_back(t);
    tl.starts.push_back(static_cast<uint32_t>(start));
    tl.offsets.push_back(std::move(given));
    objs.push_back(&k);
  }
  if (tl.times.empty()) return;
  tl.curves.resize(tl.times.size());
  // The curve describes progress from 0 at this key to 1 at the next, so one curve serves all the
  // offsets. An unusable curve has been logged and stays linear, hence the ignored result.
  for (size_t i = 0; i + 1 < objs.size(); ++i)
    readCurve(*objs[i], 0, tl.times[i], tl.times[i + 1], 0, 1, tl.curves[i], ctx);
  anim.deforms.push_back(std::move(tl));
}

// Older files: { skin: { slot: { attachment: [keys] } } }; newer files add a
// level: { skin: { slot: { attachment: { "deform": [keys] } } } }.
void Loader::readDeformSection(Animation& anim, const json& v, bool newer) {
  if (!v.is_object()) return;
  for (auto& [skin, slots] : v.items()) {
    if (!slots.is_object()) continue;
    for (auto& [slot, atts] : slots.items()) {
      if (!atts.is_object()) continue;
      for (auto& [att, body] : atts.items()) {
        if (!newer) {
          readDeformTimeline(anim, skin, slot, att, body);
          continue;
        }
        if (!body.is_object()) continue;
        // Newer files can hold several kinds of timeline per attachment; only "deform" is read and
        // the others are reported once per kind.
        for (auto& [kind, keys] : body.items()) {
          if (kind == "deform")
            readDeformTimeline(anim, skin, slot, att, keys);
          else
            skipKind("'" + shownText(kind) + "' attachment timelines");
        }
      }
    }
  }
}

void Loader::readEventTimeline(Animation& anim, const json& keys) {
  if (!keys.is_array() || !takeKeys(keys)) return;
  std::string ctx = "animation '" + shownText(anim.name) + "' events";
  for (const json& k : keys) {
    if (!k.is_object()) {
      warn("%s: an event key is not an object; left out", ctx.c_str());
      continue;
    }
    std::string name = text(k, "name", "", ctx);
    // The declaration supplies the default of every field the key leaves out, so events must have
    // been read before the animations.
    const EventData* ed = d_.findEvent(name);
    if (!ed) {
      warn("%s: event '%s' is not declared; left out", ctx.c_str(), shownText(name).c_str());
      continue;
    }
    Event e;
    e.data = ed;
    e.time = num(k, "time", 0, ctx);
    // Clamped to a range that fits an int, because casting a larger float would be undefined.
    e.intValue = static_cast<int>(std::clamp(num(k, "int", static_cast<float>(ed->intValue), ctx), -2e9f, 2e9f));
    e.floatValue = num(k, "float", ed->floatValue, ctx);
    e.stringValue = text(k, "string", ed->stringValue, ctx);
    e.volume = num(k, "volume", ed->volume, ctx);
    e.balance = num(k, "balance", ed->balance, ctx);
    anim.events.push_back(std::move(e));
  }
  // Event keys aren't held to ascending order while reading, so they are sorted here. A stable
  // sort keeps events at the same time in file order, and afterwards the last one has the latest
  // time.
  std::stable_sort(anim.events.begin(), anim.events.end(),
                   [](const Event& x, const Event& y) { return x.time < y.time; });
}

void Loader::readDrawOrder(Animation& anim, const json& keys) {
  if (!keys.is_array() || !takeKeys(keys)) return;
  const int n = static_cast<int>(d_.slots.size());
  for (const json& k : keys) {
    if (!k.is_object()) continue;
    float t =
        std::max(num(k, "time", 0, "draw order"), anim.drawOrder.times.empty() ? 0.0f : anim.drawOrder.times.back());
    // An order left empty stands for the setup order. A key without "offsets" uses it on purpose
    // and a bad key falls back to it.
    std::vector<int> order;
    auto offs = k.find("offsets");
    if (offs != k.end() && offs->is_array()) {
      // Each named slot moves by its offset; the others keep their relative
      // order in the remaining places.
      drawOrderPlaces_ += size_t(n);
      if (over(drawOrderPlaces_, limits_.drawOrderPlaces, "slot places in draw-order keys")) return;
      // -1 marks a place that is still free.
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
        // The size of the offset is checked first, so the cast to int can't overflow; anything
        // larger than the slot count becomes an invalid place.
        int to = std::fabs(off) <= n ? slot + static_cast<int>(off) : -1;
        // Requires the entries in ascending setup order, each slot once, with a free place inside
        // the list. An unknown slot is -1 and fails the first test.
        if (slot < original || to < 0 || to >= n || order[to] != -1) {
          ok = false;
          break;
        }
        while (original != slot) unchanged.push_back(original++);
        // Example with slots a, b, c, d and c moved by -2: a and b go to unchanged, c takes place
        // 0, and original moves on to d, which then joins unchanged. Filling the free places from
        // the end gives d, b, a, so the order is c, a, b, d.
        order[to] = original++;
      }
      while (ok && original < n) unchanged.push_back(original++);
      for (int i = n - 1; ok && i >= 0; --i)
        if (order[i] == -1) {
          // There are as many unchanged slots as free places, because each moved slot took exactly
          // one of both. back() therefore never meets an empty list.
          order[i] = unchanged.back();
          unchanged.pop_back();
        }
      if (!ok) {
        warn("animation '%s': bad draw order key at %g; setup order used", shownText(anim.name).c_str(), t);
        order.clear();
      }
    }
    // Stored even for a bad key, so the order changes back to setup at that time instead of
    // keeping the previous key's order.
    anim.drawOrder.times.push_back(t);
    anim.drawOrder.orders.push_back(std::move(order));
  }
}

void Loader::readAnimation(const std::string& name, const json& o) {
  Animation anim;
  anim.name = name;
  // Collects the time of the last key over all timelines, including those that aren't played; it
  // becomes the duration.
  float latest = 0;
  for (auto& [section, v] : o.items()) {
    if (section == "bones" || section == "slots") {
      if (!v.is_object()) continue;
      bool bones = section == "bones";
      for (auto& [target, timelines] : v.items()) {
        // The unfinished animation can simply be dropped here, as a refusal discards the whole
        // skeleton.
        if (refused_) return;
        int index = bones ? d_.findBone(target) : d_.findSlot(target);
        std::string ctx =
            "animation '" + shownText(name) + "' " + (bones ? "bone '" : "slot '") + shownText(target) + "'";
        if (index < 0) {
          warn("%s does not exist", ctx.c_str());
          continue;
        }
        if (!timelines.is_object()) continue;
        for (auto& [kind, keys] : timelines.items()) {
          bool known =
              bones ? readBoneTimeline(anim, index, kind, keys, ctx) : readSlotTimeline(anim, index, kind, keys, ctx);
          if (!known) {
            skipKind("'" + shownText(kind) + "' timelines");
            // Kinds that aren't played still count towards the length, so the animation doesn't
            // end early.
            latest = std::max(latest, latestKeyTime(keys, 0));
          }
        }
      }
    } else if (section == "drawOrder" || section == "draworder") {
      readDrawOrder(anim, v);
    } else if (section == "ik" || section == "transform") {
      readConstraintTimelines(anim, v, section == "ik");
    } else if (section == "path") {
      readPathTimelines(anim, v);
    } else if (section == "deform" || section == "ffd") {
      readDeformSection(anim, v, false);
    } else if (section == "attachments") {
      readDeformSection(anim, v, true);
    } else if (section == "events") {
      readEventTimeline(anim, v);
    } else {
      // events, ik, transform, path, deform, attachments (newer deform)...
      skipKind("'" + shownText(section) + "' timelines");
      latest = std::max(latest, latestKeyTime(v, 0));
    }
  }
  // back() is valid on each list because timelines without keys are never stored.
  for (const CurveTimeline& t : anim.curves) latest = std::max(latest, t.times.back());
  for (const AttachmentTimeline& t : anim.attachments) latest = std::max(latest, t.times.back());
  if (!anim.drawOrder.times.empty()) latest = std::max(latest, anim.drawOrder.times.back());
  for (const DeformTimeline& t : anim.deforms) latest = std::max(latest, t.times.back());
  for (const FlipTimeline& t : anim.flips) latest = std::max(latest, t.times.back());
  if (!anim.events.empty()) latest = std::max(latest, anim.events.back().time);
  anim.duration = latest;
  // The name is indexed before the move empties it, and while size() is still the position of the
  // new animation.
  d_.animationIndex.emplace(anim.name, int(d_.animations.size()));
  d_.animations.push_back(std::move(anim));
}

std::vector<int> Loader::boneList(const json& o, const std::string& ctx) {
  std::vector<int> out;
  auto it = o.find("bones");
  if (it == o.end() || !it->is_array()) return out;
  for (const json& b : *it) {
    int i = b.is_string() ? d_.findBone(b.get<std::string>()) : -1;
    if (i < 0) {
      warn("%s: bone %s does not exist; left out", ctx.c_str(), shownText(b.dump()).c_str());
      // One unknown bone empties the whole list. The callers treat an empty list as unusable, so a
      // constraint never runs on only some of its bones.
      return {};
    }
    out.push_back(i);
  }
  return out;
}

void Loader::readConstraints(const json& root) {
  int order = 0;  // without "order" numbers, constraints run in the order listed
  size_t count = 0;
  // The three kinds share one limit and are counted together before the first is read.
  for (const char* kind : {"ik", "transform", "path"})
    if (auto it = root.find(kind); it != root.end() && it->is_array()) count += it->size();
  if (over(count, limits_.constraints, "constraints (ik, transform and path)")) return;
  auto list = [&](const char* key) -> const json* {
    auto it = root.find(key);
    if (it == root.end() || it->is_null()) return nullptr;
    if (!it->is_array()) {
      warn("'%s' is not an array", key);
      return nullptr;
    }
    return &*it;
  };
  // What every constraint starts with: its name (for messages), its place in
  // the update order and its bones. Returns the context for messages.
  auto head = [&](const json& o, const char* kind, auto& c) {
    c.name = text(o, "name", "", kind);
    std::string ctx = std::string(kind) + " '" + shownText(c.name) + "'";
    // An explicit "order" wins; otherwise the running number is used, which goes on across the
    // kinds: two IK constraints and then a transform get 0, 1 and 2. It also advances for
    // constraints that are left out later.
    c.order = static_cast<int>(num(o, "order", static_cast<float>(order), ctx));
    ++order;
    c.bones = boneList(o, ctx);
    return ctx;
  };
  // Is `bone`, or a bone it hangs from, one of `bones`? A target moved by
  // its own constraint would chase itself.
  std::vector<char> marked(d_.bones.size(), 0);
  // Marks the constrained bones and walks from `bone` up to its root. Only the marks that were set
  // are cleared again, so the shared array is ready for the next call without a full reset.
  auto hangsBelow = [&](int bone, const std::vector<int>& bones) {
    for (int b : bones) marked[size_t(b)] = 1;
    bool below = false;
    for (int t = bone; t >= 0 && !below; t = d_.bones[t].parent) below = marked[size_t(t)];
    for (int b : bones) marked[size_t(b)] = 0;
    return below;
  };
  if (const json* ik = list("ik")) {
    for (const json& o : *ik) {
      if (!o.is_object()) continue;
      IkConstraintData c;
      std::string ctx = head(o, "ik", c);
      int target = d_.findBone(text(o, "target", "", ctx));
      if (c.bones.empty() || c.bones.size() > 2 || target < 0) {
        warn("%s: needs one or two bones and a target bone; left out", ctx.c_str());
        continue;
      }
      // With two bones the solver's chain has to be a direct parent and child, listed in that
      // order.
      if (c.bones.size() == 2 && d_.bones[c.bones[1]].parent != c.bones[0]) {
        warn("%s: the second bone is not a child of the first; left out", ctx.c_str());
        continue;
      }
      if (hangsBelow(target, c.bones)) {
        warn("%s: the target hangs below the constrained bones; left out", ctx.c_str());
        continue;
      }
      c.target = target;
      c.mix = num(o, "mix", 1, ctx);
      c.softness = num(o, "softness", 0, ctx) * scale_;
      c.bendDirection = flag(o, "bendPositive", true, ctx) ? 1 : -1;
      c.compress = flag(o, "compress", false, ctx);
      c.stretch = flag(o, "stretch", false, ctx);
      c.uniform = flag(o, "uniform", false, ctx);
      d_.ikConstraints.push_back(std::move(c));
    }
  }
  if (const json* tr = list("transform")) {
    for (const json& o : *tr) {
      if (!o.is_object()) continue;
      TransformConstraintData c;
      std::string ctx = head(o, "transform", c);
      int target = d_.findBone(text(o, "target", "", ctx));
      if (c.bones.empty() || target < 0) {
        warn("%s: needs bones and a target bone; left out", ctx.c_str());
        continue;
      }
      if (hangsBelow(target, c.bones)) {
        warn("%s: the target hangs below (or is) a constrained bone; left out", ctx.c_str());
        continue;
      }
      c.target = target;
      c.local = flag(o, "local", false, ctx);
      c.relative = flag(o, "relative", false, ctx);
      c.offsetRotation = num(o, "rotation", 0, ctx);
      c.offsetX = num(o, "x", 0, ctx) * scale_;
      c.offsetY = num(o, "y", 0, ctx) * scale_;
      c.offsetScaleX = num(o, "scaleX", 0, ctx);
      c.offsetScaleY = num(o, "scaleY", 0, ctx);
      c.offsetShearY = num(o, "shearY", 0, ctx);
      if (major_ >= 4) {
        c.mixRotate = num(o, "mixRotate", 1, ctx);
        c.mixX = num(o, "mixX", 1, ctx);
        // As in the timelines, y follows x unless the file gives its own value.
        c.mixY = num(o, "mixY", c.mixX, ctx);
        c.mixScaleX = num(o, "mixScaleX", 1, ctx);
        c.mixScaleY = num(o, "mixScaleY", c.mixScaleX, ctx);
        c.mixShearY = num(o, "mixShearY", 1, ctx);
      } else {
        c.mixRotate = num(o, "rotateMix", 1, ctx);
        c.mixX = c.mixY = num(o, "translateMix", 1, ctx);
        c.mixScaleX = c.mixScaleY = num(o, "scaleMix", 1, ctx);
        c.mixShearY = num(o, "shearMix", 1, ctx);
      }
      d_.transformConstraints.push_back(std::move(c));
    }
  }
  if (const json* paths = list("path")) {
    for (const json& o : *paths) {
      if (!o.is_object()) continue;
      using PC = PathConstraintData;
      PC c;
      std::string ctx = head(o, "path", c);
      // The target of a path constraint is a slot, not a bone; the check below therefore uses the
      // bone that carries the slot.
      int target = d_.findSlot(text(o, "target", "", ctx));
      if (c.bones.empty() || target < 0) {
        warn("%s: needs bones and a target slot; left out", ctx.c_str());
        continue;
      }
      if (hangsBelow(d_.slots[target].bone, c.bones)) {
        warn("%s: the target slot hangs below a constrained bone; left out", ctx.c_str());
        continue;
      }
      c.target = target;
      std::string pm = text(o, "positionMode", "percent", ctx), sm = text(o, "spacingMode", "length", ctx),
                  rm = text(o, "rotateMode", "tangent", ctx);
      // An unknown mode text quietly takes the default, here and for the two modes below.
      c.positionMode = pm == "fixed" ? PC::Position::Fixed : PC::Position::Percent;
      c.spacingMode = sm == "fixed"          ? PC::Spacing::Fixed
                      : sm == "percent"      ? PC::Spacing::Percent
                      : sm == "proportional" ? PC::Spacing::Proportional
                                             : PC::Spacing::Length;
      c.rotateMode = rm == "chain"        ? PC::Rotate::Chain
                     : rm == "chainScale" ? PC::Rotate::ChainScale
                                          : PC::Rotate::Tangent;
      c.offsetRotation = num(o, "rotation", 0, ctx);
      c.position = num(o, "position", 0, ctx);
      // Only a fixed position is a distance and takes the load scale; a percentage must stay as it
      // is. The spacing below is treated the same way, and readPathTimelines has to apply the same
      // rule to its keys.
      if (c.positionMode == PC::Position::Fixed) c.position *= scale_;
      c.spacing = num(o, "spacing", 0, ctx);
      if (c.spacingMode == PC::Spacing::Length || c.spacingMode == PC::Spacing::Fixed) c.spacing *= scale_;
      if (major_ >= 4) {
        c.mixRotate = num(o, "mixRotate", 1, ctx);
        c.mixX = num(o, "mixX", 1, ctx);
        c.mixY = num(o, "mixY", c.mixX, ctx);
      } else {
        c.mixRotate = num(o, "rotateMix", 1, ctx);
        c.mixX = c.mixY = num(o, "translateMix", 1, ctx);
      }
      d_.pathConstraints.push_back(std::move(c));
    }
  }
  // Built after the last constraint is stored, so the positions are final. Constraint names aren't
  // required to be unique: each assignment overwrites the one before, and timelines reach the last
  // constraint of a repeated name.
  for (size_t i = 0; i < d_.ikConstraints.size(); ++i) ikIndex_[d_.ikConstraints[i].name] = int(i);
  for (size_t i = 0; i < d_.transformConstraints.size(); ++i) transformIndex_[d_.transformConstraints[i].name] = int(i);
  for (size_t i = 0; i < d_.pathConstraints.size(); ++i) pathIndex_[d_.pathConstraints[i].name] = int(i);
  auto physics = root.find("physics");
  if (physics != root.end() && physics->is_array() && !physics->empty()) skipKind("'physics' constraints");
}

// Path constraint keys: { name: { position: [...], spacing: [...], mix: [...] } }.
void Loader::readPathTimelines(Animation& anim, const json& v) {
  if (!v.is_object()) return;
  for (auto& [name, kinds] : v.items()) {
    if (refused_) return;
    std::string ctx = "animation '" + shownText(anim.name) + "' path '" + shownText(name) + "'";
    int index = indexOf(pathIndex_, name);
    if (index < 0 || !kinds.is_object()) {
      warn("%s: no such constraint", ctx.c_str());
      continue;
    }
    const PathConstraintData& pc = d_.pathConstraints[index];
    for (auto& [kind, keys] : kinds.items()) {
      CurveTimeline tl;
      tl.target = index;
      tl.on = TimelineTarget::Path;
      bool ok = false;
      if (kind == "position" || kind == "spacing") {
        bool position = kind == "position";
        // The unit follows the constraint's mode, not the key: at a load scale of 0.5 a fixed
        // position of 100 becomes 50, while a percent position is multiplied by 1.
        float unit = (position ? pc.positionMode == PathConstraintData::Position::Fixed
                               : pc.spacingMode == PathConstraintData::Spacing::Length ||
                                     pc.spacingMode == PathConstraintData::Spacing::Fixed)
                         ? scale_
                         : 1;
        tl.props[0] = position ? Property::PathPosition : Property::PathSpacing;
        ok = readCurveTimeline(keys, tl, ctx, [&](const json& k, float* out) {
          const char* field = position ? "position" : "spacing";
          // The field named after the timeline is preferred, and "value" is read when it is
          // absent.
          out[0] = num(k, k.contains(field) ? field : "value", 0, ctx) * unit;
        });
      } else if (kind == "mix") {
        tl.channels = 3;
        tl.props[0] = Property::PathMixRotate, tl.props[1] = Property::PathMixX, tl.props[2] = Property::PathMixY;
        ok = readCurveTimeline(keys, tl, ctx, [&](const json& k, float* out) {
          if (major_ >= 4) {
            out[0] = num(k, "mixRotate", 1, ctx);
            out[1] = num(k, "mixX", 1, ctx);
            out[2] = num(k, "mixY", out[1], ctx);
          } else {
            out[0] = num(k, "rotateMix", 1, ctx);
            out[1] = out[2] = num(k, "translateMix", 1, ctx);
          }
        });
      } else {
        skipKind("'" + shownText(kind) + "' path timelines");
        continue;
      }
      if (ok) anim.curves.push_back(std::move(tl));
    }
  }
}

void Loader::readEvents(const json& root) {
  auto it = root.find("events");
  if (it == root.end() || !it->is_object()) return;
  for (auto& [name, o] : it->items()) {
    // The first event of a name stays and entries that aren't objects are passed over, both
    // without a message.
    if (!o.is_object() || d_.findEvent(name)) continue;
    std::string ctx = "event '" + shownText(name) + "'";
    auto e = std::make_unique<EventData>();
    e->name = name;
    e->intValue = static_cast<int>(std::clamp(num(o, "int", 0, ctx), -2e9f, 2e9f));
    e->floatValue = num(o, "float", 0, ctx);
    e->stringValue = text(o, "string", "", ctx);
    e->audioPath = text(o, "audio", "", ctx);
    e->volume = num(o, "volume", 1, ctx);
    e->balance = num(o, "balance", 0, ctx);
    d_.eventIndex.emplace(e->name, int(d_.events.size()));
    d_.events.push_back(std::move(e));
  }
}

void Loader::readAnimations(const json& root) {
  auto it = root.find("animations");
  if (it == root.end()) return;
  if (!it->is_object()) {
    warn("'animations' is not an object");
    return;
  }
  if (over(it->size(), limits_.animations, "animations")) return;
  for (auto& [name, o] : it->items()) {
    if (refused_) return;
    if (!o.is_object()) {
      warn("animation '%s' is not an object", shownText(name).c_str());
      continue;
    }
    // Runs after the bones, slots, skins, constraints and events are complete, since the timelines
    // refer to all of them by index or pointer.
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
    d_.width = num(*sk, "width", 0, "skeleton");
    d_.height = num(*sk, "height", 0, "skeleton");
  }
  auto bones = root.find("bones");
  if (bones == root.end() || !bones->is_array()) {
    warn("no 'bones' array");
    return false;
  }
  // The version picks the pose model. The oldest exports say none; a file
  // without one that uses a newer field is read as 3.x.
  int major = 0, minor = 0;
  // "4.1.23" gives 4 and 1, and "3" alone gives 3 with minor 0. A text that doesn't start with a
  // positive number counts as not understood.
  if (std::sscanf(d_.version.c_str(), "%d.%d", &major, &minor) < 1 || major <= 0) {
    if (!d_.version.empty())
      warn("version '%s' not understood; read as the oldest format", shownText(d_.version).c_str());
    major = 2, minor = 1;
    bool newer = false;
    // Signs of a newer file are skins given as an array, or a bone with "transform" or "inherit".
    // One of them is enough.
    auto skins = root.find("skins");
    if (skins != root.end() && skins->is_array()) newer = true;
    for (const json& b : *bones)
      if (b.is_object() && (b.contains("transform") || b.contains("inherit"))) newer = true;
    if (newer) major = 3, minor = 8;
  }
  // Must be set before the first reader runs, because bones, constraints and curves are read
  // differently depending on the version.
  major_ = major;
  minor_ = minor;
  d_.model = major_ <= 2 ? PoseModel::V2 : major_ == 3 ? PoseModel::V3 : PoseModel::V4;
  d_.holdBeforeFirstKey = major_ <= 2;
  // The order of the calls from here on is fixed: slots look up bones, skins look up slots and
  // bones, constraints look up bones and slots, and animations need all of these and the events.
  readBones(root);
  if (refused_) return false;
  if (d_.bones.empty()) {
    warn("no usable bones");
    return false;
  }
  // Each reader stops as soon as a limit is passed.
  readSlots(root);
  if (!refused_) readSkins(root);
  if (!refused_) readConstraints(root);
  if (!refused_) readEvents(root);
  if (!refused_) readAnimations(root);
  // False after a refusal even if most of the data was read; the caller then discards the whole
  // skeleton.
  return !refused_;
}

}  // namespace

namespace {

// Builds the tree as the plain parser does, counting values and reckoning
// the memory the tree takes; past either limit it stops the parse. The
// reckoning follows what the tree allocates: a text longer than the
// in-place buffer of a string, a heap block for every text, object and
// array, a map node for every member of an object, and array slots at
// twice their size (the room a growing array keeps ahead), each heap block
// with the allocator's own 16 bytes.
class CountingSax {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<json>;
  CountingSax(json& root, size_t limit, size_t byteLimit) : dom_(root, false), limit_(limit), byteLimit_(byteLimit) {}
  size_t values = 0, bytes = 0;
  bool overBytes() const { return bytes > byteLimit_; }

  bool null() { return more(0) && dom_.null(); }
  bool boolean(bool v) { return more(0) && dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return more(0) && dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return more(0) && dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) { return more(0) && dom_.number_float(v, s); }
  bool string(json::string_t& v) { return more(block(sizeof(json::string_t)) + text(v.size())) && dom_.string(v); }
  bool binary(json::binary_t& v) { return more(block(sizeof(json::binary_t)) + block(v.size())) && dom_.binary(v); }
  bool start_object(size_t n) {
    inArray_.push_back(false);
    return more(block(sizeof(json::object_t)), true) && dom_.start_object(n);
  }
  bool key(json::string_t& k) {
    // The member's node holds its key and value.
    bytes += block(kMapNodeHeader + sizeof(json::string_t) + sizeof(json)) + text(k.size());
    return !overBytes() && dom_.key(k);
  }
  bool end_object() {
    inArray_.pop_back();
    return dom_.end_object();
  }
  bool start_array(size_t n) {
    inArray_.push_back(true);
    return more(block(sizeof(json::array_t)), true) && dom_.start_array(n);
  }
  bool end_array() {
    inArray_.pop_back();
    return dom_.end_array();
  }
  bool parse_error(size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    return dom_.parse_error(at, token, e);
  }

 private:
  static constexpr size_t kMapNodeHeader = 32;  // colour and three links of a tree node
  static size_t block(size_t n) { return (n + 8 + 15) / 16 * 16; }
  // A text's own heap block when it does not fit in the string's buffer.
  static size_t text(size_t length) { return length < 16 ? 0 : block(length + 1); }

  // A value of `own` bytes, in the container open now (`opened`: the value
  // is that container, already pushed).
  bool more(size_t own, bool opened = false) {
    const size_t depth = inArray_.size() - (opened ? 1 : 0);
    const bool inArray = depth > 0 && inArray_[depth - 1];
    bytes += own + (inArray ? 2 * sizeof(json) : depth == 0 ? sizeof(json) : 0);
    return ++values <= limit_ && !overBytes();
  }

  Dom dom_;
  size_t limit_, byteLimit_;
  std::vector<bool> inArray_;  // the open containers, innermost last
};

}  // namespace

std::shared_ptr<SkeletonData> loadSkeletonJson(std::string_view text, std::shared_ptr<Atlas> atlas, float scale,
                                               const std::string& what) {
  // Parsing stops at the first value past the limit, so a hostile file never
  // grows a huge tree; the file is then refused.
  const size_t maxValues = skeletonLimits().jsonValues, maxBytes = skeletonLimits().jsonBytes;
  json root;
  CountingSax sax(root, maxValues, maxBytes);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &sax);
  if (sax.values > maxValues) {
    logWarn("skeleton %s: more than %zu values in the file, the limit of a skeleton; not loaded", what.c_str(),
            maxValues);
    return nullptr;
  }
  if (sax.overBytes()) {
    logWarn("skeleton %s: its values would take more than %zu MB, the limit of a skeleton; not loaded", what.c_str(),
            maxBytes >> 20);
    return nullptr;
  }
  if (!parsed) root = json(json::value_t::discarded);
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
