/*
 * Builds controls from the key values of a layout. Each reader creates its control when the
 * caller's pointer is null, or fills in an existing one of a fitting class, then applies the
 * window and control keys, then the keys of its own kind. Images, fonts and text buffers go into a
 * per-control record in one process-wide table, and ReleaseLoadedResources later gives them back
 * by control address alone. A resource therefore has to be recorded before a later step can fail,
 * or be given back by hand on that path.
 */
#include "DOKA/uiReaders.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiCombo.h"
#include "DOKA/uiContainers.h"
#include "DOKA/uiFrame.h"
#include "DOKA/uiImage.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMem.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiRichText.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiUTF8.h"
#include "KOB/loc.h"

namespace DOKA {

namespace {

// ---- What the readers loaded, by control address. The release function runs from the
// control's base destructor, when the fields of the control's own class are gone; so what it
// gives back is recorded here when it is loaded.

struct Held {
  // HeldTable reaches link and control through their offsets in this struct, so the table chains
  // the records themselves and looks them up by the control field.
  void* link = nullptr;
  const CUIControl* control = nullptr;
  // Slots are chosen by the reader: most use slot 0, the spin uses 0 to 2, and the combo box fills
  // all five. Another image for a control needs a larger array.
  CBitmap* images[5] = {};
  CAbcFont* font = nullptr;
  CAbcFont* boldFont = nullptr;
  CImage* face = nullptr;     // deleted before the images and the font it shows
  char16_t* buffer = nullptr;  // MemFree
};

// The key is the address of a control pointer, not the pointer itself, because the table passes
// the address of the record's control field. Low bits that hardly vary between allocations are
// shifted out. Address 0x12345678 gives 0x1234567 ^ 0x1234 = 0x1235753, which modulo 251 is bucket
// 12.
u32 HashControl(const void* key, u32 buckets) {
  const auto address = reinterpret_cast<std::uintptr_t>(*static_cast<const CUIControl* const*>(key));
  return u32((address >> 4) ^ (address >> 16)) % buckets;
}

// Follows the strcmp convention: zero means the same control.
int SameControl(const void* a, const void* b) {
  return *static_cast<const CUIControl* const*>(a) == *static_cast<const CUIControl* const*>(b)
             ? 0
             : 1;
}

CHashTable& HeldTable() {
  // Process-wide and never destroyed: controls may outlive static destruction order.
  static CHashTable* table = new CHashTable(251, HashControl, SameControl, nullptr,
                                            offsetof(Held, link), offsetof(Held, control));
  return *table;
}

// Release gets the address of the local parameter, so the caller's own pointer keeps its old value
// and must not be used afterwards. A null object is accepted, which lets ReleaseHeld pass every
// slot without testing it.
void GiveBack(u32 type, void* object) {
  if (!object) return;
  if (CRL* loader = GetResourceLoader()) loader->Release(type, &object);
}

// Gives back and forgets everything held for the control.
void ReleaseHeld(const CUIControl* control) {
  void* record = nullptr;
  // Detach returns non-zero when nothing is recorded, so a second call for the same control does
  // nothing. The record leaves the table before its contents are released.
  if (HeldTable().Detach(&control, &record) || !record) return;
  Held* held = static_cast<Held*>(record);
  delete held->face;
  for (CBitmap* image : held->images) GiveBack(RES_IMAGE, image);
  GiveBack(RES_PAGE_FONT, held->font);
  GiveBack(RES_PAGE_FONT, held->boldFont);
  MemFree(held->buffer);
  // HeldFor places the record in MemAlloc memory, so it is destroyed by an explicit destructor
  // call and MemFree. A plain delete would not match.
  held->~Held();
  MemFree(held);
}

// The record of a control the reader has just made: a stale one at the same address (left by a
// control whose release function was not this file's) is given back first.
void ForgetStale(const CUIControl* control) { ReleaseHeld(control); }

// The control's record, made on first use; null when memory runs out.
Held* HeldFor(const CUIControl* control) {
  // Later calls for the same control return the same record, so its images, fonts, face and buffer
  // gather in one place and go together.
  if (void* found = HeldTable().Find(&control)) return static_cast<Held*>(found);
  void* memory = MemAlloc(sizeof(Held));
  if (!memory) return nullptr;
  Held* held = new (memory) Held;
  held->control = control;
  HeldTable().Insert(held);
  return held;
}

// Records an image (slot 0-4) for the control; without a record it is given back at once and
// the caller goes on without it.
CBitmap* HoldImage(const CUIControl* control, int slot, CBitmap* image) {
  // A null image returns before the slot is touched, so an image recorded earlier stays there.
  // Otherwise the slot's previous image is given back first. The slot is not range checked and
  // must be 0 to 4.
  if (!image) return nullptr;
  Held* held = HeldFor(control);
  if (!held) {
    GiveBack(RES_IMAGE, image);
    return nullptr;
  }
  GiveBack(RES_IMAGE, held->images[slot]);
  held->images[slot] = image;
  return image;
}

// Works as HoldImage does, for the one normal font. After a null result the font has already been
// given back, so the caller must not release it again.
CAbcFont* HoldFont(const CUIControl* control, CAbcFont* font) {
  if (!font) return nullptr;
  Held* held = HeldFor(control);
  if (!held) {
    GiveBack(RES_PAGE_FONT, font);
    return nullptr;
  }
  GiveBack(RES_PAGE_FONT, held->font);
  held->font = font;
  return font;
}

// ---- Helpers

// Destroys a control its reader made or was given and clears the caller's pointer.
Result Discard(CWindow** object, Result result) {
  // The base destructor runs the control's release function, and through it the recorded resources
  // go back. Whatever is not yet in the record must be freed by the caller beforehand. Errors from
  // ControlSteps do not come through here: the readers return them with the control still in the
  // caller's pointer.
  delete *object;
  *object = nullptr;
  return result;
}

// Creates the object when the pointer is null; false when memory runs out.
template <class T, class Make>
T* Prepare(CWindow** object, Make make) {
  // Null has two meanings, which callers tell apart by looking at the pointer again: still null
  // means memory ran out, non-null means the given object is not a T. Hence their test "*object ?
  // BADPARAMS : NOTENOUGHMEM".
  if (!*object) {
    T* made = make();
    if (!made) return nullptr;
    // Records are found by address alone, so a new control on reused memory would otherwise
    // inherit the images and fonts of a dead one. An object passed in keeps its record, since it
    // may already hold resources.
    ForgetStale(made);
    *object = made;
    return made;
  }
  return QueryClass<T>(*object);
}

// The Window and Control steps on the object.
Result ControlSteps(CUIControl* control, UIControlLoader& loader) {
  // A null Result means success. The first error stops the sequence, so the control keys are not
  // read after the window keys fail.
  if (Result r = loader.ReadWindowKeys(control)) return r;
  return loader.ReadControlKeys(control);
}

// A text with "\n" written as two characters made a line break, translated when bracketed.
std::string PlayerText(const char* value) {
  std::string text;
  for (const char* in = value; *in; ++in) {
    // Looking at in[1] stays inside the string, because at the last character it reads the
    // terminator. The four characters a, backslash, n, b become a, line break, b. The replacement
    // happens before the bracket test, so Translate receives the text with real line breaks.
    if (in[0] == '\\' && in[1] == 'n') {
      text += '\n';
      ++in;
    } else {
      text += *in;
    }
  }
  if (KOB::IsBracketedText(text)) {
    std::string translated;
    KOB::Translate(translated, text.c_str());
    return translated;
  }
  return text;
}

// A digit d names column d - 1, anything else its upper-case letter's distance from 'A'.
s32 ColumnOfLetter(char c) {
  // '3' and 'c' both give 2. The result may lie outside the columns: '0' gives -1 and a string
  // terminator gives -65, so callers must check the range before indexing.
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= '0' && u <= '9') return s32(u) - '1';
  const unsigned char upper = (u >= 'a' && u <= 'z') ? u8(u - 'a' + 'A') : u;
  return s32(upper) - 'A';
}

// Key name followed by a column digit.
void ColumnKey(char (&out)[32], const char* key, int column) {
  // "FontColor" and 2 give "FontColor2". The parameter is a reference to the array, so sizeof is
  // its full 32 bytes, and a longer key is cut rather than written past the end.
  std::snprintf(out, sizeof out, "%s%d", key, column);
}

// Both coordinates of a key point start at this value, and it is what the control receives when
// the layout gives no point.
constexpr s32 kNoKey = -1;
// What ParseColor gives for a colour whose red, green or blue does not parse.
constexpr u32 kBadColor = 0x01000000u;

}  // namespace

