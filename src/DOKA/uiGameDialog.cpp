/*
 * Measures child dialogs against their parent's rectangle and later moves them to match a changed
 * one. The constructor must run before the parent is resized and PlaceAgain after it, since both
 * read the parent's current Bounds(). In between only child pointers, kinds and centre offsets are
 * kept.
 */
#include "DOKA/uiGameDialog.h"

#include <algorithm>

#include "DOKA/uiSDialog.h"

namespace DOKA {

DialogPlaces::DialogPlaces(const CWindow* parent) : m_Parent(parent) {
  if (!parent) return;
  const Rect& area = parent->Bounds();
  Point centre;
  Rect::GetCenter(centre, area);
  for (const CWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (!DOKA::QueryClass<CUIKOBDialog>(c)) continue;
    const Rect& r = c->Bounds();
    Point at;
    Rect::GetCenter(at, r);
    // Covering is tested first, because a dialog that covers the window is also centred on it.
    const Kind kind = r == area                              ? Kind::kCover
                      : at.x == centre.x && at.y == centre.y ? Kind::kCentre
                                                             : Kind::kOffset;
    m_Places.push_back({c, kind, Point{s16(at.x - centre.x), s16(at.y - centre.y)}});
  }
}

void DialogPlaces::PlaceAgain() const {
  if (!m_Parent) return;
  const Rect area = m_Parent->Bounds();
  // An empty area (a minimised window) shows nothing: the dialogs stay for its return.
  if (area.IsEmpty()) return;
  Point centre;
  Rect::GetCenter(centre, area);
  for (CWindow* c = m_Parent->GetFirstChild(); c;) {
    CWindow* next = c->GetNextSibling();
    // The walk goes over the present children and only compares the noted pointers, so a dialog
    // deleted in the meantime is never dereferenced.
    const auto place = std::find_if(m_Places.begin(), m_Places.end(),
                                    [c](const Place& p) { return p.dialog == c; });
    if (place != m_Places.end()) {
      Rect r = c->Bounds();
      if (place->kind == Kind::kCover) {
        r = area;
      } else if (place->kind == Kind::kCentre) {
        Rect::CenterOn(r, area);
      } else {
        Rect::CenterAt(r, Point{s16(centre.x + place->offset.x), s16(centre.y + place->offset.y)});
        Rect::MoveInside(r, area);
      }
      c->SetRect(r, true, true);
    }
    c = next;
  }
}

}  // namespace DOKA
