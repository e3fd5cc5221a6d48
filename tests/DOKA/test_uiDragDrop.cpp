// Drag and drop through the manager's queue filter on the memory desktop: the start thresholds,
// moves between clients, drops and cancels, the tracked button, servers and clients destroyed
// during a drag, cursors, and the filter letting every message through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DOKA/uiDragDrop.h"
#include "MemDesktop.h"

using namespace DokaTest;

namespace {

using Log = std::vector<std::string>;

int g_LiveObjects = 0;

class TestObject : public CDDObject {
 public:
  TestObject() : CDDObject(7, 8, 1, 2) { ++g_LiveObjects; }
  ~TestObject() override { --g_LiveObjects; }
};

std::string At(const char* what, Point p) {
  return std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y);
}

// A window that offers itself as drag server and logs what the manager tells it.
class ServerWin : public CWindow, public CDDServer {
 public:
  ServerWin(CWindow* parent, Rect r, Log* log) : CWindow(parent, &r, kStyleVisible), m_Log(log) {}
  CDDServer* GetDragServerAt(Point) override { return this; }
  CDDObject* CreateDragObject(Point p) override {
    m_Log->push_back(At("create", p));
    return give ? new TestObject : nullptr;
  }
  void OnDropped(CDDObject*) override { m_Log->push_back("dropped"); }
  void OnDropCancelled(CDDObject*) override { m_Log->push_back("cancelled"); }
  void OnMouse(u32 code, Point) override { mouse.push_back(code); }
  bool give = true;
  std::vector<u32> mouse;

 private:
  Log* m_Log;
};

// A window that offers itself as drop client.
class ClientWin : public CWindow, public CDDClient {
 public:
  ClientWin(CWindow* parent, Rect r, Log* log, std::string name, bool accept)
      : CWindow(parent, &r, kStyleVisible), m_Log(log), m_Name(std::move(name)), m_Accept(accept) {}
  CDDClient* GetDropClientAt(Point) override { return this; }
  bool Drop(CDDObject* o) override {
    m_Log->push_back(m_Name + " drop " + std::to_string(o->GetKind()));
    return m_Accept;
  }
  void OnDragEnter(CDDObject*) override { m_Log->push_back(m_Name + " enter"); }
  bool CanDrop(CDDObject*) override { return m_Accept; }
  void OnDragLeave(CDDObject*) override { m_Log->push_back(m_Name + " leave"); }
  void OnMouse(u32 code, Point) override { mouse.push_back(code); }
  std::vector<u32> mouse;

 private:
  Log* m_Log;
  std::string m_Name;
  bool m_Accept;
};

struct DragDropTest : ::testing::Test {
  void SetUp() override {
    g_LiveObjects = 0;
    ASSERT_EQ(CDDManager::Install(&md.queue), nullptr);
    server = new ServerWin(md.desktop, R(0, 0, 49, 49), &log);
    yes = new ClientWin(md.desktop, R(100, 0, 149, 49), &log, "yes", true);
    no = new ClientWin(md.desktop, R(100, 50, 149, 99), &log, "no", false);
  }
  void TearDown() override {
    CDDManager::Uninstall();
    EXPECT_EQ(g_LiveObjects, 0);
  }
  void Mouse(u32 code, int x, int y, u32 time = 0) {
    md.terminal->SetTime(time);
    md.os->FeedMouse(code, s16(x), s16(y));
    md.Pass();
  }
  CDDManager* M() { return CDDManager::Get(); }

  Log log;
  MemDesktop md{200, 100};
  ServerWin* server = nullptr;
  ClientWin* yes = nullptr;
  ClientWin* no = nullptr;
};