// Counts records, one for each control that holds something, not the single images and fonts.
u32 HeldResourceCount() { return HeldTable().GetCount(); }

void ReleaseLoadedResources(CUIControl* control) { ReleaseHeld(control); }

// ---- Button

Result ReadButtonObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  CUIButton* button = Prepare<CUIButton>(
      object, [parent] { return new CUIButton(parent, nullptr, kStyleVisible, 0, 0); });
  if (!button) return *object ? BADPARAMS : NOTENOUGHMEM;
  if (Result r = ControlSteps(button, loader)) return r;
  char value[UIControlLoader::kValueSize];
  if (!loader.GetValue("Sound", value, sizeof value)) button->SetSound(value);
  if (!loader.GetValue("Script", value, sizeof value)) button->SetScript(value);
  CBitmap* image = nullptr;
  Point key{kNoKey, kNoKey};
  // The image is optional: when it is missing, or cannot be recorded, the button goes on without
  // one. The image button reader relies on this and draws a face instead.
  if (loader.ReadImage("Image", &image, key)) image = HoldImage(button, 0, image);
  s16 rows = 1;
  loader.ReadInt16("Rows", rows);
  char letters[UIControlLoader::kValueSize];
  // GetValue returns an error, so non-zero means the key is missing, while the Read functions
  // return true on success. At least four letters are required because the code after this indexes
  // them; a fifth is optional.
  if (loader.GetValue("ImageType", letters, sizeof letters) || std::strlen(letters) < 4)
    return Discard(object, INVALIDFORMAT);
  button->SetImage(image, key.x, key.y, letters, rows);
  // Read after SetImage, which is where the button learns its number of rows.
  s16 row;
  if (loader.ReadInt16("InitialRow", row)) button->SetCurrentRow(row);
  return nullptr;
}

