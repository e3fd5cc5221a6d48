// The player's key functions: the table of game functions the player may give keys to, read from
// "data/UserKeyFunctions.xml", with their current bindings, and the keys that may be bound.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "KOB/dtXMLParser.h"

namespace DOKA {

// Modifier bits of a binding.
enum KeyModifier { kBindCtrl = 1, kBindShift = 2 };

struct KeyFunction {
  std::string id;           // unique by convention; lookups take the first match
  std::string description;  // bracketed translation text
  std::string script;       // statements run when the bound key is pressed
  std::string section;      // while loading the section's name, then its display name
  int modifiers = 0;        // kBindCtrl | kBindShift
  int key = -1;             // virtual-key code, -1 when unbound
};

// A key that may be bound and its bracketed display name.
struct KeyNameRow {
  int vk;
  const char* name;
};
// In row order, ended by a row whose name is null; the row of -1 names an unbound function.
extern const KeyNameRow KeyNameTable[];

class CSetupKeys : public KOB::IXmlReader {
 public:
  CSetupKeys() = default;
  CSetupKeys(const CSetupKeys&) = delete;
  CSetupKeys& operator=(const CSetupKeys&) = delete;
  virtual ~CSetupKeys() = default;

  // The four camera functions, then the file's functions in file order. A file-system error of
  // the opening reaches the caller; a parse error is logged and the functions read so far stay.
  void Load(const char* path);
  // The first entry bound to vk with exactly the Ctrl and Shift state held now, or null.
  KeyFunction* FindByKey(int vk);
  // The first entry with that id (case counts), or null.
  KeyFunction* FindByName(const char* id);
  // Held (1) or not (0) for the keys of the camera functions, whatever their modifiers.
  void GetCameraKeys(int& forward, int& back, int& left, int& right);
  // The keys of the camera functions (forward, back, left, right), -1 for an unbound one: what
  // the strategy camera tests each frame.
  void GetCameraKeyCodes(int keys[4]) const;
  // The display parts of a binding: all empty for a key the key-name table lacks.
  static void GetKeyText(const KeyFunction& entry, std::string& ctrl, std::string& shift,
                         std::string& key);
  static bool IsKeyAllowed(int vk);
  void CopyTable(std::vector<KeyFunction>& out) const;
  void SetTable(const std::vector<KeyFunction>& table);

  // Entries stay at their address until the next Load or SetTable.
  const std::vector<KeyFunction>& GetEntries() const { return m_Entries; }
  const std::map<std::string, std::string>& GetSections() const { return m_Sections; }

  // KOB::IXmlReader
  void OnElementStart(KOB::IXmlElement*) override {}
  void OnElementEnd(KOB::IXmlElement* element) override;

 private:
  std::vector<KeyFunction> m_Entries;
  std::map<std::string, std::string> m_Sections;  // section name -> display name
  int m_CamForward = 0, m_CamBack = 1, m_CamLeft = 2, m_CamRight = 3;
};

// The one table of the program, empty until the settings load it.
CSetupKeys& GetSetupKeys();

}  // namespace DOKA
