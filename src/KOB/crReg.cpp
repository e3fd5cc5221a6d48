/*
 * Keeps registry keys in one text file per root. A key object holds only its root and path: each
 * read or write loads the whole file into a Store, works on that copy and, when something changed,
 * writes the whole file back. Open must succeed before values can be set, since a key with an
 * empty path refuses them. Section names are compared with ASCII case folded, value names exactly.
 */
#include "KOB/crReg.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/plFile.h"
#include "platform/plSystem.h"

namespace KOB {

namespace {

std::string g_UserFile, g_MachineFile;

std::string RootFile(RegKey::Root root) {
  if (root == RegKey::CURRENT_USER)
    return g_UserFile.empty() ? Platform::GetConfigFolder() + "/brosklen-games/registry.ini"
                              : g_UserFile;
  return g_MachineFile.empty() ? "/etc/xdg/brosklen-games/registry.ini" : g_MachineFile;
}

// Key names ignore ASCII case, as the registry does.
std::string Fold(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

// Values may hold any byte but a line break must not end the entry: escape '\\', '\n', '\r'.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Undoes Escape in one pass, so an escaped backslash followed by a plain n comes back as those two
// characters and not as a line break. An unknown escape gives its second character, and a lone
// backslash at the end stays.
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;  // "@" is the unnamed value
};

struct Store {
  std::vector<Section> sections;

  // The first section with the name wins if the file repeats it. The pointer is good only until
  // sections grows.
  Section* Find(const std::string& path) {
    const std::string key = Fold(path);
    for (Section& s : sections)
      if (Fold(s.name) == key) return &s;
    return nullptr;
  }

  // A key exists when it has a section or a sub-key has one.
  bool HasKey(const std::string& path) {
    // The backslash in the prefix keeps siblings apart: for "Soft\App", a section "soft\app\Ver"
    // counts as a sub-key but "Soft\AppX" does not.
    const std::string key = Fold(path), prefix = key + "\\";
    for (Section& s : sections) {
      std::string name = Fold(s.name);
      if (name == key || name.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  }
};

bool Load(const std::string& file, Store& store) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  // Points into store.sections, which may move when it grows, so it is taken anew after each
  // push_back. Entries ahead of the first header have no section and are dropped.
  Section* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      store.sections.push_back({line.substr(1, line.size() - 2), {}});
      current = &store.sections.back();
    } else if (current) {
      auto eq = line.find('=');
      if (eq != std::string::npos)
        current->values.emplace_back(Unescape(line.substr(0, eq)), Unescape(line.substr(eq + 1)));
    }
  }
  return true;
}

// The written file's bytes on the disk, then the file renamed over the target with its folder made
// durable, as the file system's replacing writes do.
bool SyncAndReplace(const std::string& temp, const std::string& file) {
  const std::filesystem::path target(file);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  int root = -1;
  std::string full;
  if (PL::OpenRoot(folder.c_str(), root, full)) return false;
  const std::string from = std::filesystem::path(temp).filename().string();
  int fd = -1;
  // The rename below happens only if the sync succeeded; otherwise the new name could reach the
  // disk before the data it stands for.
  bool ok = PL::OpenFile(root, from.c_str(), PL::FILE_WRITE, fd) == 0 && PL::SyncFile(fd) == 0;
  PL::CloseFile(fd);
  ok = ok && PL::ReplacePath(root, from.c_str(), target.filename().string().c_str()) == 0;
  PL::CloseRoot(root);
  return ok;
}

// Written beside the target and renamed over it, so a failed write never loses the old file.
bool Save(const std::string& file, const Store& store) {
  std::error_code ec;
  // An error here is not thrown; it shows when the temporary file cannot be opened.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  const std::string temp = file + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const Section& s : store.sections) {
      out << '[' << s.name << "]\n";
      for (auto& [name, value] : s.values) {
        out << Escape(name) << '=' << Escape(value) << '\n';
      }
    }
    // Buffered data may fail only when it is flushed, so the stream is tested after this. The
    // enclosing block then closes it before the file is synced and renamed.
    out.flush();
    if (!out) return false;
  }
  return SyncAndReplace(temp, file);
}

std::string Join(const std::string& parent, const char* sub) {
  if (parent.empty()) return sub;
  return parent + "\\" + sub;
}

}  // namespace

void SetRegistryFiles(const char* currentUser, const char* localMachine) {
  g_UserFile = currentUser ? currentUser : "";
  g_MachineFile = localMachine ? localMachine : "";
}

RegKey::RegKey(Root root) : m_Root(root) {}

void RegKey::Open(const RegKey& parent, const char* subKey) {
  // A bracket or line break in the name would spoil the "[path]" header line that Load looks for.
  if (!subKey || !*subKey || std::string(subKey).find('=') != std::string::npos ||
      std::string(subKey).find_first_of("[]\r\n") != std::string::npos)
    KOB_THROW(Exception);
  const std::string path = Join(parent.m_Path, subKey);
  const std::string file = RootFile(parent.m_Root);
  Store store;
  Load(file, store);
  if (!store.HasKey(path)) {
    if (parent.m_Root == LOCAL_MACHINE) KOB_THROW(Exception);
    store.sections.push_back({path, {}});
    if (!Save(file, store)) KOB_THROW(Exception);
  }
  // Set last, so a throw above leaves this key as it was.
  m_Root = parent.m_Root;
  m_Path = path;
}

void RegKey::SetDefault(const char* text) { SetValue("@", text); }

void RegKey::SetValue(const char* name, const char* text) {
  if (m_Root == LOCAL_MACHINE || m_Path.empty()) KOB_THROW(Exception);
  const std::string file = RootFile(m_Root);
  Store store;
  Load(file, store);
  Section* s = store.Find(m_Path);
  // A key may exist only through its sub-keys and so have no section of its own yet; its first
  // value adds one.
  if (!s) {
    store.sections.push_back({m_Path, {}});
    s = &store.sections.back();
  }
  bool set = false;
  for (auto& [n, v] : s->values)
    if (n == name) {
      v = text ? text : "";
      set = true;
      break;
    }
  if (!set) s->values.emplace_back(name, text ? text : "");
  if (!Save(file, store)) KOB_THROW(Exception);
}

std::string RegKey::GetValue(const char* name) const {
  Store store;
  if (m_Path.empty() || !Load(RootFile(m_Root), store)) return {};
  const Section* s = store.Find(m_Path);
  if (!s) return {};
  for (auto& [n, v] : s->values)
    if (n == name) return v.substr(0, 1024);
  return {};
}

}  // namespace KOB