// ---- Image button

namespace {

// The drawn face: every column in ColorLeft, ColorRight and ColorFill, then the columns named by
// a digit after the key.
CButtonImage* MakeDrawnFace(UIControlLoader& loader, const Rect& rect, s32 columns, s32 rows) {
  CButtonImage* face = new CButtonImage;
  if (!face) return nullptr;
  face->Init(rect.Width(), rect.Height(), columns, rows);
  const Color black{0, 0, 0, 255};
  // The colours are built in layers, later ones winning: black, then the plain key for all
  // columns, then the key with a column digit. With ColorLeft and ColorLeft2 given, column 2 takes
  // the second and the others the first.
  Color colors[3][CButtonImage::kCells];
  static const char* const kKeys[3] = {"ColorLeft", "ColorRight", "ColorFill"};
  // A colour that does not parse is skipped.
  auto read = [&loader](const char* key, Color& out) {
    // ReadColor also returns true for a colour that does not parse, so the value is compared as
    // well. In both cases out is left alone and the colour of the earlier layer stays.
    u32 value;
    if (!loader.ReadColor(key, value) || value == kBadColor) return false;
    out = Color::FromValue(value);
    return true;
  };
  for (int k = 0; k < 3; ++k) {
    Color all = black;
    read(kKeys[k], all);
    std::fill(colors[k], colors[k] + CButtonImage::kCells, all);
  }
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < CButtonImage::kCells; ++c) {
      char key[32];
      ColumnKey(key, kKeys[k], c);
      read(key, colors[k][c]);
    }
  for (int c = 0; c < CButtonImage::kCells; ++c) {
    // SetCellColors takes no position, so the cell has to be selected first. After the loop the
    // selection goes back to the first cell.
    face->SetCell(c, 0);
    face->SetCellColors(colors[0][c], colors[1][c], colors[2][c]);
  }
  face->SetCell(0, 0);
  return face;
}

// The text's colours and offsets: all columns, the disabled and rollover columns, then each
// column by digit.
void StyleText(CTextImage* text, CUIButton* button, UIControlLoader& loader,
               const char* letters) {
  CTextImage::Offset offsets[CTextImage::kCells];
  Color colors[CTextImage::kCells];
  std::fill(colors, colors + CTextImage::kCells, Color{0, 0, 0, 255});
  u32 value;
  if (loader.ReadColor("FontColor", value))
    std::fill(colors, colors + CTextImage::kCells, Color::FromValue(value));
  // With only four letters in ImageType, letters[4] is the terminator, which gives -65, and the
  // range test below then ignores DisabledFontColor.
  const s32 disabled = ColumnOfLetter(letters[4]);
  const s32 rollover = ColumnOfLetter(letters[1]);
  if (loader.ReadColor("DisabledFontColor", value) && disabled >= 0 &&
      disabled < CTextImage::kCells)
    colors[disabled] = Color::FromValue(value);
  if (loader.ReadColor("RolloverFontColor", value) && rollover >= 0 &&
      rollover < CTextImage::kCells)
    colors[rollover] = Color::FromValue(value);
  Point offset{0, 0};
  if (loader.ReadPoint("TextOffset", offset)) {
    std::fill(offsets, offsets + CTextImage::kCells, CTextImage::Offset{offset.x, offset.y});
  } else if (!button->HasStyle(kButtonCenterRightTextOffset)) {
    button->ModifyStyle(kButtonAutoTextOffset, 0, false);
  }
  // The digit in these keys counts from 0, while a digit in ImageType counts from 1: FontColor0
  // colours the column that ImageType calls 1 or A. These keys are read last and so override the
  // disabled and rollover colours too.
  for (int c = 0; c < CTextImage::kCells; ++c) {
    char key[32];
    ColumnKey(key, "FontColor", c);
    if (loader.ReadColor(key, value)) colors[c] = Color::FromValue(value);
    ColumnKey(key, "TextOffset", c);
    char text[UIControlLoader::kValueSize];
    if (loader.GetValue(key, text, sizeof text)) continue;
    const char* p = text;
    char item[64];
    s16 x, y;
    NextToken(p, item, sizeof item);
    // The offset changes only as far as it parses. A bad x skips the column entirely, and a bad y
    // keeps the y set for all columns.
    if (!ParseInt16(item, x)) continue;
    offsets[c].x = x;
    NextToken(p, item, sizeof item);
    if (ParseInt16(item, y)) offsets[c].y = y;
  }
  text->SetText(nullptr, nullptr, CTextImage::kCells, offsets, colors);
}

}  // namespace

