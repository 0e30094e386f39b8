/*
 * Turns a touch into at most one button press. A menu is a targeted touch handler while it runs:
 * it picks the topmost usable item when the touch begins, moves the selection as the finger
 * slides, and activates the selected item when it lifts. selectedItem_ and tracking_ carry that
 * state between the callbacks, and an item's selected and enabled flags decide which of its
 * sprites is visible. Sprites are children of their item, so the child list keeps them alive
 * behind the raw picture pointers.
 */
#include "engine/scene/menu.h"

#include "engine/director/director.h"
#include "engine/scene/sprite.h"

namespace eng {

// --- MenuItem -----------------------------------------------------------------

MenuItem::~MenuItem() = default;

bool MenuItem::initWithTarget(Ref* target, SEL_MenuHandler selector) {
  setAnchorPoint({0.5f, 0.5f});
  target_ = target;
  selector_ = selector;
  return true;
}

bool MenuItem::initWithCallback(Callback cb) {
  setAnchorPoint({0.5f, 0.5f});
  callback_ = std::move(cb);
  return true;
}

void MenuItem::setTarget(Ref* target, SEL_MenuHandler selector) {
  target_ = target;
  selector_ = selector;
}

// A callback wins over a target and selector, even when setTarget is called after it, because
// setTarget leaves callback_ alone. With neither set, nothing happens.
void MenuItem::activate() {
  if (!enabled_) return;
  if (callback_)
    callback_(this);
  else if (target_ && selector_)
    (target_->*selector_)(this);
}

// --- MenuItemSprite -------------------------------------------------------------

MenuItemSprite* MenuItemSprite::create(Sprite* normal, Sprite* selected, Sprite* disabled, Ref* target,
                                       SEL_MenuHandler selector) {
  auto* item = new MenuItemSprite();
  item->initWithSprites(normal, selected, disabled, target, selector);
  item->autorelease();
  return item;
}

bool MenuItemSprite::initWithSprites(Sprite* normal, Sprite* selected, Sprite* disabled, Ref* target,
                                     SEL_MenuHandler selector) {
  initWithTarget(target, selector);
  setNormalImage(normal);
  setSelectedImage(selected);
  setDisabledImage(disabled);
  return true;
}

namespace {
// Puts a state picture in the item, replacing the old one.
void swapImage(MenuItemSprite* item, Sprite*& slot, Sprite* s) {
  // Setting the same sprite again must stop here: addChild would refuse it, as it already has a
  // parent, and removeChild would then take out the picture being kept.
  if (s == slot) return;
  if (s) {
    s->setAnchorPoint({0, 0});
    s->setPosition(0, 0);
    s->setInheritedOpacity(item->getOpacity());
    item->addChild(s);
  }
  if (slot) item->removeChild(slot, true);
  slot = s;
}
}  // namespace

void MenuItemSprite::setNormalImage(Sprite* s) {
  swapImage(this, normal_, s);
  // The item's touch box follows the normal picture, so a larger selected picture does not widen
  // it.
  setContentSize(normal_ ? normal_->getContentSize() : Size());
  updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Sprite* s) {
  swapImage(this, selected_img_, s);
  updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Sprite* s) {
  swapImage(this, disabled_, s);
  updateImagesVisibility();
}

void MenuItemSprite::selected() {
  MenuItem::selected();
  updateImagesVisibility();
}

void MenuItemSprite::unselected() {
  MenuItem::unselected();
  updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool on) {
  MenuItem::setEnabled(on);
  updateImagesVisibility();
}

void MenuItemSprite::setOpacity(uint8_t o) {
  MenuItem::setOpacity(o);
  for (Sprite* s : {normal_, selected_img_, disabled_})
    if (s) s->setInheritedOpacity(o);
}

// A state without its own picture falls back to the normal one, so a disabled item with no
// disabled picture looks normal even while selected. The result is null when the normal sprite is
// missing too.
Sprite* MenuItemSprite::shownImage() const {
  if (!enabled_ && disabled_) return disabled_;
  if (enabled_ && selected_ && selected_img_) return selected_img_;
  return normal_;
}

void MenuItemSprite::updateImagesVisibility() {
  Sprite* shown = shownImage();
  for (Sprite* s : {normal_, selected_img_, disabled_})
    if (s) s->setVisible(s == shown);
}

std::string MenuItemSprite::pictureName() const {
  Sprite* s = shownImage();
  return s ? s->pictureName() : std::string();
}

// --- MenuItemImage --------------------------------------------------------------

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected, Ref* target,
                                     SEL_MenuHandler selector) {
  return create(normal, selected, std::string(), target, selector);
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Ref* target, SEL_MenuHandler selector) {
  auto* item = new MenuItemImage();
  // An empty selected or disabled name leaves that slot null, and shownImage then falls back to
  // the normal picture.
  item->initWithSprites(Sprite::create(normal), selected.empty() ? nullptr : Sprite::create(selected),
                        disabled.empty() ? nullptr : Sprite::create(disabled), target, selector);
  item->autorelease();
  return item;
}

