// The console and its log on a memory desktop, built from the sample layout files: finished lines
// reach the handler as UTF-8, the history (up and down, at most 20 entries, its file written and
// read back, damaged and oversized files), the log's rows and limit, the layout for the screen
// size, and the log letting clicks through.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiConsole.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/crTerminal.h"
#include "MemDesktop.h"
#include "support/MemFS.h"

namespace {

using namespace DOKA;
using DokaTest::Event;
using DokaTest::Probe;
using DokaTest::R;

constexpr char kHistory[] = "AppData/ConsoleHistory.txt";
constexpr u32 kEnter = 13, kEsc = 27, kUp = 38, kDown = 40;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::vector<std::string> g_Lines;
void Record(const char* line) { g_Lines.emplace_back(line); }
void DestroyFromHandler(const char* line) {
  g_Lines.emplace_back(line);
  DestroyConsole();
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string doka = std::string(ZUN_TEST_DATA) + "/../../data/Data/doka/";
    fs->Put("data/doka/Console.ini", FileText(doka + "Console.ini"));
    fs->Put("data/doka/ConsoleLog.ini", FileText(doka + "ConsoleLog.ini"));
    fs->Put("ui/doka/Fonts/Sans14.apf", FileText(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
    fs->CreateFolder("AppData");
    KOB::FS::SetRoot(fs);
    SetResourceLoader(&resources);
    KOB::Terminal::SetSize(640, 480, false);
    g_Lines.clear();
  }
  void TearDown() override {
    DestroyConsole();
    md.reset();
    SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
  void Create(ConsoleCommandFunc handler = &Record) {
    ASSERT_EQ(CreateConsole(handler, kHistory, md->desktop), nullptr);
    md->Pass();
  }
  CUITextW* Input() { return GetConsole()->GetInput(); }
  CUITextW* Output() { return GetConsoleLog()->GetOutput(); }
  std::u16string InputText() { return Input()->GetTextW(); }
  void Key(u32 key) {
    md->os->FeedKey(kMsgKeyDown, key, 0);
    md->os->FeedKey(kMsgKeyUp, key, 0);
    md->Pass();
  }
  void Type(const std::u16string& text) {
    for (char16_t c : text) md->os->FeedKey(kMsgChar, 0xFFFF, c);
    md->Pass();
  }
  // Opens the console, types the line and presses Enter.
  void Run(const std::u16string& line) {
    ShowConsole(true);
    Type(line);
    Key(kEnter);
  }
  std::vector<std::string> History() {
    std::vector<std::string> out;
    for (s32 i = 0; i < GetConsole()->GetHistoryCount(); ++i)
      out.emplace_back(GetConsole()->GetHistoryLine(i));
    return out;
  }
  // The log's lines without their line breaks.
  std::vector<std::u16string> LogLines() {
    std::vector<std::u16string> out;
    const std::u16string text = Output()->GetTextW();
    for (s32 i = 0; i < Output()->GetLineCount(); ++i) {
      const s32 start = Output()->GetLineStart(i);
      const s32 end = i + 1 < Output()->GetLineCount() ? Output()->GetLineStart(i + 1)
                                                       : Output()->GetLength();
      std::u16string line = text.substr(std::size_t(start), std::size_t(end - start));
      if (!line.empty() && line.back() == u'\n') line.pop_back();
      out.push_back(line);
    }
    return out;
  }

  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  CDefRL resources;
  std::vector<Event> events;  // outlives the desktop, whose windows may record into it
  std::unique_ptr<DokaTest::MemDesktop> md = std::make_unique<DokaTest::MemDesktop>(640, 480);
};

// Creation: the console hidden at the bottom, the log visible and empty above it, the listener
// registered and passing every event on.
TEST_F(ConsoleTest, CreatesTheDialogsAtTheBottom) {
  Create();
  CUIConsole* console = GetConsole();
  CUIConsoleLog* log = GetConsoleLog();
  ASSERT_TRUE(console && log && GetConsoleTarget());
  ASSERT_TRUE(Input() && Output());
  EXPECT_FALSE(console->HasStyle(kStyleVisible));
  EXPECT_TRUE(log->HasStyle(kStyleVisible));
  EXPECT_EQ(console->Bounds().top, 440);
  EXPECT_EQ(console->Bounds().left, 8);
  EXPECT_EQ(console->Bounds().right, 631);
  EXPECT_EQ(console->Bounds().Height(), 26);
  EXPECT_EQ(log->Bounds().bottom, 440);
  EXPECT_EQ(log->Bounds().right, 624);
  EXPECT_EQ(Output()->GetWrapWidth(), log->Bounds().Width() - 10);
  // Empty: only line breaks, as many lines as rows.
  EXPECT_EQ(Output()->GetLineCount(), log->GetRows());
  EXPECT_EQ(Output()->GetTextW(), std::u16string(std::size_t(log->GetRows() - 1), u'\n'));
  EXPECT_TRUE(Input()->HasStyle(kTextEdit));
  EXPECT_FALSE(Input()->HasStyle(kTextMultiline));
  EXPECT_EQ(KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, 65, 'a'), 1);
  EXPECT_EQ(KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 5, 5, 0), 1);
  EXPECT_EQ(KOB::Terminal::SendNotify(KOB::Terminal::NOTIFY_ACTIVE), 1);
  // A missing layout gives no console and no listener.
  fs->files.erase("data/doka/ConsoleLog.ini");
  EXPECT_STREQ(CreateConsole(&Record, kHistory, md->desktop), NOTFOUND);
  EXPECT_EQ(GetConsole(), nullptr);
  EXPECT_EQ(GetConsoleLog(), nullptr);
  EXPECT_EQ(GetConsoleTarget(), nullptr);
}

// A finished line goes to the handler as UTF-8, into the history and the log behind the prompt;
// the console empties and hides. Enter on an empty line only hides; Escape empties and hides.
TEST_F(ConsoleTest, FinishedLineReachesTheHandler) {
  Create();
  ShowConsole(true);
  EXPECT_TRUE(GetConsole()->HasStyle(kStyleVisible));
  EXPECT_EQ(md->desktop->GetFocus(), Input());
  Type(u"say h\u00e9llo \u4e16");
  Key(kEnter);
  ASSERT_EQ(g_Lines.size(), 1u);
  EXPECT_EQ(g_Lines[0], "say h\xc3\xa9llo \xe4\xb8\x96");
  EXPECT_EQ(InputText(), u"");
  EXPECT_FALSE(GetConsole()->HasStyle(kStyleVisible));
  EXPECT_EQ(md->desktop->GetFocus(), nullptr);
  EXPECT_EQ(History(), std::vector<std::string>{g_Lines[0]});
  EXPECT_EQ(LogLines().back(), u"ZUN> say h\u00e9llo \u4e16");

  const std::u16string logBefore = Output()->GetTextW();
  ShowConsole(true);
  Key(kEnter);
  EXPECT_EQ(g_Lines.size(), 1u);
  EXPECT_EQ(Output()->GetTextW(), logBefore);
  EXPECT_FALSE(GetConsole()->HasStyle(kStyleVisible));

  ShowConsole(true);
  Type(u"abandoned");
  Key(kEsc);
  EXPECT_EQ(g_Lines.size(), 1u);
  EXPECT_EQ(InputText(), u"");
  EXPECT_FALSE(GetConsole()->HasStyle(kStyleVisible));
  EXPECT_EQ(History().size(), 1u);
}

// Lines of more than 1023 bytes are cut to 1023 bytes at most, never inside a character.
TEST_F(ConsoleTest, LongLinesAreCutAtACharacter) {
  Create();
  ShowConsoleInput(Utf8(std::u16string(600, u'\u00e9')).c_str());  // 1200 bytes
  EXPECT_EQ(Input()->GetLength(), 600);
  Key(kEnter);
  ASSERT_EQ(g_Lines.size(), 1u);
  EXPECT_EQ(g_Lines[0], Utf8(std::u16string(511, u'\u00e9')));
}

// Inserting input shows the console and puts the text at the cursor, the cursor after it.
TEST_F(ConsoleTest, InsertedInputGoesToTheCursor) {
  Create();
  ShowConsoleInput("load ");
  EXPECT_TRUE(GetConsole()->HasStyle(kStyleVisible));
  EXPECT_EQ(md->desktop->GetFocus(), Input());
  ShowConsoleInput("map\xc3\xa9");
  EXPECT_EQ(InputText(), u"load map\u00e9");
  EXPECT_EQ(Input()->GetCursor(), 9);
  Input()->SetCursor(5, false, false);
  ShowConsoleInput("the ");
  EXPECT_EQ(InputText(), u"load the map\u00e9");
  EXPECT_EQ(Input()->GetCursor(), 9);
}

// The history: the most recent first, a repeat stored once, an older line typed again moved to
// the front, at most 20 entries; the file rewritten after every new line.
TEST_F(ConsoleTest, HistoryKeepsRecentLinesOnce) {
  struct Case {
    const char* name;
    std::vector<std::u16string> typed;
    std::vector<std::string> history;
  };
  std::vector<std::u16string> many;
  std::vector<std::string> last20;
  for (int i = 0; i < 25; ++i) many.push_back({u'c', char16_t('a' + i)});
  for (int i = 24; i >= 5; --i) last20.push_back({'c', char('a' + i)});
  const std::vector<Case> cases = {
      {"most recent first", {u"a", u"b", u"c"}, {"c", "b", "a"}},
      {"the same line twice is stored once", {u"a", u"b", u"b"}, {"b", "a"}},
      {"an older line moves to the front", {u"a", u"b", u"c", u"a"}, {"a", "c", "b"}},
      {"twenty lines at most", many, last20},
  };
  for (const Case& c : cases) {
    fs->files.erase(kHistory);
    Create();
    for (const std::u16string& line : c.typed) Run(line);
    EXPECT_EQ(History(), c.history) << c.name;
    std::string file;
    for (std::size_t i = 0; i < c.history.size(); ++i) file += (i ? "\r\n" : "") + c.history[i];
    EXPECT_EQ(fs->Text(kHistory), file) << c.name;
    DestroyConsole();
  }
}

// Up shows older lines and stops at the oldest, Down newer ones and stops at the most recent;
// the cursor goes to the end of the line shown.
TEST_F(ConsoleTest, UpAndDownWalkTheHistory) {
  fs->Put(kHistory, "third\r\nsecond\r\nfirst");
  Create();
  ShowConsole(true);
  struct Step {
    u32 key;
    std::u16string shown;
    s32 position;
  };
  const Step steps[] = {{kUp, u"third", 0},    {kUp, u"second", 1},  {kUp, u"first", 2},
                        {kUp, u"first", 2},    {kDown, u"second", 1}, {kDown, u"third", 0},
                        {kDown, u"third", 0}};
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(InputText(), s.shown);
    EXPECT_EQ(GetConsole()->GetHistoryPos(), s.position);
    EXPECT_EQ(Input()->GetCursor(), Input()->GetLength());
  }
  // Down right after opening shows the most recent line.
  ShowConsole(false);
  ShowConsole(true);
  EXPECT_EQ(GetConsole()->GetHistoryPos(), -1);
  Key(kDown);
  EXPECT_EQ(InputText(), u"third");
  // Without history the keys change nothing.
  fs->files.erase(kHistory);
  DestroyConsole();
  Create();
  ShowConsole(true);
  Key(kUp);
  Key(kDown);
  EXPECT_EQ(InputText(), u"");
}

