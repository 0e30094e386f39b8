// Driver Dressup through the harness: the start state and entry lock,
// choosing and taking off, the prompt/compliment lock, the page buttons, the
// eyes, the Done button and the ways out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "activities/driver_dressup/phase_7_dressup.h"
#include "app/globals.h"
#include "engine/actions/action.h"
#include "engine/director/director.h"
#include "engine/scene/particle_system.h"
#include "menus/setting_panel.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using eng::Vec2;
using D = Phase_7_Dressup;

namespace {

constexpr double kTouchOn = 1.1;  // the scene starts one frame in; touch comes on 1 s later

const char* const kCompliments[] = {
    "wow .mp3",       "awesome .mp3",  "fantastic .mp3", "interesting.mp3", "looking so good.mp3", "weldone .mp3",
    "great job .mp3", "nice job .mp3", "good 1.mp3",     "good .mp3",       "mind blowing .mp3",   "amazing .mp3"};

// Per category: its panel button, worn place, pictures, sounds and global.
struct CategoryCase {
  int cat;
  Vec2 button, worn;
  const char* choice;  // "%d"
  const char* wornPicture;
  const char* prompt;  // "" for none
  const char* sparkle;
  int* global;
  float pageScale, firstRowY;
};
// clang-format off
const CategoryCase kCases[] = {
    {D::kCap, {76, 283}, {768, 663}, "phase_7_panel_hat%d.png", "phase_7_main_hat_%d.png",
     "it's time to choose the cap .mp3", "4. sparkle for cap.mp3", &cap_temp, 1.0f, 581},
    {D::kGlasses, {78, 173}, {768, 577}, "phase_7_panel_Eyes%d.png", "phase_7_main_Eyes%d.png",
     "now choose the glares .mp3", "5. sparkle for glares.mp3", &glass_temp, 1.0f, 581},
    {D::kPants, {74, 493}, {760, 209}, "phase_7_panel_pent%d.png", "phase_7_main_pent%d.png",
     "select the bottoms .mp3", "2.sparkle for pant.mp3", &pent_temp, 0.8f, 581},
    {D::kShirt, {76, 605}, {764, 373}, "phase_7_panel_shirt_%d.png", "phase_7_main_shirt_%d.png",
     "", "1.sparkle for dress.mp3", &shirt_temp, 0.8f, 578},
    {D::kShoes, {76, 385}, {760, 88}, "phase_7_panel_shoes_%d.png", "phase_7_main_shoes_%d.png",
     "pick 1 good pair of shoes .mp3", "3. sparkle for shoe.mp3", &shose_temp, 1.0f, 581},
};
// clang-format on

std::string numbered(const char* pattern, int n) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

GameHarness::Options dressupFirst(uint64_t seed = 1) {
  GameHarness::Options options;
  options.firstScene = &Phase_7_Dressup::scene;
  options.seed = seed;
  return options;
}

struct DressupTest : ::testing::Test {
  GameHarness game{dressupFirst()};
  void SetUp() override {
    game.launch();
    game.advanceTo(kTouchOn);
  }
  D* dressup() const { return game.screenAs<D>(); }
  size_t played(const std::string& file) const { return game.soundsOf(file).size(); }
  size_t compliments() const {
    size_t n = 0;
    for (const char* c : kCompliments) n += played(c);
    return n;
  }
  // Opens a category and waits out its touch lock.
  void open(int cat) {
    game.tap(dressup()->categoryButton(cat));
    game.advance(0.35);
  }
  // Turns to the page of choice n of the open category and taps it.
  void pick(int n) {
    const int cat = dressup()->openCategory();
    const bool page2 = n >= D::kFirstOnPage2;
    if (page2 != dressup()->onSecondPage(cat)) {
      game.tap(page2 ? dressup()->nextButton() : dressup()->previousButton());
      game.advance(0.25);
    }
    game.tap(dressup()->choiceSprite(cat, n));
  }
  void chooseOneOfEach() {
    for (const CategoryCase& c : kCases) {
      open(c.cat);
      pick(3);
    }
  }
  bool shown(int cat, int n) const { return dressup()->choiceSprite(cat, n)->getScaleX() > 0; }
};

}  // namespace

