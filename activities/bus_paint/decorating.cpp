// Bus Paint decorating: colour, pattern (brushed on over a snapshot of the old
// coat kept in a scratch texture), stickers that can be dragged, and tyres.
#include <cmath>
#include <cstdio>
#include <string>

#include "activities/bus_paint/phase_5_paint_the_bus.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/director/director.h"
#include "menus/setting_panel.h"

using namespace eng;
using game::P;

namespace {

// Places in the bus sprite's own space.
constexpr Vec2 kDefaultTyrePlaces[2] = {{640, 97}, {250, 92}};
// Each place pairs by index with kDefaultTyrePlaces: tyre_use hides the default tyre i and shows
// the chosen tyre i, so both arrays must keep the same wheel order.
constexpr Vec2 kChosenTyrePlaces[2] = {{637, 93}, {249, 95}};
constexpr Vec2 kCoatPlace{419, 250};
constexpr Vec2 kColourWindowPlace{417, 247};
constexpr Vec2 kPatternPlace{418, 249};
constexpr Vec2 kStickerPlace{434, 208};
constexpr float kStickerZ = 100;

// Brush and eraser, in scene design points.
constexpr const char* kBrushPicture = "phase5_Brush_use.png";
constexpr Vec2 kBrushStart{1000, 490};
constexpr Vec2 kBrushRest{150, 324};
constexpr Vec2 kBrushDown{240, 324};
constexpr float kBrushRotation = -130;

// Away from the screen: where a node goes instead of being removed.
constexpr float kStickerAway = 10000;
// These three places are raw scene units, not passed through P, and far enough out to clear the
// screen at ordinary scales. The texture node survives there and can be brought back by the next
// pattern.
constexpr Vec2 kTextureAway{50000, 50000};
constexpr Vec2 kTexturePainted{5000, 5000};
constexpr Vec2 kTextureTyres{5000, 50000};

// The checkpoints of painting: 3 x 3 rectangles over the raised bus's body.
constexpr Vec2 kCheckpointRows[phase_5_Paint_The_Bus::kCheckpoints] = {
    {185, 366}, {196, 275}, {253, 496}, {374, 486}, {502, 490}, {641, 492},
    {703, 323}, {518, 330}, {374, 313}, {567, 405}, {719, 392},
};
// The side is used as it stands, while a checkpoint's corner is scaled by SX and SY in paintMove.
constexpr float kCheckpointSide = 3;

// Seconds from a choice until Touch_enable switches the tool menus back on; until then no second
// list can be opened.
constexpr float kListCloseColour = 1.49f, kListClosePattern = 1.5f, kListCloseOther = 1.2f;

void play(const char* file) { AudioEngine::instance().playEffect(file); }

// The pattern must hold exactly one integer conversion. Names longer than 47 characters would be
// cut by snprintf, and the picture would then not be found.
std::string numbered(const char* pattern, int n) {
  char name[48];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

// The reward sound of a choice: the first for odd numbers, the second for even.
const char* reward(int n, const char* odd, const char* even) { return n % 2 ? odd : even; }

// The position is in the parent's own space and no screen scale is applied, because the bus
// already carries the scale U and passes it on. Children also follow the bus on the lift and on
// its drive.
Sprite* busChild(const char* picture, Vec2 at, int z, Node* parent, bool visible) {
  Sprite* s = Sprite::create(picture);
  s->setPosition(at);
  s->setVisible(visible);
  parent->addChild(s, z);
  return s;
}

}  // namespace

// The point is unscaled. The index is not checked, so k must stay within 0..10.
Vec2 phase_5_Paint_The_Bus::checkpointPoint(int k) { return kCheckpointRows[k]; }

// Needs the bus to exist already, since the coats and tyres become its children. The coats stay
// hidden until a choice gives them a picture.
void phase_5_Paint_The_Bus::buildDecorating() {
  for (int i = 0; i < 2; ++i) default_tyres[i] = busChild("phase5_Tyre.png", kDefaultTyrePlaces[i], -1, bus, true);
  // The z values stack the coat at 3, the pattern at 4, the windows at 10 and the stickers at 100,
  // so a pattern covers the colour but never the windows.
  colour_coat = busChild("phase5_Color_bus_1.png", kCoatPlace, 3, bus, false);
  colour_window = busChild("phase5_Bus_Window1.png", kColourWindowPlace, 10, bus, false);
  pattern_coat = busChild("phase5_Bus_Pattern_1.png", kPatternPlace, 4, bus, false);

  // The eraser is drawn only into the scratch texture's target; on screen the
  // brush, the same picture at the same place, covers it.
  auto brushSprite = [this] {
    Sprite* s = Sprite::create(kBrushPicture);
    s->setScale(game::U());
    s->setPosition(P(kBrushStart.x, kBrushStart.y));
    s->setRotation(kBrushRotation);
    s->runAction(EaseBounceOut::create(MoveTo::create(0.5f, P(kBrushRest.x, kBrushRest.y))));
    s->setVisible(false);
    addChild(s, 50);
    return s;
  };
  eraser = brushSprite();
  // With this blend, drawing the brush into the scratch texture takes the snapshot away under it,
  // and the pattern on the bus below shows through.
  eraser->setBlendFunc(BlendFunc::eraser());
  brush_cursor = brushSprite();

  for (int i = 0; i < 2; ++i) chosen_tyres[i] = busChild("phase5_Tyre_1.png", kChosenTyrePlaces[i], -1, bus, false);
}

// Both brush-down and brush-held count as 1, because a pattern may be painted in either. The final
// return only satisfies paths outside the enumerators.
int phase_5_Paint_The_Bus::paintMode() const {
  switch (painting_) {
    case Painting::kNone:
      return 0;
    case Painting::kBrushDown:
    case Painting::kBrushHeld:
      return 1;
    case Painting::kFinished:
      return 3;
  }
  return 0;
}

// Goes from 1 straight to 3 when the last checkpoint completes the painting; there is no state 2.
int phase_5_Paint_The_Bus::brushState() const {
  switch (painting_) {
    case Painting::kNone:
    case Painting::kBrushDown:
      return 0;
    case Painting::kBrushHeld:
      return 1;
    case Painting::kFinished:
      return 3;
  }
  return 0;
}

void phase_5_Paint_The_Bus::stickersAway() {
  // Stickers exist only after a first sticker choice. They keep their tags and stay children of
  // the bus, so the tag range from kFirstStickerTag up to next_sticker_tag remains unbroken.
  if (!tools_[kSticker].chosen) return;
  for (int tag = kFirstStickerTag; tag < next_sticker_tag; ++tag)
    if (Node* s = bus->getChildByTag(tag)) s->setPosition(kStickerAway, kStickerAway);
}

// --- Colour -----------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::color(Ref* sender) {
  // The entry number comes from the tag: 1003 - 1000 gives colour 3. A new colour then starts
  // afresh, with the stickers, the snapshot and the pattern all put out of sight.
  const int n = static_cast<Node*>(sender)->getTag() - kEntryBase[kColour];
  stickersAway();
  scratch_texture->setPosition(kTextureAway);
  pattern_coat->setVisible(false);

