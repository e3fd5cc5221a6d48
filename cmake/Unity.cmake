# Sources kept out of the unity batches (ZUN_UNITY): each defines a file-local name (a constant, a
# helper, a fixture) that another source of its target defines too, or leaves a using-declaration
# behind that makes a later source's names ambiguous. They compile on their own.
# A new source whose batch stops compiling goes here, or renames its file-local name.
set(ZUN_UNITY_SKIP
  src/DOKA/uiFrame.cpp
  src/DOKA/uiLayout.cpp
  src/DOKA/uiReaders.cpp
  src/DOKA/uiTextWInput.cpp
  src/DOKA/uiTextWLayout.cpp
  src/DOKA/uiTree.cpp
  src/KOB/crDebug.cpp
  src/KOB/fsPack.cpp
  src/KOB/fsPool.cpp
  src/TAZ/geObjectMove.cpp
  src/TAZ/geObjectNatives.cpp
  src/TAZ/geObjectSpots.cpp
  src/TAZ/geQueryNatives.cpp
  src/TAZ/geRealmPlaceNatives.cpp
  src/TAZSC/scCmpStmt.cpp
  src/TAZSC/scFuncDesc.cpp
  src/TAZSC/scFuncNum.cpp
  src/TAZSC/scFuncOps.cpp
  src/TAZSC/scFuncText.cpp
  src/TAZSC/scHandleTable.cpp
  src/XJ/reStaticMesh.cpp
  src/XJ/reVertexMesh.cpp
  src/XJ/xjMeshGeometry.cpp
  src/XJ/xjParticleLooks.cpp
  src/XJ/xjParticleSystem.cpp
  src/ZUN/modes/Campaign.cpp
  src/ZUN/modes/uiCampaign.cpp
  src/ZUN/rules/ConstructionOverlay.cpp
  src/ZUN/rules/Constructor.cpp
  src/ZUN/rules/Footprint.cpp
  src/ZUN/rules/GameScNeeds.cpp
  src/ZUN/rules/GameScScene.cpp
  src/ZUN/rules/GameScShowcase.cpp
  src/ZUN/rules/GameScSound.cpp
  src/ZUN/rules/ZUNRealm.cpp
  src/ZUN/rules/subaiNeeds.cpp
  src/ZUN/rules/subaiPrestige.cpp
  src/ZUN/screens/ChallengeMapDlg.cpp
  src/ZUN/screens/ChooseTarget.cpp
  src/ZUN/screens/CreditsDlg.cpp
  src/ZUN/screens/FreeBuildMissionDlg.cpp
  src/ZUN/screens/GameNotificationsDlg.cpp
  src/ZUN/screens/InGameMenuDlg.cpp
  src/ZUN/screens/InfoPanelDlg.cpp
  src/ZUN/screens/LoadGameDlg.cpp
  src/ZUN/screens/MessageDlg.cpp
  src/ZUN/screens/MissionDescrDlg.cpp
  src/ZUN/shell/GameMain.cpp
  src/ZUN/shell/GameNatives.cpp
  src/ZUN/shell/GameSave.cpp
  src/ZUN/shell/GameStateStart.cpp
  src/editor/HeightBrushes.cpp
  src/editor/ModelBrushes.cpp
  src/editor/TypeBrushes.cpp
  tests/DOKA/test_kqHelpDlg.cpp
  tests/DOKA/test_uiConsole.cpp
  tests/DOKA/test_uiContainers.cpp
  tests/DOKA/test_uiFont.cpp
  tests/DOKA/test_uiImage.cpp
  tests/DOKA/test_uiImageFile.cpp
  tests/DOKA/test_uiListReaders.cpp
  tests/DOKA/test_uiPageFontBuilt.cpp
  tests/DOKA/test_uiRect.cpp
  tests/DOKA/test_uiResLoader.cpp
  tests/DOKA/test_uiXJ.cpp
  tests/DOKA/test_uiXJGL.cpp
  tests/KOB/test_blkCodecs.cpp
  tests/KOB/test_blkPageCompress.cpp
  tests/KOB/test_crDebug.cpp
  tests/KOB/test_dtXMLParser.cpp
  tests/KOB/test_fsPack.cpp
  tests/KOB/test_fsPool.cpp
  tests/KOB/test_fsTrans.cpp
  tests/KOB/test_psPersistStream.cpp
  tests/TAZ/test_geEntity.cpp
  tests/TAZ/test_geGameSession.cpp
  tests/TAZ/test_geObject.cpp
  tests/TAZ/test_pfMove.cpp
  tests/TAZSC/test_scFuncFile.cpp
  tests/TAZSC/test_scFuncNum.cpp
  tests/TAZSC/test_scInit.cpp
  tests/TAZSC/test_scInt.cpp
  tests/TAZSC/test_scPersist.cpp
  tests/XJ/test_reSkinMesh.cpp
  tests/XJ/test_reSkinMeshData.cpp
  tests/XJ/test_reStaticMesh.cpp
  tests/XJ/test_reStaticMeshGL.cpp
  tests/XJ/test_xjDeviceTexture.cpp
  tests/XJ/test_xjEngineGL.cpp
  tests/XJ/test_xjEnginePrecache.cpp
  tests/XJ/test_xjMinimapImage.cpp
  tests/XJ/test_xjParRendererGL.cpp
  tests/XJ/test_xjParticleFiles.cpp
  tests/XJ/test_xjParticleSim.cpp
  tests/XJ/test_xjRenderObj.cpp
  tests/XJ/test_xjShader.cpp
  tests/ZUN/modes/test_ChallengeMode.cpp
  tests/ZUN/rules/test_GameScView.cpp
  tests/ZUN/rules/test_SampleDataNames.cpp
  tests/ZUN/rules/test_ZUNGameSession.cpp
  tests/ZUN/screens/test_ChooseTarget.cpp
  tests/ZUN/screens/test_EconomyDlg.cpp
  tests/ZUN/screens/test_EditorRun.cpp
  tests/ZUN/screens/test_FreeBuildMissionDlg.cpp
  tests/ZUN/screens/test_GalleryDlg.cpp
  tests/ZUN/screens/test_GameNotificationsDlg.cpp
  tests/ZUN/screens/test_InGameInterfaceDlg.cpp
  tests/ZUN/screens/test_InGameInterfaceRun.cpp
  tests/ZUN/screens/test_InGameMenuDlg.cpp
  tests/ZUN/screens/test_InfoBtn.cpp
  tests/ZUN/screens/test_InfoPanelDlg.cpp
  tests/ZUN/screens/test_LoadGameDlg.cpp
  tests/ZUN/screens/test_LoadingDlg.cpp
  tests/ZUN/screens/test_MinimapDlg.cpp
  tests/ZUN/screens/test_MinimapRun.cpp
  tests/ZUN/screens/test_MissionBriefingDlg.cpp
  tests/ZUN/screens/test_MissionDescrDlg.cpp
  tests/ZUN/screens/test_NotificationsRun.cpp
  tests/ZUN/screens/test_OptionsDlg.cpp
  tests/ZUN/screens/test_PieMenu.cpp
  tests/ZUN/screens/test_PieMenuRun.cpp
  tests/ZUN/screens/test_RolloverTextDlg.cpp
  tests/ZUN/screens/test_RomeApprovalDlg.cpp
  tests/ZUN/screens/test_ScreenInterfaceDlg.cpp
  tests/ZUN/screens/test_ScreenshotNoticeRun.cpp
  tests/ZUN/screens/test_SettlementDlg.cpp
  tests/ZUN/screens/test_StackedDialogKeys.cpp
  tests/ZUN/screens/test_TradeRoutesDlg.cpp
  tests/ZUN/screens/test_UITextureLayer.cpp
  tests/ZUN/shell/test_DbgDialogs.cpp
  tests/ZUN/shell/test_GameFileSystems.cpp
  tests/ZUN/shell/test_Splash.cpp
  tests/editor/test_UndoQueue.cpp
  tools/meshtool/meshDesc.cpp
  tools/meshtool/smshWriter.cpp)

# Marks the sources above in every target below the project's folder.
function(zun_unity_exclude)
  zun_all_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(srcs ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(skip)
    foreach(src ${srcs})
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
      if(rel IN_LIST ZUN_UNITY_SKIP)
        list(APPEND skip ${src})
      endif()
    endforeach()
    if(skip)
      set_source_files_properties(${skip} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
