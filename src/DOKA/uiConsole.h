// The developer's console: a one-line input dialog at the bottom of the screen with a history of
// the last commands kept in a file, and a log dialog above it that shows the last lines of
// output and lets the mouse through. The console only collects lines; each finished line goes to
// the command handler as UTF-8. There is one console at a time.
#pragma once
#include "DOKA/uiSDialog.h"
#include "KOB/crTerminal.h"

namespace DOKA {

class CUITextW;

// Receives a finished input line as UTF-8.
using ConsoleCommandFunc = void (*)(const char* line);

constexpr s32 kIdConsoleOutput = 0x9002;  // the log's multi-line text field
constexpr s32 kIdConsoleInput = 0x9003;   // the console's editable one-line field
constexpr s32 kIdConsoleBackdrop = 0x9004;  // optional: the band behind the log's lines of text

// The layout files of the two dialogs.
extern const char kConsoleLayout[];
extern const char kConsoleLogLayout[];
// What the log shows before each executed line.
extern const char kConsolePrompt[];

class CUIConsole : public CUISDialog {
  DOKA_CLASS(CUIConsole, CUISDialog)
 public:
  static constexpr s32 kHistoryMax = 20;  // entries kept after an addition
  static constexpr s32 kLineMax = 1023;   // bytes of a finished line
  static constexpr s32 kBottomGap = 40;   // the console's top lies this far above the bottom
  static constexpr s32 kMinScreen = 100;  // smaller screens (a minimised window) change nothing
  // Only this much of a history file is read: the file is written with at most 20 lines, so
  // anything longer was not written by the console (the most recent lines come first).
  static constexpr s32 kHistoryReadMax = 1 << 20;

  // handler may be null; historyFile null or empty keeps the history in memory only.
  CUIConsole(CWindow* parent, ConsoleCommandFunc handler, const char* historyFile);
  ~CUIConsole() override;

  // Shows the dialog and loads the history.
  Result Show() override;
  // The input line's Enter, Escape, Up and Down, then the dialog's own handling.
  MessageResult HandleMessage(CMessage* message) override;

  // On: visible with the input focused; off: hidden, the input's focus cleared. Either way no
  // history line is selected.
  void Activate(bool on);
  // Shows the console and inserts the UTF-8 text at the input's cursor, the cursor after it.
  void InsertInput(const char* text);
  // Makes the line the most recent entry (moved to the front when present further down) and
  // writes the history file; the same line twice in a row is stored once.
  void AddHistory(const char* line);
  // Reads the history file, most recent line first; a missing or unreadable file gives an
  // empty history.
  void LoadHistory();
  // Writes the entries joined by CR LF, most recent first. NOTFOUND without a file name,
  // UNKNOWNERROR when the file system refuses.
  Result SaveHistory();
  // At the bottom of a screen of the size: the height and left edge kept, the right edge as far
  // from the screen's right as the left is from its left; the maximum size the screen's.
  void Layout(s32 screenWidth, s32 screenHeight);

  s32 GetHistoryCount() const;
  // 0 is the most recent entry; null out of range.
  const char* GetHistoryLine(s32 index) const;
  // -1 while no history line is shown.
  s32 GetHistoryPos() const { return m_HistoryPos; }
  CUITextW* GetInput();

 private:
  struct History;
  void ShowHistoryLine();
  // Reads, clears and hides; a non-empty line is recorded, echoed to the log and handed on.
  void ExecuteInput();

  History* m_History;
  ConsoleCommandFunc m_Handler;
  char* m_HistoryFile = nullptr;
  s32 m_HistoryPos = -1;
  // Set by the destructor while a line is handed on, so the handler may destroy the console.
  bool* m_Deleted = nullptr;
};

class CUIConsoleLog : public CUISDialog {
  DOKA_CLASS(CUIConsoleLog, CUISDialog)
 public:
  explicit CUIConsoleLog(CWindow* parent);
  ~CUIConsoleLog() override;

  // Never hit: clicks go through to what lies below.
  bool HitTest(Point) override { return false; }

  // Appends the UTF-8 text, on a new line when asked (not in an empty log), keeping only the
  // rows the output shows, the text standing at the bottom. Text longer than the output's
  // buffer is not shown.
  void Print(const char* text, bool newLine);
  // Empties the log and pads it with line breaks to the rows shown.
  void Clear();
  // Above the console on a screen of the size; the output wraps anew at the new width.
  void Layout(s32 screenWidth, s32 screenHeight);
  // The rows the output shows: its height over the line height, plus one.
  s32 GetRows();
  CUITextW* GetOutput();
  // Lays the log beneath a window that covers the game and fits its backdrop (see Fit below).
  void Fit();

 private:
  void TrimToRows(CUITextW* output);
  // While a window that covers the game stands on or inside a window of the log's parent (a
  // screen of its own, or a window that takes every click until it goes: the menu over a game,
  // its questions and dialogs, a box that waits for its answer), the log lies beneath that
  // window, so that none of its buttons lies under the log; once none stands, it goes back over
  // the window it went beneath.
  // The backdrop (when the layout has one) spans the log's width from the first line that holds
  // text down to the output's bottom, so the lines read over any scene; hidden while the log is
  // empty, and while such a window stands: its see-through band would show what the renderer
  // draws beneath the interface there.
  void Fit(CUITextW* output);

  // The window the log went beneath; only compared, since it may be gone.
  const CWindow* m_LoweredUnder = nullptr;
};

// The console's listener of the main window: passes every event on and lays the console and
// the log out again when the window's size or mode changes.
class ConsoleTerminalTarget : public KOB::Terminal::Target {
 public:
  int OnNotify(int code) override;
};

// Destroys an existing console, then creates the console dialog (hidden, history loaded) and
// the log (visible, empty) under parent from their layout files, and registers the listener.
// BADPARAMS without parent; a layout's load result when it fails (no console then).
Result CreateConsole(ConsoleCommandFunc handler, const char* historyFile, CWindow* parent);
// Deletes the dialogs that still exist and unregisters and deletes the listener.
void DestroyConsole();
void ShowConsole(bool on);
void ShowConsoleLog(bool on);
void ShowConsoleInput(const char* text);
void ConsoleLogPrint(const char* text, bool newLine);
void ClearConsoleLog();
// A game dialog that covers the game while shown: a screen of its own, which paints its whole
// rectangle, or a window that takes every click until it goes (the menu over a game, its
// questions and dialogs, a box that waits for its answer). The console's log lies beneath it.
bool CoversGame(const CWindow* window);
// Lays the log out again (CUIConsoleLog::Fit) after a screen of its own or a window that takes
// every click showed or went.
void FitConsoleLog();
// Lays both dialogs out for the terminal's screen size.
void LayoutConsole();
// Null while there is none (also after a dialog was destroyed with its parent).
CUIConsole* GetConsole();
CUIConsoleLog* GetConsoleLog();
ConsoleTerminalTarget* GetConsoleTarget();

}  // namespace DOKA