TEST(DressupStart, ShirtsOpenOnPageOneAndTouchOffForOneSecond) {
  GameHarness game(dressupFirst());
  game.launch();
  D* d = game.screenAs<D>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(game.hostCallCount("hideMore"), 1);
  EXPECT_EQ(game.soundsOf("it's dress up time.mp3").size(), 1u);
  EXPECT_EQ(d->openCategory(), D::kShirt);

  const int startChosen[] = {0, 0, 1, 1, 1};  // cap, glasses, pants, shirt, shoes
  for (const CategoryCase& c : kCases) {
    EXPECT_EQ(d->chosenOf(c.cat), startChosen[c.cat - 1]) << c.cat;
    EXPECT_FALSE(d->categoryDone(c.cat)) << c.cat;
    EXPECT_FALSE(d->onSecondPage(c.cat)) << c.cat;
    EXPECT_EQ(d->categoryButton(c.cat)->getPosition(), c.button) << c.cat;
    EXPECT_EQ(d->categoryButton(c.cat)->pictureName(), numbered("phase_7_main_%d.png", c.cat));
    EXPECT_EQ(d->wornPart(c.cat)->getPosition(), c.worn) << c.cat;
    EXPECT_EQ(d->wornPart(c.cat)->pictureName(), numbered(c.wornPicture, 1));
    for (int n = D::kFirstChoice; n <= D::kLastChoice; ++n) {
      eng::Sprite* s = d->choiceSprite(c.cat, n);
      EXPECT_EQ(s->pictureName(), numbered(c.choice, n));
      if (c.cat == D::kShirt && n < D::kFirstOnPage2) {
        EXPECT_EQ(s->getPosition(), Vec2(171, 578 - 90.0f * static_cast<float>(n - 2))) << n;
        EXPECT_FLOAT_EQ(s->getScaleX(), 0.8f) << n;
      } else {
        EXPECT_EQ(s->getScaleX(), 0) << c.cat << " " << n;
        EXPECT_EQ(s->boundingBox().size, eng::Size(0, 0));
      }
    }
  }
  EXPECT_EQ(d->wornPart(D::kShirt)->getZOrder(), 3);
  EXPECT_EQ(d->panelSprite()->getPosition(), Vec2(117, 394));
  EXPECT_EQ(d->bodySprite()->getPosition(), Vec2(711, 365));
  EXPECT_EQ(d->nextButton()->getPosition(), Vec2(169, 142));
  EXPECT_EQ(d->previousButton()->getPosition(), Vec2(171, 637));
  EXPECT_EQ(d->nextButton()->getOpacity(), 255);
  EXPECT_EQ(d->previousButton()->getOpacity(), 150);
  EXPECT_EQ(d->doneButton()->getPosition(), Vec2(970, 615));
  EXPECT_EQ(d->doneButton()->getScaleX(), 0);
  EXPECT_FALSE(d->sparkleSystem()->isActive());
  EXPECT_FLOAT_EQ(d->sparkleSystem()->getScaleX(), 0.5f);
  ASSERT_NE(d->settingsPanel(), nullptr);
  EXPECT_EQ(d->settingsPanel()->getZOrder(), 100);
  EXPECT_FLOAT_EQ(d->eyeball(0)->getScaleX(), 0.7f);
  EXPECT_EQ(d->eyeballHome(0), Vec2(739, 581));
  EXPECT_EQ(d->eyeballHome(1), Vec2(793, 579));

  // Touches and the back key come on 1 s after the scene is built.
  game.advanceTo(0.95);
  EXPECT_FALSE(d->isTouchEnabled());
  game.tap(d->categoryButton(D::kCap));
  game.backKey();
  EXPECT_EQ(d->openCategory(), D::kShirt);
  EXPECT_TRUE(game.transitions().empty());
  game.advanceTo(kTouchOn);
  EXPECT_TRUE(d->isTouchEnabled());
  EXPECT_TRUE(d->isKeypadEnabled());
  game.tap(d->categoryButton(D::kCap));
  EXPECT_EQ(d->openCategory(), D::kCap);
}

