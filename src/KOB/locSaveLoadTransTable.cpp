// Reading and writing translation tables (*.trans.xml).
#include <cstring>
#include <string>

#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "KOB/loc.h"

namespace KOB {

namespace {

struct Names {
  Atom entry{"entry"}, id{"id"}, original{"original"}, trans{"trans"}, trans2{"trans2"},
      context{"context"}, file{"file"}, line{"line"};
};

const Names& GetNames() {
  static const Names names;
  return names;
}

[[maybe_unused]] const bool g_NamesMade = (GetNames(), true);

class CTranslationTableLoader : public IXmlReader {
 public:
  explicit CTranslationTableLoader(TranslationMap& map) : m_Map(map) {}

  void OnElementStart(IXmlElement* element) override {
    const Names& n = GetNames();
    Atom name;
    element->GetName(name);
    if (name != n.entry) return;
    // Each value is unescaped exactly once: a second pass would turn an escaped backslash into
    // the start of another sequence.
    auto read = [&](const Atom& attribute) {
      const char* v = element->GetAttribute(attribute);
      return XmlUnescape(v ? v : "");
    };
    const std::string id = read(n.id);
    TranslationEntry e;
    e.original = read(n.original);
    e.trans = read(n.trans);
    e.trans2 = read(n.trans2);
    e.context = read(n.context);
    e.file = read(n.file);
    e.line = read(n.line);
    if (e.trans2.empty()) e.trans2 = "*" + e.trans + "*";
    auto it = m_Map.find(id);
    if (it != m_Map.end()) {
      KOB_ERROR(Debug::g_CatDebug, "Translation Error : id(%s) duplication for '%s and '%s'",
                id.c_str(), it->second.trans.c_str(), e.trans.c_str());
      it->second = std::move(e);
    } else {
      m_Map.emplace(id, std::move(e));
    }
  }
  void OnElementEnd(IXmlElement*) override {}

 private:
  TranslationMap& m_Map;
};

// The attribute value, escaped, for a reader that decodes it once with XmlUnescape. Two things
// XmlEscape alone loses are kept: a tab (an XML reader turns a literal one into a blank) goes as
// a character reference, and an '&' that would start one of XmlUnescape's sequences is followed
// by a backslash pair that XmlUnescape drops, so the sequence stays text.
std::string EscapeValue(const std::string& text) {
  static const char* const kSequences[] = {"&lt;", "&gt;", "&amp;", "&apos;", "&quot;"};
  std::string out;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\t' && c != '&') continue;
    out += XmlEscape(text.substr(from, i - from).c_str());
    from = i + 1;
    if (c == '\t') {
      out += "&#9;";
      continue;
    }
    out += "&amp;";
    for (const char* seq : kSequences)
      if (text.compare(i, std::strlen(seq), seq) == 0) {
        out += "\\-";
        break;
      }
  }
  out += XmlEscape(text.substr(from).c_str());
  return out;
}

void WriteValue(IXmlWriter* w, const Atom& name, const std::string& value) {
  const std::string attribute =
      " " + std::string(name.GetText()) + "=\"" + EscapeValue(value) + "\"";
  w->WriteRaw(attribute.c_str());
}

}  // namespace

void LoadTranslationMap(TranslationMap& out, const char* path) {
  out.clear();
  if (!FS::Exists(path)) return;
  RCPtr<IBlock> file;
  FS::OpenFile(file, path, FS::OPEN_READ);
  TranslationMap map;
  CTranslationTableLoader loader(map);
  RCPtr<IXmlParser> parser;
  CreateXmlParser(parser);
  parser->Parse(file, &loader);
  out = std::move(map);
}

void WriteTranslationTable(const char* path, TranslationMap& map) {
  const Names& n = GetNames();
  RCPtr<IXmlWriter> w;
  CreateXmlWriterFile(w, path);
  w->WriteHeader();
  w->WriteRaw("<?xml-stylesheet type=\"text/xsl\" href=\"\"?>\n");
  w->StartElement("table");
  for (auto& [id, e] : map) {
    if (e.trans2.empty()) e.trans2 = "*" + e.trans + "*";
    w->StartElement(n.entry);
    WriteValue(w.Get(), n.id, id);
    WriteValue(w.Get(), n.original, e.original);
    WriteValue(w.Get(), n.trans, e.trans);
    WriteValue(w.Get(), n.trans2, e.trans2);
    WriteValue(w.Get(), n.context, e.context);
    WriteValue(w.Get(), n.file, e.file);
    WriteValue(w.Get(), n.line, e.line);
    w->EndElement();
  }
  w->EndElement();
  w->Close();
}

}  // namespace KOB