Result ReadImageButtonObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  CUIImgButton* button = Prepare<CUIImgButton>(
      object, [parent] { return new CUIImgButton(parent, nullptr, kStyleVisible, 0, 0); });
  if (!button) return *object ? BADPARAMS : NOTENOUGHMEM;
  // The button reader finds the object already made and fills it in rather than creating a plain
  // button. It may also discard it, in which case the pointer is null on return and button must
  // not be used.
  if (Result r = ReadButtonObject(object, parent, loader)) return r;
  char letters[UIControlLoader::kValueSize];
  loader.GetValue("ImageType", letters, sizeof letters);  // four letters at least, as read above
  s32 columns = 1, rows = 1;
  loader.ReadInt32("XFrames", columns);
  loader.ReadInt32("YFrames", rows);
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);

  CImage* face = nullptr;
  // The button's own bitmap becomes a picture cut into columns and rows; without one the face is
  // drawn from colours. Until it enters the record, the face belongs to this function and is
  // deleted on each failing path.
  if (CBitmap* bitmap = button->GetImage()) {
    CBitmapImage* picture = new CBitmapImage;
    if (!picture) return Discard(object, NOTENOUGHMEM);
    // The bitmap stays the resource loader's: the release function gives it back.
    picture->SetBitmap(bitmap, columns, rows, false);
    // Passing through s32 extends the sign, so a key of 0xFFFFFFFF arrives as -1 whatever the
    // width of a pointer.
    picture->SetProperty(IMAGE_KEY, std::intptr_t(s32(button->GetTransparentKey())));
    face = picture;
  } else {
    face = MakeDrawnFace(loader, button->Bounds(), columns, rows);
    if (!face) return Discard(object, NOTENOUGHMEM);
  }

  void* loaded = nullptr;
  // The Font key is required even for a button without Text; in that case the font is given back a
  // few lines below.
  if (!loader.ReadResource("Font", RES_PAGE_FONT, &loaded)) {
    delete face;
    return Discard(object, INVALIDFORMAT);
  }
  CAbcFont* font = static_cast<CAbcFont*>(loaded);
  char value[UIControlLoader::kValueSize];
  if (loader.GetValue("Text", value, sizeof value)) {
    GiveBack(RES_PAGE_FONT, font);
  } else if (!(font = HoldFont(button, font))) {
    delete face;
    return Discard(object, NOTENOUGHMEM);
  } else {
    CTextImage* text = new CTextImage;
    if (!text) {
      delete face;
      return Discard(object, NOTENOUGHMEM);
    }
    // The record already owns the font and gives it back, so a text image that owned it too would
    // release it twice.
    text->SetOwnsFont(false);
    // The text is drawn over the picture or drawn face. A failing Init leaves that face with this
    // function, so both are deleted. After success only the text image is kept, and it stands for
    // the pair.
    if (Result r = text->Init(PlayerText(value).c_str(), font, face)) {
      delete text;
      delete face;
      return Discard(object, r);
    }
    StyleText(text, button, loader, letters);
    face = text;
  }
  // A drawn face without text has had nothing recorded yet, so the record may be created only
  // here.
  Held* held = HeldFor(button);
  if (!held) {
    delete face;
    return Discard(object, NOTENOUGHMEM);
  }
  delete held->face;
  held->face = face;
  // The button only shows the face; the record deletes it, before the bitmap and font the face
  // depends on.
  button->SetImage(face, letters);
  return nullptr;
}

// ---- Frame, background, dark frame

Result ReadFrameObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  CUIFrame* frame = Prepare<CUIFrame>(
      object, [parent] { return new CUIFrame(parent, nullptr, kStyleVisible, 0, 0); });
  if (!frame) return *object ? BADPARAMS : NOTENOUGHMEM;
  if (Result r = ControlSteps(frame, loader)) return r;
  CBitmap* image = nullptr;
  Point key{kNoKey, kNoKey};
  // Unlike a button, a frame cannot do without its image. The release function is cleared and the
  // record given back directly, so deleting the frame does not release the same things again.
  if (!loader.ReadImage("Image", &image, key) || !(image = HoldImage(frame, 0, image))) {
    frame->SetReleaseFunc(nullptr);
    ReleaseHeld(frame);
    return Discard(object, INVALIDFORMAT);
  }
  Rect dividers{0, 0, 0, 0};  // x, width, y, height
  loader.ReadRect("Dividers", dividers);
  s16 rows = 1;
  loader.ReadInt16("Rows", rows);
  frame->SetImage(image, key.x, key.y, rows, dividers.left, dividers.top, dividers.right,
                  dividers.bottom);
  s16 row;
  if (loader.ReadInt16("InitialRow", row)) frame->SetRow(row, false);
  return nullptr;
}

