/*
 * Reads the list of free-build maps and runs the dialog that steps through them and starts one.
 * The reader collects entries while the parser walks the XML; the dialog keeps only an index into
 * that list, held in a variable that outlives the dialog and is written to the options file on
 * destruction. Buttons and keys both end in SelectMission, which clamps the index and refreshes
 * texts, arrows and preview, or in StartMission, which requests the world and closes. The dialog
 * pauses a running session and resumes it only if it did the pausing.
 */
#include "ZUN/screens/FreeBuildDlg.h"

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiFrame.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiImageFile.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/crIni.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "TAZ/geGameSession.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/screens/OptionsFile.h"
#include "ZUN/shell/GameRequests.h"

namespace ZUN {

void CFreeBuildReader::Load(const char* path) {
  // Declared outside the try block so that the XML handler can still ask the parser for its error
  // position; it is null there if the failure came before the parser was made.
  KOB::RCPtr<KOB::IXmlParser> parser;
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    KOB::CreateXmlParser(parser);
    parser->Parse(block, this);
  } catch (const KOB::ExCritical&) {
    // Critical errors are passed on first, before the broader handler at the end could absorb
    // them.
    throw;
  } catch (const KOB::XML::ExXmlException&) {
    const char* text = parser ? parser->GetErrorString() : nullptr;
    KOB_LOG(KOB::Debug::g_CatDebug, "FreeBuild xml parsing error %s, line %d, char %d",
            text ? text : "", parser ? parser->GetErrorLine() : -1,
            parser ? parser->GetErrorColumn() : -1);
  } catch (const KOB::Exception&) {
    // A missing file: the list keeps what it had.
  }
}

// Runs while Load is parsing. Working at the element's end means its text has been read, and
// entries pushed before a later syntax error stay in the list.
void CFreeBuildReader::OnElementEnd(KOB::IXmlElement* element) {
  if (std::string_view(element->GetNameString()) != "mission") return;
  static const KOB::Atom folder("folder"), name("name");
  FreeBuildMission m;
  element->GetAttributeString(m.folder, folder);
  element->GetAttributeString(m.name, name);
  m.text.assign(element->GetText(), element->GetTextLength());
  m_Missions.push_back(std::move(m));
}

}  // namespace ZUN

