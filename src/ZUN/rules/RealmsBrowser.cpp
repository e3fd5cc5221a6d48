// Reading the proper names and a world's realm list.
#include "ZUN/rules/RealmsBrowser.h"

#include <array>
#include <cstring>
#include <exception>

#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatRealms("realms_browser", true, 0);

// The list elements in type-number order.
constexpr const char* kListNames[ProperNames::kListCount] = {
    "malenames", "malesecondnames", "femalenames", "femalenamesecond",
    "titles",    "housenames",      "houselevels"};

// A function-local static is built on first use, so the lists work even when called while other
// files' globals are still being initialised.
std::array<std::vector<std::string>, ProperNames::kListCount>& Lists() {
  static std::array<std::vector<std::string>, ProperNames::kListCount> lists;
  return lists;
}

// Type 50000 maps to index 0 and 50006 to 6; 49999 and 50007 give null, which GetCount turns into
// 0 and GetName into an empty text.
const std::vector<std::string>* ListOf(s32 type) {
  const s32 i = type - ProperNames::kFirstType;
  return i >= 0 && i < ProperNames::kListCount ? &Lists()[std::size_t(i)] : nullptr;
}

class NamesReader : public KOB::IXmlReader {
 public:
  void OnElementStart(KOB::IXmlElement* e) override {
    KOB::IXmlElement* parent = e->GetParent();
    if (!parent || std::strcmp(e->GetNameString(), "name") != 0) return;
    for (s32 i = 0; i < ProperNames::kListCount; ++i) {
      if (std::strcmp(parent->GetNameString(), kListNames[i]) != 0) continue;
      // A name without a text still takes a place, so indexes follow the order of the name
      // elements in the file.
      const char* text = e->GetAttribute(KOB::Atom("text"));
      Lists()[std::size_t(i)].push_back(text ? text : "");
      return;
    }
  }
  void OnElementEnd(KOB::IXmlElement*) override {}
};

}  // namespace

void ProperNames::Load(const char* path) {
  try {
    KOB::RCPtr<KOB::IXmlParser> parser;
    KOB::CreateXmlParser(parser);
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    NamesReader reader;
    parser->Parse(block, &reader);
  } catch (const KOB::ExCritical&) {
    // Critical errors leave Load. This handler stands first because handlers are tried in order
    // and those below swallow what they catch.
    throw;
  } catch (const KOB::Exception&) {
  } catch (const std::exception&) {
  }
}

void ProperNames::Clear() {
  for (auto& list : Lists()) list.clear();
}

s32 ProperNames::GetCount(s32 type) {
  const std::vector<std::string>* list = ListOf(type);
  return list ? s32(list->size()) : 0;
}

// The reference points into the list, so a later Load or Clear can leave it dangling; copy the
// text to keep it.
const std::string& ProperNames::GetName(s32 type, s32 index) {
  static const std::string empty;
  const std::vector<std::string>* list = ListOf(type);
  if (!list || index < 0 || std::size_t(index) >= list->size()) return empty;
  return (*list)[std::size_t(index)];
}

// Stays outside the unnamed namespace because RealmsList names ZUN::CBReader as its friend, and
// appending to m_Entries depends on that. The default id is only remembered here, as its element
// may come before the realm it names.
class CBReader : public KOB::IXmlReader {
 public:
  CBReader(std::string folder, RealmsList& list) : m_Folder(std::move(folder)), m_List(list) {}
  void OnElementStart(KOB::IXmlElement* e) override;
  void OnElementEnd(KOB::IXmlElement*) override {}
  const KOB::Atom& GetDefault() const { return m_Default; }

 private:
  std::string m_Folder;
  RealmsList& m_List;
  KOB::Atom m_Default;
};

// A realm with a missing name, folder or description is logged and skipped, and parsing goes on
// with the next element.
void CBReader::OnElementStart(KOB::IXmlElement* e) {
  const char* name = e->GetNameString();
  if (!std::strcmp(name, "default")) {
    const char* realm = e->GetAttribute(KOB::Atom("realm"));
    m_Default = KOB::Atom(realm ? realm : "");
    return;
  }
  if (std::strcmp(name, "realm") != 0) return;
  const char* id = e->GetAttribute(KOB::Atom("name"));
  if (!id || !*id) {
    KOB_ERROR(g_CatRealms, "Realm name not set");
    return;
  }
  // With the list folder "worlds/a", a dir of "north" gives "worlds/a/north".
  const char* dir = e->GetAttribute(KOB::Atom("dir"));
  // Without a list folder the realm's folder is its "dir" alone, never an absolute path.
  const std::string folder = m_Folder.empty() ? std::string(dir ? dir : "")
                                              : m_Folder + "/" + (dir ? dir : "");
  // A folder that would leave its mount counts as missing.
  if (!KOB::FS::IsSafePath(folder.c_str()) || !KOB::FS::Exists(folder.c_str())) {
    KOB_ERROR(g_CatRealms, "Realm directory does not exist: %s", folder.c_str());
    return;
  }
  const char* desc = e->GetAttribute(KOB::Atom("desc"));
  if (!desc || !*desc) {
    KOB_ERROR(g_CatRealms, "Realm description not set");
    return;
  }
  // Duplicate ids are not filtered out; FindById and the default selection take the first match.
  m_List.m_Entries.push_back({KOB::Atom(id), folder, desc});
}

// Opening and parsing have separate handlers, so the log tells which step failed. The result does
// not affect IsLoaded, which only Reset and Clear change.
bool RealmsList::Load(const char* path) {
  if (!path || !KOB::FS::IsSafePath(path) || !KOB::FS::Exists(path)) {
    KOB_ERROR(g_CatRealms, "Realms xml file does not exist: %s\n", path ? path : "");
    return false;
  }
  std::string folder, file;
  KOB::FS::SplitPath(path, folder, file);
  // Created outside both try blocks because the parse handler asks it for the error text and
  // position.
  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  KOB::RCPtr<KOB::IBlock> block;
  try {
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatRealms, "Error opening realms xml file: %s, file: %s, line %d\n", path,
              e.GetFile(), int(e.GetLine()));
    return false;
  }
  CBReader reader(folder, *this);
  try {
    parser->Parse(block, &reader);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::XML::ExXmlException&) {
    const char* text = parser->GetErrorString();
    KOB_ERROR(g_CatRealms, "Error parsing %s: (%d : %d) : %s\n", path, parser->GetErrorLine(),
              parser->GetErrorColumn(), text ? text : "");
    return false;
  } catch (const KOB::Exception& e) {
    KOB_ERROR(g_CatRealms, "Unspecified error while parsing %s file: %s, line: %d", path,
              e.GetFile(), int(e.GetLine()));
    return false;
  } catch (const std::exception& e) {
    KOB_ERROR(g_CatRealms, "Unspecified error while parsing %s file: %s", path, e.what());
    return false;
  }
  // Runs after parsing, when the default id and the entries are complete. With entries a, b, c and
  // default c the index becomes 2; without a match it keeps its earlier value.
  for (std::size_t i = 0; i < m_Entries.size(); ++i) {
    if (m_Entries[i].id == reader.GetDefault()) {
      m_Current = s32(i);
      break;
    }
  }
  return true;
}

// The result points into m_Entries, so it must not be kept across a Load or Clear.
const RealmEntry* RealmsList::FindById(const KOB::Atom& id) const {
  for (const RealmEntry& e : m_Entries)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace ZUN