Result ReadBackgroundObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  CUIBkgnd* background = Prepare<CUIBkgnd>(
      object, [parent] { return new CUIBkgnd(parent, nullptr, kStyleVisible, 0, 0); });
  if (!background) return *object ? BADPARAMS : NOTENOUGHMEM;
  if (Result r = ControlSteps(background, loader)) return r;
  background->ModifyStyle(kStyleColorUpdate | kStyleColorAware, 0, false);
  static const char* const kKeys[5] = {"BkColor", "FrameColor1", "FrameColor2", "FrameColor3",
                                       "FrameColor4"};
  Color colors[5];
  // A null entry tells SetColors that the layout did not give that colour. The others point into
  // the local array and are valid only during this call.
  const Color* given[5] = {};
  for (int i = 0; i < 5; ++i) {
    u32 value;
    if (!loader.ReadColor(kKeys[i], value)) continue;
    colors[i] = Color::FromValue(value);
    given[i] = &colors[i];
  }
  return background->SetColors(given[0], given[1], given[2], given[3], given[4]);
}

Result ReadDarkFrameObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  CUIDarkFrame* frame = Prepare<CUIDarkFrame>(
      object, [parent] { return new CUIDarkFrame(parent, nullptr, kStyleVisible, 0, 0); });
  if (!frame) return *object ? BADPARAMS : NOTENOUGHMEM;
  return ControlSteps(frame, loader);
}

// ---- Scroll bar and spin

Result ReadScrollObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  CUIScroll* scroll = Prepare<CUIScroll>(
      object, [parent] { return new CUIScroll(parent, nullptr, kStyleVisible, 0, 0); });
  if (!scroll) return *object ? BADPARAMS : NOTENOUGHMEM;
  if (Result r = ControlSteps(scroll, loader)) return r;
  scroll->ModifyStyle(kStyleTransparent, 0, false);
  CBitmap* thumb = nullptr;
  Point key{kNoKey, kNoKey};
  loader.ReadImage("Thumb", &thumb, key);
  s32 back = 0, forward = 0;
  loader.ReadIdRef("BackID", back);
  loader.ReadIdRef("ForwardID", forward);
  char letters[UIControlLoader::kValueSize];
  // The thumb is not recorded yet at this point, so it is given back by hand. The scroll bar
  // itself stays with the caller.
  if (loader.GetValue("ImageType", letters, sizeof letters)) {
    GiveBack(RES_IMAGE, thumb);
    return NOTFOUND;
  }
  thumb = HoldImage(scroll, 0, thumb);
  if (Result r = scroll->SetThumb(back, forward, thumb, key.x, key.y, letters)) return r;
  s32 background;
  if (loader.ReadIdRef("BackgroundID", background)) scroll->SetBackgroundId(background);
  return nullptr;
}

Result ReadSpinObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  // Prepare cannot be used here, because the class query does not tell a spin from other controls.
  // An object that is no spin fails the dynamic_cast and ends in BADPARAMS.
  CUIControl* control = *object ? QueryClass<CUIControl>(*object) : nullptr;
  CUISpin* spin = nullptr;
  if (!*object) {
    spin = new CUISpin(parent);
    if (!spin) return NOTENOUGHMEM;
    ForgetStale(spin);
    *object = control = spin;
  } else {
    // The spin answers the class query as a plain control.
    spin = dynamic_cast<CUISpin*>(*object);
  }
  if (!spin || !control) return BADPARAMS;
  if (Result r = ControlSteps(spin, loader)) return r;
  static const char* const kKeys[3] = {"Buttons", "UpButtonPressed", "DownButtonPressed"};
  CBitmap* images[3] = {};
  // All bits set means that no key colour has been found. The first image that yields another
  // value decides the colour for all three; a missing image just leaves its entry null.
  u32 keyColor = 0xFFFFFFFFu;
  // The key point read with one image stays in effect for the next.
  Point key{kNoKey, kNoKey};
  for (int i = 0; i < 3; ++i) {
    if (!loader.ReadImage(kKeys[i], &images[i], key)) continue;
    images[i] = HoldImage(spin, i, images[i]);
    if (keyColor == 0xFFFFFFFFu && images[i]) keyColor = images[i]->GetPixel(key.x, key.y);
  }
  spin->SetImages(images[0], images[1], images[2]);
  spin->SetKeyColor(keyColor);
  return nullptr;
}

// ---- Text fields