TEST_F(DressupTest, OpeningACategoryShowsItsFirstPageAndLocksTouchBriefly) {
  for (const CategoryCase& c : kCases) {
    if (c.cat == D::kShirt) continue;  // open already; tested through the others' switch back below
    game.tap(dressup()->categoryButton(c.cat));
    EXPECT_EQ(dressup()->openCategory(), c.cat);
    EXPECT_FALSE(dressup()->isTouchEnabled());
    game.advance(0.25);
    EXPECT_FALSE(dressup()->isTouchEnabled()) << "locked for 0.3 s";
    game.advance(0.1);
    EXPECT_TRUE(dressup()->isTouchEnabled());
    for (const CategoryCase& other : kCases)
      for (int n = D::kFirstChoice; n <= D::kLastChoice; ++n)
        ASSERT_EQ(shown(other.cat, n), other.cat == c.cat && n < D::kFirstOnPage2) << c.cat << " " << n;
    for (int n = D::kFirstChoice; n < D::kFirstOnPage2; ++n) {
      eng::Sprite* s = dressup()->choiceSprite(c.cat, n);
      EXPECT_EQ(s->getPosition(), Vec2(171, c.firstRowY - 90.0f * static_cast<float>(n - 2))) << c.cat;
      EXPECT_FLOAT_EQ(s->getScaleX(), c.pageScale) << c.cat;
    }
    EXPECT_EQ(dressup()->categoryButton(c.cat)->numberOfRunningActions(), 1u) << "the open button pulses";
    EXPECT_EQ(played(c.prompt), 1u) << c.prompt;
    game.advance(3.1);  // the prompt lock runs out
  }
  for (const CategoryCase& c : kCases) {
    const unsigned pulses = c.cat == D::kShoes ? 1u : 0u;  // shoes were opened last
    EXPECT_EQ(dressup()->categoryButton(c.cat)->numberOfRunningActions(), pulses) << c.cat;
  }
  EXPECT_EQ(played("tap button.mp3"), 4u);
}

TEST_F(DressupTest, AChoiceDressesTheDriverSetsItsGlobalAndSparkles) {
  for (const CategoryCase& c : kCases) {
    open(c.cat);
    for (int n : {4, 9}) {
      pick(n);
      EXPECT_EQ(*c.global, n) << c.cat;
      EXPECT_EQ(dressup()->chosenOf(c.cat), n) << c.cat;
      EXPECT_TRUE(dressup()->categoryDone(c.cat));
      EXPECT_EQ(dressup()->wornPart(c.cat)->pictureName(), numbered(c.wornPicture, n));
      EXPECT_TRUE(dressup()->sparkleSystem()->isActive());
      EXPECT_EQ(dressup()->sparkleSystem()->getPosition(), dressup()->wornPart(c.cat)->getPosition());
      EXPECT_EQ(dressup()->choiceSprite(c.cat, n)->numberOfRunningActions(), 1u) << "the worn choice pulses";
    }
    EXPECT_EQ(played(c.sparkle), 2u) << c.sparkle;
  }
  // 5 category taps and 10 choice taps; page turns are silent.
  EXPECT_EQ(played("tap button.mp3"), 5u + 10u);
}

TEST_F(DressupTest, SomePantsAndShirtsMoveTheWornPart) {
  const struct {
    int cat;
    int sequence[3];
    Vec2 at;  // after the sequence
  } cases[] = {
      {D::kPants, {3, 0, 0}, {762, 207}},  {D::kPants, {7, 0, 0}, {758, 201}}, {D::kPants, {3, 5, 0}, {762, 207}},
      {D::kPants, {2, 4, 0}, {760, 209}},  {D::kShirt, {5, 0, 0}, {763, 381}}, {D::kShirt, {10, 0, 0}, {758, 381}},
      {D::kShirt, {10, 8, 2}, {758, 381}}, {D::kCap, {3, 7, 10}, {768, 663}},
  };
  for (const auto& c : cases) {
    GameHarness g(dressupFirst());
    g.launch();
    g.advanceTo(kTouchOn);
    D* d = g.screenAs<D>();
    g.tap(d->categoryButton(c.cat));
    g.advance(0.35);
    for (int n : c.sequence) {
      if (!n) break;
      if ((n >= D::kFirstOnPage2) != d->onSecondPage(c.cat)) {
        g.tap(n >= D::kFirstOnPage2 ? d->nextButton() : d->previousButton());
        g.advance(0.25);
      }
      g.tap(d->choiceSprite(c.cat, n));
    }
    EXPECT_EQ(d->wornPart(c.cat)->getPosition(), c.at) << c.cat << " " << c.sequence[0];
  }
}