  // Must come before the sounds below, or it would cut them off as well.
  AudioEngine::instance().stopAllEffects();
  play("tap button.mp3");
  tools_[kColour].chosen = true;
  setTouchEnabled(true);

  // Kept for rendertexture, which later picks the snapshot's picture by this number.
  tools_[kColour].choice = n;
  play("color sparkle.mp3");
  play(reward(n, "nice color.mp3", "good choice.mp3"));
  showDoneIfReady();
  burst("DressChange.plist", P(512, 384) + Vec2(-30, 30), game::U(), 100, 0, true);

  // The coat and its window share the number, so both picture sets must cover 1..9.
  colour_coat->setTexture(numbered("phase5_Color_bus_%d.png", n));
  colour_coat->setVisible(true);
  colour_window->setTexture(numbered("phase5_Bus_Window%d.png", n));
  colour_window->setVisible(true);

  closeList(kColour);
  showDoneIfReady();
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::Touch_enable), kListCloseColour);
  // The pulse points the child to the next tool; a colour leads to the brush, a finished pattern
  // to the stickers, a sticker to the tyres.
  pulse(tools_[kBrush].item, 1, 0.95f, 1, 0.2f);
}

// --- Pattern ------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::Pattern(Ref* sender) {
  const int n = static_cast<Node*>(sender)->getTag() - kEntryBase[kBrush];
  // Brings the texture back over the bus. It lies at z 8 in the scene, above the lift layer at 2,
  // so its snapshot hides the pattern put on the bus below.
  scratch_texture->setPosition(P(512, 384));
  stickersAway();
  play("tap button.mp3");
  // Both sprites must start from the same point, because the child aims with the cursor while the
  // eraser does the work.
  eraser->setPosition(P(kBrushDown.x, kBrushDown.y));
  brush_cursor->setPosition(P(kBrushDown.x, kBrushDown.y));

  tools_[kBrush].chosen = true;
  // A new pattern restarts the painting even after an earlier one was finished.
  painting_ = Painting::kBrushDown;
  tools_[kBrush].choice = n;
  pattern_coat->setTexture(numbered("phase5_Bus_Pattern_%d.png", n));
  pattern_coat->setVisible(true);

  setTouchEnabled(true);
  closeList(kBrush);
  // openList hid both sprites, and brushBegan refuses a hidden brush, so painting becomes possible
  // only from here.
  eraser->setVisible(true);
  brush_cursor->setVisible(true);
  // Like every other choice, the pattern shows the done button only once all
  // four tools have been used.
  showDoneIfReady();
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::Touch_enable), kListClosePattern);
  rendertexture();
}

