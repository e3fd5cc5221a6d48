/*
 * Checks the object root's run-time class queries, deletion through a root pointer, and the result
 * texts. A small diamond of classes supplies the objects, which the tests handle through CObject
 * pointers so that the answers must come from the object itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "DOKA/uiObject.h"

namespace {

using namespace DOKA;

// Virtual inheritance here and in Container leaves Dialog one CObject; with two, converting a
// Dialog pointer to CObject would be ambiguous.
class Window : public virtual CObject {
  DOKA_CLASS(Window, CObject)
};
class Container : public virtual CObject {
  DOKA_CLASS(Container, CObject)
};
// Reaches the root along two paths and holds it once.
class Dialog : public Window, public Container {
  DOKA_CLASS2(Dialog, Window, Container)
};
class Unrelated : public CObject {
  DOKA_CLASS(Unrelated, CObject)
};

TEST(ObjectRoot, QueryClassAnswersForTheClassAndEveryBaseAndNothingElse) {
  Dialog dialog;
  CObject* object = &dialog;
  EXPECT_EQ(QueryClass<Dialog>(object), &dialog);
  EXPECT_EQ(QueryClass<Window>(object), static_cast<Window*>(&dialog));
  // This base part need not start at the dialog's address, so the cast supplies the adjusted
  // pointer to compare with.
  EXPECT_EQ(QueryClass<Container>(object), static_cast<Container*>(&dialog));
  EXPECT_EQ(QueryClass<CObject>(object), object);
  EXPECT_EQ(QueryClass<Unrelated>(object), nullptr);
  EXPECT_EQ(QueryClass<Dialog>(static_cast<CObject*>(nullptr)), nullptr);
  EXPECT_TRUE(object->GetClass() == Dialog::Class());

  Window window;
  EXPECT_EQ(QueryClass<Dialog>(static_cast<CObject*>(&window)), nullptr);
  EXPECT_TRUE(static_cast<CObject&>(window).GetClass() == Window::Class());
}

TEST(ObjectRoot, ObjectsAreDeletedThroughTheRoot) {
  // Static because a local class cannot use the function's automatic variables.
  static int destroyed = 0;
  struct Counted : Dialog {
    ~Counted() override { ++destroyed; }
  };
  CObject* object = new Counted;
  ASSERT_NE(object, nullptr);
  delete object;
  EXPECT_EQ(destroyed, 1);
}

TEST(ObjectRoot, ResultTextsAreDistinctAndTheFirstTwoKeepTheirQuotes) {
  const char* all[] = {UNKNOWNERROR, NOTIMPLEMENTED, ALLOCFAIL,    LOCKFAIL,     INDEXOUTOFRANGE,
                       BUFFERTOOSMALL, BADPARAMS,    OUTOFRANGE,   NOTFOUND,     INVALIDFORMAT,
                       NOTENOUGHMEM,  NOBMPFILE,     BMP_BADFILEFORMAT};
  EXPECT_EQ(std::string(UNKNOWNERROR), "\"Unknown error\"");
  EXPECT_EQ(std::string(NOTIMPLEMENTED), "\"Not implemented yet\"");
  // Compares contents, not addresses, once per pair: 13 texts make 78 comparisons.
  for (std::size_t i = 0; i < std::size(all); ++i)
    for (std::size_t j = i + 1; j < std::size(all); ++j) EXPECT_STRNE(all[i], all[j]);
}

}  // namespace
