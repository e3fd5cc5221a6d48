// Script natives that put objects on a realm: a class drawn from a class list by the saved
// generator, made on the realm and (unless asked not to) initialised by its constructor scripts.
#include "TAZ/geClass.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"

namespace TAZ {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

namespace {

using TAZSC::Args::PopHandle;
using TAZSC::Args::PushObject;
using TAZSC::Args::PopText;

Realm* AsRealm(s32 handle) { return dynamic_cast<Realm*>(GameObject::FromHandle(handle)); }

struct Placement {
  s32 state = -1;
  KOB::Point pos{};
  s32 ori = 0;
  s32 scale = 100;
};

// The new object's handle, 0 when the list names no class or creation failed.
s32 Place(Realm* realm, const std::string& classes, const Placement* at, bool scripts) {
  const ClassList list = ParseClassList(classes.c_str());
  if (list.empty() || (!scripts && list.size() != 1)) return 0;
  const IClass* cls = scripts ? list[std::size_t(SyncRandom(s32(list.size())))] : list[0];
  GameObject* o = GameObject::FromHandle(CreateObject(realm, cls->GetName()));
  if (!o) return 0;
  if (at) {
    if (at->state != -1) o->SetState(at->state);
    o->SetPos(at->pos);
    GameSession* session = GetCurrentSession();
    o->SetOrientation(at->ori, session ? session->GetGameTime() : 0, 0);
    o->SetScale(at->scale);
  }
  const s32 handle = o->GetHandle();
  if (scripts) o->Init();
  // The constructor scripts may have destroyed it.
  return GameObject::FromHandle(handle) ? handle : 0;
}

template <bool Long>
s32 PlaceObject(CInterpreter& in) {
  Placement at;
  if constexpr (Long) {
    at.scale = in.PopInt();
    at.ori = in.PopInt();
    at.pos = TAZSC::Args::PopPoint(in);
    at.state = in.PopInt();
  }
  const std::string classes = PopText(in);
  Realm* realm = AsRealm(PopHandle(in));
  if (!realm) {
    TAZSC::ReportScriptError(in, "Invalid object in function realm::PlaceObject");
    PushObject(in, 0);
    return kNativeDone;
  }
  PushObject(in, Place(realm, classes, Long ? &at : nullptr, true));
  return kNativeDone;
}

s32 PlaceExactObjectNoScripts(CInterpreter& in) {
  const std::string classes = PopText(in);
  Realm* realm = AsRealm(PopHandle(in));
  if (!realm) {
    TAZSC::ReportScriptError(in, "Invalid object in function realm::PlaceObjectNoScripts");
    PushObject(in, 0);
    return kNativeDone;
  }
  PushObject(in, Place(realm, classes, nullptr, false));
  return kNativeDone;
}

}  // namespace

void RegisterRealmPlaceNatives() {
  TAZSC::RegisterNative(PlaceObject<false>, "object object::PlaceObject(object this, string class)",
                        true);
  TAZSC::RegisterNative(
      PlaceObject<true>,
      "object object::PlaceObject(object this, string class, int state, point pos, int ori, int scale)",
      true);
  TAZSC::RegisterNative(PlaceExactObjectNoScripts,
                        "object object::PlaceExactObjectNoScripts(object this, string class)", true);
}

}  // namespace TAZ
