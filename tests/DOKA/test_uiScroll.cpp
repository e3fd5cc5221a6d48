// Scroll bars and spin boxes on the memory desktop with the fake clock: range and position
// clamping, track clicks and their repeat, thumb dragging, companion buttons, disabling and
// hiding, the painted thumb cell, and the spin's steps, repeat and its bounded growth.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "DOKA/uiControl.h"
#include "DOKA/uiScroll.h"
#include "MemDesktop.h"

using namespace DokaTest;

namespace {

constexpr u32 kKey = 0xFF00FF;
constexpr u32 kBelow = 0x000040;  // what the parent paints under the transparent bar

// A thumb strip of `columns` cells of 4 x 6 pixels; cell c is filled with 0x10 + c, its top-left
// pixel is the key colour.
std::unique_ptr<CBitmap> MakeThumb(int columns) {
  auto b = std::make_unique<CBitmap>();
  EXPECT_EQ(b->Create(4 * columns, 6, X8R8G8B8, nullptr, 1, 0), nullptr);
  for (int x = 0; x < 4 * columns; ++x)
    for (int y = 0; y < 6; ++y) b->SetPixel(x, y, x % 4 == 0 && y == 0 ? kKey : 0x10u + u32(x / 4));
  return b;
}

// Scroll notifications and forwarded messages reach the parent; param values as signed.
struct Note {
  u32 code;
  s32 a, b;
  bool operator==(const Note&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Note& n) {
  return o << std::hex << n.code << std::dec << "(" << n.a << "," << n.b << ")";
}

struct ScrollTest : ::testing::Test {
  std::vector<Event> log;  // outlives the desktop, whose probe logs its deletion
  MemDesktop md;
  Probe* parent = new Probe(md.desktop, R(0, 0, 63, 47), kBelow, &log, "parent");
  std::unique_ptr<CBitmap> thumb = MakeThumb(3);

