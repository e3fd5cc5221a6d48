// Readers of the standard control types of layout files, and the release functions that give
// back what they loaded. The standard type table (uiLayout.h) lists them; a game's own type
// table may reuse them with the same release functions.
#pragma once
#include "DOKA/uiLayout.h"

namespace DOKA {

// Each reader runs the Window and Control steps first (ReadImageButton runs ReadButton first),
// then reads the keys of its type. A reader that fails destroys the control it was given or made
// and sets *object to null where its type requires a key: Button without an ImageType of four
// letters or more, ImageButton without a loadable Font, Frame without Image, TextW and EditW
// without a loadable Font (all INVALIDFORMAT).
Result ReadButtonObject(CWindow** object, CWindow* parent, UIControlLoader& loader);
Result ReadImageButtonObject(CWindow** object, CWindow* parent, UIControlLoader& loader);
Result ReadFrameObject(CWindow** object, CWindow* parent, UIControlLoader& loader);
// Returns the background's colour set-up result.
Result ReadBackgroundObject(CWindow** object, CWindow* parent, UIControlLoader& loader);
Result ReadDarkFrameObject(CWindow** object, CWindow* parent, UIControlLoader& loader);
// NOTFOUND without ImageType (the scroll bar stays), else the thumb set-up's result.
Result ReadScrollObject(CWindow** object, CWindow* parent, UIControlLoader& loader);
// Spin and SpinButton. Images that are missing are left out; the transparent colour comes from
// the first image that has a pixel at the key point.
Result ReadSpinObject(CWindow** object, CWindow* parent, UIControlLoader& loader);

// TextW and EditW (Type EditW adds EDIT). The text buffer (BufSize characters) is allocated here
// and freed by the release function. NOTENOUGHMEM, or the field's own error, when it cannot be
// set up (the field is destroyed).
Result ReadTextWObject(CWindow** object, CWindow* parent, UIControlLoader& loader);

// TextEx: without a loadable Font the control is destroyed (INVALIDFORMAT). Text is translated
// and set without redraw.
Result ReadTextExObject(CWindow** object, CWindow* parent, UIControlLoader& loader);

// List: TRANSPARENT, ICONONLY and TEXTONLY when neither is given, the painters (ICONSONTOP: icons
// on top, else icon left; both bits taken out of the style), the state colours, offsets, Font
// (required: INVALIDFORMAT, the list destroyed) and BoldFont, ScrollID.
Result ReadListObject(CWindow** object, CWindow* parent, UIControlLoader& loader);
// Combobox: colours, Font and the five images (required: INVALIDFORMAT, the combo box stays
// partly built), then the parts (CUIComboBox::Build).
Result ReadComboboxObject(CWindow** object, CWindow* parent, UIControlLoader& loader);

// The release function of the rows whose readers load resources (Button, ImageButton, Frame,
// Scroll, Spin, SpinButton, TextW, EditW, List, Combobox, TextEx): gives back through the global
// resource loader what the reader loaded for the control (images, fonts), deletes the image
// objects it built and frees the text buffer it allocated. It works from the control's address only, since it runs while the
// control is being destroyed.
void ReleaseLoadedResources(CUIControl* control);

// The number of controls whose loaded resources are held for their release function.
u32 HeldResourceCount();

}  // namespace DOKA