// History files as written, damaged or oversized: what is loaded, and that the next line leaves
// at most 20 entries.
TEST_F(ConsoleTest, LoadsHistoryFilesSafely) {
  struct Case {
    const char* name;
    bool present;
    std::string file;
    std::vector<std::string> loaded;  // empty with a count below
    std::size_t count;
  };
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "line" + std::to_string(i) + "\n";
  // 2 MiB of 99-byte lines, and one 2 MiB line without a break.
  std::string huge;
  const std::string hLine = std::string(98, 'h').append(1, '\n');
  while (huge.size() < (2u << 20)) huge += hLine;
  const std::string endless(2u << 20, 'x');
  const std::vector<Case> cases = {
      {"no file", false, "", {}, 0},
      {"empty file", true, "", {}, 0},
      {"mixed line breaks and empty lines", true, "a\r\n\r\nb\rc\n\n", {"a", "b", "c"}, 3},
      {"a zero byte ends the text", true, std::string("a\nb\0c\nd", 7), {"a", "b"}, 2},
      {"bytes that are no UTF-8", true, "\xff\xfe\x80\n\xc3", {"\xff\xfe\x80", "\xc3"}, 2},
      {"more than twenty lines are all loaded", true, thirty, {}, 30},
      {"an oversized file is read to its limit", true, huge, {}, (1u << 20) / 99},
      {"one oversized line is dropped", true, endless, {}, 0},
  };
  for (const Case& c : cases) {
    fs->files.erase(kHistory);
    if (c.present) fs->Put(kHistory, c.file);
    Create();
    if (!c.loaded.empty()) {
      EXPECT_EQ(History(), c.loaded) << c.name;
    }
    EXPECT_EQ(std::size_t(GetConsole()->GetHistoryCount()), c.count) << c.name;
    for (s32 i = 0; i < GetConsole()->GetHistoryCount(); ++i)
      EXPECT_LE(std::string(GetConsole()->GetHistoryLine(i)).size(), 1u << 20) << c.name;
    // Every loaded line can be shown, and a new line leaves at most 20.
    ShowConsole(true);
    for (int i = 0; i < 3; ++i) Key(kUp);
    Key(kEsc);
    Run(u"new");
    EXPECT_EQ(History().front(), "new") << c.name;
    EXPECT_LE(GetConsole()->GetHistoryCount(), 20) << c.name;
    DestroyConsole();
  }
}