  // Horizontal bar on x 10..49, y 20..25: thumb length 4, track 10..46; range 0..36 puts the
  // thumb at 10 + position.
  CUIScroll* MakeBar(u32 style, Rect r = R(10, 20, 49, 25), s32 back = 0, s32 forward = 0) {
    CUIScroll* s = new CUIScroll(parent, &r, kStyleVisible | style, 5, 0);
    EXPECT_EQ(s->SetThumb(back, forward, thumb.get(), 0, 0, "AABBC"), nullptr);
    s->SetRange(0, 36, 5, 1, false);
    return s;
  }
  // Notifications of the given codes that reached the parent.
  std::vector<Note> Notes(u32 first = kMsgScrollTrack, u32 last = kMsgScrollDragEnd) {
    std::vector<Note> out;
    for (const CMessage& m : parent->messages)
      if (m.code >= first && m.code <= last)
        out.push_back({m.code, s32(u32(m.param1)), s32(u32(m.param2))});
    parent->messages.clear();
    return out;
  }
  void Mouse(u32 code, int x, int y) {
    md.os->FeedMouse(code, s16(x), s16(y));
    md.Pass();
  }
  void Click(int x, int y) {
    Mouse(kMsgMouseMove, x, y);
    Mouse(kMsgLeftDown, x, y);
    Mouse(kMsgLeftUp, x, y);
  }
  void Advance(u32 ms) {
    md.terminal->AdvanceTime(ms);
    md.Pass();
  }
};

TEST_F(ScrollTest, ConstructionAndClasses) {
  const Rect r = R(10, 20, 49, 25);
  CUIScroll* h = new CUIScroll(parent, &r, kStyleVisible, 1, 0);
  EXPECT_TRUE(h->HasStyle(kStyleTransparent));
  EXPECT_EQ(h->GetMin(), 0);
  EXPECT_EQ(h->GetMax(), 100);
  EXPECT_EQ(h->GetPos(), 0);
  EXPECT_EQ(h->GetPageStep(), 10);
  EXPECT_EQ(h->GetSmallStep(), 1);
  EXPECT_EQ(h->GetTrackStart(), 10);
  EXPECT_EQ(h->GetTrackEnd(), 49);
  EXPECT_EQ(h->GetThumbPos(), 10);
  EXPECT_EQ(h->GetThumbLength(), 0);
  CUIScroll* v = new CUIScroll(parent, &r, kStyleVisible | kScrollVertical, 2, 0);
  EXPECT_EQ(v->GetTrackStart(), 20);
  EXPECT_EQ(v->GetTrackEnd(), 25);
  EXPECT_EQ(QueryClass<CUIScroll>(static_cast<CObject*>(v)), v);
  // Taking the style away does not make it opaque.
  v->SetStyle(kStyleVisible, false);
  EXPECT_TRUE(v->HasStyle(kStyleTransparent));

  CUISpin* spin = new CUISpin(parent);
  EXPECT_TRUE(spin->GetClass() == CUIControl::Class());
  EXPECT_EQ(QueryClass<CUIControl>(static_cast<CObject*>(spin)), spin);
  EXPECT_EQ(spin->GetStyle(), u32(kStyleVisible));
  EXPECT_TRUE(spin->Bounds().IsEmpty());
  EXPECT_EQ(spin->GetId(), 0);
}

TEST_F(ScrollTest, ThumbColumnsLengthAndKey) {
  struct Case {
    const char* letters;
    int imageColumns;  // 0: no image
    s32 keyX, keyY;
    u8 map[5];
    s16 length;
    u32 key;
  };
  const Case cases[] = {
      {"AABBC", 3, 0, 0, {0, 0, 1, 1, 2}, 4, kKey},
      {"12", 3, 1, 1, {0, 1, 0, 0, 0}, 6, 0x10},          // two columns of the 12-pixel strip
      {"aabbcDDDDD", 3, 0, 0, {0, 0, 1, 1, 2}, 4, kKey},  // letters past the fifth count not
      {nullptr, 3, 12, 0, {0, 0, 0, 0, 0}, 12, 0xFFFFFFFFu},  // key outside the image
      {"0#9", 3, -1, 0, {0, 0, 8, 0, 0}, 1, 0xFFFFFFFFu},     // odd letters are column 0
      {"AABBC", 0, 0, 0, {0, 0, 1, 1, 2}, 0, 0xFFFFFFFFu},    // no image
  };
  const Rect r = R(10, 20, 49, 25);
  for (const Case& k : cases) {
    auto image = MakeThumb(k.imageColumns ? k.imageColumns : 1);
    CUIScroll* s = new CUIScroll(parent, &r, kStyleVisible, 1, 0);
    EXPECT_EQ(s->SetThumb(7, 8, k.imageColumns ? image.get() : nullptr, k.keyX, k.keyY, k.letters),
              nullptr);
    SCOPED_TRACE(k.letters ? k.letters : "null");
    EXPECT_EQ(std::vector<u8>(s->GetColumnMap(), s->GetColumnMap() + 5),
              std::vector<u8>(k.map, k.map + 5));
    EXPECT_EQ(s->GetThumbLength(), k.length);
    EXPECT_EQ(s->GetKeyColor(), k.key);
    EXPECT_EQ(s->GetBackId(), 7);
    EXPECT_EQ(s->GetForwardId(), 8);
    delete s;
  }
}

TEST_F(ScrollTest, TrackFollowsRectangleAndAxis) {
  struct Case {
    u32 style;
    Rect rect;
    s16 start, end;
  };
  const Case cases[] = {
      {0, R(10, 20, 49, 25), 10, 46},
      {kScrollVertical, R(10, 5, 13, 44), 5, 39},   // image height 6
      {0, R(10, 20, 11, 25), 10, 10},                // shorter than the thumb: no track
      {kScrollVertical, R(10, 5, 13, 7), 5, 5},
  };
  for (const Case& k : cases) {
    CUIScroll* s = MakeBar(k.style, k.rect);
    EXPECT_EQ(s->GetTrackStart(), k.start);
    EXPECT_EQ(s->GetTrackEnd(), k.end);
    s->SetPos(36, false);
    EXPECT_EQ(s->GetThumbPos(), k.end);
    delete s;
  }
  // Moving the bar moves track and thumb; a new axis through the style re-computes them.
  CUIScroll* s = MakeBar(0);
  s->SetPos(18, false);
  s->SetRect(R(0, 10, 39, 15), false, false);
  EXPECT_EQ(s->GetTrackStart(), 0);
  EXPECT_EQ(s->GetTrackEnd(), 36);
  EXPECT_EQ(s->GetThumbPos(), 18);
  s->ModifyStyle(kScrollVertical, 0, false);
  EXPECT_EQ(s->GetTrackStart(), 10);
  EXPECT_EQ(s->GetTrackEnd(), 10);
}

TEST_F(ScrollTest, RangeAndPositionClamping) {
  struct Case {
    s32 min, max, set;
    s32 expectMax, expectPos;
    s16 expectThumb;
  };
  const Case cases[] = {
      {0, 36, 18, 36, 18, 28},
      {0, 36, -5, 36, 0, 10},
      {0, 36, 99, 36, 36, 46},
      {10, 5, 7, 10, 10, 10},                      // maximum below minimum: empty range
      {0, 0, 3, 0, 0, 10},                         // empty range: the thumb at the start
      {-100, -64, -82, -64, -82, 28},
      {INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 46},  // no overflow on the widest range
      {INT_MIN, INT_MAX, 0, INT_MAX, 0, 28},
      {0, 72, 37, 72, 37, 28},                     // truncated: 36 * 37 / 72 = 18
  };
  for (const Case& k : cases) {
    CUIScroll* s = MakeBar(0);
    s->SetRange(k.min, k.max, 5, 1, false);
    s->SetPos(k.set, false);
    EXPECT_EQ(s->GetMin(), k.min);
    EXPECT_EQ(s->GetMax(), k.expectMax) << k.min << " " << k.max;
    EXPECT_EQ(s->GetPos(), k.expectPos) << k.set;
    EXPECT_EQ(s->GetThumbPos(), k.expectThumb) << k.set;
    delete s;
  }
  // SetRange keeps the position inside the new range.
  CUIScroll* s = MakeBar(0);
  s->SetPos(30, false);
  s->SetRange(0, 20, 5, 1, false);
  EXPECT_EQ(s->GetPos(), 20);
  EXPECT_EQ(s->GetThumbPos(), 46);
}

TEST_F(ScrollTest, TrackClicksStepByPage) {
  struct Case {
    u32 style;
    s32 start;
    bool onThumb;  // x relative to the thumb's left edge
    int x, y;
    s32 expectPos;
    std::vector<Note> notes;
  };
  // Page step 10; the thumb sits at 10 + position; a point before its centre is the track before.
  const Case cases[] = {
      {kScrollAutoMove, 5, false, 40, 22, 15, {{kMsgScrollTrack, 15, 5}}},
      {kScrollAutoMove, 5, true, 0, 20, 0, {{kMsgScrollTrack, 0, 5}}},  // key pixel: clamped
      {kScrollAutoMove, 5, true, 1, 22, 5, {{kMsgScrollDragEnd, 5, 5}}},  // on the thumb
      {kScrollAutoMove, 30, false, 48, 22, 36, {{kMsgScrollTrack, 36, 30}}},
      {kScrollAutoMove, 36, false, 11, 22, 26, {{kMsgScrollTrack, 26, 36}}},
      {kScrollAutoMove, 0, true, 0, 20, 0, {}},  // already at the minimum: nothing reported
      {0, 5, false, 40, 22, 5, {{kMsgScrollTrack, 15, 5}}},  // reported only, without AUTOMOVE
  };
  for (const Case& k : cases) {
    CUIScroll* s = MakeBar(k.style);
    s->SetRange(0, 36, 10, 1, false);
    s->SetPos(k.start, false);
    const int x = k.onThumb ? s->GetThumbPos() + k.x : k.x;
    parent->messages.clear();
    Click(x, k.y);
    EXPECT_EQ(s->GetPos(), k.expectPos) << x;
    EXPECT_EQ(Notes(), k.notes) << x;
    EXPECT_EQ(md.desktop->GetCapture(), nullptr);
    delete s;
    md.Pass();
  }
}

TEST_F(ScrollTest, TrackRepeatsWhileHeld) {
  CUIScroll* s = MakeBar(kScrollAutoMove | kScrollAutoRepeat);
  Mouse(kMsgMouseMove, 45, 22);
  Mouse(kMsgLeftDown, 45, 22);
  EXPECT_EQ(s->GetPos(), 5);
  EXPECT_EQ(s->GetState(), kScrollPressedOn);
  struct Step {
    u32 advance;
    s32 pos;
  };
  // First repeat after 1000 ms, then every 300 ms; the page keeps going past the pointer.
  const Step steps[] = {{999, 5}, {1, 10}, {299, 10}, {1, 15}, {300, 20}, {300, 25},
                        {300, 30}, {300, 35}, {300, 36}, {300, 36}};
  for (const Step& st : steps) {
    Advance(st.advance);
    EXPECT_EQ(s->GetPos(), st.pos);
  }
  EXPECT_EQ(Notes(), (std::vector<Note>{{kMsgScrollTrack, 5, 0},
                                        {kMsgScrollStep, 10, 5},
                                        {kMsgScrollStep, 15, 10},
                                        {kMsgScrollStep, 20, 15},
                                        {kMsgScrollStep, 25, 20},
                                        {kMsgScrollStep, 30, 25},
                                        {kMsgScrollStep, 35, 30},
                                        {kMsgScrollStep, 36, 35}}));
  // Released: no more ticks act.
  s->SetPos(0, false);
  Mouse(kMsgLeftUp, 45, 22);
  EXPECT_EQ(md.desktop->GetCapture(), nullptr);
  EXPECT_EQ(s->GetState(), kScrollHot);
  Advance(2000);
  EXPECT_EQ(s->GetPos(), 0);
}

TEST_F(ScrollTest, RepeatEndsWhenPointerLeavesOrWithoutAutoRepeat) {
  {
    CUIScroll* s = MakeBar(kScrollAutoMove | kScrollAutoRepeat);
    Mouse(kMsgMouseMove, 45, 22);
    Mouse(kMsgLeftDown, 45, 22);
    Mouse(kMsgMouseMove, 45, 40);  // off the bar: pressed, pointer off
    EXPECT_EQ(s->GetState(), kScrollPressedOff);
    Advance(3000);
    EXPECT_EQ(s->GetPos(), 5);
    Mouse(kMsgLeftUp, 45, 40);
    EXPECT_EQ(s->GetState(), kScrollIdle);
    // A track press released off the bar is no thumb drag.
    EXPECT_EQ(Notes(), (std::vector<Note>{{kMsgScrollTrack, 5, 0}}));
    delete s;
  }
  {
    CUIScroll* s = MakeBar(kScrollAutoMove);
    Mouse(kMsgMouseMove, 45, 22);
    Mouse(kMsgLeftDown, 45, 22);
    Advance(3000);
    EXPECT_EQ(s->GetPos(), 5);
    Mouse(kMsgLeftUp, 45, 22);
    delete s;
  }
}

TEST_F(ScrollTest, DraggingTheThumb) {
  struct Case {
    u32 style;
    Point press, move;
    s16 thumb;
    s32 pos;
    std::vector<Note> notes;
  };
  // Horizontal: thumb at x 10..13 (position 0); vertical bar x 10..13, y 5..44: thumb at y 5..10,
  // track 5..39, range 0..34.
  const Case cases[] = {
      {kScrollAutoMove, {11, 22}, {18, 22}, 17, 7, {{kMsgScrollDrag, 7, 0}, {kMsgScrollDragEnd, 7, 7}}},
      {kScrollAutoMove, {11, 22}, {60, 30}, 46, 36,  // past the end: stops at the maximum
       {{kMsgScrollDrag, 36, 0}, {kMsgScrollDragEnd, 36, 36}}},
      {kScrollAutoMove, {11, 22}, {2, 22}, 10, 0, {{kMsgScrollDragEnd, 0, 0}}},
      {0, {11, 22}, {18, 22}, 17, 0, {{kMsgScrollDrag, 7, 0}, {kMsgScrollDragEnd, 7, 0}}},
      {kScrollAutoMove | kScrollVertical, {12, 7}, {12, 20}, 18, 13,
       {{kMsgScrollDrag, 13, 0}, {kMsgScrollDragEnd, 13, 13}}},
  };
  for (const Case& k : cases) {
    const bool vertical = k.style & kScrollVertical;
    CUIScroll* s = MakeBar(k.style, vertical ? R(10, 5, 13, 44) : R(10, 20, 49, 25));
    if (vertical) s->SetRange(0, 34, 5, 1, false);
    parent->messages.clear();
    Mouse(kMsgMouseMove, k.press.x, k.press.y);
    Mouse(kMsgLeftDown, k.press.x, k.press.y);
    EXPECT_EQ(s->GetPressedPart(), kScrollPartThumb);
    Mouse(kMsgMouseMove, k.move.x, k.move.y);
    EXPECT_EQ(s->GetThumbPos(), k.thumb) << k.move.x << "," << k.move.y;
    Mouse(kMsgLeftUp, k.move.x, k.move.y);
    EXPECT_EQ(s->GetPos(), k.pos);
    EXPECT_EQ(Notes(), k.notes) << k.move.x << "," << k.move.y;
    EXPECT_EQ(md.desktop->GetCapture(), nullptr);
    delete s;
    md.Pass();
  }
}

// A dragged thumb comes to rest where its position puts it, so that it shows what the view
// shows; with an empty range it does not move at all.
TEST_F(ScrollTest, TheDraggedThumbRestsAtItsPosition) {
  struct Case {
    s32 maximum;
    int moveTo;
    s16 dragged;  // the thumb while held
    s32 pos;
    s16 rest;  // the thumb after the release
  };
  // Horizontal track 10..46 (the thumb pressed at 11): range 0..3 puts the thumb at 10 + 12 × pos.
  const Case cases[] = {
      {3, 28, 27, 1, 22},  // 17 pixels along: position 1 of 3
      {3, 60, 46, 3, 46},  // past the end
      {0, 28, 10, 0, 10},  // nothing to scroll
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.maximum);
    CUIScroll* s = MakeBar(kScrollAutoMove);
    s->SetRange(0, k.maximum, 1, 1, false);
    Mouse(kMsgMouseMove, 11, 22);
    Mouse(kMsgLeftDown, 11, 22);
    Mouse(kMsgMouseMove, k.moveTo, 22);
    EXPECT_EQ(s->GetThumbPos(), k.dragged);
    Mouse(kMsgLeftUp, k.moveTo, 22);
    EXPECT_EQ(s->GetPos(), k.pos);
    EXPECT_EQ(s->GetThumbPos(), k.rest);
    delete s;
    md.Pass();
  }
}

// A vertical bar wider than its thumb: only the thumb's own column counts as the thumb.
TEST_F(ScrollTest, VerticalThumbHitsOnlyItsColumn) {
  CUIScroll* s = MakeBar(kScrollAutoMove | kScrollVertical, R(10, 5, 17, 44));
  s->SetRange(0, 34, 10, 1, false);  // the thumb at y 5 + position
  s->SetPos(10, false);
  parent->messages.clear();
  Click(15, 17);  // beside the thumb's rows 15..20, over the strip's second column
  EXPECT_EQ(Notes(), (std::vector<Note>{{kMsgScrollTrack, 0, 10}}));
  Click(12, 7);  // on it, now at y 5..10
  EXPECT_EQ(Notes(), (std::vector<Note>{{kMsgScrollDragEnd, 0, 0}}));
}

TEST_F(ScrollTest, CompanionButtonsStepAndFollowTheEnds) {
  // Plain controls stand in for the buttons and send the button command the way a button does.
  CUIControl* back = new CUIControl(parent, nullptr, kStyleVisible, 7, 5, nullptr);
  CUIControl* forward = new CUIControl(parent, nullptr, kStyleVisible, 8, 5, nullptr);
  CUIControl* other = new CUIControl(parent, nullptr, kStyleVisible, 9, 5, nullptr);
  CUIScroll* s = MakeBar(kScrollAutoMove | kScrollAutoButtonsDisable, R(10, 20, 49, 25), 7, 8);
  s->SetRange(0, 3, 5, 2, false);
  EXPECT_TRUE(back->HasStyle(kStyleDisabled));
  EXPECT_FALSE(forward->HasStyle(kStyleDisabled));
  parent->messages.clear();
  auto press = [&](CUIControl* b) {
    b->Notify(b->GetTargetId(), kMsgCommand, MessageParam(u32(b->GetId())), 0, 0);
    md.Pass();
  };
  struct Step {
    CUIControl* button;
    s32 pos;
    bool backDisabled, forwardDisabled;
  };
  const Step steps[] = {
      {forward, 2, false, false},  // the back button is enabled again away from the minimum
      {forward, 3, false, true},
      {forward, 3, false, true},   // at the maximum: nothing
      {other, 3, false, true},     // not a companion
      {back, 1, false, false},
      {back, 0, true, false},
  };
  for (const Step& st : steps) {
    press(st.button);
    EXPECT_EQ(s->GetPos(), st.pos);
    EXPECT_EQ(back->HasStyle(kStyleDisabled), st.backDisabled) << st.pos;
    EXPECT_EQ(forward->HasStyle(kStyleDisabled), st.forwardDisabled) << st.pos;
  }
  EXPECT_EQ(Notes(), (std::vector<Note>{{kMsgScrollStep, 2, 0},
                                        {kMsgScrollStep, 3, 2},
                                        {kMsgScrollStep, 1, 3},
                                        {kMsgScrollStep, 0, 1}}));
  // The command still reaches the parent, raised as from a child.
  press(back);
  bool forwarded = false;
  for (const CMessage& m : parent->messages) forwarded |= m.code == kMsgCommand + kMsgFromChild;
  EXPECT_TRUE(forwarded);

  // A thumb dragged to the end updates the buttons as well.
  Mouse(kMsgMouseMove, 11, 22);
  Mouse(kMsgLeftDown, 11, 22);
  Mouse(kMsgMouseMove, 60, 22);
  Mouse(kMsgLeftUp, 60, 22);
  EXPECT_EQ(s->GetPos(), 3);
  EXPECT_FALSE(back->HasStyle(kStyleDisabled));
  EXPECT_TRUE(forward->HasStyle(kStyleDisabled));
}

TEST_F(ScrollTest, EmptyRangeDisablesAndHides) {
  struct Case {
    u32 style;
    bool disabled, hidden;
  };
  const Case cases[] = {
      {kScrollAutoHide, true, true},
      {kScrollAutoDisable, true, false},
      {0, false, false},
  };
  for (const Case& k : cases) {
    CUIControl* back = new CUIControl(parent, nullptr, kStyleVisible, 7, 5, nullptr);
    CUIScroll* s = MakeBar(k.style, R(10, 20, 49, 25), 7, 0);
    // A forward button that is the bar's own child, and a background control.
    CUIControl* forward = new CUIControl(s, nullptr, kStyleVisible, 8, 5, nullptr);
    CUIControl* track = new CUIControl(parent, nullptr, kStyleVisible, 10, 0, nullptr);
    s->SetThumb(7, 8, thumb.get(), 0, 0, "AABBC");
    s->SetBackgroundId(10);
    s->SetRange(0, 0, 5, 1, true);
    for (CUIControl* c : {back, forward, track, static_cast<CUIControl*>(s)}) {
      EXPECT_EQ(c->HasStyle(kStyleDisabled), k.disabled) << c->GetId() << " " << k.style;
      EXPECT_EQ(!c->HasStyle(kStyleVisible), k.hidden) << c->GetId() << " " << k.style;
    }
    s->SetRange(0, 10, 5, 1, true);
    for (CUIControl* c : {back, forward, track, static_cast<CUIControl*>(s)}) {
      EXPECT_FALSE(c->HasStyle(kStyleDisabled)) << c->GetId();
      EXPECT_TRUE(c->HasStyle(kStyleVisible)) << c->GetId();
    }
    delete back;
    delete track;
    delete s;
  }
}

// The lookup of a companion falls back to the parent when no child or sibling has the id; a
// parent control must not be taken for the missing button.
TEST_F(ScrollTest, MissingCompanionIsNotTheParentControl) {
  const Rect r = R(0, 0, 63, 47);
  CUIControl* list = new CUIControl(parent, &r, kStyleVisible, 3, 0, nullptr);
  const Rect br = R(10, 20, 49, 25);
  CUIScroll* s = new CUIScroll(list, &br, kStyleVisible | kScrollAutoDisable |
                                              kScrollAutoButtonsDisable, 5, 0);
  s->SetThumb(7, 0, thumb.get(), 0, 0, "AABBC");
  s->SetBackgroundId(0);
  s->SetRange(0, 0, 5, 1, false);
  EXPECT_TRUE(s->HasStyle(kStyleDisabled));
  EXPECT_FALSE(list->HasStyle(kStyleDisabled));
  s->SetRange(0, 10, 5, 1, false);
  s->SetPos(0, false);
  EXPECT_FALSE(list->HasStyle(kStyleDisabled));
}

TEST_F(ScrollTest, DisabledOrImagelessBarOnlyForwardsTheMouse) {
  Probe* top = parent;
  for (int variant = 0; variant < 2; ++variant) {
    const Rect r = R(10, 20, 49, 25);
    CUIScroll* s = new CUIScroll(top, &r, kStyleVisible | kScrollAutoMove, 5, 0);
    if (variant == 0) {
      s->SetThumb(0, 0, thumb.get(), 0, 0, "AABBC");
      s->ModifyStyle(kStyleDisabled, 0, false);
    }
    s->SetRange(0, 36, 5, 1, false);
    log.clear();
    top->messages.clear();
    Click(40, 22);
    EXPECT_EQ(s->GetPos(), 0);
    EXPECT_EQ(s->GetState(), variant == 0 ? kScrollDisabled : kScrollIdle);  // as painted
    EXPECT_EQ(md.desktop->GetCapture(), nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), Event{"parent", kMsgLeftDown + kMsgFromChild, 40, 22}),
              log.end());
    for (const CMessage& m : top->messages) EXPECT_NE(m.code, kMsgScrollTrack);
    delete s;
  }
}