TEST_F(DragDropTest, MovesStartADragOnlyPastTheThresholds) {
  struct Case {
    int dx, dy;
    u32 time;
    bool starts;
  };
  const Case cases[] = {
      {4, 0, 0, false},  {-4, 4, 1999, false}, {5, 0, 0, true},     {0, -5, 10, true},
      {1, 1, 2000, true}, {0, 0, 2500, true},  {4, -4, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + " @" +
                 std::to_string(c.time));
    log.clear();
    Mouse(kMsgLeftDown, 20, 20, 0);
    Mouse(kMsgMouseMove, 20 + c.dx, 20 + c.dy, c.time);
    EXPECT_EQ(M()->GetDrag() != nullptr, c.starts);
    EXPECT_EQ(log, c.starts ? Log{"create 20,20"} : Log{});  // asked at the press point
    Mouse(kMsgLeftUp, 20 + c.dx, 20 + c.dy, c.time);
    EXPECT_EQ(M()->GetDrag(), nullptr);
    EXPECT_EQ(M()->GetTrackedButton(), CDDManager::kNoButton);
  }
}

TEST_F(DragDropTest, DragsEnterLeaveAndDropOrCancel) {
  struct Case {
    const char* what;
    std::vector<Point> moves;
    Log expected;
  };
  const Case cases[] = {
      {"accepted", {{110, 10}}, {"create 20,20", "yes enter", "yes drop 7", "dropped"}},
      {"refused", {{110, 60}}, {"create 20,20", "no enter", "no drop 7", "cancelled"}},
      {"nowhere", {{60, 60}}, {"create 20,20", "cancelled"}},
      {"left again",
       {{110, 10}, {110, 60}, {60, 60}},
       {"create 20,20", "yes enter", "yes leave", "no enter", "no leave", "cancelled"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    Mouse(kMsgLeftDown, 20, 20);
    Mouse(kMsgMouseMove, 30, 20);  // starts the drag, no client under the pointer
    ASSERT_NE(M()->GetDrag(), nullptr);
    for (Point p : c.moves) Mouse(kMsgMouseMove, p.x, p.y);
    EXPECT_EQ(M()->GetDrag()->GetCurrentPoint().x, c.moves.back().x);
    EXPECT_EQ(M()->GetDrag()->GetStartPoint().x, 20);
    Mouse(kMsgLeftUp, c.moves.back().x, c.moves.back().y);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(M()->GetDrag(), nullptr);
    EXPECT_EQ(g_LiveObjects, 0);
  }
}

// The desktop's hover update takes the drag's cursor for where the pointer is while a drag runs.
TEST_F(DragDropTest, TheDesktopShowsTheDragCursor) {
  M()->SetDefaultCursor(kDragCursorNoClient, 71);
  M()->SetDefaultCursor(kDragCursorAccept, 72);
  M()->SetDefaultCursor(kDragCursorRefuse, 73);
  struct Step {
    u32 code;
    int x, y;
    s32 cursor;
  } steps[] = {
      {kMsgMouseMove, 60, 60, 0}, {kMsgLeftDown, 20, 20, 0},  {kMsgMouseMove, 30, 20, 71},
      {kMsgMouseMove, 110, 10, 72}, {kMsgMouseMove, 110, 60, 73}, {kMsgMouseMove, 60, 60, 71},
      {kMsgLeftUp, 60, 60, 0},
  };
  for (const Step& s : steps) {
    Mouse(s.code, s.x, s.y);
    md.Pass();  // a tick runs the hover update
    EXPECT_EQ(md.desktop->GetHoverCursor(), s.cursor) << s.x << "," << s.y;
  }
}

TEST_F(DragDropTest, OnlyTheTrackedButtonsReleaseDrops) {
  Mouse(kMsgLeftDown, 20, 20);
  Mouse(kMsgMouseMove, 110, 10);  // starts the drag
  Mouse(kMsgMouseMove, 110, 10);  // moves it onto the client
  Mouse(kMsgRightDown, 110, 10);
  Mouse(kMsgRightUp, 110, 10);  // the other button: ignored
  EXPECT_NE(M()->GetDrag(), nullptr);
  EXPECT_EQ(M()->GetTrackedButton(), CDDManager::kLeftButton);
  Mouse(kMsgLeftUp, 110, 10);
  EXPECT_EQ(log, (Log{"create 20,20", "yes enter", "yes drop 7", "dropped"}));
}

TEST_F(DragDropTest, RightButtonDragsDoNotStartAndLoseNoObject) {
  Mouse(kMsgLeftDown, 60, 60);  // the left press makes the OS window the owner
  Mouse(kMsgLeftUp, 60, 60);
  Mouse(kMsgRightDown, 20, 20);
  Mouse(kMsgMouseMove, 40, 20);
  EXPECT_EQ(log, Log{});  // a right press without owner is not followed
  Mouse(kMsgRightUp, 40, 20);
  Mouse(kMsgLeftDown, 60, 60);
  Mouse(kMsgRightDown, 20, 20);
  EXPECT_EQ(M()->GetTrackedButton(), CDDManager::kLeftButton);  // the left one came first
  Mouse(kMsgLeftUp, 60, 60);
  // Right press while the left press's OS window still owns it: tracked, but no drag starts.
  Mouse(kMsgLeftDown, 60, 60);
  M()->OnMouse(nullptr, nullptr, kMsgLeftUp, Point{60, 60}, 0);
  Mouse(kMsgRightDown, 20, 20);
  EXPECT_EQ(M()->GetTrackedButton(), CDDManager::kRightButton);
  Mouse(kMsgMouseMove, 40, 20);
  EXPECT_EQ(log, Log{"create 20,20"});
  EXPECT_EQ(M()->GetDrag(), nullptr);
  EXPECT_EQ(g_LiveObjects, 0);  // the object the right button made is not lost
  EXPECT_EQ(M()->GetTrackedButton(), CDDManager::kNoButton);
}

TEST_F(DragDropTest, NoObjectEndsTheTracking) {
  server->give = false;
  Mouse(kMsgLeftDown, 20, 20);
  Mouse(kMsgMouseMove, 40, 20);
  Mouse(kMsgMouseMove, 60, 20);
  EXPECT_EQ(log, Log{"create 20,20"});  // asked once, then no longer tracked
  EXPECT_EQ(M()->GetTrackedButton(), CDDManager::kNoButton);
  // Past the thresholds without any server.
  log.clear();
  Mouse(kMsgLeftUp, 60, 20);
  Mouse(kMsgLeftDown, 60, 60);
  Mouse(kMsgMouseMove, 80, 60);
  EXPECT_EQ(M()->GetTrackedButton(), CDDManager::kNoButton);
  EXPECT_EQ(log, Log{});
}

TEST_F(DragDropTest, DestroyedServerCancelsSilentlyAndDestroyedClientIsForgotten) {
  Mouse(kMsgLeftDown, 20, 20);
  Mouse(kMsgMouseMove, 110, 10);
  Mouse(kMsgMouseMove, 110, 10);
  ASSERT_NE(M()->GetDrag(), nullptr);
  delete server;
  server = nullptr;
  EXPECT_EQ(M()->GetDrag(), nullptr);
  EXPECT_EQ(g_LiveObjects, 0);
  EXPECT_EQ(M()->GetTrackedButton(), CDDManager::kNoButton);
  Mouse(kMsgLeftUp, 110, 10);
  EXPECT_EQ(log, (Log{"create 20,20", "yes enter"}));

  // A client destroyed under the drag: the drop goes nowhere.
  ServerWin* again = new ServerWin(md.desktop, R(0, 0, 49, 49), &log);
  log.clear();
  Mouse(kMsgLeftDown, 20, 20);
  Mouse(kMsgMouseMove, 110, 10);
  Mouse(kMsgMouseMove, 110, 10);
  delete yes;
  yes = nullptr;
  EXPECT_EQ(M()->GetDrag()->GetClient(), nullptr);
  EXPECT_FALSE(M()->GetDrag()->GetAccept());
  Mouse(kMsgLeftUp, 110, 10);
  EXPECT_EQ(log, (Log{"create 20,20", "yes enter", "cancelled"}));
  delete again;
}

TEST_F(DragDropTest, TheFilterLetsEveryMessageThrough) {
  Mouse(kMsgLeftDown, 20, 20);
  Mouse(kMsgMouseMove, 30, 20);
  Mouse(kMsgLeftUp, 30, 20);
  EXPECT_EQ(server->mouse,
            (std::vector<u32>{kMsgMouseEnter, kMsgLeftDown, kMsgMouseMove, kMsgLeftUp}));
  EXPECT_EQ(log, (Log{"create 20,20", "cancelled"}));
}

TEST_F(DragDropTest, CursorsFollowTheSituation) {
  s32 cursor = 99;
  M()->GetCursor(cursor);
  EXPECT_EQ(cursor, 99);  // no drag: unchanged
  M()->SetDefaultCursor(kDragCursorNoClient, 11);
  M()->SetDefaultCursor(kDragCursorAccept, 12);
  Mouse(kMsgLeftDown, 20, 20);
  Mouse(kMsgMouseMove, 30, 20);
  CDDObject* drag = M()->GetDrag();
  ASSERT_NE(drag, nullptr);
  drag->SetCursor(kDragCursorRefuse, 23);
  struct Case {
    Point p;
    s32 cursor;
  };
  const Case cases[] = {{{30, 20}, 11}, {{110, 10}, 12}, {{110, 60}, 23}};
  for (const Case& c : cases) {
    Mouse(kMsgMouseMove, c.p.x, c.p.y);
    cursor = 99;
    M()->GetCursor(cursor);
    EXPECT_EQ(cursor, c.cursor) << c.p.x << "," << c.p.y;
  }
  drag->SetCursor(kDragCursorNoClient, 21);
  Mouse(kMsgMouseMove, 60, 60);
  M()->GetCursor(cursor);
  EXPECT_EQ(cursor, 21);
  M()->SetDefaultCursor(kDragCursorNoClient, 0);
  drag->SetCursor(kDragCursorNoClient, 0);
  cursor = 5;
  M()->GetCursor(cursor);
  EXPECT_EQ(cursor, 5);  // neither has one: unchanged
  Mouse(kMsgLeftUp, 60, 60);
}

TEST_F(DragDropTest, StartDragTakesOneObjectWithFlagBitZero) {
  TestObject* a = new TestObject;
  EXPECT_FALSE(M()->StartDrag(a, 2));
  EXPECT_EQ(M()->GetDrag(), nullptr);
  EXPECT_TRUE(M()->StartDrag(a, 1));
  EXPECT_EQ(M()->GetDrag(), a);
  TestObject b;
  M()->StartDrag(&b, 1);
  EXPECT_EQ(M()->GetDrag(), a);
  // Uninstalling deletes the drag in progress.
  CDDManager::Uninstall();
  EXPECT_EQ(g_LiveObjects, 1);  // b only
  EXPECT_EQ(md.queue.GetFilterCount(), 0u);
  EXPECT_EQ(CDDManager::Install(nullptr), BADPARAMS);
  EXPECT_EQ(CDDManager::Get(), nullptr);
  EXPECT_EQ(CDDManager::Install(&md.queue), nullptr);
  EXPECT_EQ(CDDManager::Install(&md.queue), nullptr);  // replaces the first
  EXPECT_EQ(md.queue.GetFilterCount(), 1u);
}

TEST_F(DragDropTest, TheModalWindowIsAsked) {
  // Away from the pointer: the modal window answers for every point.
  ClientWin* modal = new ClientWin(md.desktop, R(160, 0, 199, 20), &log, "modal", true);
  Mouse(kMsgLeftDown, 20, 20);
  md.desktop->SetModal(modal);
  // The modal window offers no server: no drag.
  Mouse(kMsgMouseMove, 40, 20);
  EXPECT_EQ(log, Log{});
  Mouse(kMsgLeftUp, 40, 20);
  md.desktop->SetModal(nullptr);
  Mouse(kMsgLeftDown, 20, 20);
  Mouse(kMsgMouseMove, 40, 20);
  md.desktop->SetModal(modal);
  Mouse(kMsgMouseMove, 110, 60);  // over "no", but the modal window answers
  Mouse(kMsgLeftUp, 110, 60);
  EXPECT_EQ(log, (Log{"create 20,20", "modal enter", "modal drop 7", "dropped"}));
  md.desktop->SetModal(nullptr);
}

}  // namespace
