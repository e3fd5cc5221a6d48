/*
 * Loads loading-screen tips from an XML file and picks the next one to show. NextTip drives it:
 * CTipReader gathers the tips as the parser calls back, ReadTipState fetches the progress from the
 * options, ChooseTip advances it, and WriteTipState stores it. The state is passed by reference
 * through these steps, so it must be written after the choice, not before.
 */
#include "ZUN/screens/Tips.h"

#include <cstdlib>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "ZUN/screens/OptionsFile.h"

namespace ZUN {

namespace {
const char* kSection = "Tips";
const char* kLastTip = "LastTip";
const char* kAllShown = "AllShown";
}  // namespace

void CTipReader::Read(const char* path) {
  // Declared outside the try block so that the XML handler can still ask it for the error text and
  // position.
  KOB::RCPtr<KOB::IXmlParser> parser;
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    KOB::CreateXmlParser(parser);
    parser->Parse(block, this);
  } catch (const KOB::ExCritical&) {
    // Stands ahead of the general handler, which would otherwise swallow a critical error as a
    // missing file.
    throw;
  } catch (const KOB::XML::ExXmlException&) {
    const char* text = parser ? parser->GetErrorString() : nullptr;
    KOB_ERROR(KOB::Debug::g_CatDebug, "Tips xml parsing error %s, line %d, char %d",
              text ? text : "", parser ? parser->GetErrorLine() : -1,
              parser ? parser->GetErrorColumn() : -1);
  } catch (const KOB::Exception&) {
    // A missing file: no tips.
  }
}

void CTipReader::OnElementEnd(KOB::IXmlElement* element) {
  if (std::string_view(element->GetNameString()) != "text") return;
  Tip tip;
  tip.text.assign(element->GetText(), element->GetTextLength());
  KOB::IXmlElement* parent = element->GetParent();
  if (parent && std::string_view(parent->GetNameString()) == "tip") {
    static const KOB::Atom link("link");
    parent->GetAttributeString(tip.link, link);
  }
  m_Tips.push_back(std::move(tip));
}

TipState ReadTipState(KOB::IIni* options) {
  TipState state;
  if (!options) return state;
  state.allShown = options->GetInt(kSection, kAllShown) != 0;
  if (options->HasKey(kSection, kLastTip)) state.lastTip = options->GetInt(kSection, kLastTip);
  return state;
}

void WriteTipState(KOB::IIni& options, const TipState& state) {
  options.SetInt(kSection, kAllShown, state.allShown ? 1 : 0);
  options.SetInt(kSection, kLastTip, state.lastTip);
}

int ChooseTip(TipState& state, int count, const std::function<unsigned()>& random) {
  if (count <= 0) return -1;
  // A stored value below -1 would make the increment return a negative index.
  if (state.lastTip < -1) state.lastTip = -1;
  // The tip on screen last time; the random choice never repeats it.
  const int previous = state.lastTip;
  if (!state.allShown) {
    if (state.lastTip < count - 1) return ++state.lastTip;
    state.allShown = true;
  }
  // With count 3 and previous 2, a draw of 2 moves on to (2 + 1) % 3 = 0. With count 1 the step
  // wraps to 0 again.
  unsigned r = random() % unsigned(count);
  if (int(r) == previous) r = (r + 1) % unsigned(count);
  state.lastTip = int(r);
  return state.lastTip;
}

Tip NextTip(const char* tipsPath) {
  CTipReader reader;
  reader.Read(tipsPath);
  const std::vector<Tip>& tips = reader.GetTips();
  TipState state = ReadTipState(OptionsFile::Read().Get());
  const int index = ChooseTip(state, int(tips.size()),
                              [] { return unsigned(std::rand()); });
  OptionsFile::Change([&](KOB::IIni& options) { WriteTipState(options, state); });
  return index < 0 ? Tip{} : tips[std::size_t(index)];
}

}  // namespace ZUN