TEST_F(ScrollTest, PaintsTheStatesColumn) {
  auto strip = MakeThumb(5);
  const Rect r = R(10, 20, 49, 25);
  CUIScroll* s = new CUIScroll(parent, &r, kStyleVisible | kScrollAutoMove, 5, 0);
  s->SetThumb(0, 0, strip.get(), 0, 0, "ABCDE");  // state n draws column n
  s->SetRange(0, 36, 5, 1, false);
  s->SetPos(6, false);
  auto at = [&](int x, int y) { return md.os->GetBackBuffer()->GetPixel(x, y) & 0xFFFFFF; };
  auto expectThumb = [&](u32 column) {
    for (int x = 16; x < 20; ++x)
      for (int y = 20; y < 26; ++y)
        EXPECT_EQ(at(x, y), x == 16 && y == 20 ? kBelow : 0x10 + column) << x << "," << y;
    EXPECT_EQ(at(15, 22), kBelow);
    EXPECT_EQ(at(20, 22), kBelow);
  };
  md.desktop->Invalidate(nullptr, true);
  md.Pass();
  expectThumb(0);
  Mouse(kMsgMouseMove, 30, 22);  // hot
  expectThumb(1);
  Mouse(kMsgMouseMove, 17, 22);  // pressed on the thumb
  Mouse(kMsgLeftDown, 17, 22);
  expectThumb(3);
  Mouse(kMsgLeftUp, 17, 22);
  expectThumb(1);
  s->ModifyStyle(kStyleDisabled, 0, true);
  md.Pass();
  expectThumb(4);
  EXPECT_EQ(s->GetState(), kScrollDisabled);
  s->ModifyStyle(0, kStyleDisabled, true);
  md.Pass();
  expectThumb(0);
}

