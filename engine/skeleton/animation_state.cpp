/*
 * Plays skeleton animations on numbered tracks and writes their values into a Skeleton. The two
 * prepare methods build tables ahead of time so that sampling stays cheap. Each track holds a
 * queue whose front entry plays, with at most one older entry fading out beneath it. A frame calls
 * update, which moves the clocks, switches entries and collects events, and then apply, which
 * writes the pose track by track, later tracks over earlier ones. Events wait in pending_ until
 * dispatch, when the tracks are in order again, so a listener may call back into the state.
 */
#include "engine/skeleton/animation_state.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/log.h"

namespace eng::spine {

// --- Curves --------------------------------------------------------------------

namespace {

// One coordinate of a cubic whose ends are fixed at 0 and 1, so the term of the first end drops
// out. With handles 0 and 1, t = 0.5 gives 0.375 + 0.125 = 0.5.
inline float bezier(float t, float c1, float c2) {
  float u = 1 - t;
  return 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t;
}

// Derivative of bezier by t, used for the Newton steps in solveIn.
inline float bezierSlope(float t, float c1, float c2) {
  float u = 1 - t;
  return 3 * u * u * c1 + 6 * u * t * (c2 - c1) + 3 * t * t * (1 - c2);
}

// Parameter t in lo..hi with x(t) = p, x(lo) <= p <= x(hi): Newton steps
// kept inside a shrinking bracket.
inline float solveIn(float p, float lo, float hi, float c1, float c2, float t) {
  // The cap bounds the work where the tolerance is not reached; the last t is then good enough to
  // return.
  for (int i = 0; i < 24; ++i) {
    float err = bezier(t, c1, c2) - p;
    if (std::fabs(err) < 1e-6f) break;  // float rounding sits near 1e-7
    // The curve rises inside the bracket, so a value too large means t is past the answer and
    // becomes the new upper end.
    if (err > 0)
      hi = t;
    else
      lo = t;
    float slope = bezierSlope(t, c1, c2);
    float next = slope > 1e-6f ? t - err / slope : (lo + hi) * 0.5f;
    // Newton may jump out of the bracket, and halving it instead keeps the search converging. The
    // negated test also catches a NaN.
    if (!(next > lo && next < hi)) next = (lo + hi) * 0.5f;
    t = next;
  }
  return t;
}

}  // namespace

// Flattens the keys into one row each: time, 1 / span to the next key, the channel values, then
// the differences to the next key. One channel with times 0 and 0.5 and values 10 and 30 gives the
// rows 0, 2, 10, 20 and 0.5, 0, 30, 0. The rows are copies, so this must run again after times,
// values or curve kinds change.
void CurveTimeline::prepare() {
  const size_t keys = times.size(), n = static_cast<size_t>(channels), stride = 2 + 2 * n;
  frames.assign(keys * stride, 0.0f);
  kinds.assign(keys * n, Curve::Linear);
  for (size_t i = 0; i < keys; ++i) {
    float* f = &frames[i * stride];
    f[0] = times[i];
    float span = i + 1 < keys ? times[i + 1] - times[i] : 0;
    // The last key, or two keys at the same time, get 0 here and avoid a division by zero.
    f[1] = span > 0 ? 1 / span : 0;
    for (size_t ch = 0; ch < n; ++ch) {
      f[2 + ch] = values[i * n + ch];
      if (i + 1 == keys) continue;
      float d = values[(i + 1) * n + ch] - values[i * n + ch];
      // Folds a rotation difference into -180..180 so the bone takes the shorter way: from 350 to
      // 10 is -340, which becomes 20.
      if (props[ch] == Property::Rotate && shortestRotation) d -= 360 * std::floor(d / 360 + 0.5f);
      f[2 + n + ch] = d;
      // Channels with no curve given stay linear.
      if (i * n + ch < curves.size()) kinds[i * n + ch] = curves[i * n + ch].kind;
    }
  }
}

// Builds the lookup tables for bezierAt. Curves that are not Bézier, or whose time handles leave
// 0..1, keep tCount at 0 and do without them. The order matters: the coefficients come first
// because quickStep reads them, and each table must be filled before the check that sets its mask.
void Curve::prepare() {
  tCount = 0;
  if (kind != Bezier || !(cx1 >= 0 && cx1 <= 1 && cx2 >= 0 && cx2 <= 1)) return;
  // Power form of the curve, x(t) = ((ax * t + bx) * t + cx) * t, and the same for y; cheaper to
  // evaluate than the handle form.
  cx = 3 * cx1, bx = 3 * (cx2 - cx1) - cx, ax = 1 - cx - bx;
  cy = 3 * cy1, by = 3 * (cy2 - cy1) - cy, ay = 1 - cy - by;
  tAt[0] = 0, tAt[kTable - 1] = 1;
  for (int i = 1; i + 1 < kTable; ++i) {
    float p = static_cast<float>(i) / (kTable - 1);
    // x(t) only rises, so the answer lies at or after the previous entry, which serves as the
    // lower end of the bracket.
    tAt[i] = solveIn(p, tAt[i - 1], 1, cx1, cx2, p);
  }
  tCount = kTable;
  // y and dy/dp at the Hermite table's points; an interval is used only
  // where it matches the full solve at its inner points.
  hermiteMask = 0;
  constexpr float kStep = 1.0f / (kYTable - 1);
  for (int i = 0; i < kYTable; ++i) {
    float p = i * kStep;
    float t = solveIn(p, 0, 1, cx1, cx2, p);
    yAt[i] = ((ay * t + by) * t + cy) * t;
    // Where the time curve is flat the slope is unbounded; the check below
    // then leaves the interval to the solve.
    float dx = (3 * ax * t + 2 * bx) * t + cx, dy = (3 * ay * t + 2 * by) * t + cy;
    // dy/dp is dy/dt over dx/dt. It is scaled by the step because hermite counts u from 0 to 1
    // across a single interval.
    slopeAt[i] = dx > 1e-3f ? dy / dx * kStep : 0;
  }
  for (int k = 0; k + 1 < kYTable; ++k) {
    bool ok = true;
    for (int j = 1; j < 8 && ok; ++j) {
      float u = j / 8.0f, p = (k + u) * kStep;
      float t = solveIn(p, 0, 1, cx1, cx2, p);
      float exact = ((ay * t + by) * t + cy) * t;
      // Seven inner points, at the eighths, must all agree before the interval may be read from
      // the table; the end points are table entries already.
      ok = std::fabs(hermite(k, u) - exact) < 1e-5f;
    }
    if (ok) hermiteMask |= 1u << k;
  }
  // Try the quick step across each interval against the full solve.
  solveMask = 0;
  // The sense is opposite to hermiteMask: a set bit means the quick step failed at one of nine
  // test points and the interval needs the full solve.
  for (int k = 0; k + 1 < kTable; ++k) {
    for (int j = 0; j <= 8; ++j) {
      float p = (k + j / 8.0f) / (kTable - 1);
      float exact = solveIn(p, tAt[k], tAt[k + 1], cx1, cx2, p);
      float quick;
      if (!quickStep(p, k, quick) || std::fabs(quick - exact) > 2e-6f) {
        solveMask |= static_cast<uint16_t>(1u << k);
        break;
      }
    }
  }
}

// Cubic Hermite between the y table's entries k and k + 1, u in 0..1.
float Curve::hermite(int k, float u) const {
  // At u = 0 this is yAt[k] and at u = 1 it is yAt[k + 1]. Halfway it is the mean of both plus an
  // eighth of slopeAt[k] - slopeAt[k + 1].
  float u2 = u * u, u3 = u2 * u;
  return (2 * u3 - 3 * u2 + 1) * yAt[k] + (u3 - 2 * u2 + u) * slopeAt[k] + (3 * u2 - 2 * u3) * yAt[k + 1] +
         (u3 - u2) * slopeAt[k + 1];
}

// One Newton step from the guess interpolated between table entries k and
// k + 1; false where the slope is too flat for it.
bool Curve::quickStep(float p, int k, float& t) const {
  float lo = tAt[k], hi = tAt[k + 1];
  t = lo + (hi - lo) * (p * (kTable - 1) - k);
  float err = ((ax * t + bx) * t + cx) * t - p, slope = (3 * ax * t + 2 * bx) * t + cx;
  // One step is accurate just from a close guess on a slope that is not flat. Written as a
  // negation so that a NaN is refused too.
  if (!(slope > 1e-2f && std::fabs(err) < 1e-2f)) return false;
  t = std::clamp(t - err / slope, lo, hi);
  return true;
}

float Curve::bezierAt(float p) const {
  // Cubic Bézier from (0,0) to (1,1). With both time handles inside the
  // segment x(t) only rises: the lookup brackets t, and a Newton step or two
  // from the interpolated guess finds it. Handles outside let x(t) run back:
  // the first t where x reaches p counts.
  float t;
  // Three ways, cheapest first: the Hermite table, one Newton step, then the full solve started
  // from the interpolated guess. The masks from prepare decide which one an interval may use.
  if (tCount == kTable && p >= 0 && p <= 1) {
    float fy = p * (kYTable - 1);
    // p = 1 would index one past the last interval; the limit places it at the end of that
    // interval, with u = 1.
    int ky = std::min(static_cast<int>(fy), kYTable - 2);
    if (hermiteMask >> ky & 1u) return hermite(ky, fy - ky);
    float f = p * (kTable - 1);
    int k = std::min(static_cast<int>(f), kTable - 2);
    if (!(solveMask >> k & 1u) && quickStep(p, k, t)) return ((ay * t + by) * t + cy) * t;
    t = solveIn(p, tAt[k], tAt[k + 1], cx1, cx2, tAt[k] + (tAt[k + 1] - tAt[k]) * (f - k));
    return ((ay * t + by) * t + cy) * t;
  } else if (cx1 >= 0 && cx1 <= 1 && cx2 >= 0 && cx2 <= 1) {
    // Reached when the tables were not built or p is outside 0..1: the same solve over the whole
    // curve.
    t = solveIn(p, 0, 1, cx1, cx2, p);
  } else {
    constexpr int kSteps = 16;
    float lo = 0, xlo = 0;
    // Stays 1, the end of the curve, if none of the sixteen steps encloses p.
    t = 1;
    for (int i = 1; i <= kSteps; ++i) {
      float hi = static_cast<float>(i) / kSteps, xhi = bezier(hi, cx1, cx2);
      // The first step whose ends enclose p is taken, which is what picks the earliest t when x
      // runs back and reaches p more than once.
      if (xlo <= p && p <= xhi) {
        t = solveIn(p, lo, hi, cx1, cx2, lo + (hi - lo) * 0.5f);
        break;
      }
      lo = hi, xlo = xhi;
    }
  }
  return bezier(t, cy1, cy2);
}

// --- Applying an animation -----------------------------------------------------

namespace {

// Index of the last key at or before t (t must not be before the first key).
// Timelines are short, so a forward scan beats a binary search up to a few
// dozen keys.
inline size_t keyAt(const std::vector<float>& times, float t) {
  const size_t n = times.size();
  const float* k = times.data();
  if (n <= 16) {
    // Starting at 1 makes the result the last key not after t: with keys 0, 1, 2 and t = 1 it is
    // key 1. Of keys sharing a time, the last one wins.
    size_t i = 1;
    while (i < n && k[i] <= t) ++i;
    return i - 1;
  }
  // A t before the first key would wrap round to a huge index here, which is why callers test for
  // that first.
  return static_cast<size_t>(std::upper_bound(k, k + n, t) - k) - 1;
}

// The shorter way round, in degrees.
inline float turn(float deg) { return deg - 360 * std::floor(deg / 360 + 0.5f); }

// Both tables are indexed by the numeric value of a Property, so their order must match the enum's
// and each other's.
constexpr float Bone::*kBoneField[] = {&Bone::rotation, &Bone::x,      &Bone::y,     &Bone::scaleX,
                                       &Bone::scaleY,   &Bone::shearX, &Bone::shearY};
constexpr float BoneData::*kSetupField[] = {&BoneData::rotation, &BoneData::x,      &BoneData::y,     &BoneData::scaleX,
                                            &BoneData::scaleY,   &BoneData::shearX, &BoneData::shearY};

template <typename C>
auto& colourChannel(C& c, Property p) {
  return p == Property::R ? c.r : p == Property::G ? c.g : p == Property::B ? c.b : c.a;
}

float& ikField(IkConstraint& c, Property p) { return p == Property::IkMix ? c.mix : c.softness; }
float ikSetup(const IkConstraintData& d, Property p) { return p == Property::IkMix ? d.mix : d.softness; }

// Any property not listed in the switch ends up at mixShearY, here and in transformSetup, so the
// two must change together.
float& transformField(TransformConstraint& c, Property p) {
  switch (p) {
    case Property::MixRotate:
      return c.mixRotate;
    case Property::MixX:
      return c.mixX;
    case Property::MixY:
      return c.mixY;
    case Property::MixScaleX:
      return c.mixScaleX;
    case Property::MixScaleY:
      return c.mixScaleY;
    default:
      return c.mixShearY;
  }
}

float transformSetup(const TransformConstraintData& d, Property p) {
  switch (p) {
    case Property::MixRotate:
      return d.mixRotate;
    case Property::MixX:
      return d.mixX;
    case Property::MixY:
      return d.mixY;
    case Property::MixScaleX:
      return d.mixScaleX;
    case Property::MixScaleY:
      return d.mixScaleY;
    default:
      return d.mixShearY;
  }
}

// Values of a curve timeline at `time`; false before its first key.
template <int N>
[[gnu::always_inline]] inline bool sampleN(const CurveTimeline& tl, float time, float* v, size_t& key) {
  // Must equal the row layout written by CurveTimeline::prepare. N is a compile-time constant so
  // the channel loops can be unrolled.
  constexpr size_t kStride = 2 + 2 * N;
  const size_t keys = tl.frames.size() / kStride;
  if (keys == 0) {
    // Keys made by hand without prepare(): work the same out here.
    const float* times = tl.times.data();
    if (time < times[0]) return false;
    size_t i = keyAt(tl.times, time);
    // The caller needs the key's index for values that jump from key to key and are not
    // interpolated.
    key = i;
    const float* from = tl.values.data() + i * N;
    for (int ch = 0; ch < N; ++ch) v[ch] = from[ch];
    if (i + 1 == keys) return true;
    // keyAt returns the last key not after time, so the next key is strictly later and the span is
    // not zero.
    const float p = (time - times[i]) / (times[i + 1] - times[i]);
    for (int ch = 0; ch < N; ++ch) {
      float d = from[N + ch] - from[ch];
      if (tl.props[ch] == Property::Rotate && tl.shortestRotation) d = turn(d);
      v[ch] += d * tl.curves[i * N + ch].apply(p);
    }
    return true;
  }
  const float* f = tl.frames.data();
  if (time < f[0]) return false;
  size_t i = 0;
  while (i + 1 < keys && f[(i + 1) * kStride] <= time) ++i;
  key = i;
  const float* k = f + i * kStride;
  // From the last key on, its values are held.
  if (i + 1 == keys) {
    for (int ch = 0; ch < N; ++ch) v[ch] = k[2 + ch];
    return true;
  }
  // The row stores 1 / span: for keys at 0.5 and 1 and time 0.75 this is 0.25 * 2 = 0.5.
  const float p = (time - k[0]) * k[1];
  const uint8_t* kinds = tl.kinds.data() + i * N;
  float amount = p;
  for (int ch = 0; ch < N; ++ch) {
    const uint8_t kind = kinds[ch];
    if (kind == Curve::Linear) {
      amount = p;
    } else if (kind == Curve::Stepped) {
      // A stepped key holds its own value until the next key, so none of the difference is added.
      amount = 0;
    } else {
      // Channels often share one curve (older files give one per key).
      const Curve* c = tl.curves.data() + i * N + ch;
      // The amount from the previous channel is reused when that channel was Bézier with the same
      // four handles. Testing ch == 0 first keeps c[-1] within this key's curves.
      if (ch == 0 || kinds[ch - 1] != Curve::Bezier || c->cx1 != c[-1].cx1 || c->cy1 != c[-1].cy1 ||
          c->cx2 != c[-1].cx2 || c->cy2 != c[-1].cy2)
        amount = c->apply(p);
    }
    v[ch] = k[2 + ch] + k[2 + N + ch] * amount;
  }
  return true;
}

[[gnu::always_inline]] inline bool sample(const CurveTimeline& tl, float time, float* v, size_t& key) {
  switch (tl.channels) {
    case 1:
      return sampleN<1>(tl, time, v, key);
    case 2:
      return sampleN<2>(tl, time, v, key);
    case 3:
      return sampleN<3>(tl, time, v, key);
    case 4:
      return sampleN<4>(tl, time, v, key);
    default:
      // A timeline must have 1, 2, 3, 4 or 6 channels, as any other count would be read with the
      // row length of six.
      return sampleN<6>(tl, time, v, key);
  }
}

// Before a timeline's first key: the setup value, or (older files) the value
// held from before, which after a whole loop is the loop's last value.
enum class Before : uint8_t { Setup, Keep, LoopEnd };

// Bone keys are relative to the setup pose: scales multiply it and everything else adds to it. A
// setup scale of 2 with a key of 1.5 gives 3, and a setup rotation of 30 with a key of 15 gives
// 45.
void applyBoneTimeline(const CurveTimeline& tl, Skeleton& sk, float time, float end, float alpha, Before before) {
  Bone& bone = sk.bones()[tl.target];
  const BoneData& setup = *bone.data;
  float v[CurveTimeline::kMaxChannels];
  size_t key;
  bool keyed = sample(tl, time, v, key);
  if (!keyed && before == Before::Keep) return;
  // An animation that has already looped carries on from its final values until the first key is
  // reached.
  if (!keyed && before == Before::LoopEnd) keyed = sample(tl, end, v, key);
  if (keyed && alpha >= 1) {  // the common case: a key's value over the setup pose
    for (int ch = 0; ch < tl.channels; ++ch) {
      const int p = static_cast<int>(tl.props[ch]);
      const float base = setup.*kSetupField[p];
      bone.*kBoneField[p] =
          tl.props[ch] == Property::ScaleX || tl.props[ch] == Property::ScaleY ? base * v[ch] : base + v[ch];
    }
    return;
  }
  for (int ch = 0; ch < tl.channels; ++ch) {
    const int p = static_cast<int>(tl.props[ch]);
    const float base = setup.*kSetupField[p];
    float target = !keyed                                                                 ? base
                   : tl.props[ch] == Property::ScaleX || tl.props[ch] == Property::ScaleY ? base * v[ch]
                                                                                          : base + v[ch];
    float& field = bone.*kBoneField[p];
    // Below full alpha the target is mixed into what the bone holds now, left by earlier tracks or
    // frames. Rotation goes the shorter way: from 170 to -170 at alpha 0.5 turns by 10 to 180, not
    // back through 0.
    if (alpha >= 1)
      field = target;
    else if (tl.props[ch] == Property::Rotate)
      field += turn(target - field) * alpha;
    else
      field += (target - field) * alpha;
  }
}

// Handles slot colours and the constraints. Unlike bone keys, these are absolute values that
// replace the setup value, which is used just when no key applies yet.
void applyOtherTimeline(const CurveTimeline& tl, Skeleton& sk, float time, float end, float alpha, Before before) {
  float v[CurveTimeline::kMaxChannels];
  size_t key = 0;
  bool keyed = sample(tl, time, v, key);
  if (!keyed && before == Before::Keep) return;
  if (!keyed && before == Before::LoopEnd) keyed = sample(tl, end, v, key);
  for (int ch = 0; ch < tl.channels; ++ch) {
    const Property p = tl.props[ch];
    float* field;
    float target;
    switch (tl.on) {
      case TimelineTarget::Slot: {
        Slot& slot = sk.slots()[tl.target];
        field = &colourChannel(slot.color, p);
        // A Bézier curve can overshoot its end values, so colours are brought back into 0..1.
        target = keyed ? std::clamp(v[ch], 0.0f, 1.0f) : colourChannel(slot.data->color, p);
        break;
      }
      case TimelineTarget::Ik: {
        IkConstraint& c = sk.ikConstraints()[tl.target];
        field = &ikField(c, p);
        target = keyed ? v[ch] : ikSetup(*c.data, p);
        break;
      }
      case TimelineTarget::Transform: {
        TransformConstraint& c = sk.transformConstraints()[tl.target];
        field = &transformField(c, p);
        target = keyed ? v[ch] : transformSetup(*c.data, p);
        break;
      }
      case TimelineTarget::Path: {
        PathConstraint& c = sk.pathConstraints()[tl.target];
        const PathConstraintData& d = *c.data;
        switch (p) {
          case Property::PathPosition:
            field = &c.position, target = d.position;
            break;
          case Property::PathSpacing:
            field = &c.spacing, target = d.spacing;
            break;
          case Property::PathMixRotate:
            field = &c.mixRotate, target = d.mixRotate;
            break;
          case Property::PathMixX:
            field = &c.mixX, target = d.mixX;
            break;
          default:
            field = &c.mixY, target = d.mixY;
            break;
        }
        if (keyed) target = v[ch];
        break;
      }
      default:
        return;
    }
    *field = alpha >= 1 ? target : *field + (target - *field) * alpha;
  }
  if (tl.on == TimelineTarget::Ik) {
    // Bend direction and the stretch switches jump from key to key.
    IkConstraint& c = sk.ikConstraints()[tl.target];
    // These switches ignore alpha: an entry that is barely faded in sets them in full.
    if (!keyed) {
      c.bendDirection = c.data->bendDirection, c.compress = c.data->compress, c.stretch = c.data->stretch;
    } else if (key < tl.bend.size()) {
      c.bendDirection = tl.bend[key], c.compress = tl.compress[key], c.stretch = tl.stretch[key];
    }
  }
}

void applyDeform(const DeformTimeline& tl, Skeleton& sk, float time, float end, float alpha, Before before) {
  Slot& slot = sk.slots()[tl.slot];
  // Offsets fit the vertices of one attachment. If the slot now shows one with another deform
  // source, the timeline is skipped.
  if (!slot.attachment || slot.attachment->deformSource != tl.attachment) return;
  const Attachment& a = *tl.attachment;
  const size_t n = a.deformSize();
  // Unweighted vertices are deformed in place; weighted ones get offsets.
  const float* base = a.weighted() ? nullptr : a.vertices.data();
  // Sampling at the end instead makes the tests below find a key, unless the first key lies after
  // the end.
  if (time < tl.times[0] && before == Before::LoopEnd) time = end;
  if (time < tl.times[0]) {
    if (before == Before::Keep) return;
    // An empty deform stands for the setup shape. It is also the result when the sizes differ, as
    // there is then nothing to blend from.
    if (alpha >= 1 || slot.deform.size() != n) {
      slot.deform.clear();
      return;
    }
    for (size_t i = 0; i < n; ++i) slot.deform[i] += ((base ? base[i] : 0) - slot.deform[i]) * alpha;
    return;
  }
  size_t k = keyAt(tl.times, time);
  const bool between = k + 1 < tl.times.size();
  float p = 0;
  if (between) p = tl.curves[k].apply((time - tl.times[k]) / (tl.times[k + 1] - tl.times[k]));
  // Starts from the undeformed shape, so that a blend with alpha below 1 has valid values to start
  // from.
  if (slot.deform.size() != n) {
    if (base)
      slot.deform.assign(base, base + n);
    else
      slot.deform.assign(n, 0.0f);
  }
  for (size_t i = 0; i < n; ++i) {
    // Offsets are interpolated first, then added to the base: base 10 with offsets 4 and 8 at p =
    // 0.5 gives 16.
    float from = tl.offsetAt(k, i);
    float off = between ? from + (tl.offsetAt(k + 1, i) - from) * p : from;
    float target = (base ? base[i] : 0) + off;
    slot.deform[i] = alpha >= 1 ? target : slot.deform[i] + (target - slot.deform[i]) * alpha;
  }
}

void applyAt(const Animation& anim, Skeleton& sk, float time, float alpha, bool looped) {
  // Also leaves on a NaN alpha.
  if (!(alpha > 0)) return;
  const bool hold = sk.data().holdBeforeFirstKey;
  // Skeletons that hold before the first key keep the current values in the first pass and use the
  // loop's last values afterwards.
  const Before before = !hold ? Before::Setup : looped ? Before::LoopEnd : Before::Keep;
  const float end = anim.duration;
  time = std::clamp(time, 0.0f, end);
  for (const CurveTimeline& tl : anim.curves) {
    if (tl.on == TimelineTarget::Bone)
      applyBoneTimeline(tl, sk, time, end, alpha, before);
    else
      applyOtherTimeline(tl, sk, time, end, alpha, before);
  }
  // Attachments are set before the deforms, because applyDeform checks what the slot shows. They
  // switch in full at any alpha above 0.
  for (const AttachmentTimeline& tl : anim.attachments) {
    float t = time < tl.times[0] && before == Before::LoopEnd ? end : time;
    if (t < tl.times[0]) {
      if (!hold) sk.setAttachment(tl.slot, &sk.data().slots[tl.slot].attachment);
      continue;
    }
    sk.setAttachment(tl.slot, tl.names[keyAt(tl.times, t)]);
  }
  for (const DeformTimeline& tl : anim.deforms) applyDeform(tl, sk, time, end, alpha, before);
  for (const FlipTimeline& tl : anim.flips) {
    float t = time < tl.times[0] && before == Before::LoopEnd ? end : time;
    Bone& bone = sk.bones()[tl.bone];
    bool setup = tl.y ? bone.data->flipY : bone.data->flipX;
    if (t < tl.times[0] && before == Before::Keep) continue;
    // Flips cannot be blended, so alpha plays no part here.
    bool flip = t < tl.times[0] ? setup : tl.flips[keyAt(tl.times, t)] != 0;
    (tl.y ? bone.flipY : bone.flipX) = flip;
  }
  const DrawOrderTimeline& dot = anim.drawOrder;
  // Changing time is harmless because the draw order is applied last; anything that needs the real
  // time has to go above this.
  if (!dot.times.empty() && time < dot.times[0] && before == Before::LoopEnd) time = end;
  if (!dot.times.empty() && !(hold && time < dot.times[0])) {
    std::vector<int>& order = sk.drawOrder();
    const std::vector<int>* keyed = time < dot.times[0] ? nullptr : &dot.orders[keyAt(dot.times, time)];
    // An order of the wrong length is not used; the slots then fall back to their setup order, 0,
    // 1, 2 and so on.
    if (keyed && keyed->size() == order.size()) {
      order = *keyed;
    } else {
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    }
  }
}

}  // namespace

void applyAnimation(const Animation& anim, Skeleton& sk, float time) { applyAt(anim, sk, time, 1, false); }

void applyAnimation(const Animation& anim, Skeleton& sk, float time, float alpha) {
  applyAt(anim, sk, time, alpha, false);
}

// --- Track entries ---------------------------------------------------------------

float TrackEntry::animationTime() const {
  // A negative track time, which is a start delay still running, shows the first frame.
  float t = std::max(0.0f, trackTime), dur = animation->duration;
  if (dur <= 0) return 0;
  // With a duration of 2 and a track time of 5, a loop is at 1 and a single run stays at 2.
  return loop ? std::fmod(t, dur) : std::min(t, dur);
}

bool TrackEntry::finished() const { return !loop && trackTime >= animation->duration; }

// --- Animation state -------------------------------------------------------------

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

const Animation* AnimationState::find(int track, const std::string& name) const {
  if (track < 0 || track >= kMaxTracks) {
    logWarnOnce("skeleton-track:" + std::to_string(track), "skeleton %s: track %d is out of range (0..%d)",
                data_->name.c_str(), track, kMaxTracks - 1);
    return nullptr;
  }
  const Animation* a = data_->findAnimation(name);
  if (!a)
    logWarnOnce("skeleton-anim:" + data_->name + "/" + name, "skeleton %s: no animation '%s'; keeps playing",
                data_->name.c_str(), name.c_str());
  return a;
}

void AnimationState::post(AnimationEventType type, int track, const TrackEntry& e, const Event* ev) {
  // The event copies what it needs from the entry, which may be gone from its queue by the time
  // dispatch runs.
  if (listener_) pending_.push_back({type, track, e.animation, ev, e.completions});
}

void AnimationState::dispatch() {
  if (dispatching_) return;  // a listener's own calls: their events join the running loop
  dispatching_ = true;
  // Listeners can append to pending_ during the loop, so it goes by index, reads the size on each
  // pass and copies the event before the call.
  for (size_t i = 0; i < pending_.size(); ++i) {
    AnimationEvent ev = pending_[i];
    if (listener_) listener_(ev);
  }
  pending_.clear();
  dispatching_ = false;
}

void AnimationState::setMix(const std::string& from, const std::string& to, float duration) {
  const Animation *a = data_->findAnimation(from), *b = data_->findAnimation(to);
  if (!a || !b) {
    logWarnOnce("skeleton-mix:" + data_->name + "/" + from + "/" + to, "skeleton %s: no animation '%s' or '%s' to mix",
                data_->name.c_str(), from.c_str(), to.c_str());
    return;
  }
  // A negative, infinite or NaN duration becomes 0, which means a hard cut.
  if (!(duration >= 0) || !std::isfinite(duration)) duration = 0;
  for (auto& m : mixes_)
    if (m.first.first == a && m.first.second == b) {
      m.second = duration;
      return;
    }
  mixes_.push_back({{a, b}, duration});
}

// Expects the new entry to be at the front of the track already, with the old one passed in as a
// copy. A duration set by setMix for this exact pair and direction overrides defaultMix.
void AnimationState::beginMix(size_t track, const TrackEntry& from) {
  TrackEntry& to = tracks_[track].front();
  float duration = defaultMix;
  for (const auto& m : mixes_)
    if (m.first.first == from.animation && m.first.second == to.animation) duration = m.second;
  if (fading_.size() <= track) fading_.resize(track + 1);
  if (!(duration > 0)) {
    // A null animation marks the track as not fading; this also stops a fade left over from an
    // earlier change.
    fading_[track].animation = nullptr;
    return;
  }
  // There is one fading entry per track, so a change in mid-fade drops the one that was fading
  // before.
  fading_[track] = from;
  to.mixDuration = duration;
  to.mixTime = 0;
}

bool AnimationState::setAnimation(int track, const std::string& name, bool loop) {
  const Animation* a = find(track, name);
  if (!a) return false;
  if (static_cast<int>(tracks_.size()) <= track) tracks_.resize(track + 1);
  auto& q = tracks_[track];
  std::optional<TrackEntry> before;
  if (!q.empty()) {
    post(AnimationEventType::End, track, q.front());
    // Copied because clearing the queue destroys the entry while beginMix still needs it.
    before = q.front();
  }
  q.clear();
  q.push_back({a, loop, 0, 0});
  if (before) beginMix(track, *before);
  post(AnimationEventType::Start, track, q.front());
  // Comes last, since a listener may change the tracks and leave q dangling.
  dispatch();
  return true;
}

bool AnimationState::addAnimation(int track, const std::string& name, bool loop, float delay) {
  const Animation* a = find(track, name);
  if (!a) return false;
  if (!(delay > 0)) delay = 0;
  if (static_cast<int>(tracks_.size()) <= track) tracks_.resize(track + 1);
  auto& q = tracks_[track];
  if (q.empty()) {
    // On an empty track the delay becomes a negative clock: the first frame shows and no keyed
    // events fire until it reaches 0. The Start event is still posted at once.
    q.push_back({a, loop, -delay, 0});
    post(AnimationEventType::Start, track, q.front());
    dispatch();
    return true;
  }
  const TrackEntry& last = q.back();
  float t = std::max(0.0f, last.trackTime), dur = last.animation->duration;
  // startAt is a time on the clock of the entry before. A loop hands over at the end of its
  // current round: duration 2 at time 3 gives 4. A single run hands over at its end, or now if
  // that has passed.
  float end = dur <= 0 ? t : last.loop ? dur * (std::floor(t / dur) + 1) : std::max(dur, t);
  q.push_back({a, loop, 0, end + delay});
  return true;
}

void AnimationState::clearTrack(int track) {
  if (track < 0 || track >= static_cast<int>(tracks_.size())) return;
  if (!tracks_[track].empty()) post(AnimationEventType::End, track, tracks_[track].front());
  tracks_[track].clear();
  if (static_cast<size_t>(track) < fading_.size()) fading_[track].animation = nullptr;
  dispatch();
}

void AnimationState::clearTracks() {
  // The End events need the front entries, so they are posted before the tracks are cleared.
  for (size_t t = 0; t < tracks_.size(); ++t)
    if (!tracks_[t].empty()) post(AnimationEventType::End, static_cast<int>(t), tracks_[t].front());
  tracks_.clear();
  fading_.clear();
  dispatch();
}

const TrackEntry* AnimationState::current(int track) const {
  if (track < 0 || track >= static_cast<int>(tracks_.size()) || tracks_[track].empty()) return nullptr;
  // Points into the queue, so it must not be kept across a call that changes the track.
  return &tracks_[track].front();
}

size_t AnimationState::queued(int track) const {
  if (track < 0 || track >= static_cast<int>(tracks_.size()) || tracks_[track].empty()) return 0;
  return tracks_[track].size() - 1;
}

void AnimationState::setTrackAlpha(int track, float alpha) {
  if (track < 0 || track >= kMaxTracks) return;
  // Tracks skipped over by the resize get full alpha, the same as trackAlpha reports for tracks
  // not set.
  if (static_cast<int>(alpha_.size()) <= track) alpha_.resize(track + 1, 1.0f);
  alpha_[track] = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 1.0f;
}

float AnimationState::trackAlpha(int track) const {
  return track >= 0 && track < static_cast<int>(alpha_.size()) ? alpha_[track] : 1.0f;
}

// Fires the events keyed in (eventsUpTo, to] of the entry's track time, and
// a Complete at each end of the animation passed on the way.
void AnimationState::passTime(int track, TrackEntry& e, float to) {
  float from = e.eventsUpTo;
  // Nothing fires during a start delay or for a time already covered, so calling this twice with
  // the same time is harmless.
  if (to < 0 || to <= from) return;
  e.eventsUpTo = to;
  const Animation& anim = *e.animation;
  const float dur = anim.duration;
  if (anim.events.empty() && to < dur) return;  // nothing keyed, no end reached
  auto fire = [&](float lo, float hi) {         // animation times lo < t <= hi
    for (const Event& ev : anim.events)
      if (ev.time > lo && ev.time <= hi) post(AnimationEventType::Event, track, e, &ev);
  };
  if (!e.loop || dur <= 0) {
    fire(from, std::min(to, dur));
    if (from < dur && to >= dur && e.completions == 0) {
      e.completions = 1;
      post(AnimationEventType::Complete, track, e);
    }
    return;
  }
  // Splits the time passed into loops. With duration 2, from 1.5 to 4.5 covers (1.5, 2] of loop 0,
  // all of loop 1 and up to 0.5 of loop 2, with a Complete after loops 0 and 1.
  float first = std::floor(std::max(from, 0.0f) / dur);
  const float last = std::floor(to / dur);
  // A huge step (a stalled frame) reports its last few loops, not millions.
  if (last - first > 64) first = last - 64, from = first * dur - 1;
  for (float k = first; k <= last; ++k) {
    // Later loops start at -1 so that an event keyed at time 0 fires in each of them.
    float lo = k == first ? from - k * dur : -1;
    float hi = k == last ? to - k * dur : dur;
    fire(lo, hi);
    if (k < last) {
      // Counted before posting, so the event carries the number of loops finished, this one
      // included.
      ++e.completions;
      post(AnimationEventType::Complete, track, e);
    }
  }
}

void AnimationState::update(float dt) {
  float d = dt * timeScale;
  if (!(d > 0)) return;
  for (size_t t = 0; t < tracks_.size(); ++t) {
    auto& q = tracks_[t];
    if (q.empty()) continue;
    const int track = static_cast<int>(t);
    q.front().trackTime += d;
    if (t < fading_.size() && fading_[t].animation) {
      // The faded entry plays on underneath until the crossfade is done.
      fading_[t].trackTime += d;
      q.front().mixTime += d;
      if (q.front().mixTime >= q.front().mixDuration) fading_[t].animation = nullptr;
    }
    // A loop, because one long step can run through several short queued entries.
    while (q.size() > 1 && q.front().trackTime >= q[1].startAt) {
      float excess = q.front().trackTime - q[1].startAt;
      // The old entry's events up to the switch are posted before its End, and the new entry's
      // Start comes after that.
      passTime(track, q.front(), q[1].startAt);
      post(AnimationEventType::End, track, q.front());
      TrackEntry before = q.front();
      before.trackTime = q[1].startAt;
      q.pop_front();
      // The time past the switch goes to the new entry: a clock at 2.3 with a switch at 2 starts
      // it at 0.3.
      q.front().trackTime = excess;
      beginMix(t, before);
      // The fade counts from the exact moment of the switch as well, so its progress does not
      // depend on the frame rate.
      if (fading_[t].animation) {
        fading_[t].trackTime += excess;
        q.front().mixTime = excess;
      }
      post(AnimationEventType::Start, track, q.front());
    }
    passTime(track, q.front(), q.front().trackTime);
    // With nothing waiting, keep the clock small (and precise over hours):
    // whole loops and time past the end of a finished entry change nothing
    // that is shown or queued.
    if (q.size() == 1) {
      TrackEntry& e = q.front();
      float dur = e.animation->duration;
      if (e.loop && dur > 0 && e.trackTime >= dur) {
        float kept = std::fmod(e.trackTime, dur);
        // Both clocks move back by the same whole loops, so no event is repeated or lost: with
        // duration 2, a time of 5 becomes 1. The completions stay, since apply uses them to tell
        // that the entry has looped. With an entry queued this is skipped, as its startAt refers
        // to this clock.
        e.eventsUpTo -= e.trackTime - kept;
        e.trackTime = kept;
      } else if (!e.loop && e.trackTime > dur) {
        e.trackTime = dur;
        e.eventsUpTo = std::min(e.eventsUpTo, dur);
      }
    }
  }
  // Runs after the loop over the tracks, because a listener that changes them would invalidate the
  // references held there.
  dispatch();
}

void AnimationState::apply(Skeleton& skeleton) const {
  for (size_t t = 0; t < tracks_.size(); ++t) {
    const auto& q = tracks_[t];
    if (q.empty()) continue;
    const TrackEntry& e = q.front();
    float alpha = trackAlpha(static_cast<int>(t));
    if (t < fading_.size() && fading_[t].animation && e.mixDuration > 0) {
      const TrackEntry& f = fading_[t];
      // The old entry is applied at the track's full alpha and the new one over it with a growing
      // share: 0.05 into a mix of 0.2 the new one counts for a quarter.
      applyAt(*f.animation, skeleton, f.animationTime(), alpha, f.loop && f.completions > 0);
      alpha *= std::min(1.0f, e.mixTime / e.mixDuration);
    }
    applyAt(*e.animation, skeleton, e.animationTime(), alpha, e.loop && e.completions > 0);
  }
}

}  // namespace eng::spine
