/*
 * Keeps the table of key functions with their bindings and finds the function that belongs to a
 * pressed key. Load puts the camera functions in first, then the parser reports each finished
 * element to OnElementEnd, which appends functions and collects section names, and a last pass
 * turns those names into display names. Editors take a copy with CopyTable and hand the whole
 * table back with SetTable. Lookups run through the table in order, so the first match wins.
 */
#include "ZUN/screens/SetupKeys.h"

#include <algorithm>
#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"

namespace DOKA {

// Serves both as the list of keys that may be bound and as the source of their display names. A
// key without a row, such as Escape (27), is refused by IsKeyAllowed. FindRow stops at the null
// name, so that row has to stay last.
const KeyNameRow KeyNameTable[] = {
    {8, "[[120][BACKSPACE][]]"},
    {9, "[[121][TAB][]]"},
    {13, "[[122][RETURN][]]"},
    {16, "[[123][SHIFT][]]"},
    {17, "[[124][CONTROL][]]"},
    {18, "[[125][ALT][]]"},
    {32, "[[127][SPACE][]]"},
    {33, "[[128][PAGE UP][]]"},
    {34, "[[129][PAGE DOWN][]]"},
    {35, "[[130][END][]]"},
    {36, "[[131][HOME][]]"},
    {45, "[[137][INSERT][]]"},
    {46, "[[138][DELETE][]]"},
    {48, "[[139][0][]]"},
    {49, "[[140][1][]]"},
    {50, "[[141][2][]]"},
    {51, "[[142][3][]]"},
    {52, "[[143][4][]]"},
    {53, "[[144][5][]]"},
    {54, "[[145][6][]]"},
    {55, "[[146][7][]]"},
    {56, "[[147][8][]]"},
    {57, "[[148][9][]]"},
    {65, "[[149][A][]]"},
    {66, "[[150][B][]]"},
    {67, "[[151][C][]]"},
    {68, "[[152][D][]]"},
    {69, "[[153][E][]]"},
    {70, "[[154][F][]]"},
    {71, "[[155][G][]]"},
    {72, "[[156][H][]]"},
    {73, "[[157][I][]]"},
    {74, "[[158][J][]]"},
    {75, "[[159][K][]]"},
    {76, "[[160][L][]]"},
    {77, "[[161][M][]]"},
    {78, "[[162][N][]]"},
    {79, "[[163][O][]]"},
    {80, "[[164][P][]]"},
    {81, "[[165][Q][]]"},
    {82, "[[166][R][]]"},
    {83, "[[167][S][]]"},
    {84, "[[168][T][]]"},
    {85, "[[169][U][]]"},
    {86, "[[170][V][]]"},
    {87, "[[171][W][]]"},
    {88, "[[172][X][]]"},
    {89, "[[173][Y][]]"},
    {90, "[[174][Z][]]"},
    {96, "[[175][pad 0][]]"},
    {97, "[[176][pad 1][]]"},
    {98, "[[177][pad 2][]]"},
    {99, "[[178][pad 3][]]"},
    {100, "[[179][pad 4][]]"},
    {101, "[[180][pad 5][]]"},
    {102, "[[181][pad 6][]]"},
    {103, "[[182][pad 7][]]"},
    {104, "[[183][pad 8][]]"},
    {105, "[[184][pad 9][]]"},
    {106, "[[185][pad *][]]"},
    {107, "[[186][pad +][]]"},
    {108, "[[187][pad separator][]]"},
    {109, "[[188][pad -][]]"},
    {110, "[[189][pad .][]]"},
    {111, "[[190][pad /][]]"},
    {112, "[[191][F1][]]"},
    {113, "[[192][F2][]]"},
    {114, "[[193][F3][]]"},
    {115, "[[194][F4][]]"},
    {116, "[[195][F5][]]"},
    {117, "[[196][F6][]]"},
    {118, "[[197][F7][]]"},
    {119, "[[198][F8][]]"},
    {120, "[[199][F9][]]"},
    {121, "[[200][F10][]]"},
    {122, "[[201][F11][]]"},
    {123, "[[202][F12][]]"},
    {124, "[[203][F13][]]"},
    {125, "[[204][F14][]]"},
    {126, "[[205][F15][]]"},
    {127, "[[206][F16][]]"},
    {160, "[[207][LEFT SHIFT][]]"},
    {161, "[[208][RIGHT SHIFT][]]"},
    {162, "[[209][LEFT CONTROL][]]"},
    {163, "[[210][RIGHT CONTROL][]]"},
    {164, "[[211][LEFT ALT][]]"},
    {165, "[[212][RIGHT ALT][]]"},
    {186, "[[213][;][]]"},
    {187, "[[214][+][]]"},
    {188, "[[215][,][]]"},
    {189, "[[216][-][]]"},
    {190, "[[217][.][]]"},
    {191, "[[218][/][]]"},
    {219, "[[220][[][]]"},
    {220, "[[221][\\][]]"},
    {221, "[[][]][]]"},
    {222, "[[222]['][]]"},
    {-1, "[[223][key not set][]]"},
    {0, nullptr},
};

namespace {

struct CameraFunction {
  const char* id;
  const char* description;
};
// The order matters: Load gives these rows the fixed indices 0 to 3.
constexpr CameraFunction kCameraFunctions[] = {
    {"CamForward", "[[224][Move Camera Forward][]]"},
    {"CamBack", "[[225][Move Camera Back][]]"},
    {"CamLeft", "[[226][Move Camera Left][]]"},
    {"CamRight", "[[227][Move Camera Right][]]"},
};

const KeyNameRow* FindRow(int vk) {
  for (const KeyNameRow* row = KeyNameTable; row->name; ++row)
    if (row->vk == vk) return row;
  return nullptr;
}

bool Held(int vk) { return KOB::Terminal::GetKeyState(vk) != 0; }

std::string Attribute(KOB::IXmlElement* e, const char* name) {
  std::string value;
  e->GetAttributeString(value, KOB::Atom(name));
  return value;
}

}  // namespace

void CSetupKeys::Load(const char* path) {
  m_Entries.clear();
  for (const CameraFunction& c : kCameraFunctions) {
    KeyFunction f;
    f.id = c.id;
    f.description = c.description;
    // This is the internal section name; the pass at the end of Load replaces it with the display
    // name.
    f.section = "game";
    m_Entries.push_back(std::move(f));
  }
  // These indices hold because the table was emptied and the camera functions went in ahead of the
  // functions from the file.
  m_CamForward = 0;
  m_CamBack = 1;
  m_CamLeft = 2;
  m_CamRight = 3;

  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  KOB::RCPtr<KOB::IBlock> block;
  KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
  try {
    // The parser calls back into OnElementEnd on this object, so m_Entries and m_Sections grow
    // while this call runs.
    parser->Parse(block, this);
  } catch (const KOB::ExCritical&) {
    // This handler stands first because handlers are tried in order and the broader one below
    // would otherwise take critical errors too.
    throw;
  } catch (const KOB::Exception&) {
    // A broken file costs the functions after the error, not the game.
    const char* text = parser->GetErrorString();
    KOB_ERROR(KOB::Debug::g_CatDebug, "Error parsing '%s:%u:%u': %s!", path,
              unsigned(std::max(parser->GetErrorLine(), 0)),
              unsigned(std::max(parser->GetErrorColumn(), 0)), text ? text : "");
  }

  // Done after parsing, so a section may be declared before or after the functions that name it.
  // If the parser stopped early, the functions read up to then still go through this pass.
  for (KeyFunction& f : m_Entries) {
    // An undeclared section is added without a display name.
    f.section = m_Sections.try_emplace(f.section).first->second;
  }
}

// Works at the end of an element, when the text that forms the script is complete. A new function
// starts unbound, by the defaults of KeyFunction, and elements with other names are ignored.
void CSetupKeys::OnElementEnd(KOB::IXmlElement* e) {
  const char* name = e->GetNameString();
  if (std::strcmp(name, "function") == 0) {
    KeyFunction f;
    f.id = Attribute(e, "id");
    f.description = Attribute(e, "description");
    f.section = Attribute(e, "section");
    f.script.assign(e->GetText(), e->GetTextLength());
    m_Entries.push_back(std::move(f));
  } else if (std::strcmp(name, "section") == 0) {
    // A section declared twice keeps the later display name.
    m_Sections[Attribute(e, "name")] = Attribute(e, "cname");
  }
}

KeyFunction* CSetupKeys::FindByKey(int vk) {
  if (vk == -1) return nullptr;  // -1 marks unbound functions, it is no key
  // The match on Ctrl and Shift is exact: a function on F5 alone is not found while Ctrl is held.
  // Alt plays no part.
  const int modifiers = (Held(17) ? kBindCtrl : 0) | (Held(16) ? kBindShift : 0);
  for (KeyFunction& f : m_Entries)
    if (f.key == vk && f.modifiers == modifiers) return &f;
  return nullptr;
}

KeyFunction* CSetupKeys::FindByName(const char* id) {
  if (!id) return nullptr;
  for (KeyFunction& f : m_Entries)
    if (f.id == id) return &f;
  return nullptr;
}

void CSetupKeys::GetCameraKeys(int& forward, int& back, int& left, int& right) {
  const auto state = [&](int index) {
    // SetTable can install a table of a different size without changing the indices, so each is
    // checked before use; one out of range reads as not held.
    if (index < 0 || std::size_t(index) >= m_Entries.size()) return 0;
    const int key = m_Entries[std::size_t(index)].key;
    return key != -1 && Held(key) ? 1 : 0;
  };
  forward = state(m_CamForward);
  back = state(m_CamBack);
  left = state(m_CamLeft);
  right = state(m_CamRight);
}

void CSetupKeys::GetCameraKeyCodes(int keys[4]) const {
  const int indices[4] = {m_CamForward, m_CamBack, m_CamLeft, m_CamRight};
  for (int i = 0; i < 4; ++i) {
    const int index = indices[i];
    // The same bounds check as in GetCameraKeys, but the result is the key code, so that the
    // caller can test the key itself.
    keys[i] = index >= 0 && std::size_t(index) < m_Entries.size()
                  ? m_Entries[std::size_t(index)].key
                  : -1;
  }
}

void CSetupKeys::GetKeyText(const KeyFunction& entry, std::string& ctrl, std::string& shift,
                            std::string& key) {
  ctrl.clear();
  shift.clear();
  key.clear();
  const KeyNameRow* row = FindRow(entry.key);
  // An unbound function passes this test, because -1 has a row of its own that supplies the text
  // for "key not set".
  if (!row) return;
  if (entry.modifiers & kBindCtrl) ctrl = "[[228][Ctrl+][]]";
  if (entry.modifiers & kBindShift) shift = "[[229][Shift+][]]";
  // When Ctrl or Shift is itself the bound key, the modifier part already names it. Key 17 with
  // kBindCtrl gives "Ctrl+" and an empty key part, while key 84 with both modifiers fills all
  // three parts.
  if (entry.key != 16 && entry.key != 17) key = row->name;
}

bool CSetupKeys::IsKeyAllowed(int vk) { return FindRow(vk) != nullptr; }

void CSetupKeys::CopyTable(std::vector<KeyFunction>& out) const { out = m_Entries; }

// The camera indices are not recomputed, so the new table must keep the camera functions in their
// places, as an edited copy from CopyTable does.
void CSetupKeys::SetTable(const std::vector<KeyFunction>& table) { m_Entries = table; }

// The table is constructed on the first call and then shared by all callers.
CSetupKeys& GetSetupKeys() {
  static CSetupKeys table;
  return table;
}

}  // namespace DOKA