// Resets everything one round of painting needs: the brush pulse, the checkpoints and the snapshot
// that will be rubbed away.
void phase_5_Paint_The_Bus::rendertexture() {
  for (Sprite* s : {brush_cursor, eraser}) {
    s->stopAllActions();
    pulse(s, 0, 0.9f, 1, 0.2f);
  }
  // A checkpoint is painted when it holds its own index, so the reset needs a value that is no
  // index. Zero would mark checkpoint 0 as done.
  for (int& c : checkpoints) c = -1;

  scratch_texture->begin();
  // With no colour chosen the value is 0 and the default bus picture is used; 4 gives the fourth
  // colour's coat. Only this plain coat is drawn, so an earlier pattern does not show in the new
  // snapshot.
  const int colour = tools_[kColour].choice;
  const std::string coat = colour >= 1 && colour <= kEntries ? numbered("phase5_Color_bus_%d.png", colour)
                                                             : std::string("phase5_Default_bus.png");
  // The 50 in its position is kBusOffset, 60, plus the raised lift layer's -10. If either changes,
  // the snapshot no longer lies exactly over the bus.
  Sprite* snapshot = Sprite::create(coat);
  // Where the bus stands while the lift is up.
  snapshot->setPosition(P(512, 384) + Vec2(0, 50));
  snapshot->setScale(game::U());
  addChild(snapshot);
  scratch_texture->drawNode(snapshot);
  snapshot->setVisible(false);
  snapshot->removeFromParent();
  scratch_texture->end();
}

// --- Painting -------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::brushBegan(Vec2 p) {
  if (painting_ == Painting::kBrushDown && brush_cursor->boundingBox().containsPoint(p)) {
    painting_ = Painting::kBrushHeld;
    brush_cursor->stopAllActions();
    eraser->stopAllActions();
    brush_cursor->setScale(game::U());
    eraser->setScale(game::U());
  }
}

