// The loading screen's tips: "Data/tips.xml" read in file order, and the choice of the next tip,
// which shows every tip once in file order and afterwards a random one other than the last. The
// state lives in the player's options file, [Tips] "LastTip" and "AllShown".
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "KOB/crIni.h"
#include "KOB/dtXMLParser.h"

namespace ZUN {

// text: a bracketed translation text, shown; link: kept, not shown.
struct Tip {
  std::string text, link;
  bool operator==(const Tip&) const = default;
};

// Every element "text" gives a tip, with the attribute "link" of its parent when that is an
// element "tip" (else an empty link); the root and other elements do not matter.
class CTipReader : public KOB::IXmlReader {
 public:
  // An XML error stops the parse, keeps the tips read so far and is logged; a file that cannot
  // be opened gives no tips.
  void Read(const char* path);
  const std::vector<Tip>& GetTips() const { return m_Tips; }

  void OnElementStart(KOB::IXmlElement*) override {}
  void OnElementEnd(KOB::IXmlElement* element) override;

 private:
  std::vector<Tip> m_Tips;
};

struct TipState {
  int lastTip = -1;  // the index shown last
  bool allShown = false;  // every tip was shown once in file order
  bool operator==(const TipState&) const = default;
};

// From the options document; null (the file could not be read), a missing "LastTip" and a
// missing "AllShown" read as the state before any tip was shown.
TipState ReadTipState(KOB::IIni* options);
void WriteTipState(KOB::IIni& options, const TipState& state);

// The index of the next tip of count (-1 when count is 0), advancing the state: while not all
// were shown, the one after the last; afterwards random() modulo count, moved on by one when it
// is the last one shown.
int ChooseTip(TipState& state, int count, const std::function<unsigned()>& random);

// Reads the tips file and the state, chooses, and writes the state back to the options file
// (nothing when that cannot be read). The chosen tip, empty without tips.
Tip NextTip(const char* tipsPath);

}  // namespace ZUN