TEST_F(DressupTest, TappingTheWornChoiceTakesItOffAndASecondTapPutsItBack) {
  for (const CategoryCase& c : kCases) {
    open(c.cat);
    pick(7);
    ASSERT_EQ(dressup()->chosenOf(c.cat), 7);
    const size_t sparkles = played(c.sparkle);
    const size_t taps = played("tap button.mp3");

    game.tap(dressup()->choiceSprite(c.cat, 7));
    EXPECT_EQ(dressup()->wornPart(c.cat)->pictureName(), numbered(c.wornPicture, 1)) << c.cat;
    EXPECT_EQ(dressup()->chosenOf(c.cat), 0);
    EXPECT_TRUE(dressup()->categoryDone(c.cat));
    EXPECT_EQ(played(c.sparkle), sparkles) << "no sparkle for taking off";
    EXPECT_EQ(played("tap button.mp3"), taps + 1);
    EXPECT_EQ(dressup()->choiceSprite(c.cat, 7)->numberOfRunningActions(), 0u);

    game.advance(0.2);
    dressup()->sparkleSystem()->stopSystem();
    game.tap(dressup()->choiceSprite(c.cat, 7));
    EXPECT_EQ(dressup()->wornPart(c.cat)->pictureName(), numbered(c.wornPicture, 7)) << c.cat;
    EXPECT_EQ(dressup()->chosenOf(c.cat), 7);
    EXPECT_EQ(played(c.sparkle), sparkles + 1);
    EXPECT_TRUE(dressup()->sparkleSystem()->isActive());
  }
}

TEST_F(DressupTest, PromptsAndComplimentsNeverStartWithinThreeSecondsOfAnother) {
  // Each step: what is tapped, then the counts of prompts (all categories)
  // and compliments so far. Sparkle sounds play every time regardless.
  const char* prompts[] = {"it's time to choose the cap .mp3", "now choose the glares .mp3", "select the bottoms .mp3",
                           "pick 1 good pair of shoes .mp3"};
  auto promptCount = [&] {
    size_t n = 0;
    for (const char* p : prompts) n += played(p);
    return n;
  };
  const struct {
    double wait;   // before the step
    int category;  // 0: a choice of the open category instead
    int choice;
    size_t prompts, compliments;  // 0.6 s after the step
    int lock;
  } steps[] = {
      {0, D::kCap, 0, 1, 0, 1},      // prompt, lock taken for 3 s
      {0, 0, 3, 1, 0, 1},            // a choice within them: no compliment
      {0, D::kGlasses, 0, 1, 0, 1},  // no second prompt
      {1.2, 0, 4, 1, 1, 1},          // the lock ran out: a compliment 0.5 s after the choice
      {0, 0, 5, 1, 1, 1},            // none while it may still play
      {0, D::kPants, 0, 1, 1, 1},    // no prompt either
      {1.2, D::kShoes, 0, 2, 1, 1},  // 3 s after the compliment the next prompt
      {3.1, D::kShirt, 0, 2, 1, 0},  // shirts have no prompt and leave the lock free
      {0, 0, 2, 2, 2, 1},            // so a shirt choice gets a compliment
  };
  size_t sparkleSounds = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    game.advance(s.wait);
    if (s.category) {
      game.tap(dressup()->categoryButton(s.category));
    } else {
      game.tap(dressup()->choiceSprite(dressup()->openCategory(), s.choice));
      ++sparkleSounds;
    }
    game.advance(0.6);
    EXPECT_EQ(promptCount(), s.prompts) << "step " << i;
    EXPECT_EQ(compliments(), s.compliments) << "step " << i;
    EXPECT_EQ(dressup()->soundLock(), s.lock) << "step " << i;
  }
  size_t sparkles = 0;
  for (const CategoryCase& c : kCases) sparkles += played(c.sparkle);
  EXPECT_EQ(sparkles, sparkleSounds);
}

