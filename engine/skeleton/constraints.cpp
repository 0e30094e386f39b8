/*
 * Solves inverse kinematics, transform and path constraints by changing the bones of a skeleton in
 * place. The IK and local transform solvers compute new applied local values and hand them to
 * pose(), which stores them and has the skeleton update the bone. The world transform and path
 * solvers edit a bone's world matrix directly and then call updateApplied() to derive matching
 * local values, so later steps that read those values agree with the matrix. Each solver reads the
 * world matrices of targets and parents as they stand, so these must be up to date before it runs.
 */
#include "engine/skeleton/constraints.h"

#include <algorithm>
#include <cmath>

namespace eng::spine {

namespace {

constexpr float kRadDeg = 180 / kPi;

float atan2Deg(float y, float x) { return std::atan2(y, x) * kRadDeg; }

// Takes off or adds a single turn, so the result is in range only for input within 540 degrees of
// zero: 270 becomes -90, but 600 becomes 240.
float wrap180(float deg) {
  if (deg > 180) return deg - 360;
  if (deg < -180) return deg + 360;
  return deg;
}

// The radian form of wrap180, also limited to one turn. The difference of two atan2 results is at
// most 2 pi in size, so it fits.
float wrapPi(float r) {
  if (r > kPi) return r - 2 * kPi;
  if (r < -kPi) return r + 2 * kPi;
  return r;
}

// The world frame a bone's local transform is placed in: its parent's, or
// the skeleton's own position for a root.
struct Frame {
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

Frame parentFrame(const Skeleton& sk, const Bone& bone) {
  // A root gets unit axes, so its local offsets are world offsets from the skeleton's position.
  if (bone.parent < 0) return {1, 0, 0, 1, sk.x, sk.y};
  const Bone& p = sk.bones()[bone.parent];
  return {p.a, p.b, p.c, p.d, p.worldX, p.worldY};
}

// --- 2.x IK: rotations in the sum-of-rotations model ------------------------------

void ik1V2(Skeleton& sk, Bone& bone, float tx, float ty, float alpha) {
  const Bone* parent = bone.parent < 0 ? nullptr : &sk.bones()[bone.parent];
  // The parent's rotation is taken off only when the bone inherits it; otherwise the local angle
  // is already the world angle.
  float parentRotation = parent && bone.data->inheritRotation ? parent->worldRotation2 : 0;
  float rotationIK = atan2Deg(ty - bone.worldY, tx - bone.worldX) - parentRotation;
  // The blend starts from bone.rotation, not from the applied arotation, and shear is cleared.
  ConstraintSolver::pose(sk, bone, bone.ax, bone.ay, bone.rotation + (rotationIK - bone.rotation) * alpha, bone.ascaleX,
                         bone.ascaleY, 0, 0);
}

void ik2V2(Skeleton& sk, Bone& parent, Bone& child, float tx, float ty, int bend, float alpha) {
  const float childRotation = child.rotation, parentRotation = parent.rotation;
  // Target and child origin in the grandparent's rotated frame at world scale.
  if (parent.parent >= 0) {
    // The target becomes an offset from the parent bone's origin, along the axes of the bone above
    // it. Multiplying by that bone's world scale puts it in the same units as len1 and len2 below.
    const Bone& pp = sk.bones()[parent.parent];
    Vec2 l = pp.worldToLocal({tx, ty});
    tx = (l.x - parent.ax) * pp.worldScaleX2;
    ty = (l.y - parent.ay) * pp.worldScaleY2;
  } else {
    tx -= parent.worldX;
    ty -= parent.worldY;
  }
  Vec2 cp{child.ax, child.ay};
  // The child need not hang directly on the parent bone. If another bone lies between them, its
  // origin goes through world space into the parent's space. The pointer difference gives the
  // parent's index in the bone array.
  if (child.parent != static_cast<int>(&parent - sk.bones().data()) && child.parent >= 0)
    cp = parent.worldToLocal(sk.bones()[child.parent].localToWorld(cp));
  float childX = cp.x * parent.worldScaleX2, childY = cp.y * parent.worldScaleY2;
  // The child's origin may lie off the parent's x axis. This angle is taken off the parent's
  // result and added to the child's, so the solver can treat the first segment as a straight line.
  float offset = std::atan2(childY, childX);
  float len1 = std::sqrt(childX * childX + childY * childY), len2 = child.data->length * child.worldScaleX2;
  float cosDenom = 2 * len1 * len2;
  // With one segment of almost no length there is no triangle to solve, so only the child is
  // turned towards the target.
  if (cosDenom < 0.0001f) {
    float r = childRotation + (atan2Deg(ty, tx) - parentRotation - childRotation) * alpha;
    ConstraintSolver::pose(sk, child, child.ax, child.ay, r, child.ascaleX, child.ascaleY, 0, 0);
    return;
  }
  // Law of cosines. With lengths 3 and 4 and the target 5 away, cs = (25 - 9 - 16) / 24 = 0, so
  // the child bends by 90 degrees. The clamp handles targets out of reach: 1 lays the chain
  // straight, -1 folds it back.
  float cs = std::clamp((tx * tx + ty * ty - len1 * len1 - len2 * len2) / cosDenom, -1.0f, 1.0f);
  float childAngle = std::acos(cs) * bend;
  float adjacent = len1 + len2 * cs, opposite = len2 * std::sin(childAngle);
  // The target's direction minus the angle between the first segment and the line to the tip. In
  // the 3, 4, 5 case adjacent is 3 and opposite 4, so the parent aims about 53 degrees to one
  // side, chosen by bend.
  float parentAngle = std::atan2(ty * adjacent - tx * opposite, tx * adjacent + ty * opposite);
  float r = wrap180((parentAngle - offset) * kRadDeg - parentRotation);
  ConstraintSolver::pose(sk, parent, parent.ax, parent.ay, parentRotation + r * alpha, parent.ascaleX, parent.ascaleY,
                         0, 0);
  r = wrap180((childAngle + offset) * kRadDeg - childRotation);
  ConstraintSolver::pose(sk, child, child.ax, child.ay, childRotation + r * alpha, child.ascaleX, child.ascaleY, 0, 0);
}

// --- 3.x / 4.x IK ---------------------------------------------------------------

void ik1(Skeleton& sk, Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
         float alpha) {
  Frame p = parentFrame(sk, bone);
  float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
  // Starting from minus the current rotation and shear makes the sum below a turn to add to
  // arotation, which alpha can then scale.
  float rotationIK = -bone.ashearX - bone.arotation, tx, ty;
  switch (bone.data->inherit) {
    // The parent's axes do not affect this bone's direction, so the world offset to the target is
    // used as it is.
    case Inherit::OnlyTranslation:
      tx = targetX - bone.worldX;
      ty = targetY - bone.worldY;
      break;
    case Inherit::NoRotationOrReflection: {
      // Puts a y axis square to the parent's x axis in place of the real one, keeping the size of
      // the area but not its sign. With pa = 2 and pd = -3, s is 6 / 4 = 1.5 and pd becomes 3, so
      // the mirroring is gone. The default case goes on with these axes.
      float s = std::fabs(pa * pd - pb * pc) / std::max(0.0001f, pa * pa + pc * pc);
      pb = -pc * s;
      pd = pa * s;
      rotationIK += atan2Deg(pc, pa);
    }
      [[fallthrough]];
    default: {
      float x = targetX - p.worldX, y = targetY - p.worldY;
      float d = pa * pd - pb * pc;
      // A parent squashed flat has no inverse, so the target offset falls back to zero instead of
      // dividing by almost nothing.
      if (std::fabs(d) <= 0.0001f) {
        tx = 0, ty = 0;
      } else {
        tx = (x * pd - y * pb) / d - bone.ax;
        ty = (y * pa - x * pc) / d - bone.ay;
      }
    }
  }
  rotationIK += atan2Deg(ty, tx);
  // A negative x scale makes the bone point backwards, so it needs half a turn more to face the
  // target.
  if (bone.ascaleX < 0) rotationIK += 180;
  rotationIK = wrap180(rotationIK);
  float sx = bone.ascaleX, sy = bone.ascaleY;
  if (compress || stretch) {
    // In these modes the parent's scale does not reach the bone's length, so the distance compared
    // with it must be in world units.
    if (bone.data->inherit == Inherit::NoScale || bone.data->inherit == Inherit::NoScaleOrReflection) {
      tx = targetX - bone.worldX;
      ty = targetY - bone.worldY;
    }
    float b = bone.data->length * sx;
    if (b > 0.0001f) {
      float dd = tx * tx + ty * ty;
      if ((compress && dd < b * b) || (stretch && dd > b * b)) {
        // The scale that makes the bone just reach the target, blended by alpha. For a length of
        // 100 and a distance of 150 it is 1.5 at full mix and 1.25 at half.
        float s = (std::sqrt(dd) / b - 1) * alpha + 1;
        sx *= s;
        if (uniform) sy *= s;
      }
    }
  }
  ConstraintSolver::pose(sk, bone, bone.ax, bone.ay, bone.arotation + rotationIK * alpha, sx, sy, bone.ashearX,
                         bone.ashearY);
}

void ik2(Skeleton& sk, Bone& parent, Bone& child, float targetX, float targetY, int bendDir, bool stretch, bool uniform,
         float softness, float alpha) {
  float px = parent.ax, py = parent.ay, psx = parent.ascaleX, psy = parent.ascaleY, sx = psx, sy = psy;
  float csx = child.ascaleX;
  int os1, os2, s2;
  // The solver works with positive scales. A flipped x scale is kept as a half turn in os1 or os2,
  // and s2 is -1 when just one parent axis is flipped, since angles then run the other way. Both
  // flipped is a plain half turn, so s2 is 1 again.
  if (psx < 0) {
    psx = -psx, os1 = 180, s2 = -1;
  } else {
    os1 = 0, s2 = 1;
  }
  if (psy < 0) psy = -psy, s2 = -s2;
  if (csx < 0) {
    csx = -csx, os2 = 180;
  } else {
    os2 = 0;
  }
  float cx = child.ax, cy, cwx, cwy, a = parent.a, b = parent.b, c = parent.c, d = parent.d;
  bool u = std::fabs(psx - psy) <= 0.0001f;
  // With unequal parent scale or stretching, the child's origin is placed on the parent's x axis.
  // The poses below use this cy, so the child's applied y becomes 0 too.
  if (!u || stretch) {
    cy = 0;
    cwx = a * cx + parent.worldX;
    cwy = c * cx + parent.worldY;
  } else {
    cy = child.ay;
    cwx = a * cx + b * cy + parent.worldX;
    cwy = c * cx + d * cy + parent.worldY;
  }
  Frame pp = parentFrame(sk, parent);
  a = pp.a, b = pp.b, c = pp.c, d = pp.d;
  float id = a * d - b * c, x = cwx - pp.worldX, y = cwy - pp.worldY;
  id = std::fabs(id) <= 0.0001f ? 0 : 1 / id;
  // The child's origin seen from the parent bone's origin, in the frame the parent bone is placed
  // in. Its length l1 is the first segment.
  float dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
  float l1 = std::sqrt(dx * dx + dy * dy), l2 = child.data->length * csx, a1, a2;
  // The child sits on the parent's origin, so there is no first segment. The parent alone aims at
  // the target and the child's rotation is set to 0.
  if (l1 < 0.0001f) {
    ik1(sk, parent, targetX, targetY, false, stretch, false, alpha);
    ConstraintSolver::pose(sk, child, cx, cy, 0, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
    return;
  }
  x = targetX - pp.worldX;
  y = targetY - pp.worldY;
  float tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
  float dd = tx * tx + ty * ty;
  if (softness != 0) {
    softness *= psx * (csx + 1) * 0.5f;
    // Softness pulls the target in before the chain is straight, so it does not snap at full
    // reach. With a reach of 100 and softness 10, easing starts at distance 90; a target at 100 is
    // treated as 97.5, and from 110 on it stays at 100.
    float td = std::sqrt(dd), sd = td - l1 - l2 * psx + softness;
    if (sd > 0) {
      float p = std::min(1.0f, sd / (softness * 2)) - 1;
      p = (sd - softness * (1 - p * p)) / td;
      tx -= p * tx;
      ty -= p * ty;
      dd = tx * tx + ty * ty;
    }
  }
  if (u) {
    l2 *= psx;
    // Law of cosines with both lengths in the same units, possible here because the parent scales
    // x and y alike.
    float cs = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    if (cs < -1) {
      cs = -1;
      a2 = kPi * bendDir;
    } else if (cs > 1) {
      cs = 1;
      a2 = 0;
      if (stretch) {
        // The target is beyond reach: the parent's x scale grows until the straight chain touches
        // it. A distance of 120 for a chain of 100 gives 1.2 at full mix.
        a = (std::sqrt(dd) / (l1 + l2) - 1) * alpha + 1;
        sx *= a;
        if (uniform) sy *= a;
      }
    } else {
      a2 = std::acos(cs) * bendDir;
    }
    a = l1 + l2 * cs;
    b = l2 * std::sin(a2);
    a1 = std::atan2(ty * a - tx * b, tx * a + ty * b);
  } else {
    // Unequal parent scale: the child's reach is an ellipse; take the
    // closest solution, or the nearest or farthest reachable point.
    a = psx * l2;
    b = psy * l2;
    // The child's tip lies on an ellipse with half axes a and b centred at l1, and the target on a
    // circle of radius sqrt(dd). Removing y from the two equations leaves c2 * r * r + c1 * r + c
    // = 0 for the tip's x, r.
    float aa = a * a, bb = b * b, ta = std::atan2(ty, tx);
    c = bb * l1 * l1 + aa * dd - aa * bb;
    float c1 = -2 * bb * l1, c2 = bb - aa;
    d = c1 * c1 - 4 * c2 * c;
    bool solved = false;
    if (d >= 0 && c2 != 0) {
      float q = std::sqrt(d);
      // Giving the root the sign of c1 avoids subtracting two nearly equal numbers. The two
      // solutions are then q / c2 and c / q, and the one nearer zero is taken.
      if (c1 < 0) q = -q;
      q = -(c1 + q) * 0.5f;
      float r0 = q / c2, r1 = q != 0 ? c / q : r0;
      float r = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
      // Only an r within the target distance has a real y to go with it.
      if (r * r <= dd) {
        y = std::sqrt(dd - r * r) * bendDir;
        a1 = ta - std::atan2(y, r);
        // Dividing by the parent's scales turns the tip's offset back into an angle in the child's
        // own unscaled space.
        a2 = std::atan2(y / psy, (r - l1) / psx);
        solved = true;
      }
    }
    if (!solved) {
      float minAngle = kPi, minX = l1 - a, minDist = minX * minX, minY = 0;
      float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
      // Besides the folded and straight poses, the distance to the tip can peak or dip where the
      // cosine of the child's angle has this value. The 2 stands for no such angle when the half
      // axes are equal, as it fails the range test below.
      c = aa != bb ? -a * l1 / (aa - bb) : 2;
      if (c >= -1 && c <= 1) {
        c = std::acos(c);
        x = a * std::cos(c) + l1;
        y = b * std::sin(c);
        d = x * x + y * y;
        if (d < minDist) minAngle = c, minDist = d, minX = x, minY = y;
        if (d > maxDist) maxAngle = c, maxDist = d, maxX = x, maxY = y;
      }
      if (dd <= (minDist + maxDist) * 0.5f) {
        a1 = ta - std::atan2(minY * bendDir, minX);
        a2 = minAngle * bendDir;
      } else {
        a1 = ta - std::atan2(maxY * bendDir, maxX);
        a2 = maxAngle * bendDir;
      }
    }
  }
  // How far the child's origin is turned from the parent's x axis. It is taken from the parent's
  // angle and given back to the child's.
  float os = std::atan2(cy, cx) * s2;
  float rotation = parent.arotation;
  a1 = wrap180((a1 - os) * kRadDeg + os1 - rotation);
  // The parent is posed before the child, whose world placement depends on it. The parent's shear
  // is cleared; the child keeps its own.
  ConstraintSolver::pose(sk, parent, px, py, rotation + a1 * alpha, sx, sy, 0, 0);
  rotation = child.arotation;
  a2 = wrap180(((a2 + os) * kRadDeg - child.ashearX) * s2 + os2 - rotation);
  ConstraintSolver::pose(sk, child, cx, cy, rotation + a2 * alpha, child.ascaleX, child.ascaleY, child.ashearX,
                         child.ashearY);
}

// --- Transform constraints --------------------------------------------------------

void rotateWorld(Bone& bone, float r) {
  // Turns both world axes by r radians about the bone's origin, leaving their lengths, the angle
  // between them and the position alone.
  float cs = std::cos(r), sn = std::sin(r);
  float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
  bone.a = cs * a - sn * c, bone.b = cs * b - sn * d;
  bone.c = sn * a + cs * c, bone.d = sn * b + cs * d;
}

void transformWorld(Skeleton& sk, const TransformConstraint& tc, bool relative) {
  const TransformConstraintData& data = *tc.data;
  const Bone& target = sk.bones()[data.target];
  float ta = target.a, tb = target.b, tc_ = target.c, td = target.d;
  // When the target is mirrored its angles run the other way, so the offsets change sign along
  // with the conversion to radians.
  float degRadReflect = ta * td - tb * tc_ > 0 ? kPi / 180 : -kPi / 180;
  float offsetRotation = data.offsetRotation * degRadReflect, offsetShearY = data.offsetShearY * degRadReflect;
  bool translate = tc.mixX != 0 || tc.mixY != 0;
  for (int bi : data.bones) {
    Bone& bone = sk.bones()[bi];
    if (tc.mixRotate != 0) {
      float r = std::atan2(tc_, ta) + offsetRotation;
      // Absolute mode turns the bone by what it lacks to match the target; relative mode adds the
      // target's whole rotation on top of the bone's.
      if (!relative) r -= std::atan2(bone.c, bone.a);
      rotateWorld(bone, wrapPi(r) * tc.mixRotate);
    }
    if (translate) {
      Vec2 t = target.localToWorld({data.offsetX, data.offsetY});
      if (relative) {
        bone.worldX += t.x * tc.mixX;
        bone.worldY += t.y * tc.mixY;
      } else {
        bone.worldX += (t.x - bone.worldX) * tc.mixX;
        bone.worldY += (t.y - bone.worldY) * tc.mixY;
      }
    }
    if (tc.mixScaleX != 0) {
      // Scale is the length of the matrix column, and s ends up as a factor for it. Absolute: bone
      // 2, target 3, mix 0.5 gives (2 + 0.5) / 2 = 1.25, so the length becomes 2.5. A column of
      // zero length is skipped to avoid dividing by it, and stays zero.
      float s = std::sqrt(bone.a * bone.a + bone.c * bone.c), ts = std::sqrt(ta * ta + tc_ * tc_);
      if (relative)
        s = (ts - 1 + data.offsetScaleX) * tc.mixScaleX + 1;
      else if (s != 0)
        s = (s + (ts - s + data.offsetScaleX) * tc.mixScaleX) / s;
      bone.a *= s, bone.c *= s;
    }
    if (tc.mixScaleY != 0) {
      float s = std::sqrt(bone.b * bone.b + bone.d * bone.d), ts = std::sqrt(tb * tb + td * td);
      if (relative)
        s = (ts - 1 + data.offsetScaleY) * tc.mixScaleY + 1;
      else if (s != 0)
        s = (s + (ts - s + data.offsetScaleY) * tc.mixScaleY) / s;
      bone.b *= s, bone.d *= s;
    }
    if (tc.mixShearY > 0) {
      float b = bone.b, d = bone.d, by = std::atan2(d, b);
      float r;
      if (relative) {
        // Shear is the angle between the two axes less a quarter turn. Relative mode adds the
        // target's shear; absolute mode below closes the gap between the two bones' axis angles.
        r = wrapPi(std::atan2(td, tb) - std::atan2(tc_, ta));
        r = by + (r - kPi / 2 + offsetShearY) * tc.mixShearY;
      } else {
        r = wrapPi(std::atan2(td, tb) - std::atan2(tc_, ta) - (by - std::atan2(bone.c, bone.a)));
        r = by + (r + offsetShearY) * tc.mixShearY;
      }
      // The y axis is rebuilt at the new angle with its old length, so shearing does not alter the
      // scale mixed in above.
      float s = std::sqrt(b * b + d * d);
      bone.b = std::cos(r) * s, bone.d = std::sin(r) * s;
    }
    ConstraintSolver::updateApplied(sk, bone);
  }
}

// The shorter way from one angle to another, in degrees.
float turn(float deg) { return deg - 360 * std::floor(deg / 360 + 0.5f); }

void transformLocal(Skeleton& sk, const TransformConstraint& tc, bool relative) {
  const TransformConstraintData& data = *tc.data;
  const Bone& target = sk.bones()[data.target];
  for (int bi : data.bones) {
    Bone& bone = sk.bones()[bi];
    float rotation, x, y, scaleX, scaleY, shearY;
    if (relative) {
      rotation = bone.arotation + (target.arotation + data.offsetRotation) * tc.mixRotate;
      x = bone.ax + (target.ax + data.offsetX) * tc.mixX;
      y = bone.ay + (target.ay + data.offsetY) * tc.mixY;
      // Relative scale multiplies, so the target's value counts by its distance from 1: a target
      // at 1.5 with mix 0.5 gives a factor of 1.25.
      scaleX = bone.ascaleX * ((target.ascaleX - 1 + data.offsetScaleX) * tc.mixScaleX + 1);
      scaleY = bone.ascaleY * ((target.ascaleY - 1 + data.offsetScaleY) * tc.mixScaleY + 1);
      shearY = bone.ashearY + (target.ashearY + data.offsetShearY) * tc.mixShearY;
    } else {
      // turn() keeps the blend on the short side. From -170 to 170 the difference is 340, which
      // becomes -20 rather than most of a full circle.
      rotation = bone.arotation + turn(target.arotation - bone.arotation + data.offsetRotation) * tc.mixRotate;
      x = bone.ax + (target.ax - bone.ax + data.offsetX) * tc.mixX;
      y = bone.ay + (target.ay - bone.ay + data.offsetY) * tc.mixY;
      scaleX = bone.ascaleX + (target.ascaleX - bone.ascaleX + data.offsetScaleX) * tc.mixScaleX;
      scaleY = bone.ascaleY + (target.ascaleY - bone.ascaleY + data.offsetScaleY) * tc.mixScaleY;
      shearY = bone.ashearY + turn(target.ashearY - bone.ashearY + data.offsetShearY) * tc.mixShearY;
    }
    // The x shear is passed through unchanged because only the y shear is mixed.
    ConstraintSolver::pose(sk, bone, x, y, rotation, scaleX, scaleY, bone.ashearX, shearY);
  }
}

// --- Path constraints -------------------------------------------------------------

// A path in world space: curve i runs from point w[6i] through handles
// w[6i + 2], w[6i + 4] to point w[6i + 6] (x, y pairs).
struct WorldPath {
  static constexpr int kSamples = 16;  // per curve, for arc lengths
  std::vector<float> w;
  int curves = 0;
  std::vector<float> arc;  // per curve and sample: distance from the path's start

  // Neighbouring curves share a point, so each starts 6 numbers after the last while reading 8.
  const float* curve(int i) const { return &w[6 * static_cast<size_t>(i)]; }

  static void at(const float* c, float t, float& x, float& y, float& angle) {
    float u = 1 - t;
    float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    x = b0 * c[0] + b1 * c[2] + b2 * c[4] + b3 * c[6];
    y = b0 * c[1] + b1 * c[3] + b2 * c[5] + b3 * c[7];
    float dx = 3 * u * u * (c[2] - c[0]) + 6 * u * t * (c[4] - c[2]) + 3 * t * t * (c[6] - c[4]);
    float dy = 3 * u * u * (c[3] - c[1]) + 6 * u * t * (c[5] - c[3]) + 3 * t * t * (c[7] - c[5]);
    // The direction comes from the curve's derivative, which vanishes at an end whose handle lies
    // on its point. The straight line between the end points is used then.
    if (std::fabs(dx) < 1e-6f && std::fabs(dy) < 1e-6f) dx = c[6] - c[0], dy = c[7] - c[1];  // handles on the points
    angle = std::atan2(dy, dx);
  }

  // Sums the straight steps between samples, so arc never decreases, as the binary search in
  // byDistance() requires. w and curves must be set first, and length() is 0 until this has run.
  void measure() {
    arc.assign(static_cast<size_t>(curves) * kSamples, 0.0f);
    float total = 0;
    for (int i = 0; i < curves; ++i) {
      float px = curve(i)[0], py = curve(i)[1], a;
      for (int k = 1; k <= kSamples; ++k) {
        float x, y;
        at(curve(i), static_cast<float>(k) / kSamples, x, y, a);
        total += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
        arc[static_cast<size_t>(i) * kSamples + k - 1] = total;
        px = x, py = y;
      }
    }
  }
  float length() const { return arc.empty() ? 0 : arc.back(); }

  // Curve and parameter at a distance along the path (0..length()).
  void byDistance(float d, int& curveOut, float& t) const {
    // Finds the first sample at or past d, then interpolates from the one before it. With k = 20
    // the result is curve 1 and t between 4/16 and 5/16. Rounding can put d past the last sample,
    // so k is held to the last one.
    size_t k = static_cast<size_t>(std::lower_bound(arc.begin(), arc.end(), d) - arc.begin());
    if (k >= arc.size()) k = arc.size() - 1;
    float prev = k == 0 ? 0 : arc[k - 1], span = arc[k] - prev;
    float f = span > 0 ? (d - prev) / span : 0;
    curveOut = static_cast<int>(k / kSamples);
    t = (static_cast<float>(k % kSamples) + std::clamp(f, 0.0f, 1.0f)) / kSamples;
  }
};

void pathPositions(const WorldPath& path, const Attachment& att, const PathConstraint& c,
                   const std::vector<float>& spaces, std::vector<float>& out) {
  // Fills out with x, y and path angle in radians for each entry of spaces. The entries are steps
  // added up along the path, so the first one shifts the start.
  const PathConstraintData& d = *c.data;
  const int count = static_cast<int>(spaces.size());
  // The editor's own curve lengths when the speed is not constant; else arc lengths.
  const bool given = !att.constantSpeed && static_cast<int>(att.lengths.size()) >= path.curves;
  const float total = given ? att.lengths[path.curves - 1] : path.length();
  float position = c.position;
  if (d.positionMode == PathConstraintData::Position::Percent) position *= total;
  float multiplier = d.spacingMode == PathConstraintData::Spacing::Percent        ? total
                     : d.spacingMode == PathConstraintData::Spacing::Proportional ? total / count
                                                                                  : 1;
  out.assign(3 * static_cast<size_t>(count), 0.0f);
  for (int i = 0; i < count; ++i) {
    position += spaces[i] * multiplier;
    float p = position, x, y, angle;
    if (att.closed && total > 0) {
      // fmod keeps the sign of its input, so negative distances are lifted by one length: -30 on a
      // closed path of 100 becomes 70.
      p = std::fmod(p, total);
      if (p < 0) p += total;
    }
    // The negated test also catches a path without length. There q is 0 for positive p, which puts
    // the position on the first point.
    if (!(total > 0) || p < 0) {
      // Before the start: on along the first point's out-handle direction.
      const float* c0 = path.curve(0);
      angle = std::atan2(c0[3] - c0[1], c0[2] - c0[0]);
      if (c0[3] == c0[1] && c0[2] == c0[0]) angle = std::atan2(c0[7] - c0[1], c0[6] - c0[0]);
      float q = std::min(p, 0.0f);
      x = c0[0] + q * std::cos(angle), y = c0[1] + q * std::sin(angle);
    } else if (p > total) {
      // Past the end: on along the last point's in-handle direction.
      const float* cl = path.curve(path.curves - 1);
      angle = std::atan2(cl[7] - cl[5], cl[6] - cl[4]);
      if (cl[7] == cl[5] && cl[6] == cl[4]) angle = std::atan2(cl[7] - cl[1], cl[6] - cl[0]);
      x = cl[6] + (p - total) * std::cos(angle), y = cl[7] + (p - total) * std::sin(angle);
    } else {
      int curve = 0;
      float t = 0;
      if (given) {
        while (curve + 1 < path.curves && p > att.lengths[curve]) ++curve;
        // The given lengths are running totals per curve. With 100 and 250, a distance of 175
        // falls in curve 1 at t = 75 / 150 = 0.5. t grows evenly within a curve, so the speed
        // along it can vary.
        float prev = curve ? att.lengths[curve - 1] : 0, span = att.lengths[curve] - prev;
        t = span > 0 ? std::clamp((p - prev) / span, 0.0f, 1.0f) : 0;
      } else {
        path.byDistance(p, curve, t);
      }
      WorldPath::at(path.curve(curve), t, x, y, angle);
    }
    out[3 * i] = x, out[3 * i + 1] = y, out[3 * i + 2] = angle;
  }
}

}  // namespace

void ConstraintSolver::pose(Skeleton& sk, Bone& b, float x, float y, float rotation, float scaleX, float scaleY,
                            float shearX, float shearY) {
  // Only the applied values are overwritten; fields such as bone.rotation, which the 2.x solvers
  // blend from, are not assigned here.
  b.ax = x, b.ay = y, b.arotation = rotation, b.ascaleX = scaleX, b.ascaleY = scaleY;
  b.ashearX = shearX, b.ashearY = shearY;
  sk.updateBone(b);
}

// Works backwards from the world matrix to the local values that would place the bone there. Call
// it after any direct change to a, b, c, d or the world position.
void ConstraintSolver::updateApplied(Skeleton& sk, Bone& bone) {
  if (sk.data().model == PoseModel::V2) {
    bone.worldRotation2 = atan2Deg(bone.c, bone.a);
    bone.worldScaleX2 = std::sqrt(bone.a * bone.a + bone.c * bone.c);
    bone.worldScaleY2 = std::sqrt(bone.b * bone.b + bone.d * bone.d);
  }
  Frame p = parentFrame(sk, bone);
  float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
  float det = pa * pd - pb * pc;
  // A parent without area gets a zero inverse, so the local values come out as zeros instead of
  // infinities.
  float pid = std::fabs(det) < 1e-12f ? 0 : 1 / det;
  float ia = pd * pid, ib = pb * pid, ic = pc * pid, id = pa * pid;
  float dx = bone.worldX - p.worldX, dy = bone.worldY - p.worldY;
  bone.ax = dx * ia - dy * ib;
  bone.ay = dy * id - dx * ic;
  float ra, rb, rc, rd;
  // A root has no parent to inherit from, so its inherit mode is ignored.
  Inherit mode = bone.parent < 0 ? Inherit::Normal : bone.data->inherit;
  if (mode == Inherit::OnlyTranslation) {
    ra = bone.a, rb = bone.b, rc = bone.c, rd = bone.d;
  } else {
    if (mode == Inherit::NoRotationOrReflection) {
      float s = std::fabs(pa * pd - pb * pc) / std::max(1e-12f, pa * pa + pc * pc);
      pb = -pc * s;
      pd = pa * s;
      det = pa * pd - pb * pc;
      pid = std::fabs(det) < 1e-12f ? 0 : 1 / det;
      ia = pd * pid, ib = pb * pid;
    } else if (mode == Inherit::NoScale || mode == Inherit::NoScaleOrReflection) {
      // These modes drop the parent's scale: its axes are taken along bone.rotation and x is
      // brought to length 1, with y set square to it. For NoScale, a mirrored parent (pid below 0)
      // gives y a negative length to keep the mirroring.
      float r = bone.rotation * kPi / 180, cs = std::cos(r), sn = std::sin(r);
      pa = pa * cs + pb * sn;
      pc = pc * cs + pd * sn;
      float s = std::sqrt(pa * pa + pc * pc);
      if (s > 0.00001f) s = 1 / s;
      pa *= s, pc *= s;
      s = std::sqrt(pa * pa + pc * pc);
      if (mode == Inherit::NoScale && pid < 0) s = -s;
      r = kPi / 2 + std::atan2(pc, pa);
      pb = std::cos(r) * s;
      pd = std::sin(r) * s;
      det = pa * pd - pb * pc;
      pid = std::fabs(det) < 1e-12f ? 0 : 1 / det;
      ia = pd * pid, ib = pb * pid, ic = pc * pid, id = pa * pid;
    }
    ra = ia * bone.a - ib * bone.c, rb = ia * bone.b - ib * bone.d;
    rc = id * bone.c - ic * bone.a, rd = id * bone.d - ic * bone.b;
  }
  // A matrix cannot tell x shear from rotation, so the whole direction of the x axis goes into
  // arotation.
  bone.ashearX = 0;
  bone.ascaleX = std::sqrt(ra * ra + rc * rc);
  if (bone.ascaleX > 0.0001f) {
    float rdet = ra * rd - rb * rc;
    bone.ascaleY = rdet / bone.ascaleX;
    bone.ashearY = -atan2Deg(ra * rb + rc * rd, rdet);
    bone.arotation = atan2Deg(rc, ra);
  } else {
    // An x axis of almost no length has no usable direction, so the rotation is derived from the y
    // axis. With rb = 0 and rd = 1 it is 90 - 90 = 0.
    bone.ascaleX = 0;
    bone.ascaleY = std::sqrt(rb * rb + rd * rd);
    bone.ashearY = 0;
    bone.arotation = 90 - atan2Deg(rd, rb);
  }
}

void ConstraintSolver::applyIk(Skeleton& sk, const IkConstraint& c) {
  if (c.mix == 0) return;
  const IkConstraintData& data = *c.data;
  const Bone& target = sk.bones()[data.target];
  Bone& first = sk.bones()[data.bones[0]];
  bool v2 = sk.data().model == PoseModel::V2;
  // One bone aims; otherwise the first two entries of the list form the chain, upper bone first.
  // The 2.x solvers take no stretch, compress or softness.
  if (data.bones.size() == 1) {
    if (v2)
      ik1V2(sk, first, target.worldX, target.worldY, c.mix);
    else
      ik1(sk, first, target.worldX, target.worldY, c.compress, c.stretch, data.uniform, c.mix);
    return;
  }
  Bone& child = sk.bones()[data.bones[1]];
  if (v2)
    ik2V2(sk, first, child, target.worldX, target.worldY, c.bendDirection, c.mix);
  else
    ik2(sk, first, child, target.worldX, target.worldY, c.bendDirection, c.stretch, data.uniform, c.softness, c.mix);
}

void ConstraintSolver::applyTransform(Skeleton& sk, const TransformConstraint& c) {
  if (c.mixRotate == 0 && c.mixX == 0 && c.mixY == 0 && c.mixScaleX == 0 && c.mixScaleY == 0 && c.mixShearY == 0)
    return;
  // Local mode mixes applied local values, world mode mixes matrices, so the two differ when the
  // bones have different parents.
  if (c.data->local)
    transformLocal(sk, c, c.data->relative);
  else
    transformWorld(sk, c, c.data->relative);
}

void ConstraintSolver::applyPath(Skeleton& sk, const PathConstraint& c) {
  if (c.mixRotate == 0 && c.mixX == 0 && c.mixY == 0) return;
  const PathConstraintData& data = *c.data;
  const Slot& slot = sk.slots()[data.target];
  const Attachment* att = slot.attachment;
  if (!att || att->type != AttachmentType::Path) return;
  // Scratch buffers kept per thread, so that repeated calls can reuse their memory. Nothing in
  // them is meant to outlast a call.
  static thread_local std::vector<float> verts, spaces, lengths, positions;
  // Each path point takes three vertices: in-handle, point and out-handle. An open path of 3
  // points has 9 vertices, of which 7 remain for 2 curves; a closed one ends up with 10 for 3
  // curves.
  const int n = sk.computeWorldVertices(slot, verts), points = n / 3;
  WorldPath path;
  path.curves = att->closed ? points : points - 1;
  if (path.curves < 1) return;
  // Drop the first in-handle (and, open, the last out-handle); a closed path
  // comes back to its first point through its first in-handle.
  path.w.assign(verts.begin() + 2, verts.begin() + 2 * (3 * points - (att->closed ? 0 : 1)));
  if (att->closed) path.w.insert(path.w.end(), {verts[0], verts[1], verts[2], verts[3]});
  path.measure();

  using PC = PathConstraintData;
  const bool tangents = data.rotateMode == PC::Rotate::Tangent, scale = data.rotateMode == PC::Rotate::ChainScale;
  // Chain modes aim each bone at the next position, so the last bone needs one position more.
  // Tangent mode uses only the angle at the bone's own position.
  const int boneCount = static_cast<int>(data.bones.size()), spacesCount = tangents ? boneCount : boneCount + 1;
  spaces.assign(spacesCount, 0.0f);
  lengths.assign(boneCount, 0.0f);
  float spacing = c.spacing, sum = 0;
  for (int i = 0; i + 1 < spacesCount; ++i) {
    const Bone& bone = sk.bones()[data.bones[i]];
    float setupLength = bone.data->length;
    // The length of the bone in the world, from its setup length and the current x axis.
    float length = std::sqrt(setupLength * bone.a * setupLength * bone.a + setupLength * bone.c * setupLength * bone.c);
    lengths[i] = setupLength < 1e-5f ? 0 : length;
    switch (data.spacingMode) {
      case PC::Spacing::Percent:
        spaces[i + 1] = spacing;
        break;
      case PC::Spacing::Proportional:
        // A bone with almost no length would add no step, so the plain spacing is used for it and
        // it stays out of the sum.
        spaces[i + 1] = setupLength < 1e-5f ? spacing : length;
        sum += setupLength < 1e-5f ? 0 : length;
        break;
      case PC::Spacing::Length:
      case PC::Spacing::Fixed: {
        bool byLength = data.spacingMode == PC::Spacing::Length;
        // The spacing is stretched as the bone is in the world. Setup length 100, world length 150
        // and spacing 10 give 110 * 1.5 = 165 by length and 10 * 1.5 = 15 when fixed.
        spaces[i + 1] =
            setupLength < 1e-5f ? spacing : (byLength ? setupLength + spacing : spacing) * length / setupLength;
        break;
      }
    }
  }
  if (data.spacingMode == PC::Spacing::Proportional && sum > 0)
    for (int i = 1; i < spacesCount; ++i) spaces[i] *= spacesCount / sum * spacing;
  pathPositions(path, *att, c, spaces, positions);

  float boneX = positions[0], boneY = positions[1], offsetRotation = data.offsetRotation;
  bool tip;
  // Only a chain without an offset starts each bone at the tip of the one before; an offset turns
  // bones away from the path, so they are placed on the path positions instead.
  if (offsetRotation == 0) {
    tip = data.rotateMode == PC::Rotate::Chain;
  } else {
    tip = false;
    const Bone& pb = sk.bones()[slot.bone];
    offsetRotation *= pb.a * pb.d - pb.b * pb.c > 0 ? kPi / 180 : -kPi / 180;
  }
  // p points at the position after the bone's own, so positions[p - 1] is the angle at the bone
  // itself.
  for (int i = 0, p = 3; i < boneCount; ++i, p += 3) {
    Bone& bone = sk.bones()[data.bones[i]];
    bone.worldX += (boneX - bone.worldX) * c.mixX;
    bone.worldY += (boneY - bone.worldY) * c.mixY;
    // In tangent mode the last bone has no next position, so the current one stands in and the
    // step is zero.
    float x = p + 1 < static_cast<int>(positions.size()) ? positions[p] : boneX;
    float y = p + 1 < static_cast<int>(positions.size()) ? positions[p + 1] : boneY;
    float dx = x - boneX, dy = y - boneY;
    if (scale && lengths[i] != 0) {
      // Scales the bone to span the gap to the next position: a gap of 120 for a length of 100
      // gives 1.2 at full mix.
      float s = (std::sqrt(dx * dx + dy * dy) / lengths[i] - 1) * c.mixRotate + 1;
      bone.a *= s, bone.c *= s;
    }
    boneX = x, boneY = y;
    if (c.mixRotate > 0) {
      float a = bone.a, b = bone.b, cc = bone.c, dd = bone.d, r;
      if (tangents)
        r = positions[p - 1];
      else if (spaces[i + 1] == 0)
        r = positions[p + 2];
      else
        r = std::atan2(dy, dx);
      r -= std::atan2(cc, a);
      if (tip) {
        float cs = std::cos(r), sn = std::sin(r), length = bone.data->length;
        // Moves the next bone's start from the path position to where this bone's tip will land,
        // keeping the chain joined when a bone is longer or shorter than its gap. r is still the
        // full, unmixed turn here.
        boneX += (length * (cs * a - sn * cc) - dx) * c.mixRotate;
        boneY += (length * (sn * a + cs * cc) - dy) * c.mixRotate;
      } else {
        r += offsetRotation;
      }
      // Wrapped before mixing, so that a partial mix turns the bone the short way round.
      r = wrapPi(r) * c.mixRotate;
      float cs = std::cos(r), sn = std::sin(r);
      bone.a = cs * a - sn * cc, bone.b = cs * b - sn * dd;
      bone.c = sn * a + cs * cc, bone.d = sn * b + cs * dd;
    }
    updateApplied(sk, bone);
  }
}

}  // namespace eng::spine