// What a console writes, a new console reads back the same.
TEST_F(ConsoleTest, HistoryFileRoundTrip) {
  Create();
  for (const char16_t* line : {u"one", u"t\u00e9l\u00e9", u"three 3"}) Run(line);
  const std::vector<std::string> written = History();
  DestroyConsole();
  Create();
  EXPECT_EQ(History(), written);
  EXPECT_EQ(fs->Text(kHistory), "three 3\r\nt\xc3\xa9l\xc3\xa9\r\none");
}

// The log keeps the rows it shows, with the text at the bottom; prints without a new line go on
// the last line; text longer than the output's buffer is not shown; text that would overflow
// it pushes the oldest lines out.
TEST_F(ConsoleTest, LogKeepsItsLastRows) {
  Create();
  const s32 rows = GetConsoleLog()->GetRows();
  ASSERT_GT(rows, 3);
  for (int i = 0; i < rows + 5; ++i) ConsoleLogPrint(("line " + std::to_string(i)).c_str(), true);
  ConsoleLogPrint(" and more", false);
  std::vector<std::u16string> lines = LogLines();
  ASSERT_EQ(s32(lines.size()), rows);
  EXPECT_EQ(lines.back(), u"line " + Wide(std::to_string(rows + 4)) + u" and more");
  EXPECT_EQ(lines.front(), u"line 5");
  EXPECT_EQ(Output()->GetFirstLine() + rows - 1, Output()->GetLineCount());

  const std::u16string before = Output()->GetTextW();
  ConsoleLogPrint(std::string(Output()->GetBufSize(), 'x').c_str(), true);
  EXPECT_EQ(Output()->GetTextW(), before);

  // Long prints that fill the buffer: the log still ends with the newest text.
  const std::string chunk(Output()->GetBufSize() / 3, 'y');
  for (int i = 0; i < 4; ++i) ConsoleLogPrint((std::to_string(i) + chunk).c_str(), true);
  EXPECT_LT(Output()->GetLength(), Output()->GetBufSize() - 1);
  const std::u16string text = Output()->GetTextW();
  EXPECT_EQ(text.substr(text.size() - 3), u"yyy");
  EXPECT_NE(text.find(u"3yyy"), std::u16string::npos);

  ClearConsoleLog();
  EXPECT_EQ(Output()->GetTextW(), std::u16string(std::size_t(rows - 1), u'\n'));
}

