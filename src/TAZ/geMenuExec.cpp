/*
 * Builds menu items from script classes and runs a menu of nested levels over them. The manager
 * creates one item per class derived from the root class and indexes the items by keyword; an
 * item's next keywords name the items of the level below it. The executor opens a menu for an
 * object and a point, verifies the items of each level through their scripts, and starts the
 * action of a chosen item as a script thread in the realm. An item with a target action puts the
 * executor into target mode, where targets are verified and executed instead of items being
 * picked. Items belong to the manager and are shared, so their state and description are those of
 * the last verification, whoever asked for it. Open and the Select methods return 1 while the menu
 * is open and 2 when there is none.
 */
#include "TAZ/geMenuExec.h"

#include <algorithm>
#include <cstring>

#include "KOB/loc.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scHandleTable.h"

namespace TAZ {

KOB::Debug::Category g_CatMenuExec("MenuExec", true, 0);

namespace {

// Names of the static strings a menu class may define, followed by the names given to the action
// threads.
const KOB::Atom g_Keywords("keywords");
const KOB::Atom g_NextKeywords("next_keywords");
const KOB::Atom g_Action("action");
const KOB::Atom g_Verifier("verifier");
const KOB::Atom g_TargetAction("target_action");
const KOB::Atom g_TargetVerifier("target_verifier");
const KOB::Atom g_Icon("icon");
const KOB::Atom g_Position("position");
const KOB::Atom g_Description("description");
const KOB::Atom g_ActionThread("menuExecAction");
const KOB::Atom g_TargetActionThread("menuExecTAction");

// The index in this table is the item's position number: NW is 0, W is 3, E is 4 and SE is 7. The
// centre has no entry.
const char* const kPositions[] = {"NW", "N", "NE", "W", "E", "SW", "S", "SE"};

// Menu levels reached through items without a verifier are verified recursively; a keyword loop
// in the data would recurse for ever.
constexpr int kMaxVerifyDepth = 16;

std::unique_ptr<CMenuManager> g_Manager;
bool (*g_EditorActive)() = nullptr;

// Inline text (first character ':') becomes the body of a complete function.
std::string Wrap(const std::string& text, const char* head, bool editorState) {
  // Text without the colon is passed on unchanged. Each head begins with a colon itself, so the
  // wrapped result is inline script again.
  if (text.empty() || text[0] != ':') return text;
  std::string out = head;
  // The body gets a block of its own, so that the transfer to the editor state config follows it
  // within the same function.
  if (editorState) out += "object editor; editor = GetEditorState(); {";
  out += text.substr(1);
  out += editorState ? "}editor.TransferToEditorStateConfig();}" : "}";
  return out;
}

// An empty script gives null, which the callers read as having no verifier.
const u8* Compile(const std::string& script) {
  return script.empty() ? nullptr : TAZSC::ScriptCache::GetByString(script.c_str(), false);
}

// Text without a match comes back unchanged; icon paths use this to switch between sizes.
std::string ReplaceFirst(const std::string& text, const char* from, const char* to) {
  std::string out = text;
  const std::size_t at = out.find(from);
  if (at != std::string::npos) out.replace(at, std::strlen(from), to);
  return out;
}

// A string cell that a script writes through a "string*": a data block of its own named by an
// async handle for the length of one call.
class StringOut {
 public:
  explicit StringOut(const std::string& text) {
    m_Cell = TAZSC::ScriptString::RefOf(TAZSC::ScriptString::New(text.c_str()));
    // The handle refers to the address of m_Cell, so the object must stay where it is while a
    // script can use the handle; that is why copying is deleted.
    m_Handle = TAZSC::NewAsyncHandle(&m_Cell, sizeof m_Cell, TAZSC::kExtentPlain);
  }
  // The script may have put another string into the cell, so the one released is the one found
  // there now, not the one made in the constructor.
  ~StringOut() {
    TAZSC::ScriptString::Release(TAZSC::ScriptString::FromRef(m_Cell));
    TAZSC::ReleaseHandle(m_Handle);
  }
  StringOut(const StringOut&) = delete;
  StringOut& operator=(const StringOut&) = delete;

