// Menu items and menu execution: every class derived from "Root.mi" is an action-menu item whose
// statics give its keywords, pie position, icon, description and scripts. The manager makes the
// items once per world; the executor runs one open menu as a stack of levels with a target mode.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crGeometry.h"
#include "TAZ/geClass.h"

namespace TAZ {

using KOB::u8;

extern KOB::Debug::Category g_CatMenuExec;  // "MenuExec"

// Item states, also the script constants "miHidden" ... "miCancel".
enum MenuItemState : s32 { kMiHidden = 0, kMiDisabled = 1, kMiEnabled = 2, kMiAction = 3, kMiCancel = 4 };

inline constexpr const char* kMenuRootClass = "Root.mi";
inline constexpr const char* kInitialKeywordsScript =
    "Data/Scripts/Functions/MenuItems/GetInitialKeywords.vqs";

// Words of a keyword list separated by ',' or ' '; empty words dropped.
std::vector<std::string> SplitKeywords(const std::string& text);

class MenuItem {
 public:
  // A full item of a class; levelOnly keeps the class, description and verifier only (the level
  // item Open makes, at position -1).
  MenuItem(IClass* cls, bool levelOnly = false);

  IClass* GetClass() const { return m_Class; }
  const std::vector<std::string>& GetKeywords() const { return m_Keywords; }
  // The keywords joined with ", ", as scripts receive them.
  std::string GetKeywordsText() const;
  const std::string& GetNextKeywords() const;
  const std::string& GetIcon() const;
  s32 GetPosition() const { return m_Position; }
  s32 GetState() const { return m_State; }
  s32 GetOverride() const { return m_Override; }
  const std::string& GetDescription() const { return m_Description; }
  const std::string& GetAction() const { return m_Action; }
  const std::string& GetTargetAction() const { return m_TargetAction; }
  const u8* GetVerifier() const { return m_Verifier; }
  const u8* GetTargetVerifier() const { return m_TargetVerifier; }
  bool HasTargetAction() const { return !m_TargetAction.empty(); }

  // The state can never be above the override; lowering it below the state acts at once.
  void SetOverride(s32 state);
  // Computes the state for a menu opened on object (a handle) at point.
  s32 Verify(s32 object, const KOB::Point& point);

 private:
  s32 VerifyDepth(s32 object, const KOB::Point& point, int depth);
  void TranslateDescription();

  IClass* m_Class;
  std::vector<std::string> m_Keywords;
  s32 m_Position = 0;
  s32 m_State = kMiHidden;
  s32 m_Override = kMiEnabled;
  std::string m_Description;
  std::string m_Action;
  const u8* m_Verifier = nullptr;
  std::string m_TargetAction;
  const u8* m_TargetVerifier = nullptr;
};

class CMenuManager : public IClassEnum {
 public:
  // Makes one item per class derived from "Root.mi" and enters their keywords.
  CMenuManager();
  void Visit(IClass* cls) override;

  MenuItem* FindItem(const IClass* cls) const;
  MenuItem* FindItem(const char* className) const;
  // For each word of text in order, all items of that word (duplicates kept); an unknown word is
  // logged.
  void GetItemsForKeywords(const std::string& text, std::vector<MenuItem*>& out) const;
  // The items of one keyword; null when none has it.
  const std::vector<s32>* FindKeyword(const std::string& word) const;
  const std::vector<std::unique_ptr<MenuItem>>& GetItems() const { return m_Items; }
  MenuItem* GetItem(s32 index) const { return m_Items[std::size_t(index)].get(); }

