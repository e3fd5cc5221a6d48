// The editor and the game around it: a save takes the single object's preview off the map and
// puts it back afterwards, and a game that ends under the editor switches editing off with the
// preview gone and the camera free.
#include "EditorFixture.h"
#include "TAZ/geMap.h"
#include "ZUN/screens/MapEditor.h"

namespace {

using namespace EDITTest;

struct EditorLeave : EditorFixture {
  void SetUp() override {
    moreClasses = {{"Shrub.sc.xml", "<class/>"}};
    EditorFixture::SetUp();
    const s32 w = realm->GetTerrain()->GetWorldSize();
    realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({w, w, 0})));
    world->realSingleObject = true;
    ZUN::SetEditor(editor);
    editor->GetState().ObjClassList = "Shrub";
    Edit("ebtPlaceSingleObject");
  }
  void TearDown() override {
    ZUN::SetEditor(nullptr);
    EditorFixture::TearDown();
  }
  // The shrubs on the map, the preview's included.
  std::size_t Shrubs() const {
    std::size_t n = 0;
    for (TAZ::GameObject* o : realm->GetClassList(TAZ::FindClass(KOB::Atom("Shrub")))) n += !o->IsDying();
    return n;
  }
};

TEST_F(EditorLeave, ASaveHoldsThePreviewOffTheMapAndItComesBackAfterwards) {
  ASSERT_EQ(editor->GetPreviewList().Size(), 1u);
  ASSERT_EQ(Shrubs(), 1u);
  {
    ZUN::EditorPreviewHold hold;
    EXPECT_EQ(Shrubs(), 0u) << "the preview would go into the save";
    EXPECT_EQ(editor->GetPreviewList().Size(), 0u);
  }
  EXPECT_EQ(editor->GetPreviewList().Size(), 1u);
  EXPECT_EQ(Shrubs(), 1u);
  // Another brush in the meantime: nothing to put back.
  {
    ZUN::EditorPreviewHold hold;
    editor->GetState().BrushType = Const("ebtAddWater");
    editor->SelectBrush();
  }
  EXPECT_EQ(Shrubs(), 0u);
}

TEST_F(EditorLeave, LeavingEndsTheStrokeAndEditingAndTheSaveAfterHoldsNothing) {
  EXPECT_EQ(Mouse(KOB::Terminal::MOUSE_LDOWN), 0);
  ASSERT_TRUE(editor->IsStrokeOpen());
  editor->Leave();
  EXPECT_FALSE(editor->IsActive());
  EXPECT_FALSE(editor->IsStrokeOpen());
  EXPECT_FALSE(world->camera.IsLocked()) << "the stroke's camera lock outlived the game";
  // The stroke's end put the object down; its new preview went with editing.
  EXPECT_EQ(editor->GetPreviewList().Size(), 0u);
  EXPECT_EQ(Shrubs(), 1u);
  {
    ZUN::EditorPreviewHold hold;
  }
  EXPECT_EQ(editor->GetPreviewList().Size(), 0u) << "a preview came back with editing off";
  EXPECT_EQ(Shrubs(), 1u);
  // Leaving again, with editing already off, changes nothing.
  editor->Leave();
  EXPECT_FALSE(editor->IsActive());
}

}  // namespace
