// The free build screen: the list of free-build maps of "data/freebuild.xml", one entry shown at a
// time with its name, description and preview, stepped through with two arrow buttons or the Left
// and Right keys, and started with Start. The entry shown last is remembered across runs in the
// options file, [FreeBuild] "CurrentMission". The dialog is a child of the main menu and deletes
// itself when it closes.
#pragma once
#include <string>
#include <vector>

#include "DOKA/uiSDialog.h"
#include "KOB/dtXMLParser.h"
#include "ZUN/screens/BackgroundList.h"

namespace ZUN {

struct FreeBuildMission {
  std::string folder;  // the world folder, relative to the program folder
  std::string name;
  std::string text;
};

// Every element "mission", wherever it stands, ends one entry: attributes "folder" and "name",
// the element's text as the description.
class CFreeBuildReader : public KOB::IXmlReader {
 public:
  // A malformed file keeps the entries before the error and logs it; a file that cannot be
  // opened adds nothing.
  void Load(const char* path);
  const std::vector<FreeBuildMission>& GetMissions() const { return m_Missions; }

  void OnElementStart(KOB::IXmlElement*) override {}
  void OnElementEnd(KOB::IXmlElement* element) override;

 private:
  std::vector<FreeBuildMission> m_Missions;
};

}  // namespace ZUN

namespace DOKA {

class CBitmap;
class CUIButton;

class FreeBuildMissionDlg : public CUIKOBDialog {
  DOKA_CLASS(FreeBuildMissionDlg, CUIKOBDialog)
 public:
  explicit FreeBuildMissionDlg(CWindow* parent) : CUIKOBDialog(parent) {}
};

class CFreeBuildDlg : public FreeBuildMissionDlg {
  DOKA_CLASS(CFreeBuildDlg, FreeBuildMissionDlg)
 public:
  static constexpr const char* kLayout = "data/doka/freebuild.ini";
  static constexpr const char* kList = "data/freebuild.xml";
  static constexpr const char* kDevList = "data/freebuild-dev.xml";
  static constexpr const char* kBackgroundFolder = "ui/doka/assets/MainMenu/background";
  static constexpr s32 kPrevious = 4096;
  static constexpr s32 kNext = 4097;
  static constexpr s32 kStart = 4098;
  static constexpr s32 kBack = 4099;
  static constexpr s32 kName = 4100;
  static constexpr s32 kText = 4101;
  static constexpr s32 kPreviewPlace = 4102;
  static constexpr s32 kDecoration = 4103;
  static constexpr s32 kBackground = 4104;

  // Creates the dialog over parent (the main menu); it lives until it is closed.
  static CFreeBuildDlg* Open(CWindow* parent);
  // The index of the entry shown last; -1 until read from the options file.
  static s32 GetCurrentMission();
  static void ResetCurrentMission();

  ~CFreeBuildDlg() override;

  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  void SelectMission(s32 index);
  void StartMission();

  const ZUN::CFreeBuildReader& GetReader() const { return m_Reader; }
  CUIButton* GetPreview() const { return m_Preview; }

 private:
  explicit CFreeBuildDlg(CWindow* parent);

  CUIButton* m_Preview = nullptr;
  CBitmap* m_PreviewBitmap = nullptr;
  CBitmap* m_BackgroundPicture = nullptr;
  ZUN::CFreeBuildReader m_Reader;
  bool m_PausedByThis = false;
  bool m_Ready = false;
  ZUN::BackgroundList m_Backgrounds;
};

}  // namespace DOKA
