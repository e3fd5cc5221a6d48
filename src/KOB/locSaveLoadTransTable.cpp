// Reading and writing translation tables (*.trans.xml).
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
    w->AddAttribute(n.id, id);
    w->AddAttribute(n.original, e.original);
    w->AddAttribute(n.trans, e.trans);
    w->AddAttribute(n.trans2, e.trans2);
    w->AddAttribute(n.context, e.context);
    w->AddAttribute(n.file, e.file);
    w->AddAttribute(n.line, e.line);
    w->EndElement();
  }
  w->EndElement();
  w->Close();
}

}  // namespace KOB