// A burst of output between two passes adds next to nothing to the interface queue: the
// output's change notices, which nobody reads, would otherwise fill it (two or three a line),
// and mouse moves are dropped while it is half full.
TEST_F(ConsoleTest, ABurstOfLinesLeavesTheQueueRoomForMouseMoves) {
  Create();
  md->queue.Compact();
  const u32 before = md->queue.GetCount();
  for (int i = 0; i < 400; ++i) ConsoleLogPrint(("walk " + std::to_string(i)).c_str(), true);
  md->queue.Compact();
  EXPECT_LT(md->queue.GetCount(), before + 10);
  EXPECT_EQ(md->queue.FindMessage(Output(), kMsgTextChanged, nullptr, nullptr), nullptr);
  EXPECT_EQ(LogLines().back(), u"walk 399");
}

// The log draws only its text over what lies beneath: emptied, its rectangle shows the desktop
// again, with no pixel of the old rows left behind.
TEST_F(ConsoleTest, EmptiedLogLeavesNoOldText) {
  InitGlyphCache();
  Create();
  Rect area;
  GetConsoleLog()->GetRect(area);
  const CBitmap* screen = md->os->GetScreen();
  const u32 ground = screen->GetPixel(area.left + 1, area.top + 1) & 0xFFFFFF;
  auto differing = [&] {
    int n = 0;
    for (s32 y = area.top; y <= area.bottom; ++y)
      for (s32 x = area.left; x <= area.right; ++x) n += (screen->GetPixel(x, y) & 0xFFFFFF) != ground;
    return n;
  };
  for (int i = 0; i < 30; ++i) ConsoleLogPrint("WWWW MMMM WWWW MMMM", true);
  md->Pass();
  EXPECT_GT(differing(), 0);
  ClearConsoleLog();
  md->Pass();
  EXPECT_EQ(differing(), 0);
  DestroyConsole();
  DoneGlyphCache();
}

