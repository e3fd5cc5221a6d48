// The bonuses of a world's "bonuses.xml": switchable game scripts applied to the session's Bonus
// object while they are active, and their flags in "bonuses.state".
#pragma once
#include <string>
#include <vector>

#include "KOB/crAtom.h"

namespace ZUN {

struct Bonus {
  KOB::Atom id;          // name of its script thread, key in "bonuses.state"
  std::string name;      // readable name
  std::string desc;      // description
  KOB::Atom script;      // inline source (":...") or a file path
  KOB::Atom ctorScript;  // run once when applied; empty when none
  KOB::Atom dtorScript;  // run once when removed; empty when none
  bool active = false;
};

class Bonuses {
 public:
  // 0 cleared, 1 loaded (active bonuses not applied), 2 applied to the session's Bonus object.
  static int GetApplyState();
  // Loaded (1); called when a world loads, before LoadBonuses.
  static void SetApplyState();
  // Appends the bonuses of the file; a missing file is no error. A bonus whose script does not
  // compile, or that lacks its id, name, description or script, is logged and left out.
  static void LoadBonuses(const char* path);
  // Applied (2), then every active bonus applied in list order; when the session makes its Bonus
  // object.
  static void ApplyAll();
  // Every active bonus removed in list order, then loaded (1); before the Bonus object goes.
  static void RemoveAll();
  // No bonuses, cleared (0).
  static void Clear();
  static const std::vector<Bonus>& GetBonuses();
  // The first bonus with the id, or null.
  static Bonus* Find(const KOB::Atom& id);
  // Appends a copy of every active bonus in list order.
  static void GetActive(std::vector<Bonus>& out);
  // Switches the bonus; applied (or removed) at once while the state is 2. An unknown id, or the
  // state the bonus already has, does nothing.
  static void SetBonusState(const KOB::Atom& id, bool on);
  // The constructor script run, then the script started as the Bonus object's thread named id.
  static void Apply(const Bonus& bonus);
  // The thread killed, then the destructor script run.
  static void Remove(const Bonus& bonus);

  // "bonuses.state": the count, then per bonus its id and flag. False (logged) when the file
  // cannot be written.
  static bool SaveState(const char* path);
  // Reads "bonuses.state" completely before it changes anything: false, with every flag as it
  // was, when the count differs from the list, an id names no bonus or the data is corrupt or
  // ends early. On success the state becomes applied (2); nothing is applied or removed here.
  static bool LoadState(const char* path);

  // GetAllBonuses, GetActiveBonuses, SetBonusState, GetBonusState.
  static void RegisterScriptFunctions();
};

}  // namespace ZUN
