// Dialog layout files: an INI document names a dialog's own section, its parameters and its list
// of child objects. UIControlLoader reads one object section at a time (with a one-level template,
// parameters between percent signs and integer expressions between # marks), parses typed values
// and builds each object through the reader of its type, found in a type table.
#pragma once
#include <string>
#include <vector>

#include "DOKA/uiObject.h"
#include "DOKA/uiRect.h"

namespace DOKA {

using KOB::u32;

class CBitmap;
class CHashIni;
struct IniSection;
class CRL;
class CUIControl;
class CUIDialog;
class CWindow;
class UIControlLoader;

// Frees what a reader loaded for a control (the same type as in uiControl.h).
using ControlReleaseFunc = void (*)(CUIControl* control);

// A style-name table row; tables end with a row whose name is null.
struct UIStyleName {
  const char* name;
  u32 value;
};

// Builds the object of one type. With *object null it creates the object as a child of parent and
// stores it; otherwise it configures the object that is there. A reader that fails after creating
// its object may delete it and set *object to null.
using UIReaderFunc = Result (*)(CWindow** object, CWindow* parent, UIControlLoader& loader);

// A type-table row; tables end with a row whose name is null. The first row whose name matches
// (without ASCII case) wins. release is stored in every control the reader creates; styles parses
// the object's Style.
struct UITypeEntry {
  const char* name;
  UIReaderFunc reader;
  ControlReleaseFunc release;
  const UIStyleName* styles;
};

// The style-name tables. In layout files bit 0x2 means hidden (the window keeps it as visible).
extern const UIStyleName UIWindowStyles[];
extern const UIStyleName UIControlStyles[];
extern const UIStyleName UIDialogStyles[];
extern const UIStyleName UIButtonStyles[];
extern const UIStyleName UIScrollStyles[];
extern const UIStyleName UIListStyles[];
extern const UIStyleName UITextWStyles[];
extern const UIStyleName UITextExStyles[];
extern const UIStyleName UIComboboxStyles[];

// The standard type table: every standard type name in its place, with its reader and release
// function (uiReaders.h); rows of controls this library does not have yet get theirs through
// RegisterControlReader. A row without a reader makes CreateObject answer NOTIMPLEMENTED. Room
// for kControlTypesCapacity rows with the closing one.
constexpr u32 kControlTypesCapacity = 40;
extern UITypeEntry UIControlTypes[kControlTypesCapacity];

// Gives the row named type (without ASCII case) its reader and release function, and its style
// table when styles is not null; without such a row a new row is added before the closing one
// (styles null: the Control table). The name must outlive the table. BADPARAMS without a name or
// reader; BUFFERTOOSMALL when the table (capacity rows, the closing one included) is full.
Result RegisterControlReader(UITypeEntry* table, u32 capacity, const char* type,
                             UIReaderFunc reader, ControlReleaseFunc release,
                             const UIStyleName* styles = nullptr);
// The same on UIControlTypes.
Result RegisterControlReader(const char* type, UIReaderFunc reader, ControlReleaseFunc release,
                             const UIStyleName* styles = nullptr);

// Typed value parsers. Numbers are "0x" and hexadecimal digits or decimal digits after blanks;
// text after a number is ignored; a value out of the type's range fails. A parser of several
// items stores them in order up to the first that fails; a failed single value leaves out as it
// was.
//
// The next item of text into out: blanks and tabs before it skipped, ended before ',' or ';'
// (consumed) or at the end, blanks inside and after it kept; text then skips blanks and tabs.
// False when the item did not fit capacity bytes (out holds its start).
bool NextToken(const char*& text, char* out, u32 capacity);
bool ParseUInt32(const char* text, u32& out);
// Decimal numbers may carry a sign; hexadecimal ones give the bit pattern.
bool ParseInt32(const char* text, s32& out);
bool ParseInt16(const char* text, s16& out);
// Unsigned, below 256.
bool ParseByte(const char* text, u8& out);
bool ParsePoint(const char* text, Point& out);
// left, top, right, bottom.
bool ParseRect(const char* text, Rect& out);
// "r, g, b[, a]" as 0xAARRGGBB (alpha 255 when absent); 0x01000000 when r, g or b fails. Always
// true.
bool ParseColor(const char* text, u32& out);
// Items set the bits of the last name of the table that matches (without ASCII case) or of a
// number; an item starting with '!' clears them. Unknown items are logged and skipped. True.
bool ParseStyle(const char* text, const UIStyleName* names, u32& style);

class UIControlLoader {
 public:
  // The buffer size of every value the readers read; raw values are at most this less one long.
  static constexpr u32 kValueSize = 512;
  // Parameters nested deeper than this, or a parameter inside its own value, are INVALIDFORMAT;
  // so is a value that needs more substitutions than kMaxSubstitutions.
  static constexpr u32 kMaxParamDepth = 16;
  static constexpr u32 kMaxSubstitutions = 4096;

  UIControlLoader() = default;
  // Releases the template documents.
  ~UIControlLoader();
  UIControlLoader(const UIControlLoader&) = delete;
  UIControlLoader& operator=(const UIControlLoader&) = delete;