// Runs for every move while decorating, but acts only with the brush in hand. It stamps the eraser
// along the finger's path, then tests the checkpoints at the end of that path.
void phase_5_Paint_The_Bus::paintMove(const TouchSet& touches) {
  if (painting_ != Painting::kBrushHeld || touches.empty()) return;
  settings_panel->HideSettingPanel();
  // Counts move events, not strokes. It is never reset, and brushLifted uses whether it is odd or
  // even to vary the praise.
  ++paint_moves;

  const Director& director = Director::instance();
  const Vec2 current = director.convertToGL(touches.front()->getLocationInView());
  const Vec2 previous = director.convertToGL(touches.front()->getPreviousLocationInView());
  // Points backwards, from the current location to the previous one, so a fraction near 1 lies at
  // the old end and 0 at the new one.
  const Vec2 step = previous - current;
  const float d = std::sqrt(step.x * step.x + step.y * step.y);

  scratch_texture->begin();
  auto stamp = [this](Vec2 at) {
    eraser->setPosition(at);
    brush_cursor->setPosition(at);
    scratch_texture->drawNode(eraser);
  };
  // Guards the division by d. For a step of (3, 4), d is 5 and i runs 5 to 0: six stamps, the last
  // exactly at the current location. With d = 0.4 only i = 0 remains.
  if (d > 0) {
    // Stamps a point apart from the previous location to the current one.
    for (int i = static_cast<int>(d); i >= 0; --i) stamp(current + step * (static_cast<float>(i) / d));
  } else {
    stamp(current);  // the finger did not move: one stamp where it is
  }
  scratch_texture->end();

  prompt_index = 3;
  // The prompt waits 0.8 s, and lifting the brush or finishing the painting cancels it.
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::do_navigation), 0.8f);

  // The last stamp left the cursor at the current location, so this box covers the end of the move
  // only, not the points passed on the way.
  const Rect brushBox = brush_cursor->boundingBox();
  for (int k = 0; k < kCheckpoints; ++k) {
    const Rect mark(kCheckpointRows[k].x * game::SX(), kCheckpointRows[k].y * game::SY(), kCheckpointSide,
                    kCheckpointSide);
    if (brushBox.intersectsRect(mark)) {
      // One move marks at most one checkpoint, the lowest index the box touches, and then returns.
      // The test for completion below is therefore reached only on a move that touches none.
      checkpoints[k] = k;
      return;
    }
  }
  for (int k = 0; k < kCheckpoints; ++k)
    if (checkpoints[k] != k) return;
  paintingFinished();
}

void phase_5_Paint_The_Bus::paintingFinished() {
  burst("clean (2).plist", P(512, 384), 1.2f * game::U(), 100, -80);
  play("particle 3.mp3");
  // From here paintMove and brushBegan ignore the finger, and brushLifted returns early, so this
  // method itself must put the settings panel back and cancel the prompt.
  painting_ = Painting::kFinished;
  for (Sprite* s : {eraser, brush_cursor}) {
    s->stopAllActions();
    s->setPosition(kTextureAway);
    s->setVisible(false);
  }
  // With the snapshot gone the whole pattern shows, including spots the brush missed between the
  // checkpoints.
  scratch_texture->setPosition(kTexturePainted);
  pulse(tools_[kSticker].item, 1, 0.9f, 1, 0.2f);
  settings_panel->ShowSettingPanel();
  prompt_index = 3;
  unschedule(schedule_selector(phase_5_Paint_The_Bus::do_navigation));
}

void phase_5_Paint_The_Bus::brushLifted() {
  // Every lifted finger while decorating comes through here, also one that only dragged a sticker.
  if (painting_ != Painting::kBrushHeld) return;
  painting_ = Painting::kBrushDown;
  settings_panel->ShowSettingPanel();
  // Touches stay off while the praise plays; settouch turns them on again after 1.2 s or 1.41 s,
  // depending on the clip.
  setTouchEnabled(false);
  if (paint_moves % 2) {
    play("awesome.mp3");
    scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::settouch), 1.2f);
  } else {
    play("very good.mp3");
    scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::settouch), 1.41f);
  }
  for (Sprite* s : {eraser, brush_cursor}) {
    s->setPosition(P(kBrushDown.x, kBrushDown.y));
    s->stopAllActions();
    pulse(s, 0, 0.9f, 1, 0.2f);
  }
  prompt_index = 3;
  unschedule(schedule_selector(phase_5_Paint_The_Bus::do_navigation));
}

// --- Stickers ---------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::Sticker_use(Ref* sender) {
  // Tag 1025 - 1020 gives sticker 5. Unlike a colour or a pattern, a sticker choice leaves the
  // stickers already placed where they are.
  const int n = static_cast<Node*>(sender)->getTag() - kEntryBase[kSticker];
  scratch_texture->setPosition(kTextureAway);
  play("tap button.mp3");
  tools_[kSticker].chosen = true;
  // Must be set before sticker_select, which builds the picture name from it.
  tools_[kSticker].choice = n;
  play("sticker sparkle.mp3");
  play(reward(n, "super cool.mp3", "lovely.mp3"));
  burst("BlushChange.plist", P(512, 384), game::U(), 20, 0, true);
  sticker_select();

  showDoneIfReady();
  closeList(kSticker);
  setTouchEnabled(true);
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::Touch_enable), kListCloseOther);
  pulse(tools_[kTyre].item, 1, 0.9f, 1, 0.1f);
}