// ---------------------------------------------------------------------------------------------
// Spin

// 8 x 8 faces: base all 1; the up face opaque in rows 0..3, the down face in rows 4..7.
std::unique_ptr<CBitmap> MakeFace(int firstRow, int lastRow, u32 value) {
  auto b = std::make_unique<CBitmap>();
  EXPECT_EQ(b->Create(8, 8, X8R8G8B8, nullptr, 1, 0), nullptr);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) b->SetPixel(x, y, y >= firstRow && y <= lastRow ? value : kKey);
  return b;
}

struct SpinTest : ScrollTest {
  std::unique_ptr<CBitmap> base = MakeFace(0, 7, 1), up = MakeFace(0, 3, 2),
                           down = MakeFace(4, 7, 3);
  CUISpin* spin = MakeSpin();
  CUISpin* MakeSpin() {
    CUISpin* s = new CUISpin(parent);
    s->SetRect(R(20, 10, 27, 17), false, false);
    s->SetImages(base.get(), up.get(), down.get());
    s->SetKeyColor(kKey);
    return s;
  }
  std::vector<s32> Steps() {
    std::vector<s32> out;
    for (const Note& n : Notes(kMsgSpinStep, kMsgSpinStep)) out.push_back(n.a);
    return out;
  }
};

TEST_F(SpinTest, PressPicksThePart) {
  struct Case {
    Point p;
    s32 part;
    std::vector<s32> steps;
  };
  const Case cases[] = {
      {{22, 11}, kSpinPartUp, {1}},
      {{22, 16}, kSpinPartDown, {-1}},
      {{40, 40}, kSpinPartNone, {}},
  };
  CUISpin* bare = new CUISpin(parent);  // no images: never pressed
  bare->SetRect(R(40, 40, 47, 47), false, false);
  for (const Case& k : cases) {
    Mouse(kMsgMouseMove, k.p.x, k.p.y);
    Mouse(kMsgLeftDown, k.p.x, k.p.y);
    CUISpin* hit = k.part == kSpinPartNone ? bare : spin;
    EXPECT_EQ(hit->GetPressedPart(), k.part);
    EXPECT_EQ(hit->IsPressed(), k.part != kSpinPartNone);
    EXPECT_EQ(md.desktop->GetCapture(), k.part != kSpinPartNone ? hit : nullptr);
    Mouse(kMsgLeftUp, k.p.x, k.p.y);
    EXPECT_FALSE(hit->IsPressed());
    EXPECT_EQ(hit->GetPressedPart(), kSpinPartNone);
    EXPECT_EQ(md.desktop->GetCapture(), nullptr);
    EXPECT_EQ(Steps(), k.steps) << k.p.x << "," << k.p.y;
  }
  // The spin keeps the mouse from its parent.
  for (const Event& e : log) EXPECT_EQ(e.code & kMsgFromChild, 0u) << std::hex << e.code;
}

