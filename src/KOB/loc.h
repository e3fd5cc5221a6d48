// Translated texts: bracketed texts "[[id][default][context]]" looked up in the current language's
// table with a secondary (world) table as fall-back, positional parameters, composite messages,
// and the translation tables with their file format (*.trans.xml).
#pragma once
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "KOB/crDebug.h"

namespace KOB {

extern Debug::Category g_CatLoc;

// The character that may stand in front of another one to exempt it (0x7F).
constexpr char kEscapeMarker = '\x7F';

struct TranslationEntry {
  std::string original;  // the source-language text
  std::string trans;     // returned by lookups
  std::string context;
  std::string file;  // where the text was found
  std::string line;
  std::string trans2;  // returned while the variant flag is set
};
// By id, in byte order.
using TranslationMap = std::map<std::string, TranslationEntry>;

// Tables are deleted through their concrete type.
class ITranslationTable {
 public:
  // True when the text is bracketed and its id is in the table.
  virtual bool Contains(const std::string& text) = 0;
  // The entry's translation, or the default text when the id is missing. A text that is not
  // bracketed is logged and comes back as "[[NOT_IN_BRACKETS][" text "][]]".
  virtual void Translate(std::string& out, const std::string& text) = 0;
  virtual void Translate(std::string& out, const char* text) = 0;
  // Translates the format with this table and puts in the parameters: "%dN" and "%rN" as they
  // are, "%sN" translated, "%%" a percent sign. A parameter that was not given reads as "".
  virtual void Format(std::string& out, const char* format,
                      const std::vector<std::string>& params) = 0;
  virtual void SetVariant(bool variant) = 0;

 protected:
  ~ITranslationTable() = default;
};

class CTranslationTable final : public ITranslationTable {
 public:
  CTranslationTable() = default;
  // Reads the file; a missing file gives an empty table, a malformed one throws its XML error.
  explicit CTranslationTable(const char* path);

  bool Contains(const std::string& text) override;
  void Translate(std::string& out, const std::string& text) override;
  void Translate(std::string& out, const char* text) override;
  void Format(std::string& out, const char* format,
              const std::vector<std::string>& params) override;
  void SetVariant(bool variant) override { m_Variant = variant; }

  // Adds the entries of another file whose ids the table lacks. The file is read whole first:
  // a malformed file adds nothing and throws.
  void Merge(const char* path);

  TranslationMap& GetMap() { return m_Map; }

 private:
  TranslationMap m_Map;
  bool m_Variant = false;
};

// Reads a *.trans.xml file into the map (emptied first): every "entry" element wherever it
// stands; values unescaped once; an empty trans2 becomes "*" trans "*"; the last entry of an id
// wins. A missing file leaves the map empty.
void LoadTranslationMap(TranslationMap& out, const char* path);

bool IsBracketedText(const std::string& text);
std::string GetBracketedId(const std::string& text);       // "" when not bracketed
std::string GetBracketedDefault(const std::string& text);  // the whole text when not bracketed
std::string GetBracketedContext(const std::string& text);  // the whole text when not bracketed
// True when every character is a digit, punctuation, a blank or a line break; the character
// behind an escape marker is not examined; characters outside ASCII count as letters.
bool HasNoLetters(const std::string& text);
// Without letters: the text with its escape markers removed; otherwise the text unchanged.
std::string StripEscapeMarkers(const std::string& text);

// Through the current table, or the secondary one when only that has the id.
void TranslateString(std::string& out, const std::string& text);
void Translate(std::string& out, const char* text);

// Formats through the global tables. How many parameters are taken is read from the format as
// given (the highest "%" number; none at all after a bad "%" sequence); parameters the caller
// did not pass read as "".
void FormatTranslated(std::string& out, const char* format, const std::vector<std::string>& params);
// The script form: every parameter a text.
inline void FormatTranslatedStrings(std::string& out, const char* format,
                                    const std::vector<std::string>& params) {
  FormatTranslated(out, format, params);
}

namespace LocDetail {
inline std::string ToParam(const char* s) { return s ? s : ""; }
inline std::string ToParam(const std::string& s) { return s; }
template <class T>
requires std::is_integral_v<T> std::string ToParam(T v) { return std::to_string(v); }
}  // namespace LocDetail

// Typed parameters in order: integers as decimal text, texts copied.
template <class... Args>
requires(sizeof...(Args) > 0) void FormatTranslated(std::string& out, const char* format,
                                                    const Args&... args) {
  FormatTranslated(out, format, std::vector<std::string>{LocDetail::ToParam(args)...});
}

// A message stored as its bracketed format and its parameters joined by "@@@", translated in the
// language of the moment; "%d" in the stored format reads as "%r". At most six parameters.
void TranslateComposite(std::string& out, const std::string& composite);

void SetTranslationVariant(bool variant);
bool GetTranslationVariant();

// (Re)loads "CurrentLanguage/game.trans.xml" with "CurrentLanguage/ChallengeMaps.trans.xml"
// merged in. The new table replaces the current one only once it is complete; failures are
// dropped and leave the table there was.
void LoadTranslationTables();
// The secondary table of a world folder ("…/Name/"): "CurrentLanguage/Name.trans.xml". A parse
// failure propagates and leaves the old secondary table in place.
void LoadSecondaryTranslationTable(const std::string& folder);
void UnloadTranslationTables();
// Writes the map as a *.trans.xml file; empty trans2 fields of the map are filled first. Every
// text that XML can hold reads back unchanged through LoadTranslationMap.
void WriteTranslationTable(const char* path, TranslationMap& map);

}  // namespace KOB
