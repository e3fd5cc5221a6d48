#include "ZUN/screens/MapEditor.h"

#include "KOB/crDebug.h"

namespace EDIT {

namespace {

KOB::Debug::Category g_CatEditor("Editor", true, 0);

class NoEditor final : public IEditor {
 public:
  void Init() override { KOB_LOG(g_CatEditor, "Map editor not started: no editor in the game yet"); }
  void Done() override {}
  void SetRealm(TAZ::Realm*) override {}
  void Render() override {}
};

}  // namespace

std::unique_ptr<IEditor> CreateEditor() { return std::make_unique<NoEditor>(); }

}  // namespace EDIT