TEST_F(SpinTest, PaintsThePressedFace) {
  auto at = [&](int x, int y) { return md.os->GetBackBuffer()->GetPixel(x, y) & 0xFFFFFF; };
  md.desktop->Invalidate(nullptr, true);
  md.Pass();
  EXPECT_EQ(at(22, 11), 1u);
  EXPECT_EQ(at(22, 16), 1u);
  Mouse(kMsgMouseMove, 22, 16);
  Mouse(kMsgLeftDown, 22, 16);
  EXPECT_EQ(at(22, 11), 1u);
  EXPECT_EQ(at(22, 16), 3u);
  Mouse(kMsgLeftUp, 22, 16);
  EXPECT_EQ(at(22, 16), 1u);
}

TEST_F(SpinTest, HeldRepeatGrowsAndStaysBounded) {
  Mouse(kMsgMouseMove, 22, 11);
  Mouse(kMsgLeftDown, 22, 11);
  for (int i = 0; i < 40; ++i) Advance(kSpinRepeatDelay);
  const std::vector<s32> steps = Steps();
  ASSERT_EQ(steps.size(), 41u);
  // The press, seven ticks of 1, then 2 at step 128, 3 at 256, 6 at 512, 11 at 1024 ...
  const std::vector<s32> head{1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 6, 11};
  EXPECT_EQ(std::vector<s32>(steps.begin(), steps.begin() + 12), head);
  // ... until the step reaches the limit, where it stays: no wrap past the 32-bit range.
  for (size_t i = 12; i < steps.size(); ++i) EXPECT_GE(steps[i], steps[i - 1]) << i;
  EXPECT_EQ(steps.back(), kSpinStepLimit / 100 + 1);
  EXPECT_EQ(spin->GetStep(), kSpinStepLimit);
  Mouse(kMsgLeftUp, 22, 11);

  // Downwards likewise, with negative steps.
  Mouse(kMsgMouseMove, 22, 16);
  Mouse(kMsgLeftDown, 22, 16);
  for (int i = 0; i < 40; ++i) Advance(kSpinRepeatDelay);
  const std::vector<s32> downSteps = Steps();
  ASSERT_EQ(downSteps.size(), 41u);
  EXPECT_EQ(downSteps[8], -2);
  EXPECT_EQ(downSteps.back(), -(kSpinStepLimit / 100) - 1);
  EXPECT_EQ(spin->GetStep(), -kSpinStepLimit);
  Mouse(kMsgLeftUp, 22, 16);
  Advance(1000);
  EXPECT_TRUE(Steps().empty());
}