TEST(DressupCompliments, ARandomOneOfTwelveHalfASecondAfterTheChoice) {
  std::vector<std::string> heard;
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    GameHarness game(dressupFirst(seed));
    game.launch();
    game.advanceTo(kTouchOn);
    D* d = game.screenAs<D>();
    game.tap(d->choiceSprite(D::kShirt, 3));
    const double tapped = game.time();
    int found = 0;
    game.advance(0.55);
    for (const char* c : kCompliments) {
      for (const eng::RecordedSound& s : game.soundsOf(c)) {
        ++found;
        EXPECT_NEAR(s.start, tapped + 0.5, 3.0 / 60);
        heard.push_back(s.file);
      }
    }
    EXPECT_EQ(found, 1) << "seed " << seed;
  }
  std::sort(heard.begin(), heard.end());
  EXPECT_GT(std::unique(heard.begin(), heard.end()) - heard.begin(), 2) << "the compliment varies";
}

TEST_F(DressupTest, NextWorksOnlyOnPageOneAndPreviousOnlyOnPageTwo) {
  open(D::kPants);
  D* d = dressup();
  const struct {
    bool next;   // else Previous
    bool page2;  // afterwards
    bool acted;  // touch locked for 0.2 s
    float topY;  // of the shown page: 581 as the category opened, 578 after a page change
  } steps[] = {
      {false, false, false, 581},                            // Previous on page 1: inactive
      {true, true, true, 578},    {true, true, false, 578},  // Next twice: the second does nothing
      {false, false, true, 578},  {false, false, false, 578},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    game.tap(s.next ? d->nextButton() : d->previousButton());
    EXPECT_EQ(d->isTouchEnabled(), !s.acted) << "step " << i;
    game.advance(0.25);
    EXPECT_TRUE(d->isTouchEnabled());
    EXPECT_EQ(d->onSecondPage(D::kPants), s.page2) << "step " << i;
    EXPECT_EQ(d->nextButton()->getOpacity(), s.page2 ? 150 : 255) << "step " << i;
    EXPECT_EQ(d->previousButton()->getOpacity(), s.page2 ? 255 : 150) << "step " << i;
    for (int n = D::kFirstChoice; n <= D::kLastChoice; ++n) {
      const bool onPage = (n >= D::kFirstOnPage2) == s.page2;
      ASSERT_EQ(shown(D::kPants, n), onPage) << "step " << i << " choice " << n;
      if (onPage) {
        const int row = n - (s.page2 ? D::kFirstOnPage2 : D::kFirstChoice);
        EXPECT_EQ(d->choiceSprite(D::kPants, n)->getPosition(), Vec2(171, s.topY - 90.0f * static_cast<float>(row)));
        EXPECT_FLOAT_EQ(d->choiceSprite(D::kPants, n)->getScaleX(), 0.8f);
      }
    }
  }
  // Opening a category returns every category to page 1.
  game.tap(d->nextButton());
  game.advance(0.25);
  open(D::kCap);
  EXPECT_FALSE(d->onSecondPage(D::kPants));
  EXPECT_EQ(d->nextButton()->getOpacity(), 255);
  EXPECT_EQ(d->previousButton()->getOpacity(), 150);
}