void phase_5_Paint_The_Bus::sticker_select() {
  Sprite* s = Sprite::create(numbered("phase5_Sticker_%d.png", tools_[kSticker].choice));
  s->setPosition(kStickerPlace);
  // Tags run on from 9999 without gaps, one for each sticker. stickersAway and stickerBegan find
  // stickers by walking this range.
  s->setTag(next_sticker_tag);
  bus->addChild(s, static_cast<int>(kStickerZ));
  ++next_sticker_tag;
}

void phase_5_Paint_The_Bus::stickerBegan(const TouchSet& touches, Vec2 p) {
  if (!tools_[kSticker].chosen) return;
  // The bounding box and the sticker's position are in the bus's space, while the band limits
  // below are in the scene's, so both forms of the point are needed.
  const Vec2 onBus = touchPointIn(touches, bus);
  touchPointIn(touches, this);  // the last-touch point stays in the scene's space
  // Goes from the newest sticker to the oldest. The first tag tried has no sticker yet and is
  // skipped by the null test.
  for (int tag = next_sticker_tag; tag >= kFirstStickerTag; --tag) {
    Node* s = bus->getChildByTag(tag);
    if (!s || !s->boundingBox().containsPoint(onBus)) continue;
    if (p.x > kBandLeft * game::SX() && p.x < kBandRight * game::SX() && p.y > kPickBottom * game::SY() &&
        p.y < kPickTop * game::SY()) {
      // Lifts the held sticker from 100 to 101, above the others; stickerMoved sets it back to
      // 100.
      s->setZOrder(s->getZOrder() + 1);
      s->setPosition(onBus);
      dragged_sticker = tag;
    }
    return;  // the newest sticker under the finger, even outside the band
  }
}

void phase_5_Paint_The_Bus::stickerMoved(const TouchSet& touches, Vec2 p) {
  // Zero means nothing is held, which cannot clash with a sticker since their tags start at 9999.
  if (dragged_sticker == 0) return;
  Node* s = bus->getChildByTag(dragged_sticker);
  if (!s) return;
  const Vec2 onBus = touchPointIn(touches, bus);
  touchPointIn(touches, this);
  // The axes are tested apart, so the sticker slides along the edge of the band. A finger at
  // design point (900, 400) still moves it up and down but no longer sideways.
  if (p.x >= kBandLeft * game::SX() && p.x <= kBandRight * game::SX()) {
    s->setPositionX(onBus.x);
    s->setZOrder(static_cast<int>(kStickerZ));
  }
  if (p.y >= kDragBottom * game::SY() && p.y <= kDragTop * game::SY()) {
    s->setPositionY(onBus.y);
    s->setZOrder(static_cast<int>(kStickerZ));
  }
}

// --- Tyres -------------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::tyre_use(Ref* sender) {
  const int n = static_cast<Node*>(sender)->getTag() - kEntryBase[kTyre];
  scratch_texture->setPosition(kTextureTyres);
  play("tap button.mp3");
  tools_[kTyre].chosen = true;  // this also arms the done button
  setTouchEnabled(true);
  tools_[kTyre].choice = n;
  // Only the first tyre choice brings the prompt; later ones just swap the picture.
  if (!tyre_prompted) {
    tyre_prompted = true;
    prompt_index = 4;
    scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::do_navigation), 1.0f);
  }
  burst("BlushChange.plist", P(824, 179), game::U(), 100);
  burst("BlushChange.plist", P(234, 179), game::U(), 100);
  play("tyre sparkle.mp3");
  play(reward(n, "good choice.mp3", "so smart.mp3"));

  for (int i = 0; i < 2; ++i) {
    chosen_tyres[i]->setTexture(numbered("phase5_Tyre_%d.png", n));
    chosen_tyres[i]->setVisible(true);
    default_tyres[i]->setVisible(false);
  }
  closeList(kTyre);
  showDoneIfReady();
  done_button->stopAllActions();
  // Started even if the button is still hidden because another tool is unused, so it is already
  // pulsing when it appears.
  pulse(done_button, 0, 1.05f, 1, 1.0f);
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::Touch_enable), kListCloseOther);
}