TEST_F(SpinTest, DragSendsTheMovement) {
  Mouse(kMsgMouseMove, 22, 11);
  Mouse(kMsgLeftDown, 22, 11);
  Mouse(kMsgMouseMove, 22, 8);   // up 3
  Mouse(kMsgMouseMove, 20, 8);   // left 2
  Mouse(kMsgMouseMove, 25, 12);  // right 5, down 4
  EXPECT_EQ(Steps(), (std::vector<s32>{1, 3, 2, -9}));
  Mouse(kMsgLeftUp, 25, 12);
}

TEST_F(SpinTest, LeavingStopsTheRepeatForGood) {
  Mouse(kMsgMouseMove, 22, 11);
  Mouse(kMsgLeftDown, 22, 11);
  Advance(kSpinRepeatDelay);
  Mouse(kMsgMouseMove, 22, 30);  // out, down 19
  Advance(kSpinRepeatDelay);     // the tick outside ends the chain
  Mouse(kMsgMouseMove, 22, 11);  // back, up 19
  Advance(5 * kSpinRepeatDelay);
  EXPECT_EQ(Steps(), (std::vector<s32>{1, 1, -19, 19}));
  EXPECT_TRUE(spin->IsPressed());
  Mouse(kMsgLeftUp, 22, 11);
}

TEST_F(SpinTest, LostCaptureEndsThePress) {
  Mouse(kMsgMouseMove, 22, 11);
  Mouse(kMsgLeftDown, 22, 11);
  md.desktop->SetCapture(nullptr);
  EXPECT_FALSE(spin->IsPressed());
  Advance(5 * kSpinRepeatDelay);
  EXPECT_EQ(Steps(), (std::vector<s32>{1}));
}

TEST_F(SpinTest, QuickSecondPressRunsOneRepeatChain) {
  Mouse(kMsgMouseMove, 22, 11);
  Mouse(kMsgLeftDown, 22, 11);
  md.terminal->AdvanceTime(100);
  Mouse(kMsgLeftUp, 22, 11);
  md.terminal->AdvanceTime(50);
  Mouse(kMsgLeftDown, 22, 11);  // at 150 ms; the first press's tick was due at 200
  Advance(50);
  EXPECT_EQ(Steps(), (std::vector<s32>{1, 1}));
  Advance(150);  // 350: the second press's first tick
  EXPECT_EQ(Steps(), (std::vector<s32>{1}));
  EXPECT_EQ(spin->GetStep(), 2);
  Mouse(kMsgLeftUp, 22, 11);
}

}  // namespace
