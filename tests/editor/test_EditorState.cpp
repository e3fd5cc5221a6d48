// The editor state: the configuration sections, and the exchange with the "EditorState" object
// through the script functions (road type bounded, a class without "Active", status texts that
// replace the editor's lines, no exchange during a stroke).
#include "EditorFixture.h"

namespace {

using namespace EDITTest;
using TAZSC::Test::RunIntBody;

TEST_F(EditorFixture, TheSampleConfigurationLoads) {
  KOB::RCPtr<KOB::IIni> config = Ini(SampleFile("config.ini"));
  EDIT::EditorStateConfig s;
  s.Active = true;
  s.StatusText2 = "old";
  s.LoadFromIni(*config);
  EXPECT_FALSE(s.Active);
  EXPECT_EQ(s.Mode, Const("emBrush"));
  EXPECT_EQ(s.BrushType, Const("ebtTerrainChangeHeight"));
  EXPECT_EQ(s.BrushSize, 1600);
  EXPECT_EQ(s.OuterRadius, 1600);
  EXPECT_EQ(s.InnerRadius, 800);
  EXPECT_EQ(s.BrushRoadType, -1);
  EXPECT_GT(s.BrushHeightChange, 0);
  EXPECT_EQ(s.ObjClassList, "Pine, Cypress");
  EXPECT_EQ(s.StatusText2, "");
  EXPECT_FLOAT_EQ(s.GameCamera.minHeight, 60);
  EXPECT_FLOAT_EQ(s.GameCamera.slope, 0.707f);
  EXPECT_TRUE(s.GameCamera.cameraYawRestore);
  EXPECT_FLOAT_EQ(s.EditorCamera.maxHeight, 300);
  EXPECT_FALSE(s.EditorCamera.cameraYawRestore);
}

TEST_F(EditorFixture, MissingKeysAndSectionsReadAsZero) {
  KOB::RCPtr<KOB::IIni> config = Ini("[EditorState]\nBrushSize=7\nBrushRoadType=-9\n[Camera]\nSlope=2\n");
  EDIT::EditorStateConfig s;
  s.LoadFromIni(*config);
  EXPECT_EQ(s.InnerRadius, 3);
  EXPECT_EQ(s.OuterRadius, 7);
  EXPECT_EQ(s.BrushRoadType, -9) << "no lower limit when loading";
  EXPECT_EQ(s.ObjClassList, "");
  EXPECT_FLOAT_EQ(s.GameCamera.slope, 2);
  EXPECT_FLOAT_EQ(s.EditorCamera.slope, 0);
  EXPECT_FLOAT_EQ(s.EditorCamera.maxHeight, 0);
}

// Scripts see the record through the object and change it back through the transfer.
TEST_F(EditorFixture, ScriptsChangeTheStateThroughTheObject) {
  editor->GetState().Mode = Const("emBrush");
  EXPECT_EQ(RunIntBody("", "object e; e = GetEditorState(); e.Active = 1; e.BrushType = ebtAddWater; "
                           "e.BrushSize = 7; e.TransferToEditorStateConfig(); return e.Mode;", {}),
            Const("emBrush"));
  const EDIT::EditorStateConfig& s = editor->GetState();
  EXPECT_TRUE(s.Active);
  EXPECT_EQ(s.BrushType, Const("ebtAddWater"));
  EXPECT_EQ(s.InnerRadius, 3);
  EXPECT_TRUE(editor->BrushesCreated()) << "switched on by the transfer";
  EXPECT_EQ(editor->GetCurrentBrush().Get(), editor->GetBrush(EDIT::kAddWater));
  EXPECT_EQ(*editor->GetStatusText(2), "Add water");
  EXPECT_EQ(RunIntBody("", "object e; e = GetEditorState(); return e.Active;", {}), 1);
}

TEST_F(EditorFixture, ARoadTypeBelowMinusOneBecomesMinusOne) {
  EXPECT_EQ(RunIntBody("", "object e; e = GetEditorState(); e.BrushRoadType = -5; "
                           "e.TransferToEditorStateConfig(); e = GetEditorState(); return e.BrushRoadType;",
                       {}),
            -1);
  EXPECT_EQ(editor->GetState().BrushRoadType, -1);
  // Written below -1 by other code, the record is bounded when it goes out.
  editor->GetState().BrushRoadType = -3;
  EXPECT_EQ(RunIntBody("", "object e; e = GetEditorState(); return e.BrushRoadType;", {}), -1);
  EXPECT_EQ(editor->GetState().BrushRoadType, -1);
}

// An object whose class lacks "Active" leaves editing as it was (the missing-member value would
// otherwise switch it on); its other missing ints read as that value.
TEST_F(EditorFixture, AClassWithoutActiveLeavesEditingAsItWas) {
  TAZ::GameObject thin;
  thin.GetClassInstance().Init(KOB::Atom("Thin"));
  thin.GetClassInstance().SetMemberInt(KOB::Atom("BrushSize"), 900);
  for (const bool active : {false, true}) {
    editor->GetState().Active = active;
    editor->ReadStateFromObject(&thin);
    EXPECT_EQ(editor->IsActive(), active);
    EXPECT_EQ(editor->GetState().BrushSize, 900);
    EXPECT_EQ(editor->GetState().BrushRoadType, -1);
  }
}

// A script's status text replaces the brush's line after the brush was selected; an empty one
// leaves the line alone.
TEST_F(EditorFixture, AStatusTextFromTheObjectReplacesTheLine) {
  Edit("ebtTerrainChangeHeight");
  TAZ::GameObject* object = EDIT::GetEditorStateObject();
  editor->WriteStateToObject(object);
  TAZ::ClassInstance& o = object->GetClassInstance();
  o.SetMemberString(KOB::Atom("StatusText2"), "Raising the forum");
  editor->ReadStateFromObject(object);
  EXPECT_EQ(*editor->GetStatusText(2), "Raising the forum");
  EXPECT_EQ(*editor->GetStatusText(3), "Brush Size 1600; Height change 0");
  o.SetMemberString(KOB::Atom("StatusText2"), "");
  o.SetMemberString(KOB::Atom("StatusText1"), "");
  editor->ReadStateFromObject(object);
  EXPECT_EQ(*editor->GetStatusText(2), "Height change") << "the brush's own line again";
  EXPECT_EQ(*editor->GetStatusText(1), "");
}

// During a stroke neither direction touches the record.
TEST_F(EditorFixture, NoExchangeDuringAStroke) {
  Edit("ebtTerrainChangeHeight");
  TAZ::GameObject* object = EDIT::GetEditorStateObject();
  editor->WriteStateToObject(object);
  ASSERT_EQ(Mouse(KOB::Terminal::MOUSE_LDOWN), 0);
  editor->GetState().BrushSize = 2400;
  EXPECT_EQ(RunIntBody("", "object e; e = GetEditorState(); return e.BrushSize;", {}), 1600);
  object->GetClassInstance().SetMemberInt(KOB::Atom("BrushSize"), 100);
  editor->ReadStateFromObject(object);
  EXPECT_EQ(editor->GetState().BrushSize, 2400);
  EXPECT_TRUE(editor->IsStrokeOpen());
  ASSERT_EQ(Mouse(KOB::Terminal::MOUSE_LUP), 0);
  EXPECT_EQ(RunIntBody("", "object e; e = GetEditorState(); return e.BrushSize;", {}), 2400);
}

TEST_F(EditorFixture, TheStateObjectIsMadeOnceAndMadeAgainAfterItWasDestroyed) {
  TAZ::GameObject* first = EDIT::GetEditorStateObject();
  ASSERT_NE(first, nullptr);
  const s32 handle = first->GetHandle();
  EXPECT_EQ(EDIT::GetEditorStateObject(), first);
  EDIT::DestroyEditorState();
  EXPECT_EQ(TAZ::GameObject::FromHandle(handle), nullptr);
  EXPECT_EQ(EDIT::ExistingEditorStateObject(), nullptr);
  TAZ::GameObject* second = EDIT::GetEditorStateObject();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetHandle(), handle);
}

}  // namespace

namespace {

using namespace EDITTest;

// Entering pauses a running game and leaving resumes it; a game paused before stays paused.
TEST_F(EditorFixture, EnteringAndLeavingKeepThePauseThePlayerHad) {
  TAZ::GameSession session;
  TAZ::SetCurrentSession(&session);
  for (const bool pausedBefore : {false, true}) {
    session.SetPaused(pausedBefore);
    TAZSC::Test::RunIntBody("", "EditEnter(); return 0;", {});
    EXPECT_TRUE(session.IsPaused()) << pausedBefore;
    TAZSC::Test::RunIntBody("", "EditLeave(); return 0;", {});
    EXPECT_EQ(session.IsPaused(), pausedBefore);
  }
  TAZ::SetCurrentSession(nullptr);
}

}  // namespace