namespace {

// Buffer sizes beyond these are refused as if not given: a layout cannot ask for gigabytes.
constexpr u32 kMaxBufSize = 1u << 20;      // characters
// Only larger values fall back to the default, so an undo size of 0 is accepted as given.
constexpr u32 kMaxUndoBufSize = 1u << 22;  // bytes

}  // namespace

Result ReadTextWObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  CUITextW* text = Prepare<CUITextW>(object, [parent] {
    return new CUITextW(parent, nullptr,
                        kStyleVisible | kStyleTransparent | kStyleColorUpdate | kStyleColorAware,
                        0, 0);
  });
  if (!text) return *object ? BADPARAMS : NOTENOUGHMEM;
  if (Result r = ControlSteps(text, loader)) return r;
  text->ModifyStyle(kStyleTransparent | kStyleColorUpdate | kStyleColorAware, 0, false);
  // An explicit width wins and is capped, so 0xFFFFFFFF becomes 0x7FFFFFFF and not -1. Automatic
  // width is switched on only when the key is missing and the alignment style is set.
  u32 width;
  if (loader.ReadUInt32("Width", width))
    text->SetWrapWidth(s32(std::min<u32>(width, 0x7FFFFFFF)));
  else if (text->HasStyle(kTextAlignRight))  // centred or right-aligned
    text->ModifyStyle(kTextAutoWidth, 0, false);

  void* loaded = nullptr;
  if (!loader.ReadResource("Font", RES_PAGE_FONT, &loaded)) return Discard(object, INVALIDFORMAT);
  CAbcFont* font = HoldFont(text, static_cast<CAbcFont*>(loaded));
  if (!font) return Discard(object, NOTENOUGHMEM);

  s32 minimum = 0, maximum = 100;
  // Read into a variable first so that both keys are always read, and either one alone sets the
  // range: MinNumber 10 without MaxNumber gives 10 to 100. With neither, no range is set.
  const bool hasMin = loader.ReadInt32("MinNumber", minimum);
  if (loader.ReadInt32("MaxNumber", maximum) || hasMin) text->SetNumberRange(minimum, maximum);
  u32 bufSize = CUITextW::kDefaultBufSize, undoSize = CUITextW::kDefaultUndoBufSize;
  // The smallest useful buffer holds one character and the terminator, so 0 and 1 take the
  // default, as do sizes above the limit.
  if (loader.ReadUInt32("BufSize", bufSize) && (bufSize < 2 || bufSize > kMaxBufSize))
    bufSize = CUITextW::kDefaultBufSize;
  if (loader.ReadUInt32("UndoBufSize", undoSize) && undoSize > kMaxUndoBufSize)
    undoSize = CUITextW::kDefaultUndoBufSize;
  Held* held = HeldFor(text);
  char16_t* buffer = held ? static_cast<char16_t*>(MemAlloc(bufSize * sizeof(char16_t))) : nullptr;
  if (!buffer) return Discard(object, NOTENOUGHMEM);
  buffer[0] = 0;
  MemFree(held->buffer);
  // Recorded before Init, so that the Discard after a failing Init also frees the buffer.
  held->buffer = buffer;
  // A field without its buffer cannot be used: it goes like one without a font.
  if (Result r = text->Init(buffer, s32(bufSize), font, s32(undoSize))) return Discard(object, r);

  char value[UIControlLoader::kValueSize];
  if (!loader.GetValue("Type", value, sizeof value) && StrCompareNoCase(value, "EditW") == 0)
    text->ModifyStyle(kTextEdit, 0, false);
  u32 color;
  if (loader.ReadColor("TextColor", color)) {
    const Color c = Color::FromValue(color);
    text->SetColors(&c, nullptr, nullptr);
  }
  if (loader.ReadColor("TextShadowColor", color)) text->SetShadowColor(Color::FromValue(color));
  if (loader.ReadColor("SelTextColor", color)) {
    const Color c = Color::FromValue(color);
    text->SetColors(nullptr, &c, nullptr);
  }
  if (loader.ReadColor("SelBkColor", color)) {
    const Color c = Color::FromValue(color);
    text->SetColors(nullptr, nullptr, &c);
  }
  s32 hScroll = 0, vScroll = 0;
  const bool hasH = loader.ReadIdRef("HScrollID", hScroll);
  if (loader.ReadIdRef("VScrollID", vScroll) || hasH) text->SetScrollIds(hScroll, vScroll);
  // Comes last, when the buffer, font, styles and colours it depends on are in place.
  if (!loader.GetValue("Text", value, sizeof value)) text->SetText(PlayerText(value).c_str(), false);
  return nullptr;
}

// ---- Lists and combo boxes

