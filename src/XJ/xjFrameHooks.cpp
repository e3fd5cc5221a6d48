#include "XJ/xjFrameHooks.h"

#include <algorithm>
#include <vector>

namespace XJ {

namespace {

// Not owned. A leaving hook's entry becomes null while a pass runs, so the pass neither skips
// nor revisits entries; the nulls are swept when the outermost pass ends.
struct HookList {
  std::vector<IFrameHooks*> hooks;
  int passes = 0;
};

HookList& List() {
  static HookList list;
  return list;
}

void CallAll(void (IFrameHooks::*method)()) {
  HookList& l = List();
  ++l.passes;
  for (std::size_t i = 0; i < l.hooks.size(); ++i)
    if (IFrameHooks* h = l.hooks[i]) (h->*method)();
  if (--l.passes == 0) l.hooks.erase(std::remove(l.hooks.begin(), l.hooks.end(), nullptr), l.hooks.end());
}

}  // namespace

IFrameHooks::IFrameHooks() { List().hooks.push_back(this); }

IFrameHooks::~IFrameHooks() {
  HookList& l = List();
  auto it = std::find(l.hooks.begin(), l.hooks.end(), this);
  if (it == l.hooks.end()) return;
  if (l.passes)
    *it = nullptr;
  else
    l.hooks.erase(it);
}

namespace FrameHooks {
void CallSceneBegin() { CallAll(&IFrameHooks::OnSceneBegin); }
void CallSceneQueued() { CallAll(&IFrameHooks::OnSceneQueued); }
int GetCount() {
  const auto& h = List().hooks;
  return int(std::count_if(h.begin(), h.end(), [](IFrameHooks* p) { return p != nullptr; }));
}
}  // namespace FrameHooks

}  // namespace XJ