TEST_F(DressupTest, PupilsFollowTheFingerOnlyOutsideThePanelAndReturnOnRelease) {
  D* d = dressup();
  auto expectLookingAt = [&](Vec2 p, const char* what) {
    for (int i = 0; i < 2; ++i) {
      const Vec2 home = d->eyeballHome(i);
      const Vec2 at = d->eyeball(i)->getPosition();
      EXPECT_NEAR(at.x, home.x + (p.x - home.x) * 0.0035f, 1e-3) << what << " " << i;
      EXPECT_NEAR(at.y, home.y + (p.y - home.y) * 0.0035f, 1e-3) << what << " " << i;
    }
  };
  const Vec2 insidePanel{20, 400};  // on the panel, on none of its buttons
  auto expectHome = [&](const char* what) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(d->eyeball(i)->getPositionX(), d->eyeballHome(i).x, 1e-3) << what;
      EXPECT_NEAR(d->eyeball(i)->getPositionY(), d->eyeballHome(i).y, 1e-3) << what;
    }
  };
  game.touchDown(insidePanel);
  expectHome("down inside the panel");
  game.touchMove({1000, 20});
  expectLookingAt({1000, 20}, "moved out");
  game.touchMove(insidePanel);
  expectLookingAt({1000, 20}, "moved back in: stays");
  game.touchUp(insidePanel);
  game.advance(0.35);
  expectHome("released");

  game.touchDown({600, 700});
  expectLookingAt({600, 700}, "down outside");
  game.touchUp({600, 700});
  game.advance(0.15);
  EXPECT_NE(d->eyeball(0)->getPosition(), d->eyeballHome(0)) << "still on its way home";
  // A new touch during the return looks at the new finger at once.
  game.touchDown({300, 50});
  game.frames(3);
  expectLookingAt({300, 50}, "down during the return");
  game.touchUp({300, 50});
  game.advance(0.35);
  expectHome("released again");
}

TEST_F(DressupTest, EyelidsBlinkForEver) {
  D* d = dressup();
  // Cycle of 5.2 s from the scene's start: open, shut (0.4..0.8 s), open, a 4 s wait.
  const struct {
    double at;
    bool shut;
  } samples[] = {{5.0, false}, {5.8, true}, {6.2, false}, {9.0, false}, {11.0, true}, {11.4, false}};
  for (const auto& s : samples) {
    game.advanceTo(s.at + 1.0 / 60);
    EXPECT_EQ(d->eyelid(0)->pictureName(), s.shut ? "phase_7_eb_L.png" : "phase_7_eye_part_L.png") << s.at;
    EXPECT_EQ(d->eyelid(1)->pictureName(), s.shut ? "phase_7_eb_R.png" : "phase_7_eye_part_R.png") << s.at;
  }
}

TEST_F(DressupTest, DoneHiddenUntilEveryCategoryWasChosenAndKeptAfterTakingOff) {
  D* d = dressup();
  for (const CategoryCase& c : kCases) {
    EXPECT_EQ(d->doneButton()->boundingBox().size, eng::Size(0, 0)) << "before " << c.cat;
    // A tap on its very point does nothing while it is hidden.
    game.tap({970, 615});
    EXPECT_EQ(d->doneButton()->getOpacity(), 255);
    EXPECT_EQ(played("particle 3.mp3"), 0u);
    open(c.cat);
    pick(c.cat == D::kShoes ? 8 : 3);  // one from page 2
  }
  EXPECT_GT(d->doneButton()->getScaleX(), 0.85f);
  EXPECT_LE(d->doneButton()->getScaleX(), 1.0f);
  EXPECT_EQ(d->doneButton()->numberOfRunningActions(), 1u) << "it pulses";

  // Taking everything off again leaves Done shown.
  for (const CategoryCase& c : kCases) {
    open(c.cat);
    pick(c.cat == D::kShoes ? 8 : 3);
    ASSERT_EQ(d->chosenOf(c.cat), 0);
  }
  game.frames(2);
  EXPECT_GT(d->doneButton()->getScaleX(), 0.8f);
  EXPECT_EQ(d->doneButton()->numberOfRunningActions(), 1u);
  EXPECT_EQ(d->doneButton()->getOpacity(), 255);
}