namespace {

// A font held in the bold slot.
CAbcFont* HoldBoldFont(const CUIControl* control, CAbcFont* font) {
  if (!font) return nullptr;
  Held* held = HeldFor(control);
  if (!held) {
    GiveBack(RES_PAGE_FONT, font);
    return nullptr;
  }
  GiveBack(RES_PAGE_FONT, held->boldFont);
  held->boldFont = font;
  return font;
}

// The fraction is cut off, so a line height of 17.8 gives 17. The caller clamps the result to 1 to
// 0x7FFF so that it fits an s16.
s32 FontLineHeight(CAbcFont* font) {
  AbcFontMetrics metrics;
  font->GetMetrics(metrics);
  return s32(metrics.metric[0]);
}

}  // namespace

Result ReadListObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  CUISList* list = Prepare<CUISList>(
      object, [parent] { return new CUISList(parent, nullptr, kStyleVisible, 0, 0, 0, 0, 0); });
  if (!list) return *object ? BADPARAMS : NOTENOUGHMEM;
  if (Result r = ControlSteps(list, loader)) return r;
  // A list marked neither icon-only nor text-only gets both bits, which makes it show icons and
  // text.
  u32 add = kStyleTransparent;
  if (!list->HasStyle(kListIconOnly) && !list->HasStyle(kListTextOnly))
    add |= kListIconOnly | kListTextOnly;
  u32 remove = 0;
  if (list->HasStyle(kListSelImage)) {
    // The painters keep drawing selected icons from their right halves.
    list->SetSelImage(true);
    remove |= kListSelImage;
  }
  if (list->HasStyle(kListIconsOnTop)) {
    list->UseIconsOnTopPainters();
    remove |= kListIconsOnTop;
  } else {
    list->UseIconLeftPainters();
  }
  list->ModifyStyle(add, remove, false);
  if (list->HasStyle(kListSingle))
    list->SetItemWidth(s16(list->Bounds().Width() - list->GetHGap()));

  static const char* const kParts[3] = {"Selected", "Rollover", "Focus"};
  for (s32 s = kItemSelected; s < kItemStates; ++s) list->SetTextColor(s, Color{255, 255, 255, 255});
  // A state is a set of bits, and its keys join the names of the bits set: selected with focus
  // reads SelectedFocusFontColor and SelectedFocusBkColor, and state 0 reads plain FontColor and
  // BkColor. The white set above remains for selected states without a key.
  for (s32 s = 0; s < kItemStates; ++s) {
    std::string key;
    for (int bit = 0; bit < 3; ++bit)
      if (s & (kItemSelected >> bit)) key += kParts[bit];
    u32 value;
    if (loader.ReadColor((key + "FontColor").c_str(), value))
      list->SetTextColor(s, Color::FromValue(value));
    if (loader.ReadColor((key + "BkColor").c_str(), value))
      list->SetBkColor(s, Color::FromValue(value));
  }
  // Starting from the list's present offsets means that a missing key changes nothing.
  s16 textOffset = list->GetTextOffset(), iconOffset = list->GetIconOffset();
  loader.ReadInt16("TextOffs", textOffset);
  loader.ReadInt16("IconOffs", iconOffset);
  list->SetOffsets(iconOffset, textOffset);

  void* loaded = nullptr;
  if (!loader.ReadResource("Font", RES_PAGE_FONT, &loaded)) return Discard(object, INVALIDFORMAT);
  CAbcFont* font = HoldFont(list, static_cast<CAbcFont*>(loaded));
  if (!font) return Discard(object, NOTENOUGHMEM);
  list->SetFont(font);
  loaded = nullptr;
  // The bold font is optional and has its own slot, since recording it as the normal font would
  // give that one back while the list still uses it.
  if (loader.ReadResource("BoldFont", RES_PAGE_FONT, &loaded))
    list->SetBoldFont(HoldBoldFont(list, static_cast<CAbcFont*>(loaded)));
  s32 scrollId;
  if (loader.ReadIdRef("ScrollID", scrollId)) list->SetScrollId(scrollId);
  // A list needs an item size to lay anything out: FIXED lists take the font's line height,
  // and so does any list the layout gives no other height; the width defaults to the list's.
  if (list->HasStyle(kListFixed) || list->GetItemHeight() <= 0)
    list->SetItemHeight(s16(std::clamp(FontLineHeight(font), 1, 0x7FFF)));
  // A gap wider than the list still leaves an item width of 1: width 10 and gap 12 give -2, raised
  // to 1.
  if (list->GetItemWidth() <= 0)
    list->SetItemWidth(s16(std::max(list->Bounds().Width() - list->GetHGap(), 1)));
  list->SetCount(list->GetCount(), false);
  return nullptr;
}

