// Constraint solving on a posed skeleton: IK (one or two bones) and transform
// constraints. Each reads world transforms made this frame and writes the
// constrained bones' applied transforms and world transforms.
#pragma once

#include "engine/skeleton/skeleton.h"

namespace eng::spine {

struct ConstraintSolver {
  static void applyIk(Skeleton& sk, const IkConstraint& c);
  static void applyTransform(Skeleton& sk, const TransformConstraint& c);
  static void applyPath(Skeleton& sk, const PathConstraint& c);

  // Sets a bone's applied transform and remakes its world transform.
  static void pose(Skeleton& sk, Bone& b, float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                   float shearY);
  // Applied transform read back from a world transform a constraint changed.
  static void updateApplied(Skeleton& sk, Bone& b);
};

}  // namespace eng::spine