// The dark band behind the log spans its width from just above the first line of text to its
// bottom, whatever the number of lines and whether or not the log's height is a whole number of
// lines (the field draws its rows down from its top); an empty log shows none.
TEST_F(ConsoleTest, TheBackdropCoversTheLinesOfText) {
  const std::string doka = std::string(ZUN_TEST_DATA) + "/../../data/Data/doka/";
  const std::string sample = FileText(doka + "ConsoleLog.ini");
  for (const char* height : {"H=200", "H=201", "H=207"}) {
    SCOPED_TRACE(height);
    std::string layout = sample;
    layout.replace(layout.find("H=200"), 5, height);
    fs->Put("data/doka/ConsoleLog.ini", layout);
    Create();
    CWindow* backdrop = GetConsoleLog()->GetControl<CWindow>(kIdConsoleBackdrop);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_FALSE(backdrop->HasStyle(kStyleVisible));
    const Rect log = GetConsoleLog()->Bounds();
    const Rect out = Output()->Bounds();
    const s32 line = Output()->GetLineHeight();
    // The rows the field shows; the text stands in the last ones.
    const s32 shown = out.Height() / line;
    for (int lines : {1, 3, shown, shown + 4}) {
      SCOPED_TRACE(lines);
      ClearConsoleLog();
      for (int i = 0; i < lines; ++i) ConsoleLogPrint(("line " + std::to_string(i)).c_str(), true);
      const s32 top = std::max<s32>(out.top + (shown - lines) * line - 2, log.top);
      EXPECT_TRUE(backdrop->HasStyle(kStyleVisible));
      EXPECT_EQ(backdrop->Bounds(), (Rect{log.left, s16(top), log.right, log.bottom}));
    }
    ClearConsoleLog();
    EXPECT_FALSE(backdrop->HasStyle(kStyleVisible));
    DestroyConsole();
  }
}

// Over an opaque interface panel (the minimap's caption, say) the log's band leaves in the
// interface's picture what it leaves over the bare game, which the game draws that picture over:
// nothing of the panel mixes with the lines of text. The picture keeps its see-through channel,
// as the game's interface does.
TEST_F(ConsoleTest, ThePanelsUnderTheBandDoNotShowThrough) {
  md = std::make_unique<DokaTest::MemDesktop>(640, 480, A8R8G8B8);
  InitGlyphCache();
  const CBitmap* picture = md->os->GetBackBuffer();
  ASSERT_NE(picture, nullptr);
  const u32 bare = picture->GetPixel(400, 300);
  // A light opaque panel under the left part of the log, made before the console as the game's
  // interface is.
  auto* panel = new DokaTest::Probe(md->desktop, Rect{0, 280, 199, 479}, 0x00F0E6C8);
  Create();
  for (int i = 0; i < 30; ++i) ConsoleLogPrint("line", true);
  md->desktop->AddDirtyRect(md->desktop->Bounds(), nullptr, false);
  md->Pass();
  const Rect band = GetConsoleLog()->GetControl<CWindow>(kIdConsoleBackdrop)->Bounds();
  ASSERT_LT(band.top, 300);
  // Right of the short lines: over the panel and over the bare desktop.
  const u32 overPanel = picture->GetPixel(180, 300), overBare = picture->GetPixel(400, 300);
  EXPECT_NE(overBare, bare) << "no band";
  EXPECT_EQ(overPanel, overBare) << std::hex << overPanel << " " << overBare;
  DestroyConsole();
  delete panel;
  DoneGlyphCache();
}