  TAZSC::Descriptor Pointer() const { return TAZSC::Descriptor{m_Handle, 0}; }
  std::string Text() const {
    return TAZSC::ScriptString::TextOf(TAZSC::ScriptString::FromRef(m_Cell));
  }

 private:
  TAZSC::CellRef m_Cell = 0;
  TAZSC::HandleValue m_Handle = 0;
};

TAZSC::ArgPacker& PointArg(TAZSC::ArgPacker& args, const KOB::Point& p) {
  return args.Point(p.x, p.y, p.z);
}

}  // namespace

// Splits at commas and spaces and drops empty pieces: "a, b" gives a and b. Order and duplicates
// are kept.
std::vector<std::string> SplitKeywords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ',' || c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// MenuItem.

MenuItem::MenuItem(IClass* cls, bool levelOnly) : m_Class(cls) {
  // The parameter list in the head must match the order in which VerifyDepth packs its arguments.
  m_Verifier = Compile(Wrap(cls->GetStaticString(g_Verifier),
                            ":int MenuItemVerify(object this, point pos, string keywords, "
                            "string* description){",
                            false));
  TranslateDescription();
  // An item made only to carry the bottom level needs its verifier and description. The position
  // -1 matches none of the eight places, and with no target action it never starts target mode.
  if (levelOnly) {
    m_Position = -1;
    return;
  }
  m_Keywords = SplitKeywords(cls->GetStaticString(g_Keywords));
  m_Action = Wrap(cls->GetStaticString(g_Action),
                  ":void MenuAction(object this, point pos, string keywords){", true);
  m_TargetAction = Wrap(cls->GetStaticString(g_TargetAction),
                        ":void MenuTargetAction(object this, object target, point pos){", true);
  m_TargetVerifier = Compile(Wrap(cls->GetStaticString(g_TargetVerifier),
                                  ":bool MenuTargetVerifier(object this, object target, point pos, "
                                  "string* description, string* mouseCursor){",
                                  false));
  const std::string& position = cls->GetStaticString(g_Position);
  const auto* found = std::find_if(std::begin(kPositions), std::end(kPositions),
                                   [&](const char* p) { return position == p; });
  // An unknown position is logged and the item is placed at 0, the NW place.
  if (found == std::end(kPositions)) {
    KOB_ERROR(g_CatMenuExec, "Wrong icon position for class: %s", cls->GetName());
    m_Position = 0;
  } else {
    m_Position = s32(found - std::begin(kPositions));
  }
}

// Joins the words again with ", ", so scripts get an even form whatever separators the class used.
std::string MenuItem::GetKeywordsText() const {
  std::string out;
  for (const std::string& k : m_Keywords) {
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out;
}

const std::string& MenuItem::GetNextKeywords() const {
  return m_Class->GetStaticString(g_NextKeywords);
}

const std::string& MenuItem::GetIcon() const { return m_Class->GetStaticString(g_Icon); }

// Starts again from the class's text, which drops any description a verifier script wrote earlier.
void MenuItem::TranslateDescription() {
  KOB::TranslateString(m_Description, m_Class->GetStaticString(g_Description));
}

// The override is the upper limit of the state. Lowering it takes effect at once; raising it shows
// only after the next Verify, which starts from the override.
void MenuItem::SetOverride(s32 state) {
  m_Override = state;
  if (state < m_State) {
    m_State = state;
    TranslateDescription();
  }
}

s32 MenuItem::Verify(s32 object, const KOB::Point& point) {
  return VerifyDepth(object, point, 0);
}

// The state starts at the override and can only go down. A verifier script decides if there is
// one; otherwise an item with next keywords is shown only if at least one item below it is. With
// neither, the override stands.
s32 MenuItem::VerifyDepth(s32 object, const KOB::Point& point, int depth) {
  TranslateDescription();
  m_State = m_Override;
  // A hidden override settles the result, so no script runs.
  if (m_State == kMiHidden) return m_State;
  if (m_Verifier) {
    StringOut description(m_Description);
    TAZSC::ArgPacker args;
    args.Object(object);
    PointArg(args, point)
        .String(TAZSC::ScriptString::New(GetKeywordsText().c_str()))
        .Pointer(description.Pointer());
    TAZSC::ScriptCall call;
    call.Run(m_Verifier, args);
    s32 result = call.GetIntResult();
    // Results outside the known states count as hidden.
    if (result < kMiHidden || result > kMiEnabled) result = kMiHidden;
    // A result above the override is dropped together with its description, so the script cannot
    // raise an item that was held down.
    if (result <= m_State) {
      m_State = result;
      m_Description = description.Text();
    }
  } else if (!GetNextKeywords().empty() && g_Manager) {
    if (depth >= kMaxVerifyDepth) {
      KOB_ERROR(g_CatMenuExec, "Menu items nested too deeply: %s", m_Class->GetName());
      m_State = kMiHidden;
      return m_State;
    }
    // Verifying the items below also changes their own state and description. The search stops at
    // the first one shown, so those after it keep what they had.
    std::vector<MenuItem*> items;
    g_Manager->GetItemsForKeywords(GetNextKeywords(), items);
    bool shown = false;
    for (MenuItem* item : items)
      if (item->VerifyDepth(object, point, depth + 1) != kMiHidden) {
        shown = true;
        break;
      }
    if (!shown) {
      m_Description.clear();
      m_State = kMiHidden;
    }
  }
  return m_State;
}

// CMenuManager.

CMenuManager::CMenuManager() {
  // Calls Visit for the classes found, which fills m_Items. The keyword index is built afterwards
  // and stores positions in that vector, so the items must not be reordered.
  EnumDerivedClasses(KOB::Atom(kMenuRootClass), *this);
  for (std::size_t i = 0; i < m_Items.size(); ++i)
    for (const std::string& word : m_Items[i]->GetKeywords()) m_Keywords[word].push_back(s32(i));
}

void CMenuManager::Visit(IClass* cls) { m_Items.push_back(std::make_unique<MenuItem>(cls)); }

MenuItem* CMenuManager::FindItem(const IClass* cls) const {
  if (!cls) return nullptr;
  for (const auto& item : m_Items)
    if (item->GetClass() == cls) return item.get();
  return nullptr;
}

// A null name is looked up as the empty name; a class that is not found gives a null item.
MenuItem* CMenuManager::FindItem(const char* className) const {
  return FindItem(FindClass(KOB::Atom(className ? className : "")));
}

const std::vector<s32>* CMenuManager::FindKeyword(const std::string& word) const {
  auto it = m_Keywords.find(word);
  return it == m_Keywords.end() ? nullptr : &it->second;
}

// Replaces the contents of out. A word without items is logged and skipped, and an item that is
// listed under two of the words appears twice.
void CMenuManager::GetItemsForKeywords(const std::string& text, std::vector<MenuItem*>& out) const {
  out.clear();
  for (const std::string& word : SplitKeywords(text)) {
    const std::vector<s32>* items = FindKeyword(word);
    if (!items) {
      KOB_ERROR(g_CatMenuExec, "Can't find menu items for word: %s", word.c_str());
      continue;
    }
    for (s32 i : *items) out.push_back(GetItem(i));
  }
}

// Replacing or destroying the manager frees its items, to which executors hold plain pointers, so
// open menus have to be closed first.
void CreateMenuManager() { g_Manager = std::make_unique<CMenuManager>(); }
void DestroyMenuManager() { g_Manager.reset(); }
CMenuManager* GetMenuManager() { return g_Manager.get(); }

void SetEditorActiveQuery(bool (*isActive)()) { g_EditorActive = isActive; }
// Without a registered query the editor counts as inactive.
bool IsEditorActive() { return g_EditorActive && g_EditorActive(); }

// CMenuExec.

MenuItem* CMenuExec::At(const std::vector<MenuItem*>& list, s32 pos) {
  // If several items share a position, the first in the list wins and the others cannot be reached
  // by position.
  for (MenuItem* item : list)
    if (item->GetPosition() == pos) return item;
  return nullptr;
}

// The pointer is valid until the next text or icon getter on this executor, since they share one
// buffer. A caller that needs an icon and a text together must copy the first.
const char* CMenuExec::Keep(std::string text) {
  m_Text = std::move(text);
  return m_Text.c_str();
}

// Keeps the text as given, for restoring a level later, and the words as a set, in which
// duplicates vanish.
void CMenuExec::SetKeywords(const std::string& text) {
  m_KeywordsText = text;
  m_KeywordSet.clear();
  for (std::string& word : SplitKeywords(text)) m_KeywordSet.insert(std::move(word));
}

// Describes the item that opened the current level, with its icon path switched to the large size.
const char* CMenuExec::GetTargetItemIcon() {
  if (m_Levels.empty()) return nullptr;
  return Keep(ReplaceFirst(m_Levels.back().item->GetIcon(), "/small/", "/large/"));
}

const char* CMenuExec::GetTargetItemText() {
  if (m_Levels.empty()) return nullptr;
  return Keep(m_Levels.back().item->GetDescription());
}

const char* CMenuExec::GetItemIcon(s32 pos) {
  MenuItem* item = IsOpen() ? At(m_ItemList, pos) : nullptr;
  return item ? Keep(item->GetIcon()) : nullptr;
}

const char* CMenuExec::GetItemText(s32 pos) {
  MenuItem* item = IsOpen() ? At(m_ItemList, pos) : nullptr;
  return item ? Keep(item->GetDescription()) : nullptr;
}

s32 CMenuExec::GetItemState(s32 pos) {
  MenuItem* item = IsOpen() ? At(m_ItemList, pos) : nullptr;
  return item ? item->GetState() : 0;
}

// Returns no index: it fills the sub-item list with the items that the item at this position leads
// to. They are not verified here, so their states are from an earlier verification until Refresh
// runs. Position -1 just clears the list.
void CMenuExec::GetIndexByPosition(s32 pos) {
  m_SubItemList.clear();
  if (!IsOpen() || pos == -1) return;
  MenuItem* item = At(m_ItemList, pos);
  if (!item) {
    KOB_ERROR(g_CatMenuExec, "Bad index in GetIndexByPosition");
    return;
  }
  if (g_Manager) g_Manager->GetItemsForKeywords(item->GetNextKeywords(), m_SubItemList);
}

const char* CMenuExec::GetSubItemIcon(s32 pos) {
  MenuItem* item = At(m_SubItemList, pos);
  return item ? Keep(ReplaceFirst(item->GetIcon(), "/small/", "/tiny/")) : nullptr;
}

const char* CMenuExec::GetSubItemText(s32 pos) {
  MenuItem* item = IsOpen() ? At(m_SubItemList, pos) : nullptr;
  return item ? Keep(item->GetDescription()) : nullptr;
}

s32 CMenuExec::GetSubItemState(s32 pos) {
  MenuItem* item = At(m_SubItemList, pos);
  return item ? item->GetState() : 0;
}

// Builds the item list from the current keywords, so SetKeywords has to come first. Without
// keywords the list is left as it is, which is the case for an item that has only a target action.
// The level is pushed even if no item was found; that is logged.
s32 CMenuExec::PushLevel(MenuItem* item) {
  if (!m_KeywordSet.empty()) {
    m_ItemList.clear();
    for (const std::string& word : m_KeywordSet) {
      const std::vector<s32>* items = g_Manager ? g_Manager->FindKeyword(word) : nullptr;
      if (!items) {
        KOB_ERROR(g_CatMenuExec, "Can't find menu items for word: %s", word.c_str());
        continue;
      }
      for (s32 i : *items) {
        MenuItem* candidate = g_Manager->GetItem(i);
        // An item can be listed under several of the keywords; it is verified and added once.
        if (std::find(m_ItemList.begin(), m_ItemList.end(), candidate) != m_ItemList.end())
          continue;
        if (candidate->Verify(m_Object, m_Point) != kMiHidden) m_ItemList.push_back(candidate);
      }
    }
    if (m_ItemList.empty())
      KOB_ERROR(g_CatMenuExec, "Can't find menu items for the keyword(s): %s",
                m_KeywordsText.c_str());
  }
  // The keyword text is stored with the level so that SelectItem can rebuild it on the way back.
  m_Levels.push_back(Level{m_KeywordsText, item});
  m_TargetMode = item->HasTargetAction();
  return 1;
}

void CMenuExec::PopLevel() {
  if (m_Levels.empty()) return;
  // The bottom level's item is the executor's own.
  if (m_Levels.size() == 1) m_LevelItem.reset();
  m_Levels.pop_back();
}

s32 CMenuExec::Open(s32 object, const KOB::Point& point) {
  // Any menu still open is closed first, so each return of 2 below leaves the executor closed.
  Close();
  m_Object = object;
  m_Point = point;
  SetKeywords("");
  const u8* script = TAZSC::ScriptCache::GetByString(kInitialKeywordsScript, false);
  if (!script) return 2;
  const bool editor = IsEditorActive();
  // The script gets the object, the point and whether the editor is active, and returns the
  // keywords of the first level.
  TAZSC::ArgPacker args;
  args.Object(object);
  PointArg(args, point).Bool(editor);
  TAZSC::ScriptCall call;
  call.Run(script, args);
  std::string keywords = call.GetStringResult();
  SetKeywords(keywords);

  GameObject* target = GameObject::FromHandle(object);
  IClass* root = nullptr;
  // Without a live object, or when the script names no keywords, the menu starts from a general
  // root class and takes that class's next keywords. Otherwise the object's own class provides the
  // level item.
  if (!target || m_KeywordSet.empty()) {
    root = FindClass(KOB::Atom(editor ? "Editor.mi" : "Game.mi"));
    if (!root) return 2;
    keywords = root->GetStaticString(g_NextKeywords);
  } else {
    root = target->GetClass();
    if (!root) return 2;
  }
  auto levelItem = std::make_unique<MenuItem>(root, true);
  // Verified while still held locally: if the root is not enabled, the item is freed on return and
  // no level has been pushed.
  if (levelItem->Verify(object, point) != kMiEnabled) return 2;
  m_LevelItem = std::move(levelItem);
  SetKeywords(keywords);
  return PushLevel(m_LevelItem.get());
}

// Pops level by level, since PopLevel also frees the executor's own item with the bottom one.
void CMenuExec::Close() {
  while (!m_Levels.empty()) PopLevel();
  m_LevelItem.reset();
  m_TargetMode = false;
}

// An item without an action, such as one that only opens a further level, starts nothing. The
// arguments follow the parameter list of the MenuAction head.
void CMenuExec::StartAction(MenuItem* item) {
  if (item->GetAction().empty()) return;
  GameSession* session = GetCurrentSession();
  Realm* realm = session ? session->GetRealm() : nullptr;
  if (!realm) {
    KOB_ERROR(g_CatMenuExec, "No realm to run the menu action of %s", item->GetClass()->GetName());
    return;
  }
  TAZSC::ArgPacker args;
  args.Object(m_Object);
  PointArg(args, m_Point).String(TAZSC::ScriptString::New(item->GetKeywordsText().c_str()));
  realm->GetScriptable()->StartThread(true, g_ActionThread, item->GetAction().c_str(), 0, 100,
                                      args);
}

// The action starts even when the item also leads on. An item with neither next keywords nor a
// target action ends the menu; any other becomes the item of a new level.
s32 CMenuExec::Choose(MenuItem* item) {
  StartAction(item);
  const std::string next = item->GetNextKeywords();
  if (next.empty() && !item->HasTargetAction()) {
    Close();
    return 2;
  }
  SetKeywords(next);
  return PushLevel(item);
}

s32 CMenuExec::SelectItem(s32 pos) {
  // Position -1 means one level back. In target mode every position does, as there are no items to
  // pick.
  if (pos == -1 || m_TargetMode) {
    if (m_Levels.empty()) return 2;
    PopLevel();
    if (m_Levels.empty()) {
      Close();
      return 2;
    }
    // The level below is built again with fresh states.
    const Level top = m_Levels.back();
    // Pops the vector directly, not through PopLevel, which would free the executor's own item if
    // this is the bottom level. With levels root and A, going back removes A, then takes root out
    // and pushes it again with the same item, which must still exist.
    m_Levels.pop_back();
    SetKeywords(top.keywords);
    return PushLevel(top.item);
  }
  // A position without an item acts on nothing; the menu stays as it is.
  MenuItem* item = IsOpen() ? At(m_ItemList, pos) : nullptr;
  return item ? Choose(item) : (IsOpen() ? 1 : 2);
}

s32 CMenuExec::SelectSubItem(s32 pos) {
  MenuItem* item = IsOpen() ? At(m_SubItemList, pos) : nullptr;
  return item ? Choose(item) : (IsOpen() ? 1 : 2);
}

// Updates states and descriptions in place. The list is not rebuilt, so an item that becomes
// hidden stays in it with the hidden state, and one hidden at PushLevel does not come back.
void CMenuExec::Refresh() {
  if (m_TargetMode) return;
  for (MenuItem* item : m_ItemList) item->Verify(m_Object, m_Point);
  for (MenuItem* item : m_SubItemList) item->Verify(m_Object, m_Point);
}

// Needs at least one level, which both callers check. Without a verifier every target is refused
// and the two strings stay as they were; otherwise they go in as starting values and come back as
// the script left them.
bool CMenuExec::RunTargetVerifier(s32 target, const KOB::Point& point, std::string& description,
                                  std::string& cursor) {
  const u8* verifier = m_Levels.back().item->GetTargetVerifier();
  if (!verifier) return false;
  StringOut descriptionOut(description), cursorOut(cursor);
  TAZSC::ArgPacker args;
  args.Object(m_Object).Object(target);
  PointArg(args, point).Pointer(descriptionOut.Pointer()).Pointer(cursorOut.Pointer());
  TAZSC::ScriptCall call;
  call.Run(verifier, args);
  // The script function returns a bool, so only the low byte counts: 0x100 is a refusal, 0x101 an
  // acceptance.
  const bool accepted = (call.GetIntResult() & 0xFF) != 0;
  description = descriptionOut.Text();
  cursor = cursorOut.Text();
  return accepted;
}

// Clears the results of the previous target first, so after a refusal the accepted target is 0 and
// no old description or cursor remains.
bool CMenuExec::VerifyTarget(s32 target, const KOB::Point& point) {
  m_TargetDescription.clear();
  m_TargetCursor.clear();
  m_AcceptedTarget = 0;
  if (!m_TargetMode || m_Levels.empty()) return false;
  const bool accepted = RunTargetVerifier(target, point, m_TargetDescription, m_TargetCursor);
  if (accepted) m_AcceptedTarget = target;
  return accepted;
}

// Verifies again instead of relying on VerifyTarget, because the target or the world may have
// changed since. The texts go to locals, so those from VerifyTarget are kept. The level stays open
// in target mode, so further targets can follow.
bool CMenuExec::ExecuteTarget(s32 target, const KOB::Point& point) {
  if (!m_TargetMode || m_Levels.empty()) return false;
  std::string description, cursor;
  if (!RunTargetVerifier(target, point, description, cursor)) return false;
  MenuItem* item = m_Levels.back().item;
  GameSession* session = GetCurrentSession();
  Realm* realm = session ? session->GetRealm() : nullptr;
  if (!realm) {
    KOB_ERROR(g_CatMenuExec, "No realm to run the menu action of %s", item->GetClass()->GetName());
    // True means that the verifier accepted the target, not that a thread was started.
    return true;
  }
  TAZSC::ArgPacker args;
  args.Object(m_Object).Object(target);
  PointArg(args, point);
  realm->GetScriptable()->StartThread(true, g_TargetActionThread, item->GetTargetAction().c_str(),
                                      0, 100, args);
  return true;
}

}  // namespace TAZ