void MenuItemImage::setNormalImageFile(const std::string& file) { setNormalImage(Sprite::create(file)); }
void MenuItemImage::setSelectedImageFile(const std::string& file) { setSelectedImage(Sprite::create(file)); }
void MenuItemImage::setDisabledImageFile(const std::string& file) { setDisabledImage(Sprite::create(file)); }

// --- Menu -----------------------------------------------------------------------

Menu* Menu::create() { return createWithArray({}); }

Menu* Menu::create(std::initializer_list<MenuItem*> items) { return createWithArray(std::vector<MenuItem*>(items)); }

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
  auto* m = new Menu();
  m->initWithArray(items);
  m->autorelease();
  return m;
}

Menu::~Menu() { Director::instance().removeTargetedTouchHandler(this); }

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
  Size win = Director::instance().getWinSize();
  ignoreAnchorPointForPosition(true);
  setAnchorPoint({0.5f, 0.5f});
  setContentSize(win);
  // With the anchor ignored, this puts the menu's local origin at the window centre, given a
  // parent at the origin. In a 480 by 320 window, position (240, 160) plus the anchor offset (240,
  // 160) less that same offset gives (240, 160), so an item at (0, 0) appears mid-screen.
  setPosition(win.width / 2, win.height / 2);
  for (MenuItem* item : items)
    if (item) addChild(item);
  return true;
}

void Menu::setOpacity(uint8_t o) {
  Node::setOpacity(o);
  for (Node* c : getChildren()) c->setOpacity(o);
}

void Menu::onEnter() {
  Node::onEnter();
  Director::instance().addTargetedTouchHandler(this);
}

void Menu::onExit() {
  Director::instance().removeTargetedTouchHandler(this);
  // Leaving mid-touch drops the press: once tracking_ is cleared, later move and end calls return
  // at once.
  if (selectedItem_) selectedItem_->unselected();
  selectedItem_ = nullptr;
  tracking_ = false;
  Node::onExit();
}

MenuItem* Menu::itemForTouch(Vec2 glPoint) const {
  Vec2 local = convertToNodeSpace(glPoint);
  // getChildren returns the list in drawing order, so walking it backwards meets the item drawn
  // last first. A hidden or disabled item is passed over, and one beneath it can still be hit.
  const auto& children = getChildren();
  // Topmost first.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* item = dynamic_cast<MenuItem*>(*it);
    if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(local)) return item;
  }
  return nullptr;
}

bool Menu::ccTouchBegan(Touch* touch) {
  // tracking_ makes the menu refuse a second finger while the first is held.
  if (!enabled_ || !visible_ || tracking_ || !running_) return false;
  for (const Node* p = parent_; p; p = p->getParent())
    if (!p->isVisible()) return false;
  MenuItem* item = itemForTouch(touch->getLocation());
  if (!item) return false;
  selectedItem_ = item;
  tracking_ = true;
  item->selected();
  return true;
}

void Menu::ccTouchMoved(Touch* touch) {
  if (!tracking_) return;
  MenuItem* item = itemForTouch(touch->getLocation());
  if (item == selectedItem_) return;
  // Sliding off the items leaves selectedItem_ null but tracking_ set, so sliding on to another
  // item selects that one.
  if (selectedItem_) selectedItem_->unselected();
  selectedItem_ = item;
  if (item) item->selected();
}

void Menu::ccTouchEnded(Touch* touch) {
  if (!tracking_) return;
  (void)touch;
  // The item comes from the last begin or move; the lift position is not tested again. The state
  // is cleared before the callback runs, so the callback finds no press in progress.
  MenuItem* item = selectedItem_;
  selectedItem_ = nullptr;
  tracking_ = false;
  if (!item) return;
  // The callback may remove the menu or the item: keep both alive until it returns.
  RefPtr<Menu> self(this);
  RefPtr<MenuItem> keep(item);
  item->unselected();
  item->activate();
}

void Menu::ccTouchCancelled(Touch* touch) {
  (void)touch;
  if (selectedItem_) selectedItem_->unselected();
  selectedItem_ = nullptr;
  tracking_ = false;
}

}  // namespace eng
