/*
 * Overlays several file systems by asking them, from the newest to the oldest, which one has a
 * path, and forwarding the unchanged path to the first that does. Require is the throwing form of
 * FindFS that the forwarding operations use. Operations that would add, remove or rename entries
 * are refused without asking a member. Listing and flushing work on copies of the member list, so
 * later Add and Remove calls do not disturb them.
 */
#include "KOB/fsMulti.h"

#include <map>
#include <string>

namespace KOB {

namespace {

std::string LowerText(const char* s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

}  // namespace

// Walks the members from the newest down; a name met before (ignoring ASCII case) is skipped,
// so each entry comes from the newest member that lists it.
class CMultiFS::Enum : public FS::IEnum, public CRefCounted {
 public:
  // m_Cursor takes its value from m_Members, which is declared before it and so is already filled;
  // the parameter has been moved from by then.
  Enum(std::vector<RCPtr<IFileSystem>> members, const char* path)
      : m_Members(std::move(members)), m_Cursor(m_Members.size()), m_Path(path ? path : "") {
    FindNextMember();
    // Next counts the entries it moves to, so the first one has to be counted here.
    if (m_Current) ++m_Seen[LowerText(m_Current->GetName())];
  }

  bool IsValid() override { return m_Current != nullptr; }
  void Next() override {
    if (!m_Current) KOB_THROW(FS::Exception);
    while (true) {
      m_Current->Next();
      while (!m_Current->IsValid()) {
        // FindNextMember starts at the member it last found, so the cursor must step below the
        // exhausted one or that member would be listed again.
        --m_Cursor;
        m_Current = nullptr;
        FindNextMember();
        if (!m_Current) return;
      }
      // The count before the increment is 0 for a new name. If the newest member lists "A.txt" and
      // "b" and an older one "a.TXT" and "c", the result is "A.txt", "b", "c".
      if (m_Seen[LowerText(m_Current->GetName())]++ == 0) return;
    }
  }
  const char* GetName() override { return Current().GetName(); }
  const char* GetPath() override { return Current().GetPath(); }
  u32 GetAttributes() override { return Current().GetAttributes(); }

 private:
  FS::IEnum& Current() {
    if (!m_Current) KOB_THROW(FS::Exception);
    return *m_Current;
  }
  // From the member at cursor - 1 down: the first that has the folder with an entry in it.
  void FindNextMember() {
    while (m_Cursor > 0) {
      IFileSystem& m = *m_Members[m_Cursor - 1];
      if (m.Exists(m_Path.c_str())) {
        RCPtr<FS::IEnum> e;
        try {
          m.FindFirst(e, m_Path.c_str());
        } catch (const FS::ExPathNotFound&) {
          // The folder can fail to open although Exists said yes; such a member is passed over
          // like an empty one. Other exceptions reach the caller.
          e = nullptr;
        }
        if (e && e->IsValid()) {
          m_Current = std::move(e);
          return;
        }
      }
      --m_Cursor;
    }
    m_Current = nullptr;
  }

  std::vector<RCPtr<IFileSystem>> m_Members;
  std::size_t m_Cursor;  // one past the member being listed
  RCPtr<FS::IEnum> m_Current;
  std::string m_Path;
  std::map<std::string, u32> m_Seen;  // lower-case name -> times met
};

void CMultiFS::Add(RCPtr<IFileSystem> fs) { m_Members.push_back(std::move(fs)); }

void CMultiFS::Remove(RCPtr<IFileSystem> fs) {
  // The search runs from the oldest member, so when one object was added twice the entry with the
  // higher precedence stays.
  for (auto it = m_Members.begin(); it != m_Members.end(); ++it) {
    if (*it == fs) {
      m_Members.erase(it);
      return;
    }
  }
  KOB_THROW(FS::ExPathNotFound);
}

void CMultiFS::FindFS(RCPtr<IFileSystem>& out, const char* path) {
  out = nullptr;
  for (auto it = m_Members.rbegin(); it != m_Members.rend(); ++it) {
    if ((*it)->Exists(path)) {
      out = *it;
      return;
    }
  }
}

// The caller's holder owns a reference to the member, so the returned reference stays good while
// holder does, even if the member is removed during the call.
IFileSystem& CMultiFS::Require(const char* path, RCPtr<IFileSystem>& holder) {
  FindFS(holder, path);
  if (!holder) KOB_THROW(FS::ExPathNotFound);
  return *holder;
}

void CMultiFS::OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) {
  // The create flag is refused even when a member already has the file.
  if (flags & FS::OPEN_CREATE) KOB_THROW(FS::ExAccessDenied);
  RCPtr<IFileSystem> fs;
  Require(path, fs).OpenFile(out, path, flags);
}

void CMultiFS::FindFirst(RCPtr<FS::IEnum>& out, const char* folder) {
  // The constructor already looks for the first entry, so members are asked about the folder
  // during this call.
  out = new Enum(m_Members, folder);
}

bool CMultiFS::Exists(const char* path) {
  RCPtr<IFileSystem> fs;
  FindFS(fs, path);
  return fs != nullptr;
}

void CMultiFS::Delete(const char*) { KOB_THROW(FS::ExAccessDenied); }
void CMultiFS::Rename(const char*, const char*) { KOB_THROW(FS::ExAccessDenied); }
void CMultiFS::Replace(const char*, const char*) { KOB_THROW(FS::ExAccessDenied); }
void CMultiFS::CreateFolder(const char*) { KOB_THROW(FS::ExAccessDenied); }

u32 CMultiFS::GetAttributes(const char* path) {
  RCPtr<IFileSystem> fs;
  return Require(path, fs).GetAttributes(path);
}

void CMultiFS::SetAttributes(const char* path, u32 set, u32 clear) {
  RCPtr<IFileSystem> fs;
  Require(path, fs).SetAttributes(path, set, clear);
}

bool CMultiFS::Reserved8(const char* path, u32 a, u32 b) {
  RCPtr<IFileSystem> fs;
  return Require(path, fs).Reserved8(path, a, b);
}

void CMultiFS::GetMetadata(RCPtr<IBlock>& out, const char* path, const Atom& key) {
  RCPtr<IFileSystem> fs;
  Require(path, fs).GetMetadata(out, path, key);
}

bool CMultiFS::Reserved10(const char* path, u32 a, u32 b) {
  RCPtr<IFileSystem> fs;
  return Require(path, fs).Reserved10(path, a, b);
}

bool CMultiFS::SetMetadata(const char* path, const Atom& key, RCPtr<IBlock> value) {
  RCPtr<IFileSystem> fs;
  return Require(path, fs).SetMetadata(path, key, std::move(value));
}

void CMultiFS::Flush() {
  const std::vector<RCPtr<IFileSystem>> members = m_Members;
  for (auto it = members.rbegin(); it != members.rend(); ++it) (*it)->Flush();
}

void CreateMultiFS(RCPtr<IMultiFS>& out) { out = new CMultiFS; }

}  // namespace KOB
