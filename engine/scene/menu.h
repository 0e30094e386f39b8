// Menus and menu items. A menu is a targeted touch handler with priority over
// the screens: it claims a touch that begins on one of its enabled, visible
// items (the menu and every ancestor visible, the menu enabled); a claimed
// touch does not reach the screens. The item under the touch shows its
// selected picture; the item's callback runs when the touch ends over it.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/director/touch.h"
#include "engine/scene/node.h"

namespace eng {

class Sprite;

class MenuItem : public Node {
 public:
  using Callback = std::function<void(Ref* sender)>;
  ~MenuItem() override;
  bool initWithTarget(Ref* target, SEL_MenuHandler selector);
  bool initWithCallback(Callback cb);

  virtual void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }
  virtual void selected() { selected_ = true; }
  virtual void unselected() { selected_ = false; }
  bool isSelected() const { return selected_; }
  // Runs the callback with this item as the sender.
  virtual void activate();
  // Box of the item in its parent's (the menu's) space.
  Rect rect() const { return boundingBox(); }

  void setTarget(Ref* target, SEL_MenuHandler selector);
  void setCallback(Callback cb) { callback_ = std::move(cb); }

  const char* typeName() const override { return "menu-item"; }

 protected:
  bool enabled_ = true;
  bool selected_ = false;
  Ref* target_ = nullptr;  // not retained: the screen owns its menus
  SEL_MenuHandler selector_ = nullptr;
  Callback callback_;
};

// An item drawn with sprites for its normal, selected and disabled states.
// The item's content size is the normal sprite's size.
class MenuItemSprite : public MenuItem {
 public:
  static MenuItemSprite* create(Sprite* normal, Sprite* selected, Sprite* disabled, Ref* target,
                                SEL_MenuHandler selector);
  static MenuItemSprite* create(Sprite* normal, Sprite* selected, Ref* target, SEL_MenuHandler selector) {
    return create(normal, selected, nullptr, target, selector);
  }
  bool initWithSprites(Sprite* normal, Sprite* selected, Sprite* disabled, Ref* target, SEL_MenuHandler selector);

  void setNormalImage(Sprite* s);
  void setSelectedImage(Sprite* s);
  void setDisabledImage(Sprite* s);
  Sprite* getNormalImage() const { return normal_; }
  Sprite* getSelectedImage() const { return selected_img_; }
  Sprite* getDisabledImage() const { return disabled_; }

  void selected() override;
  void unselected() override;
  void setEnabled(bool on) override;
  void setOpacity(uint8_t o) override;
  std::string pictureName() const override;  // the picture shown now

 protected:
  void updateImagesVisibility();
  Sprite* shownImage() const;
  Sprite* normal_ = nullptr;
  Sprite* selected_img_ = nullptr;
  Sprite* disabled_ = nullptr;
};

// An item made from picture files.
class MenuItemImage : public MenuItemSprite {
 public:
  static MenuItemImage* create(const std::string& normal, const std::string& selected, Ref* target,
                               SEL_MenuHandler selector);
  static MenuItemImage* create(const std::string& normal, const std::string& selected, const std::string& disabled,
                               Ref* target, SEL_MenuHandler selector);
  // Swap the pictures by file name.
  void setNormalImageFile(const std::string& file);
  void setSelectedImageFile(const std::string& file);
  void setDisabledImageFile(const std::string& file);
};

class Menu : public Node {
 public:
  static Menu* create();
  static Menu* create(std::initializer_list<MenuItem*> items);
  static Menu* createWithArray(const std::vector<MenuItem*>& items);
  ~Menu() override;
  bool initWithArray(const std::vector<MenuItem*>& items);

  void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }
  // A menu passes its opacity to its items.
  void setOpacity(uint8_t o) override;
  // Touch priority: lower numbers are asked first (default -128).
  void setHandlerPriority(int p) { priority_ = p; }
  int getHandlerPriority() const { return priority_; }

  void onEnter() override;
  void onExit() override;

  // Targeted-handler callbacks (called by the touch dispatcher).
  bool ccTouchBegan(Touch* touch);
  void ccTouchMoved(Touch* touch);
  void ccTouchEnded(Touch* touch);
  void ccTouchCancelled(Touch* touch);

  // The enabled, visible item under a GL point, or null.
  MenuItem* itemForTouch(Vec2 glPoint) const;
  const char* typeName() const override { return "menu"; }

 private:
  bool enabled_ = true;
  int priority_ = -128;
  MenuItem* selectedItem_ = nullptr;
  bool tracking_ = false;
};

}  // namespace eng