namespace DOKA {

namespace {

constexpr s32 kKeyDown = 2;
constexpr s32 kVkReturn = 13, kVkEscape = 27, kVkLeft = 37, kVkRight = 39;
constexpr const char* kSection = "FreeBuild";
constexpr const char* kKey = "CurrentMission";

// Shared by successive dialogs. The value -1 makes the next constructor read the options file;
// otherwise the index from the last dialog is used without reading.
s32 g_CurrentMission = -1;

}  // namespace

s32 CFreeBuildDlg::GetCurrentMission() { return g_CurrentMission; }
void CFreeBuildDlg::ResetCurrentMission() { g_CurrentMission = -1; }

CFreeBuildDlg::CFreeBuildDlg(CWindow* parent)
    : FreeBuildMissionDlg(parent), m_Backgrounds(kBackgroundFolder) {
  SetBackdrop(true);
  m_Reader.Load(ZUN::IsDeveloperMode() ? kDevList : kList);
  // The stored index is taken as it is, since the list may have shrunk since it was written;
  // SelectMission brings it into range.
  if (g_CurrentMission == -1) {
    g_CurrentMission = 0;
    if (KOB::RCPtr<KOB::IIni> options = ZUN::OptionsFile::Read())
      g_CurrentMission = options->GetInt(kSection, kKey);
  }
  // Show's own failure (a missing background) leaves the dialog open without its texts; only a
  // layout that does not load keeps it from being shown at all.
  if (Result r = Load(kLayout)) {
    KOB_LOG(KOB::Debug::g_CatDebug, "%s not loaded: %s", kLayout, r);
  } else {
    m_Ready = true;
    Show();
  }
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  // A session that was already paused is left alone and m_PausedByThis stays false, so closing the
  // dialog does not resume a game that something else paused.
  if (session && !session->IsPaused()) {
    session->SetPaused(true);
    m_PausedByThis = true;
  }
}

CFreeBuildDlg::~CFreeBuildDlg() {
  if (m_PausedByThis)
    if (TAZ::GameSession* session = TAZ::GetCurrentSession()) session->SetPaused(false);
  // The button must let go of the bitmap before the bitmap is deleted, or it would keep a pointer
  // to freed memory.
  if (m_Preview) m_Preview->SetImage(nullptr, -1, -1, "AAAAA", 1);
  delete m_PreviewBitmap;
  m_PreviewBitmap = nullptr;
  if (m_BackgroundPicture) {
    if (CUIFrame* frame = GetControl<CUIFrame>(kBackground))
      if (frame->GetImage() == m_BackgroundPicture)
        frame->SetImage(nullptr, -1, -1, 1, -1, -1, -1, -1);
    void* object = m_BackgroundPicture;
    if (CRL* loader = GetResourceLoader()) loader->Release(RES_IMAGE, &object);
  }
  const s32 index = g_CurrentMission;
  ZUN::OptionsFile::Change([index](KOB::IIni& options) { options.SetInt(kSection, kKey, index); });
}

CFreeBuildDlg* CFreeBuildDlg::Open(CWindow* parent) {
  if (!parent) return nullptr;
  auto* dialog = new CFreeBuildDlg(parent);
  if (dialog->m_Ready) return dialog;
  delete dialog;
  return nullptr;
}

Result CFreeBuildDlg::Show() {
  const Result base = CUIKOBDialog::Show();
  // The controls follow their layout weights: on a smaller screen the panel stays on it.
  if (m_Parent) SetRect(m_Parent->Bounds(), true, true);
  CUIFrame* frame = GetControl<CUIFrame>(kBackground);
  if (!frame) return nullptr;
  const std::string name =
      m_Backgrounds.FindName(frame->Bounds().Width(), frame->Bounds().Height());
  // Without a background that fits the frame the method ends before SelectMission, so the texts
  // and the preview are not filled.
  if (name.empty()) return NOTFOUND;
  // A frame that already shows the picture keeps it; the selection runs either way.
  if (!m_BackgroundPicture || frame->GetImage() != m_BackgroundPicture) {
    CRL* loader = GetResourceLoader();
    void* object = nullptr;
    if (!loader || loader->Load(RES_IMAGE_OPTIONS, name.c_str(), &object, -1) || !object)
      return NOTFOUND;
    // The old picture is released only once the new one has loaded; a failed load returns above
    // and leaves the old one in place.
    if (m_BackgroundPicture) {
      void* old = m_BackgroundPicture;
      loader->Release(RES_IMAGE, &old);
    }
    m_BackgroundPicture = static_cast<CBitmap*>(object);
    frame->SetImage(m_BackgroundPicture, -1, -1, 1, -1, -1, -1, -1);
    // Rect edges are inclusive, hence the minus one: a picture 1024 wide runs from 0 to 1023.
    Rect r{0, 0, s16(m_BackgroundPicture->GetWidth() - 1), s16(m_BackgroundPicture->GetHeight() - 1)};
    Rect::CenterOn(r, m_Parent ? m_Parent->Bounds() : m_Rect);
    frame->SetRect(r, true, false);
  }
  SelectMission(g_CurrentMission);
  if (KOB::Terminal::GetWidth() <= 800) ModifyChildStyle(kDecoration, 0, kStyleVisible, true);
  return base;
}

void CFreeBuildDlg::SelectMission(s32 index) {
  const auto& list = m_Reader.GetMissions();
  const s32 count = s32(list.size());
  if (index < 0) index = 0;
  // With three entries, index 3 becomes 2. With an empty list, index 0 becomes -1, which
  // StartMission refuses.
  if (index >= count) index = count - 1;
  g_CurrentMission = index;
  if (count == 0) {
    for (s32 id : {kPrevious, kNext, kStart}) ModifyChildStyle(id, kStyleDisabled, 0, true);
    for (s32 id : {kName, kText})
      if (CUITextW* t = GetControl<CUITextW>(id)) t->SetText("", true);
    return;
  }
  const ZUN::FreeBuildMission& m = list[size_t(index)];
  std::string text;
  KOB::TranslateString(text, m.name);
  if (CUITextW* t = GetControl<CUITextW>(kName)) t->SetText(text.c_str(), true);
  KOB::TranslateString(text, m.text);
  if (CUITextW* t = GetControl<CUITextW>(kText)) t->SetText(text.c_str(), true);
  // All three buttons are enabled first and the arrows at the ends disabled afterwards, so nothing
  // is left over from the previous entry. With a single entry both arrows end up disabled.
  for (s32 id : {kPrevious, kNext, kStart}) ModifyChildStyle(id, 0, kStyleDisabled, true);
  if (index == 0) ModifyChildStyle(kPrevious, kStyleDisabled, 0, true);
  if (index == count - 1) ModifyChildStyle(kNext, kStyleDisabled, 0, true);

  // The preview button is made at the first selection and reused afterwards; only its bitmap
  // changes.
  if (!m_Preview) m_Preview = new CUIButton(this, nullptr, 0, 0, 0);
  // The image is detached before its bitmap is deleted, for the same reason as in the destructor.
  m_Preview->SetImage(nullptr, -1, -1, "AAAAA", 1);
  delete m_PreviewBitmap;
  Result r = nullptr;
  m_PreviewBitmap = LoadBMP((m.folder + "/screen.bmp").c_str(), &r, false);
  m_Preview->SetImage(m_PreviewBitmap, -1, -1, "AAAAA", 1);
  if (CWindow* place = FindChild(kPreviewPlace)) {
    m_Preview->SetRect(place->Bounds(), true, false);
    // The placeholder only supplies the rectangle and is hidden once the preview lies on it.
    place->ModifyStyle(0, kStyleVisible, true);
  }
  m_Preview->SetStyle(0x4021, false);
  SendMessage(m_Preview, kMsgStoreLayoutOnShow, 0, 0, 0);
  // The preview is added after the layout's own controls, so the decoration is raised again to lie
  // over it.
  if (CWindow* decoration = FindChild(kDecoration)) MoveChildToTop(decoration, true);
  m_Preview->ModifyStyle(kStyleVisible, kStyleDisabled, true);
  StoreLayout();
  m_Preview->Invalidate(nullptr, false);
}

void CFreeBuildDlg::StartMission() {
  const auto& list = m_Reader.GetMissions();
  if (g_CurrentMission < 0 || g_CurrentMission >= s32(list.size())) return;
  // The world is requested before anything is closed, because the folder string belongs to this
  // dialog's list and goes with the dialog.
  ZUN::GameRun::RequestChangeWorld(list[size_t(g_CurrentMission)].folder);
  // The dialog goes with its parent.
  if (auto* parent = DOKA::QueryClass<CUIDialog>(m_Parent))
    parent->Close(0);
  else
    Close(0);
}

MessageResult CFreeBuildDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand) {
    switch (s32(u32(message->param1))) {
      case kPrevious:
        SelectMission(g_CurrentMission - 1);
        return 0;
      case kNext:
        SelectMission(g_CurrentMission + 1);
        return 0;
      case kStart:
        StartMission();
        return 0;
      case kBack:
        // Closing can delete the dialog, so the handler returns at once without touching members
        // or calling the base.
        Close(0);
        return 0;
      default:
        break;
    }
  }
  return CUIKOBDialog::HandleMessage(message);
}

s32 CFreeBuildDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  // A hidden dialog answers 1; a visible one answers 0 for each key, including those it does
  // nothing with.
  if (!HasStyle(kStyleVisible)) return 1;
  if (event.kind != kKeyDown) return 0;
  switch (event.vk) {
    case kVkReturn:
      StartMission();
      break;
    case kVkEscape:
      Close(0);
      break;
    case kVkLeft:
      SelectMission(g_CurrentMission - 1);
      break;
    case kVkRight:
      SelectMission(g_CurrentMission + 1);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace DOKA