  // Takes the document (not owned), clears every other field, then selects the parameters and
  // the object section; their results are not reported.
  void Init(CHashIni* document, const char* paramsSection, const char* objectSection);
  // Null or empty: no parameters. UNKNOWNERROR without document; NOTFOUND for a missing section
  // or template section; a template file that cannot be loaded gives the loader's error.
  Result SetParamsSection(const char* name);
  // Selects the object section and its Template ("section" or "file, section"). UNKNOWNERROR
  // without document or name; NOTFOUND for a missing section, template section or template file.
  Result SetSection(const char* name);
  // The key's value from the object section, else from its template, expanded into buffer. An
  // expanded value is stored back in the object section under ";" and the key. UNKNOWNERROR
  // without document or section; BADPARAMS without buffer or capacity; NOTFOUND;
  // BUFFERTOOSMALL; INVALIDFORMAT for a bad expression or parameter cycle.
  Result GetValue(const char* key, char* buffer, u32 capacity);

  // GetValue and the parser of the same name; true when found and parsed, out unchanged
  // otherwise.
  bool ReadUInt32(const char* key, u32& out);
  bool ReadInt32(const char* key, s32& out);
  bool ReadInt16(const char* key, s16& out);
  bool ReadByte(const char* key, u8& out);
  bool ReadPoint(const char* key, Point& out);
  bool ReadRect(const char* key, Rect& out);
  bool ReadColor(const char* key, u32& out);
  // ParseStyle with the style table of the current type row.
  bool ReadStyle(const char* key, u32& style);
  // The value loaded as a resource of the type through the global resource loader.
  bool ReadResource(const char* key, u32 type, void** out);
  // The value loaded as an image with options; keyPixel takes the point after the first comma.
  bool ReadImage(const char* key, CBitmap** out, Point& keyPixel);
  // A number is the id; otherwise the value names an object section whose Id is read.
  bool ReadIdRef(const char* key, s32& out);
  // Forgets the selected templates and releases the template files loaded (each file is loaded
  // once until then).
  void ReleaseTemplates();

  // Reads Type and runs the reader of its row. BADPARAMS without document, section or table;
  // NOTFOUND without Type or row; NOTIMPLEMENTED for a row without reader.
  static Result CreateObject(CWindow** object, CWindow* parent, UIControlLoader& loader,
                             const UITypeEntry* types);
  // Creates every object the section lists, in file order, as children of parent; a failing
  // object does not stop the others. A listed name without a section is skipped and added to
  // GetMissingObjects. The result is the error of the last object that failed, or null.
  static Result CreateObjects(CWindow* parent, UIControlLoader& loader, const char* objectsSection,
                              const UITypeEntry* types);
  // Configures the dialog from the selected section, then creates the children of its Objects
  // section. The debug flag is restored afterwards and the template documents released.
  static Result CreateDialogObjects(CWindow* dialog, UIControlLoader& loader,
                                    const UITypeEntry* types);

  // The standard readers, which readers of other types build on.
  static Result ReadWindow(CWindow** object, CWindow* parent, UIControlLoader& loader);
  static Result ReadControl(CWindow** object, CWindow* parent, UIControlLoader& loader);
  static Result ReadDialog(CWindow** object, CWindow* parent, UIControlLoader& loader);
  // Their steps on an existing object: Style and Rect or RectWH (relative to the parent);
  // the control keys (release function of the type row, HAlign, VAlign, HelpText, Id, TargetId,
  // UserData); the dialog keys (MinSize, MaxSize, Focus, Esc, Enter, Debug).
  Result ReadWindowKeys(CWindow* window);
  Result ReadControlKeys(CUIControl* control);
  Result ReadDialogKeys(CUIDialog* dialog);

  // Integer expression of numbers and left/top/right/bottom/width/height/id(section), operators
  // + - * / % | & from left to right. INVALIDFORMAT.
  Result EvalExpression(const char* text, s32& out) const;

  CHashIni* GetDocument() const { return m_Document; }
  // The selected object section's name, or null.
  const char* GetSection() const;
  const UITypeEntry* GetTypeRow() const { return m_TypeRow; }
  // The names that objects sections listed without a section of their own since Init, in file
  // order: a file that lost them (cut short) builds without them.
  const std::vector<std::string>& GetMissingObjects() const { return m_MissingObjects; }

  // The process-wide debug switch: expanded values and failed lookups are logged.
  static bool IsDebug();
  static void SetDebug(bool on);

 private:
  Result Expand(char* buffer, u32 capacity) const;
  Result ExpandParams(char* buffer, u32 capacity, bool& stopped) const;
  Result ExpandExpressions(char* buffer, u32 capacity) const;
  const char* FindParam(const char* name) const;
  Result SelectTemplate(const char* value, CHashIni*& document, const IniSection*& section);
  // The value of the key in the section of the document, or null.
  static const char* ValueIn(const CHashIni* document, const IniSection* section,
                             const char* key);
  Result LoadTemplateFile(const char* file, CHashIni*& document);
  bool RectOf(const char* section, Rect& out) const;
  bool IdOf(const char* section, s32& out) const;

  CHashIni* m_Document = nullptr;
  const IniSection* m_Section = nullptr;
  CHashIni* m_TemplateDocument = nullptr;  // one of the template files, or null
  const IniSection* m_TemplateSection = nullptr;
  const IniSection* m_ParamsSection = nullptr;
  CHashIni* m_ParamsTemplateDocument = nullptr;
  const IniSection* m_ParamsTemplateSection = nullptr;
  const UITypeEntry* m_TypeRow = nullptr;
  std::vector<std::string> m_MissingObjects;

  // Template files loaded so far, each once per file name and resource loader; released by
  // ReleaseTemplates. A loader with a file owner uses the owner's files.
  struct TemplateFile {
    std::string name;
    CRL* resources;
    CHashIni* document;
  };
  std::vector<TemplateFile> m_Files;
  UIControlLoader* m_FileOwner = nullptr;
};

}  // namespace DOKA