Result ReadComboboxObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  CUIComboBox* combo =
      Prepare<CUIComboBox>(object, [parent] { return new CUIComboBox(parent); });
  if (!combo) return *object ? BADPARAMS : NOTENOUGHMEM;
  if (Result r = ControlSteps(combo, loader)) return r;
  ComboLook look;
  auto color = [&loader](const char* key, Color fallback) {
    u32 value;
    return loader.ReadColor(key, value) ? Color::FromValue(value) : fallback;
  };
  look.back = color("BkColor", Color{255, 255, 255, 255});
  look.text = color("TextColor", Color{0, 0, 0, 255});
  look.selText = color("SelColor", Color{255, 255, 255, 255});
  look.selBack = color("SelBgColor", Color{0, 0, 0, 255});
  // The order matters: sides 1 and 2 fall back to the background, then 3 to side 1 and 4 to side
  // 2. Giving just the first two keys therefore colours all four sides.
  look.frame[0] = color("FrameColor1", look.back);
  look.frame[1] = color("FrameColor2", look.back);
  look.frame[2] = color("FrameColor3", look.frame[0]);
  look.frame[3] = color("FrameColor4", look.frame[1]);

  void* loaded = nullptr;
  // From here on errors leave the combo box with the caller, and what has been loaded stays in its
  // record until the control is released.
  if (!loader.ReadResource("Font", RES_PAGE_FONT, &loaded)) return INVALIDFORMAT;
  look.font = HoldFont(combo, static_cast<CAbcFont*>(loaded));
  if (!look.font) return NOTENOUGHMEM;
  struct Image {
    const char* key;
    CBitmap** out;
    Point* point;
  } images[] = {{"ButtonImage", &look.button, &look.buttonKey},
                {"ScrollUpImage", &look.scrollUp, &look.scrollUpKey},
                {"ScrollDownImage", &look.scrollDown, &look.scrollDownKey},
                {"ScrollBack", &look.track, &look.trackKey},
                {"ThumbImage", &look.thumb, &look.thumbKey}};
  int slot = 0;
  // All five images are required. Each takes the next slot, so the table can have no more rows
  // than the record has slots.
  for (Image& image : images) {
    CBitmap* bitmap = nullptr;
    Point key{kNoKey, kNoKey};
    if (!loader.ReadImage(image.key, &bitmap, key)) return INVALIDFORMAT;
    if (!(*image.out = HoldImage(combo, slot++, bitmap))) return NOTENOUGHMEM;
    *image.point = key;
  }
  // Without dividers the track's middle third is the band that stretches.
  const s32 trackHeight = look.track->GetHeight();
  // For a track 32 pixels high, tileY1 is 10 and tileY2 is 32 - 20 = 12, the rows left between the
  // two end thirds. Each key replaces its own value only.
  look.tileY1 = u32(trackHeight / 3);
  look.tileY2 = u32(trackHeight - 2 * (trackHeight / 3));
  loader.ReadUInt32("TileY1", look.tileY1);
  loader.ReadUInt32("TileY2", look.tileY2);
  if (Result r = combo->Build(look)) return r;
  // Success from Build is not enough: the list, text field and drop button must all exist.
  return combo->GetList() && combo->GetTextField() && combo->GetDropButton() ? nullptr
                                                                             : INVALIDFORMAT;
}

// ---- Rich text

namespace {

constexpr u32 kTextExValueSize = 2048;  // bytes of the Text value
// The Text value itself has at most 2047 bytes, but its translation may be longer, so the
// character limit is applied after translating.
constexpr s32 kTextExChars = 4096;      // characters with the terminator

}  // namespace

Result ReadTextExObject(CWindow** object, CWindow* parent, UIControlLoader& loader) {
  if (!object) return BADPARAMS;
  CUITextEx* text = Prepare<CUITextEx>(
      object, [parent] { return new CUITextEx(parent, nullptr, kStyleVisible, 0, 0); });
  if (!text) return *object ? BADPARAMS : NOTENOUGHMEM;
  if (Result r = ControlSteps(text, loader)) return r;
  void* loaded = nullptr;
  if (!loader.ReadResource("Font", RES_PAGE_FONT, &loaded)) return Discard(object, INVALIDFORMAT);
  CAbcFont* font = HoldFont(text, static_cast<CAbcFont*>(loaded));
  if (!font) return Discard(object, NOTENOUGHMEM);
  text->SetFont(font);
  char value[kTextExValueSize];
  // A missing Text is no error: the control stays, with its font and no text.
  if (loader.GetValue("Text", value, sizeof value)) return nullptr;
  std::string shown = value;
  // Only translation happens here; a backslash followed by n is not turned into a line break as
  // PlayerText does.
  if (KOB::IsBracketedText(shown)) KOB::Translate(shown, value);
  // At most kTextExChars characters reach the control.
  const s32 count = std::min(Utf8Length(shown.c_str()), kTextExChars - 1);
  // One extra element holds the terminator. An empty text skips the conversion and passes just
  // that terminator.
  std::vector<char16_t> wide(size_t(count) + 1);
  if (count > 0 && !Utf8ToWide(wide.data(), count, shown.c_str(), count)) return BADPARAMS;
  wide[size_t(count)] = 0;
  return text->SetTextW(wide.data(), false);
}

}  // namespace DOKA
