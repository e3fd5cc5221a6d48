/*
 * Checks that equal texts share one counted record in a common table, and that the record goes
 * with its last atom.
 */
#include <gtest/gtest.h>

#include <string>

#include "KOB/crAtom.h"

using namespace KOB;

TEST(Atom, EqualTextsShareOneRecord) {
  Atom a("Tree"), b(std::string("Tr").append("ee").c_str());
  EXPECT_EQ(a, b);
  // Compares addresses, not characters: b was built from a separate buffer, so equal pointers show
  // that the record is shared.
  EXPECT_EQ(a.GetText(), b.GetText());
  EXPECT_EQ(a.GetRecordCount(), 2);
  Atom lower("tree");
  EXPECT_NE(a, lower);
  EXPECT_STREQ(lower.GetText(), "tree");
}

TEST(Atom, LastAtomRemovesTheRecord) {
  // Other atoms may already be in the table, so sizes are compared with this starting count.
  const std::size_t before = Atom::GetTableSize();
  {
    Atom a("LastAtomRemovesTheRecord");
    EXPECT_EQ(Atom::GetTableSize(), before + 1);
  }
  EXPECT_EQ(Atom::GetTableSize(), before);
  Atom again("LastAtomRemovesTheRecord");
  EXPECT_EQ(again.GetRecordCount(), 1);
}

TEST(Atom, DefaultIsTheEmptyAtom) {
  Atom d, e("");
  EXPECT_EQ(d, e);
  EXPECT_EQ(d, Atom::Empty());
  EXPECT_STREQ(d.GetText(), "");
  EXPECT_STREQ(Atom::Null().GetText(), "___null_string___");
  EXPECT_NE(Atom::Null(), Atom::Empty());
}

TEST(Atom, AssignmentMovesBetweenRecords) {
  const std::size_t before = Atom::GetTableSize();
  Atom a("AssignOne"), b("AssignTwo");
  a = b;
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.GetRecordCount(), 2);
  EXPECT_EQ(Atom::GetTableSize(), before + 1);  // "AssignOne" went with its last atom
  Atom& self = a;
  a = self;
  EXPECT_EQ(b.GetRecordCount(), 2);
}
