#include "KOB/crAtom.h"

#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

namespace KOB {

// Allocated once with room for the text and its NUL right behind the count.
struct Atom::Record {
  s32 count;
  char text[1];
};

namespace {

struct Table {
  std::unordered_map<std::string_view, Atom::Record*> map;  // keyed by the record's own text
  std::size_t users = 0;                                    // live Atom objects
  Atom::Record* empty = nullptr;  // the empty text's record while it exists (default atoms)
};

// Plain pointer so it is zero before any static constructor runs.
Table* g_Table = nullptr;

void AddUser() {
  if (!g_Table) g_Table = new Table;
  ++g_Table->users;
}

void RemoveUser() {
  if (--g_Table->users == 0) {
    delete g_Table;
    g_Table = nullptr;
  }
}

Atom::Record* Intern(const char* text) {
  if (!*text && g_Table->empty) {
    ++g_Table->empty->count;
    return g_Table->empty;
  }
  std::string_view key(text);
  auto it = g_Table->map.find(key);
  if (it != g_Table->map.end()) {
    ++it->second->count;
    return it->second;
  }
  void* mem = ::operator new(offsetof(Atom::Record, text) + key.size() + 1);
  auto* rec = static_cast<Atom::Record*>(mem);
  rec->count = 1;
  std::memcpy(rec->text, text, key.size() + 1);
  g_Table->map.emplace(std::string_view(rec->text, key.size()), rec);
  if (key.empty()) g_Table->empty = rec;
  return rec;
}

void Unref(Atom::Record* rec) {
  if (--rec->count == 0) {
    if (rec == g_Table->empty) g_Table->empty = nullptr;
    g_Table->map.erase(std::string_view(rec->text));
    ::operator delete(rec);
  }
}

}  // namespace

Atom::Atom() {
  AddUser();
  m_Record = Intern("");
}

Atom::Atom(const char* text) {
  AddUser();
  m_Record = Intern(text ? text : "");
}

Atom::Atom(const Atom& other) : m_Record(other.m_Record) {
  AddUser();
  ++m_Record->count;
}

Atom& Atom::operator=(const Atom& other) {
  if (m_Record != other.m_Record) {
    ++other.m_Record->count;
    Unref(m_Record);
    m_Record = other.m_Record;
  }
  return *this;
}

Atom::~Atom() {
  Unref(m_Record);
  RemoveUser();
}

const char* Atom::GetText() const { return m_Record->text; }
s32 Atom::GetRecordCount() const { return m_Record->count; }
std::size_t Atom::GetTableSize() { return g_Table ? g_Table->map.size() : 0; }

const Atom& Atom::Empty() {
  static const Atom empty;
  return empty;
}

const Atom& Atom::Null() {
  static const Atom null("___null_string___");
  return null;
}

namespace {
// Both well-known atoms exist from static initialisation to exit.
[[maybe_unused]] const bool g_WellKnownAtoms = (Atom::Empty(), Atom::Null(), true);
}  // namespace

}  // namespace KOB
