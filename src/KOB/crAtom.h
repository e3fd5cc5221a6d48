// Interned names: equal texts share one record, so atoms compare by identity.
#pragma once
#include <cstddef>

#include "KOB/crTypes.h"

namespace KOB {

class Atom {
 public:
  Atom();
  explicit Atom(const char* text);
  Atom(const Atom& other);
  Atom& operator=(const Atom& other);
  ~Atom();

  const char* GetText() const;
  bool operator==(const Atom& o) const { return m_Record == o.m_Record; }
  bool operator!=(const Atom& o) const { return m_Record != o.m_Record; }

  // The number of atoms sharing this atom's record.
  s32 GetRecordCount() const;
  // The number of distinct texts interned now.
  static std::size_t GetTableSize();

  // The atom of the empty text and the atom returned where a name is missing.
  static const Atom& Empty();
  static const Atom& Null();

  struct Record;

 private:
  Record* m_Record;
};

}  // namespace KOB
