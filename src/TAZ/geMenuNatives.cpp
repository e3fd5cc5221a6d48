// Script natives of menu-item states, the state constants, and stand-ins of the editor-state
// natives that wrapped menu actions call, for a program without the map editor.
#include <cstring>

#include "TAZ/geMenuExec.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scTrace.h"
#include "TAZSC/scValueNatives.h"

namespace TAZ {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::Args::StrArg;

// Sets the override of the item of every class it visits that has one.
class StateOverrider : public IClassEnum {
 public:
  explicit StateOverrider(s32 state) : m_State(state) {}
  void Visit(IClass* cls) override {
    if (CMenuManager* m = GetMenuManager())
      if (MenuItem* item = m->FindItem(cls)) item->SetOverride(m_State);
  }

 private:
  s32 m_State;
};

namespace {

MenuItem* ItemOf(const char* className) {
  CMenuManager* m = GetMenuManager();
  return m ? m->FindItem(className) : nullptr;
}

// The item of the class itself and those of every class derived from it.
void SetStateFrom(const char* className, s32 state) {
  StateOverrider overrider(state);
  if (IClass* cls = FindClass(KOB::Atom(className))) overrider.Visit(cls);
  EnumDerivedClasses(KOB::Atom(className), overrider);
}

s32 SetMenuItemState(CInterpreter& in) {
  const s32 state = in.PopInt();
  StrArg name(in);
  if (MenuItem* item = ItemOf(name.Text()))
    item->SetOverride(state);
  else
    TAZSC::ReportScriptError(in, "Invalid object in function SetMenuItemState");
  return kNativeDone;
}

s32 GetMenuItemState(CInterpreter& in) {
  StrArg name(in);
  MenuItem* item = ItemOf(name.Text());
  if (!item) TAZSC::ReportScriptError(in, "Invalid object in function GetMenuItemState");
  in.PushInt(item ? item->GetOverride() : 0);
  return kNativeDone;
}

s32 SetAllMenuItemsStateOf(CInterpreter& in) {
  const s32 state = in.PopInt();
  StrArg name(in);
  SetStateFrom(name.Text(), state);
  return kNativeDone;
}

s32 SetAllMenuItemsState(CInterpreter& in) {
  SetStateFrom(kMenuRootClass, in.PopInt());
  return kNativeDone;
}

// No editor state object exists while there is no map editor: the null object.
s32 GetEditorState(CInterpreter& in) {
  const s32 none[2] = {0, 0};
  in.Push(none, sizeof none);
  return kNativeDone;
}

s32 TransferToEditorStateConfig(CInterpreter& in) {
  s32 object[2];
  in.Pop(object, sizeof object);
  return kNativeDone;
}

void Add(TAZSC::NativeHandler handler, const char* prototype) {
  if (const char* error = TAZSC::RegisterNative(handler, prototype, true))
    KOB_ERROR(TAZSC::g_CatScript, "Native not declared (%s): %s\n", error, prototype);
}

}  // namespace

void RegisterMenuNatives() {
  static const struct {
    const char* name;
    s32 value;
  } kStates[] = {{"miHidden", kMiHidden},
                 {"miDisabled", kMiDisabled},
                 {"miEnabled", kMiEnabled},
                 {"miAction", kMiAction},
                 {"miCancel", kMiCancel}};
  for (const auto& c : kStates)
    if (const char* error = TAZSC::RegisterIntConstant(c.name, c.value))
      KOB_ERROR(TAZSC::g_CatScript, "Constant not declared (%s): %s\n", error, c.name);
  Add(SetMenuItemState, "void SetMenuItemState(string menuItem, int state)");
  Add(GetMenuItemState, "int GetMenuItemState(string menuItem)");
  Add(SetAllMenuItemsStateOf, "void SetAllMenuItemsState(string menuItem, int state)");
  Add(SetAllMenuItemsState, "void SetAllMenuItemsState(int state)");
}

void RegisterEditorStateStandIns() {
  Add(GetEditorState, "object GetEditorState()");
  Add(TransferToEditorStateConfig, "void object::TransferToEditorStateConfig(object this)");
}

}  // namespace TAZ