 private:
  std::vector<std::unique_ptr<MenuItem>> m_Items;
  std::map<std::string, std::vector<s32>> m_Keywords;
};

void CreateMenuManager();
void DestroyMenuManager();
CMenuManager* GetMenuManager();

// Whether the map editor is on: the initial-keywords script receives it and it picks the root
// menu class. The editor installs its query; without one the editor is off.
void SetEditorActiveQuery(bool (*isActive)());
bool IsEditorActive();

class IMenuExec {
 public:
  virtual ~IMenuExec() = default;
  virtual const char* GetTargetItemIcon() = 0;
  virtual const char* GetTargetItemText() = 0;
  virtual const char* GetItemIcon(s32 pos) = 0;
  virtual const char* GetItemText(s32 pos) = 0;
  virtual s32 GetItemState(s32 pos) = 0;
  virtual void GetIndexByPosition(s32 pos) = 0;
  virtual const char* GetSubItemIcon(s32 pos) = 0;
  virtual const char* GetSubItemText(s32 pos) = 0;
  virtual s32 GetSubItemState(s32 pos) = 0;
  // 1: the menu stays open; 2: it closed.
  virtual s32 SelectItem(s32 pos) = 0;
  virtual s32 SelectSubItem(s32 pos) = 0;
  virtual void Refresh() = 0;
  virtual bool ExecuteTarget(s32 target, const KOB::Point& point) = 0;
  virtual s32 Open(s32 object, const KOB::Point& point) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  virtual bool IsTargetMode() = 0;
  virtual bool VerifyTarget(s32 target, const KOB::Point& point) = 0;
  virtual s32* GetTarget() = 0;
  virtual std::string* GetTargetDescription() = 0;
  virtual std::string* GetTargetCursor() = 0;
  virtual void ClearItems() = 0;
};

class CMenuExec : public IMenuExec {
 public:
  CMenuExec() = default;
  ~CMenuExec() override { Close(); }

  const char* GetTargetItemIcon() override;
  const char* GetTargetItemText() override;
  const char* GetItemIcon(s32 pos) override;
  const char* GetItemText(s32 pos) override;
  s32 GetItemState(s32 pos) override;
  void GetIndexByPosition(s32 pos) override;
  const char* GetSubItemIcon(s32 pos) override;
  const char* GetSubItemText(s32 pos) override;
  s32 GetSubItemState(s32 pos) override;
  s32 SelectItem(s32 pos) override;
  s32 SelectSubItem(s32 pos) override;
  void Refresh() override;
  bool ExecuteTarget(s32 target, const KOB::Point& point) override;
  s32 Open(s32 object, const KOB::Point& point) override;
  void Close() override;
  bool IsOpen() override { return !m_Levels.empty(); }
  bool IsTargetMode() override { return m_TargetMode; }
  bool VerifyTarget(s32 target, const KOB::Point& point) override;
  s32* GetTarget() override { return &m_AcceptedTarget; }
  std::string* GetTargetDescription() override { return &m_TargetDescription; }
  std::string* GetTargetCursor() override { return &m_TargetCursor; }
  void ClearItems() override {
    m_ItemList.clear();
    m_SubItemList.clear();
  }

  const std::vector<MenuItem*>& GetItemList() const { return m_ItemList; }
  const std::vector<MenuItem*>& GetSubItemList() const { return m_SubItemList; }
  std::size_t GetLevelCount() const { return m_Levels.size(); }
  const std::string& GetKeywordsText() const { return m_KeywordsText; }

 private:
  struct Level {
    std::string keywords;
    MenuItem* item;
  };
  static MenuItem* At(const std::vector<MenuItem*>& list, s32 pos);
  void SetKeywords(const std::string& text);
  s32 PushLevel(MenuItem* item);
  void PopLevel();
  s32 Choose(MenuItem* item);
  void StartAction(MenuItem* item);
  // Runs the top item's target verifier; false without one.
  bool RunTargetVerifier(s32 target, const KOB::Point& point, std::string& description,
                         std::string& cursor);
  const char* Keep(std::string text);

  std::set<std::string> m_KeywordSet;
  std::string m_KeywordsText;
  std::vector<MenuItem*> m_ItemList;
  std::vector<MenuItem*> m_SubItemList;
  std::vector<Level> m_Levels;
  std::unique_ptr<MenuItem> m_LevelItem;  // the bottom level's item
  s32 m_Object = 0;
  KOB::Point m_Point{0, 0, KOB::kNoHeight};
  s32 m_AcceptedTarget = 0;
  std::string m_TargetDescription;
  std::string m_TargetCursor;
  bool m_TargetMode = false;
  std::string m_Text;  // the text a getter returned last
};

// The natives of menu states and the item-state constants: a registrar of the script system
// (after the "object" type exists).
void RegisterMenuNatives();
// Without the map editor, the least of its natives that wrapped menu actions call:
// "GetEditorState" answers the null object and the transfer back does nothing.
void RegisterEditorStateStandIns();

}  // namespace TAZ