TEST_F(DressupTest, DoneSlidesThePanelOutCelebratesAndLeavesForTheMapFourSecondsLater) {
  chooseOneOfEach();
  game.frames(1);
  D* d = dressup();
  std::vector<std::pair<eng::Node*, Vec2>> panelNodes = {{d->panelSprite(), d->panelSprite()->getPosition()},
                                                         {d->nextButton(), d->nextButton()->getPosition()},
                                                         {d->previousButton(), d->previousButton()->getPosition()}};
  for (int cat = 1; cat <= D::kCategoryCount; ++cat)
    panelNodes.emplace_back(d->categoryButton(cat), d->categoryButton(cat)->getPosition());
  for (int n = D::kFirstChoice; n < D::kFirstOnPage2; ++n)
    panelNodes.emplace_back(d->choiceSprite(D::kShoes, n), d->choiceSprite(D::kShoes, n)->getPosition());

  game.tap(d->doneButton());
  const double doneAt = game.time();
  EXPECT_EQ(d->doneButton()->getOpacity(), 150);
  EXPECT_EQ(d->doneButton()->numberOfRunningActions(), 0u);
  EXPECT_EQ(played("particle 3.mp3"), 1u);
  eng::Node* confetti = game.findByPicture("Vurro_end2.plist");
  ASSERT_NE(confetti, nullptr);
  EXPECT_EQ(confetti->getPosition(), Vec2(384, 1040));

  game.advance(0.55);
  for (const auto& [node, from] : panelNodes) {
    EXPECT_NEAR(node->getPositionX(), from.x - 500, 1e-3);
    EXPECT_NEAR(node->getPositionY(), from.y, 1e-3);
  }
  // Nothing of the panel can be tapped any more; a second Done does nothing.
  game.tap(d->doneButton());
  game.tap({169, 142});
  EXPECT_FALSE(d->onSecondPage(D::kShoes));
  EXPECT_EQ(played("particle 3.mp3"), 1u);

  game.advanceTo(doneAt + 3.9);
  EXPECT_TRUE(game.transitions().empty());
  game.advanceTo(doneAt + 4.05);
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions().back().kind, "round-fade");
  EXPECT_FLOAT_EQ(game.transitions().back().duration, 1.0f);
  EXPECT_EQ(game.transitions().back().to, "Level_Screen");
  EXPECT_FALSE(d->isKeypadEnabled());
  EXPECT_FALSE(d->settingsPanel()->isVisible());
  game.advance(1.1);
  EXPECT_EQ(game.screenName(), "Level_Screen");
}

TEST_F(DressupTest, BackKeyJustBeforeTheFinalesWayToTheMapLeavesOnce) {
  chooseOneOfEach();
  game.frames(1);
  game.tap(dressup()->doneButton());
  const double doneAt = game.time();
  game.advanceTo(doneAt + 3.65);
  game.backKey();
  game.advanceTo(doneAt + 6);
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "fade");
  EXPECT_EQ(game.scenesRun(), (std::vector<std::string>{"Phase_7_Dressup", "Level_Screen"}));
  EXPECT_EQ(game.hostCallCount("showInterstitialAd"), 1);
}

TEST_F(DressupTest, BackKeyFadesToTheMap) {
  open(D::kCap);
  game.backKey();
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions().back().kind, "fade");
  EXPECT_FLOAT_EQ(game.transitions().back().duration, 1.0f);
  EXPECT_EQ(game.transitions().back().to, "Level_Screen");
  EXPECT_TRUE(game.audio().playingEffects().empty());
  game.advance(1.1);
  EXPECT_EQ(game.screenName(), "Level_Screen");
}

TEST(DressupStages, StartDressingReadyLeaving) {
  GameHarness game(dressupFirst());
  game.launch();
  D* d = game.screenAs<D>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->stage(), D::Stage::kStart);
  game.advanceTo(kTouchOn);
  EXPECT_EQ(d->stage(), D::Stage::kDressing);
  for (const CategoryCase& c : kCases) {
    EXPECT_EQ(d->stage(), D::Stage::kDressing) << "before " << c.cat;
    game.tap(d->categoryButton(c.cat));
    game.advance(0.35);
    game.tap(d->choiceSprite(c.cat, 3));
  }
  game.frames(1);
  EXPECT_EQ(d->stage(), D::Stage::kReady);
  game.tap(d->doneButton());
  EXPECT_EQ(d->stage(), D::Stage::kLeaving);
}
