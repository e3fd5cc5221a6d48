// The game keyboard: named key modes of a bindings file that turn keys (with or without Ctrl and
// Shift) and typed character sequences into one-line script commands, run as short threads of
// the current realm; and the left mouse button on the world, which asks a data script whether
// the strategy camera rotates with the mouse. It is the main window's last listener.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "KOB/crTerminal.h"
#include "KOB/dtXMLParser.h"

namespace TAZ {
class Realm;
}

namespace ZUN {

class CKeybindings : public KOB::IXmlReader, public KOB::Terminal::Target {
 public:
  // Variants of a key binding, by the modifiers held.
  enum Variant { kPlain = 0, kShift = 1, kCtrl = 2, kCtrlShift = 3 };
  struct KeyRecord {
    std::string name;  // as written in the file after normalisation
    std::string command[4];
    std::string description[4];
  };
  struct Mode {
    std::map<int, KeyRecord> keys;  // by virtual-key code
    std::string description;
  };
  struct Sequence {
    std::string text, command, description;
  };

  static constexpr char kGlobal[] = "_global";
  static constexpr std::size_t kHistorySize = 256;

  // Empty and disabled; Create makes the program's one object and loads it.
  CKeybindings() = default;
  ~CKeybindings() override = default;

  static void Create();
  static void Destroy();
  static CKeybindings* Get();
  // Of the global object, which must exist.
  static void Enable(bool on);
  static bool IsEnabled();
  // The global object's listener interface; null without it.
  static KOB::Terminal::Target* GetTarget();
  // "Data/Keybindings.xml" in developer mode or when a file "developer" exists, else
  // "Data/GMKeybindings.xml".
  static const char* GetFileName();

  // Reads the bindings file again: the modes are replaced, the sequences read are appended
  // behind those already known, and "_global" becomes the current mode. A missing or malformed
  // file is logged and keeps what was read.
  void Reload();
  // A mode that is not loaded (or no name) makes "_global" current.
  void SetMode(const char* name);
  const std::string& GetMode() const { return m_Mode; }
  bool GetEnabled() const { return m_Enabled; }
  void SetEnabled(bool on) { m_Enabled = on; }

  // The command bound to vk in the mode with the Ctrl and Shift state held now (Ctrl+Shift falls
  // back to Ctrl, Shift, plain; Ctrl and Shift fall back to plain); null when none.
  const std::string* FindScript(const std::string& mode, int vk);
  // Prints the mode's bindings on the console, one line each.
  void PrintModeHelp(const std::string& mode);

  // Starts the command as a thread "KeybindNNNN" of the realm; on a compile failure
  // "Could not compile '<command>'" goes to the console. False when it did not start.
  static bool RunBinding(const std::string& command, TAZ::Realm* realm);
  // Runs the script of the player's key function of that id on the current session's realm, as
  // its key would; false when there is no such function, no script or no realm to run it.
  static bool RunKeyFunction(const char* id);
  // The next thread name: Keybind0000 to Keybind9999, then again from Keybind0000.
  static std::string NextThreadName();

  // For the help and the tests.
  const std::map<std::string, Mode>& GetModes() const { return m_Modes; }
  const std::map<std::string, std::vector<Sequence>>& GetSequences() const { return m_Sequences; }
  const std::string& GetHistory() const { return m_History; }
  // Commands of bindings whose key is Ctrl, Shift or both alone: kept, never run.
  const std::string& GetModifierOnly(int variant) const { return m_ModifierOnly[variant]; }

  // KOB::Terminal::Target
  int OnKey(const KOB::Terminal::KeyEvent& event) override;
  int OnMouse(const KOB::Terminal::MouseEvent& event) override;

  // KOB::IXmlReader
  void OnElementStart(KOB::IXmlElement* element) override;
  void OnElementEnd(KOB::IXmlElement* element) override;

 protected:
  // Runs a command found for a key: on the current session's realm.
  virtual void Run(const std::string& command);
  // Runs the left-click script with the terrain point and the object under the cursor: -1 when
  // there is no such script, else its result.
  virtual int RunLeftClick();
  // One console line of the help or of a report.
  virtual void Print(const std::string& line, bool error);

 private:
  void ReportError(const char* format, const char* text);

  bool m_InDocument = false;
  bool m_ModeOpen = false;
  bool m_Enabled = false;
  std::string m_Mode = kGlobal;
  std::map<std::string, Mode> m_Modes;
  std::map<std::string, std::vector<Sequence>> m_Sequences;
  std::string m_History;          // at most kHistorySize characters, the latest last
  std::string m_ModifierOnly[4];  // by Variant; kPlain unused
};

// The natives ActivateKeymode, GetKeymode, KeyboardHelp and ReloadKeys.
void RegisterKeymodeNatives();

}  // namespace ZUN
