/*
 * Converts on each call, so a location always reflects the director's current view conversion.
 */
#include "engine/director/touch.h"

#include "engine/director/director.h"

namespace eng {

Vec2 Touch::getLocation() const { return Director::instance().convertToGL(view_); }
Vec2 Touch::getPreviousLocation() const { return Director::instance().convertToGL(prevView_); }

}  // namespace eng