// The console's band and its input line end where the log's band above them ends, at every
// screen width.
TEST_F(ConsoleTest, TheConsoleLinesUpWithTheLog) {
  Create();
  ConsoleLogPrint("text", true);
  ShowConsole(true);
  for (int width : {640, 800, 1024, 1600}) {
    SCOPED_TRACE(width);
    KOB::Terminal::SetSize(width, 480, false);
    const Rect band = GetConsoleLog()->GetControl<CWindow>(kIdConsoleBackdrop)->Bounds();
    s32 left = 0x7FFF, right = -1;
    for (CWindow* c = GetConsole()->GetFirstChild(); c; c = c->GetNextSibling()) {
      left = std::min<s32>(left, c->Bounds().left);
      right = std::max<s32>(right, c->Bounds().right);
    }
    EXPECT_EQ(left, band.left);
    EXPECT_EQ(right, band.right);
    EXPECT_LT(Input()->Bounds().right, band.right);
  }
}

// After a change of the window size both dialogs stand at the bottom of the new screen and the
// log wraps to its new width; a minimised window (no size) changes nothing.
TEST_F(ConsoleTest, FollowsTheScreenSize) {
  Create();
  for (int i = 0; i < 30; ++i) ConsoleLogPrint(("entry " + std::to_string(i)).c_str(), true);
  KOB::Terminal::SetSize(0, 0, false);
  ConsoleLogPrint("while minimised", true);
  EXPECT_EQ(GetConsole()->Bounds().top, 440);
  EXPECT_EQ(LogLines().back(), u"while minimised");
  EXPECT_EQ(LogLines()[LogLines().size() - 2], u"entry 29");

  KOB::Terminal::SetSize(800, 600, false);
  EXPECT_EQ(GetConsole()->Bounds().top, 560);
  EXPECT_EQ(GetConsole()->Bounds().right, 791);
  EXPECT_EQ(GetConsole()->Bounds().Height(), 26);
  EXPECT_EQ(GetConsole()->GetMaxSize().x, 800);
  EXPECT_EQ(GetConsoleLog()->Bounds().bottom, 560);
  EXPECT_EQ(GetConsoleLog()->Bounds().right, 784);
  EXPECT_EQ(Output()->GetWrapWidth(), GetConsoleLog()->Bounds().Width() - 10);
  EXPECT_EQ(Input()->Bounds().right, GetConsoleLog()->Bounds().right - 6);
  EXPECT_EQ(Output()->GetLineCount(), GetConsoleLog()->GetRows());
  EXPECT_EQ(LogLines().back(), u"while minimised");

  // A narrow screen wraps the log's lines anew; it still ends with the last one.
  KOB::Terminal::SetSize(140, 480, false);
  EXPECT_EQ(Output()->GetWrapWidth(), GetConsoleLog()->Bounds().Width() - 10);
  std::u16string joined;
  for (const std::u16string& l : LogLines()) joined += l;
  EXPECT_EQ(joined.substr(joined.size() - 15), u"while minimised");
}

// Clicks go through the log to what lies below it; the console's frame is the dialog's.
TEST_F(ConsoleTest, LogIsNeverHit) {
  std::vector<Event>& log = events;
  new Probe(md->desktop, R(0, 0, 639, 479), 1, &log, "below");
  Create();
  const Rect& r = GetConsoleLog()->Bounds();
  const s16 x = s16(r.left + 20), y = s16(r.bottom - 5);
  EXPECT_FALSE(GetConsoleLog()->HitTest(Point{x, y}));
  md->os->FeedMouse(kMsgMouseMove, x, y);
  md->os->FeedMouse(kMsgLeftDown, x, y);
  md->Pass();
  EXPECT_TRUE(std::find(log.begin(), log.end(), Event{"below", kMsgLeftDown, x, y}) != log.end());
}

// The dialogs may go with their parent before the console is destroyed; a handler may destroy
// the console while it runs.
TEST_F(ConsoleTest, SurvivesItsDialogsGoingFirst) {
  Create();
  md.reset();
  EXPECT_EQ(GetConsole(), nullptr);
  EXPECT_EQ(GetConsoleLog(), nullptr);
  ShowConsole(true);
  ConsoleLogPrint("nobody", true);
  DestroyConsole();
  EXPECT_EQ(GetConsoleTarget(), nullptr);

  md = std::make_unique<DokaTest::MemDesktop>(640, 480);
  Create(&DestroyFromHandler);
  Run(u"quit");
  EXPECT_EQ(g_Lines, std::vector<std::string>{"quit"});
  EXPECT_EQ(GetConsole(), nullptr);
}

}  // namespace
