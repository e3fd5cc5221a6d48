// The trade-routes panel: the trade offers of a trade post or of the town hall, each a text
// composed by a script; in the trade-post view the chosen offer becomes the post's trade route.
// The panel grows to its longest offer and its list.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CTradeRoutesDlg : public CUIKOBDialog {
  DOKA_CLASS(CTradeRoutesDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/TradeRoutes.ini";
  static constexpr const char* kOffersScript = "Data/Scripts/Functions/Infopanels/TradeOffers.vqs";
  static constexpr const char* kComposeScript = "Data/Scripts/Functions/Infopanels/ComposeOfferString.vqs";
  static constexpr const char* kSetRouteScript = "Data/Scripts/Functions/Infopanels/SetTradeRoute.vqs";
  static constexpr const char* kHelpPage = "Buildings/TradePost";
  static constexpr u32 kMsgItemActivated = 16;
  static constexpr s32 kItemWidthLimit = 30000;
  enum : s32 {
    kIdSetRoute = 4097,
    kIdClose = 4098,
    kIdHelp = 4099,
    kIdTownHallClose = 4100,
    kIdOffers = 4113,
    kIdTitle = 4177,
    kIdTownHallTitle = 4178,
  };

  // Loads the layout and shows it filled with the object's offers.
  CTradeRoutesDlg(CWindow* parent, KOB::s32 object, bool townHallView);

  // The base's Show, then the controls of the view and the offers.
  Result Show() override;
  MessageResult HandleMessage(CMessage* message) override;

  // Another object for the set-route script; the list stays as it is.
  void SetTradePost(KOB::s32 object) { m_Object = object; }
  KOB::s32 GetTradePost() const { return m_Object; }
  bool IsTownHallView() const { return m_TownHallView; }
  bool IsReady() const { return m_Ready; }
  Result GetLoadResult() const { return m_LoadResult; }

  // The offers of the object, one item each (data: the offering object and the offer index).
  void Fill();
  // Sets the route of the first selected offer; closes the panel in every case.
  void SetTradeRoute();

 private:
  // The list and the panel grow (or shrink back to the layout's size) to fit the offers.
  void FitToContents();

  KOB::s32 m_Object = 0;
  bool m_TownHallView = false;
  bool m_Ready = false;
  Result m_LoadResult = nullptr;
  // The list's size as the layout gave it.
  s32 m_LaidOutWidth = 0, m_LaidOutHeight = 0;
};

// The object and view of the next panel the in-game interface makes.
void SetTradeRoutesRequest(KOB::s32 object, bool townHallView);

}  // namespace DOKA
