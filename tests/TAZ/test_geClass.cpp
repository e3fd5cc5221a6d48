// Class files, inheritance, global ids, member layout, class flags and script lists.
#include <gtest/gtest.h>

#include "ClassFixture.h"

namespace TAZ::Test {
namespace {

using KOB::Atom;

// Feeds small class files to LoadClasses, from in-memory texts or fixture folders, and checks the
// class manager that results. SetUp gives each test a fresh manager, cleared name kinds and an
// empty log, so declarations in one test cannot reject names in the next. Classes are read back by
// name through Class and messages through Logged. Member checks take two steps: a name gives a
// global id, and the id gives an offset within one class. Query tests build on this with a small
// prepared hierarchy.
struct ClassFileTest : ClassFixture {
  // Loads the class folder after writing each text as classes/NAME.sc.xml.
  void LoadTexts(std::initializer_list<std::pair<const char*, const char*>> files) {
    // The first string of a pair becomes the class name, since the name comes from the path and
    // not from the XML. The files must be in place before LoadClasses lists the folder.
    for (const auto& f : files) mem->Put(std::string("classes/") + f.first + ".sc.xml", f.second);
    LoadClasses("classes", nullptr);
  }
};

// One class file per rule: rejected with its message, or loaded with its value after a warning.
TEST_F(ClassFileTest, RulesOfTheClassFileFormat) {
  // The ids differ from row to row, but the class is C throughout. The upper limit for an array is
  // 65536 elements: 65537 is rejected here, while OversizedMemberBlockStopsLoading uses 65536 and
  // fails only on the total.
  const struct {
    const char* body;
    bool loads;
    const char* message;  // expected in the log; "" for none
  } cases[] = {
      {"<parent/>", false, "Class C is missing ParentID"},
      {"<parent id=\"\"/>", false, "Class C is missing ParentID"},
      {"<member_int id=\"\"/>", false, "Class C has static int with no id"},
      {"<member_point/>", false, "Class C has static int with no id"},
      {"<member_int id=\"n1\"/><member_int id=\"n1\"/>", false,
       "Class C has multiple definition for n1"},
      {"<static_int id=\"n2\" value=\"1\"/><member_int id=\"n2\"/>", false,
       "Class C has multiple definition for n2"},
      {"<member_int id=\"__hidden\"/>", false,
       "Class C defining function __hidden begining with two underscopes('__')"},
      {"<static_int id=\"n3\"/>", false, "Class C has missing value for n3"},
      {"<static_int id=\"n4\" value=\"5\" const=\"Three\"/>", true,
       "Class C has static int n4 defined by both value and const"},
      {"<static_str id=\"n5\" value=\"x\" const=\"Greeting\"/>", true,
       "Class C has static string n5 defined by both value and const"},
      {"<static_int id=\"n6\" const=\"Nowhere\"/>", true,
       "Class C refers to undefined constant Nowhere"},
      {"<static_int id=\"n7\" const=\"OverThree\"/>", true,
       "Class C uses the value of a constant with override property: OverThree."},
      {"<member_intarr id=\"n8\"/>", false, "Class C has memeber intarr n8 with no specified size"},
      {"<member_intarr id=\"n9\" size=\"0\" size_const=\"\"/>", false,
       "Class C has memeber intarr n9 with no specified size"},
      {"<member_intarr id=\"n10\" size_const=\"Nowhere\"/>", false,
       "Class C refers to undefined constant Nowhere"},
      {"<member_intarr id=\"n11\" size_const=\"OverThree\"/>", false,
       "Class C uses the value of a constant with override property: OverThree."},
      // A negative count would shrink the block below its members.
      {"<member_intarr id=\"n12\" size=\"-3\"/>", false,
       "Class C has memeber intarr n12 with no specified size"},
      {"<member_intarr id=\"n13\" size=\"65537\"/>", false,
       "Class C has memeber intarr n13 with no specified size"},
      {"<member_objlist id=\"n14\"/><unknown id=\"\"/>", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The manager is rebuilt per row because C would otherwise be registered already, and an old
    // log line could satisfy a later row. TearDown goes first to pair with the SetUp that gtest
    // has already run; a second SetUp alone would save the changed log flags as the original ones.
    TearDown();
    SetUp();
    // The temporary string lives until the end of this statement, so its c_str() stays valid for
    // the whole load.
    LoadTexts({{"C", (std::string("<class>") + c.body + "</class>").c_str()}});
    EXPECT_EQ(Class("C") != nullptr, c.loads);
    // An empty text is found in whatever line was logged, so a row without a message must skip the
    // check.
    if (*c.message) {
      EXPECT_TRUE(Logged(c.message));
    }
    // A rejected class gets a second line naming its file, besides the message for the broken
    // rule.
    if (!c.loads) {
      EXPECT_TRUE(Logged("Error processing classes/C.sc.xml"));
    }
  }
}

TEST_F(ClassFileTest, StaticValues) {
  LoadTexts({{"C",
              "<class><static_int id=\"a\" value=\"12abc\"/><static_int id=\"b\" value=\"0x10\"/>"
              "<static_int id=\"c\" value=\" -7\"/><static_int id=\"d\" const=\"Three\"/>"
              "<static_int id=\"e\" value=\"1\" const=\"Three\"/>"
              "<static_str id=\"s\" value=\" as is \"/><static_str id=\"t\" const=\"Greeting\"/>"
              "<static_str id=\"u\" const=\"Nowhere\"/><member_intarr id=\"arr\" "
              "size_const=\"Three\"/></class>"}});
  IClass* c = Class("C");
  ASSERT_NE(c, nullptr);
  const struct {
    const char* name;
    s32 value;
  } ints[] = {{"a", 12}, {"b", 0}, {"c", -7}, {"d", 3}, {"e", 0}, {"missing", -1}};
  // Parsing skips leading space and stops at the first character that is not a decimal digit, so
  // "12abc" gives 12 and "0x10" gives 0. With both value and const the result is 0, neither the 1
  // nor the 3. Only a name that the class lacks gives -1.
  for (const auto& i : ints) EXPECT_EQ(c->GetStaticInt(Atom(i.name)), i.value) << i.name;
  EXPECT_EQ(c->GetStaticString(Atom("s")), " as is ");
  EXPECT_EQ(c->GetStaticString(Atom("t")), "salve");
  EXPECT_EQ(c->GetStaticString(Atom("u")), "");
  EXPECT_EQ(c->GetStaticString(Atom("missing")), "");
  EXPECT_EQ(c->GetIntArrSizeByName(Atom("arr")), 3);
  // The three array elements take 4 bytes each, 12 in all; statics take no room in the member
  // block.
  EXPECT_EQ(c->GetMemberDataSize(), 12);
}

TEST_F(ClassFileTest, ClassNameIsTheFileNameWithoutFolderAndEnding) {
  mem->Put("classes/units/Guard.sc.xml", "<class/>");
  mem->Put("classes/x.sc.xml", "<class/>");
  // Nothing is left of this name once the ending is removed, so the file is refused while the
  // other two still load, including the one in a subfolder.
  mem->Put("classes/.sc.xml", "<class/>");
  LoadClasses("classes", nullptr);
  EXPECT_NE(Class("Guard"), nullptr);
  EXPECT_NE(Class("x"), nullptr);
  EXPECT_EQ(GetClassCount(), 2);
  EXPECT_TRUE(Logged("Bad file name in for a class"));
}

// One name keeps one kind across all class files read in a run.
TEST_F(ClassFileTest, NameKeepsTheKindOfItsFirstDeclaration) {
  // The three classes are unrelated, so the clash on "hp" comes from the name alone. A is read
  // first and fixes it as an int; B is rejected for declaring a string, and C still loads because
  // B's attempt did not change the kind.
  LoadTexts({{"A", "<class><member_int id=\"hp\"/></class>"},
             {"B", "<class><member_str id=\"hp\"/></class>"},
             {"C", "<class><member_int id=\"hp\"/></class>"}});
  EXPECT_NE(Class("A"), nullptr);
  EXPECT_EQ(Class("B"), nullptr);
  EXPECT_NE(Class("C"), nullptr);
  EXPECT_TRUE(Logged("Class B has multiple definition for hp"));
}

TEST_F(ClassFixture, FirstParentSuppliesInheritedStaticsAndOwnOnesWin) {
  LoadFixture("inherit-statics-first-parent");
  IClass* both = Class("Both");
  IClass* own = Class("Own");
  ASSERT_TRUE(both && own);
  EXPECT_EQ(both->GetStaticInt(Atom("radius")), 10);
  EXPECT_EQ(own->GetStaticInt(Atom("radius")), 99);
  EXPECT_EQ(both->GetStaticString(Atom("label")), "second");
  ASSERT_EQ(both->GetMemberCount(), 2);
  EXPECT_STREQ(both->GetMemberName(0).GetText(), "hp");
  EXPECT_STREQ(both->GetMemberName(1).GetText(), "pos");
  EXPECT_EQ(both->GetMemberDataSize(), 16);
  // Flags: Base1 256, Base2 512; "flags" is inherited from Base1, the parents add theirs.
  EXPECT_EQ(Class("Base1")->GetStaticInt(Atom("__enumflags")), 0x100);
  EXPECT_EQ(both->GetStaticInt(Atom("__enumflags")), 0x300);
  // The common flags are the bitwise AND over the list. An empty list therefore gives -1, all bits
  // set, and 0x300 with 0x100 gives 0x100.
  EXPECT_EQ(GetCommonClassFlags({}), -1);
  EXPECT_EQ(GetCommonClassFlags({both, Class("Base1")}), 0x100);
  EXPECT_EQ(Class("Base1")->GetChildCount(), 2);
}

TEST_F(ClassFixture, MemberAndStaticIdsFollowSortedNames) {
  LoadFixture("member-ids-sorted");
  IClass* x = Class("X");
  IClass* y = Class("Y");
  EXPECT_EQ(FindIntMemberId(Atom("a")), 0);
  EXPECT_EQ(FindIntMemberId(Atom("b")), 1);
  EXPECT_EQ(FindIntMemberId(Atom("c")), -1);
  // Ids are shared by all classes, but an offset belongs to one class. X lacks "a" and Y lacks
  // "b", so each answers -1 for the id it does not hold.
  EXPECT_EQ(x->GetIntMemberOffset(0), -1);
  EXPECT_EQ(x->GetIntMemberOffset(1), 0);
  EXPECT_EQ(y->GetIntMemberOffset(0), 0);
  EXPECT_EQ(y->GetIntMemberOffset(1), -1);
  // The -1 that a failed name lookup returns can be passed straight on: it gives -1 again, as does
  // an id past the end.
  EXPECT_EQ(y->GetIntMemberOffset(-1), -1);
  EXPECT_EQ(y->GetIntMemberOffset(99), -1);
  // The computed "__enumflags" sorts before the declared names.
  ASSERT_EQ(GetStaticIdCount(kStaticInt), 3);
  EXPECT_STREQ(GetStaticIdName(kStaticInt, 0).GetText(), "__enumflags");
  EXPECT_EQ(FindStaticId(kStaticInt, Atom("aa")), 1);
  EXPECT_EQ(FindStaticId(kStaticInt, Atom("zz")), 2);
  EXPECT_EQ(y->GetStaticIntById(1), 2);
  EXPECT_EQ(y->GetStaticIntById(2), 1);
  EXPECT_EQ(x->GetStaticIntById(1), -1);
  // Lookup by id answers a missing string with this marker text, whereas lookup by name gives an
  // empty string.
  EXPECT_EQ(x->GetStaticStringById(0), "--- invalid static member for this object ---");
}

TEST_F(ClassFileTest, MemberLayout) {
  LoadTexts({{"P", "<class><member_int id=\"a\"/><member_point id=\"p\"/><member_int id=\"b\"/>"
                   "<member_obj id=\"o\"/><member_str id=\"s\"/><member_objlist id=\"l\"/></class>"},
             {"Q", "<class><member_int id=\"b\"/></class>"},
             {"R", "<class><member_intarr id=\"x\" size=\"3\"/><member_intarr id=\"y\" "
                   "size=\"2\"/><member_int id=\"i\"/></class>"}});
  IClass* p = Class("P");
  IClass* q = Class("Q");
  IClass* r = Class("R");
  const Atom b("b");
  // Members are grouped by kind, not laid out in declaration order: ints first, then points,
  // strings, objects and object lists. So "b" follows "a" at 4 although a point is declared
  // between them. The point takes 12 bytes from 8, the string 4 from 20, the object 8 from 24 and
  // the list 4 from 32, which makes 36.
  EXPECT_EQ(p->GetIntMemberOffset(FindIntMemberId(b)), 4);
  // Q shares the id of "b" with P but has its own offset, so an offset must not be reused across
  // classes.
  EXPECT_EQ(q->GetIntMemberOffset(FindIntMemberId(b)), 0);
  EXPECT_EQ(p->GetPointMemberOffset(FindPointMemberId(Atom("p"))), 8);
  EXPECT_EQ(p->GetStringMemberOffset(FindStringMemberId(Atom("s"))), 20);
  EXPECT_EQ(p->GetObjectMemberOffset(FindObjectMemberId(Atom("o"))), 24);
  EXPECT_EQ(p->GetObjListMemberOffset(FindObjListMemberId(Atom("l"))), 32);
  EXPECT_EQ(p->GetMemberDataSize(), 36);
  // The plain int takes offset 0 although it is declared last. The arrays follow: 4 + 3 * 4 = 16
  // for "y", and 16 + 2 * 4 = 24 for the block.
  EXPECT_EQ(r->GetIntArrMemberOffset(FindIntArrMemberId(Atom("x"))), 4);
  EXPECT_EQ(r->GetIntArrMemberOffset(FindIntArrMemberId(Atom("y"))), 16);
  EXPECT_EQ(r->GetMemberDataSize(), 24);
  EXPECT_EQ(r->GetIntArrMemberCount(), 2);
  EXPECT_EQ(r->GetIntMemberCount(), 1);
}

// Constructors run from the root down, each parent's list joined unless the list so far holds
// it as a substring (the diamond's root runs once per path); destructors once each from the
// class up.
TEST_F(ClassFixture, DiamondJoinsTheParentsConstructorListsAndKeepsArraySizesInStep) {
  LoadFixture("diamond-scripts-twice");
  const std::string dir = "Data/Scripts/Objects/";
  IClass* b = Class("B");
  ASSERT_NE(b, nullptr);
  // The list of A1 is "R,A1" and that of A2 is "R,A2". The second is not a substring of the first,
  // so it is appended whole and R_ctor appears twice.
  EXPECT_EQ(b->GetCtorScripts(), dir + "R_ctor.vqs," + dir + "A1_ctor.vqs," + dir + "R_ctor.vqs," +
                                     dir + "A2_ctor.vqs," + dir + "B_ctor.vqs");
  // Here R_dtor appears once and last, after the destructors of both classes that derive from R.
  EXPECT_EQ(b->GetDtorScripts(), dir + "B_dtor.vqs," + dir + "A1_dtor.vqs," + dir +
                                     "A2_dtor.vqs," + dir + "R_dtor.vqs");
  EXPECT_EQ(Class("A1")->GetCtorScripts(), dir + "R_ctor.vqs," + dir + "A1_ctor.vqs");
  EXPECT_EQ(Class("A1")->GetDtorScripts(), dir + "A1_dtor.vqs," + dir + "R_dtor.vqs");
  EXPECT_EQ(Class("Redeclare")->GetCtorScripts(), dir + "R_ctor.vqs");
  // "slots" reaches B through both parents: one size per int-array member.
  EXPECT_EQ(b->GetIntArrSizesCount(), b->GetIntArrMemberCount());
  // "extra" takes 8 bytes and "slots" 3 * 4 = 12, making 20. Counting "slots" once per parent
  // would make it 32.
  EXPECT_EQ(b->GetMemberDataSize(), 20);
  EXPECT_EQ(b->GetIntArrMemberOffset(FindIntArrMemberId(Atom("extra"))), 0);
  EXPECT_EQ(b->GetIntArrMemberOffset(FindIntArrMemberId(Atom("slots"))), 8);
  EXPECT_EQ(b->GetIntArrSizeByName(Atom("slots")), 3);
  // A redeclared int array keeps its own size only.
  IClass* re = Class("Redeclare");
  EXPECT_EQ(re->GetIntArrSizesCount(), 1);
  // Five elements of 4 bytes make 20; a leftover inherited size of 3 would add another 12.
  EXPECT_EQ(re->GetMemberDataSize(), 20);
  EXPECT_EQ(re->GetIntArrSizeByName(Atom("slots")), 5);
}

TEST_F(ClassFixture, MissingParentRejectsTheClassAndItsDescendantsOnly) {
  LoadFixture("missing-parent");
  EXPECT_NE(Class("Fine"), nullptr);
  EXPECT_EQ(Class("Orphan"), nullptr);
  EXPECT_EQ(Class("Child"), nullptr);
  EXPECT_EQ(Class("Grandchild"), nullptr);
  EXPECT_EQ(GetClassCount(), 1);
  EXPECT_STREQ(GetClassSlot(0).GetText(), "Fine");
  EXPECT_TRUE(Logged("Parent class not found: Ghost"));
  // Rejection passes down the hierarchy one level at a time: the message names the direct parent,
  // Child, and not the missing Ghost.
  EXPECT_TRUE(Logged("Class Grandchild rejected: its parent Child was rejected"));
  EXPECT_EQ(Class("Fine")->GetIntMemberOffset(FindIntMemberId(Atom("hp"))), 0);
}

TEST_F(ClassFixture, DuplicateClassKeepsThePathSortingFirst) {
  LoadFixture("duplicate-class");
  ASSERT_NE(Class("Wall"), nullptr);
  EXPECT_EQ(Class("Wall")->GetStaticInt(Atom("height")), 1);
  EXPECT_EQ(GetClassCount(), 1);
  EXPECT_TRUE(Logged("Wall(1) : ERROR: already registered class"));
}

// Files load in path order and Broken sorts before Good, so loading has to carry on after a file
// that fails to parse.
TEST_F(ClassFixture, MalformedXmlRejectsOnlyThatFile) {
  LoadFixture("malformed-xml");
  EXPECT_NE(Class("Good"), nullptr);
  EXPECT_EQ(Class("Broken"), nullptr);
  EXPECT_EQ(Class("Truncated"), nullptr);
  EXPECT_TRUE(Logged("Error parsing xml file: classes/Broken.sc.xml (1 : "));
  EXPECT_TRUE(Logged("Error parsing xml file: classes/Truncated.sc.xml"));
}

// A loop ends the whole load with an exception, unlike a missing parent, which costs only the
// classes below it.
TEST_F(ClassFixture, InheritanceLoopStopsLoading) {
  EXPECT_THROW(LoadFixture("inherit-loop"), ClassManager::ClassMgrResolveInProcessEx);
}

TEST_F(ClassFileTest, OversizedMemberBlockStopsLoading) {
  std::string body = "<class>";
  // 64 such arrays of 65536 * 4 bytes fill exactly 16 MiB, so the 65th takes the block over the
  // limit while each array is still of an accepted size.
  for (int i = 0; i < 65; ++i)
    body += "<member_intarr id=\"big" + std::to_string(i) + "\" size=\"65536\"/>";
  body += "</class>";
  EXPECT_THROW(LoadTexts({{"Huge", body.c_str()}}), ClassManager::ClassMgrException);
  EXPECT_TRUE(Logged("Class Huge has a member block of more than 16 MiB"));
}

TEST_F(ClassFixture, MissingFolderGivesNoClasses) {
  LoadClasses("nowhere", nullptr);
  EXPECT_EQ(GetClassCount(), 0);
  EXPECT_TRUE(Logged("Cannot list the class folder nowhere"));
}

struct QueryTest : ClassFileTest {
  void SetUp() override {
    // The base SetUp must run first: it creates the manager and the memory file system that
    // LoadTexts writes to.
    ClassFileTest::SetUp();
    // C -> B -> A, D -> A, E standalone; loaded in the order of their paths.
    LoadTexts({{"A", "<class/>"},
               {"B", "<class><parent id=\"A\"/></class>"},
               {"C", "<class><parent id=\"B\"/></class>"},
               {"D", "<class><parent id=\"A\"/></class>"},
               {"E", "<class/>"}});
  }
};

TEST_F(QueryTest, KindAndAncestry) {
  IClass *a = Class("A"), *b = Class("B"), *c = Class("C"), *d = Class("D"), *e = Class("E");
  // A class counts as a kind of itself but is not derived from itself.
  EXPECT_TRUE(c->IsKindOf(c));
  EXPECT_FALSE(c->IsDerivedFrom(c));
  EXPECT_TRUE(c->IsDerivedFrom(a));
  EXPECT_TRUE(a->IsAncestorOf(c));
  EXPECT_FALSE(c->IsAncestorOf(a));
  EXPECT_TRUE(c->IsKindOfName(Atom("A")));
  EXPECT_FALSE(c->IsKindOfName(Atom("Nothing")));
  EXPECT_EQ(c->GetCommonAncestor(d), a);
  EXPECT_EQ(d->GetCommonAncestor(c), a);
  // When one class is an ancestor of the other, it is itself the common ancestor.
  EXPECT_EQ(c->GetCommonAncestor(b), b);
  EXPECT_EQ(c->GetCommonAncestor(e), nullptr);
  EXPECT_EQ(c->GetCommonAncestorName(Atom("Nothing")), nullptr);
  EXPECT_EQ(FindClassNoCase("c"), c);
  EXPECT_EQ(FindClassNoCase("z"), nullptr);
}

TEST_F(QueryTest, ClassLists) {
  IClass *a = Class("A"), *b = Class("B"), *c = Class("C"), *d = Class("D"), *e = Class("E");
  // Commas and spaces both separate names. Empty entries and unknown names are dropped, and the
  // order of the text is kept.
  EXPECT_EQ(ParseClassList("B, C,,Nothing D"), (ClassList{b, c, d}));
  EXPECT_EQ(ParseClassList(""), ClassList{});
  EXPECT_EQ(ExpandClassList({c}), ClassList{c});
  // Expansion replaces a class with its descendants that have no children: A gives C and D,
  // without B, which has a child. A class without children stands for itself.
  EXPECT_EQ(ExpandClassList({a}), (ClassList{c, d}));
  EXPECT_EQ(ExpandClassList({b, e}), (ClassList{c, e}));
  EXPECT_EQ(ExpandClassList({}), ClassList{});
  struct Collect : IClassEnum {
    void Visit(IClass* cls) override { seen += cls->GetName(); }
    std::string seen;
  } derived, all;
  EnumDerivedClasses(Atom("A"), derived);
  // The starting class A is not visited, only its direct and indirect children.
  EXPECT_EQ(derived.seen, "BCD");
  EnumDerivedClasses(Atom("Nothing"), derived);
  VisitClasses(all);
  EXPECT_EQ(all.seen, "ABCDE");
}

TEST_F(QueryTest, FunctionsAreFoundThroughParentsAndCached) {
  mem->Put("Data/Scripts/Objects/A_Build.vqs", "");
  IClass* c = Class("C");
  EXPECT_STREQ(c->GetFunction("Build").GetText(), "Data/Scripts/Objects/A_Build.vqs");
  EXPECT_EQ(c->GetFunction("Missing"), Atom::Empty());
  // C now has a script of its own, yet the next lookup still returns A's, because the first result
  // was cached. A script file has to exist before the first lookup of its function to be found.
  mem->Put("Data/Scripts/Objects/C_Build.vqs", "");
  EXPECT_STREQ(c->GetFunction("Build").GetText(), "Data/Scripts/Objects/A_Build.vqs");
  EXPECT_STREQ(Class("B")->GetFunction("Build").GetText(), "Data/Scripts/Objects/A_Build.vqs");
}

TEST_F(ClassFileTest, PostLoadStepStaticsReceiveIds) {
  mem->Put("classes/A.sc.xml", "<class><static_int id=\"level\" value=\"4\"/></class>");
  // The step runs once the classes can be found by name. It adds the static before calling
  // PrepareClasses, and the new name is then expected to have an id like a declared one.
  LoadClasses("classes", [] {
    FindClass(KOB::Atom("A"))->AddStaticInt(KOB::Atom("maxLevel"), 9);
    PrepareClasses();
  });
  s32 id = FindStaticId(kStaticInt, Atom("maxLevel"));
  ASSERT_GE(id, 0);
  EXPECT_EQ(Class("A")->GetStaticIntById(id), 9);
  // A class that declares no flags still gets the computed static, with value 0 and not the -1 of
  // a missing name.
  EXPECT_EQ(Class("A")->GetStaticInt(Atom("__enumflags")), 0);
}

}  // namespace
}  // namespace TAZ::Test
