/*
 * Checks the object stream by saving to memory blocks, loading the bytes back and comparing both
 * objects and bytes. One Persist method per class serves both directions: it hands its fields to
 * the stream in a fixed order, and the stream either writes or fills them. A pointer is stored as
 * a null tag, as a repeat tag with an index, or as a class id followed by the object's data. On
 * loading, the id is looked up in CPersistFactory, so RegisterClasses has to run first, which
 * SetUp does. The live counters of the plain classes are compared with zero after each test to
 * catch leaked objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/psPersistStream.h"

using namespace KOB;

namespace {

using Bytes = std::vector<u8>;

// A class id stands at the same place in the stream as a tag, so none of these may equal one of
// the tags.
constexpr u32 kNodeId = 0x6E6F6465;     // 'node'
constexpr u32 kValuesId = 0x76616C73;   // 'vals'
constexpr u32 kCountedId = 0x636E7472;  // 'cntr'
constexpr u32 kTreeId = 0x74726565;     // 'tree'

// Holds its links without owning them, as a graph with cycles must.
struct Node : IPersistent {
  // Only the default constructor adds to the count, so copying a Node would leave it too low.
  static inline int live = 0;
  Node() { ++live; }
  ~Node() override { --live; }
  s32 value = 0;
  std::string name;
  Node* next = nullptr;
  Node* other = nullptr;
  // The order of these calls is the stored format. PersistPtr returns the pointer to keep: the
  // same one when writing, a new or earlier object or null when reading. If it throws, the field
  // keeps its old value.
  void Persist(IPersistStream* s) override {
    s->Label("Node");
    s->PersistS32(&value);
    PersistString(s, name);
    next = s->PersistPtr(next);
    other = s->PersistPtr(other);
  }
  u32 GetClassId() override { return kNodeId; }
};

// Every value kind of the stream.
struct Values : IPersistent {
  u32 a = 0;
  u16 b = 0;
  u8 c = 0;
  s32 d = 0;
  s16 e = 0;
  s8 f = 0;
  bool g = false;
  u8 raw[5] = {};
  std::string text;
  char* ctext = nullptr;
  Atom atom;
  static inline int live = 0;
  Values() { ++live; }
  ~Values() override {
    delete[] ctext;
    --live;
  }
  void Persist(IPersistStream* s) override {
    s->Label("Values");
    s->PersistU32(&a);
    s->PersistU16(&b);
    s->PersistU8(&c);
    s->PersistS32(&d);
    s->PersistS16(&e);
    s->PersistS8(&f);
    s->PersistBool(&g);
    // Raw bytes go without a length in front, so reader and writer must agree on the size, here 5.
    s->PersistBytes(raw, sizeof raw);
    PersistString(s, text);
    // Reading puts a new array into ctext, so the old one is remembered and freed afterwards. When
    // writing, ctext stays in use and nothing may be freed.
    char* old = s->IsWriting() ? nullptr : ctext;
    PersistCString(s, ctext);
    delete[] old;
    PersistAtom(s, atom);
  }
  u32 GetClassId() override { return kValuesId; }
};

// The peers hold each other by reference count, so a test that links two of them must cut the
// cycle itself. The node in plain is not owned and has to be deleted separately.
struct Counted : IPersistent, CRefCounted {
  u16 value = 0;
  RCPtr<Counted> peer;
  Node* plain = nullptr;
  void Persist(IPersistStream* s) override {
    s->Label("Counted");
    s->PersistU16(&value);
    s->PersistRef(&peer);
    plain = s->PersistPtr(plain);
  }
  u32 GetClassId() override { return kCountedId; }
};

// Owns its two children, as most game objects own their parts; 'up' points back at an ancestor.
struct Tree : IPersistent {
  static inline int live = 0;
  Tree() { ++live; }
  // Deletes the children but not up, which would free an ancestor that is itself being destroyed.
  ~Tree() override {
    delete first;
    delete second;
    --live;
  }
  std::string name;
  Tree* first = nullptr;
  Tree* up = nullptr;
  Tree* second = nullptr;
  // With up between the two children, a stream cut short can leave a tree that has its first child
  // and its ancestor but no second child.
  void Persist(IPersistStream* s) override {
    PersistString(s, name);
    first = s->PersistPtr(first);
    up = s->PersistPtr(up);
    second = s->PersistPtr(second);
  }
  u32 GetClassId() override { return kTreeId; }
};

// Runs before each test because registering again replaces a creator, and one test below swaps the
// creator of kNodeId and then discards the factory. Plain and counted classes are registered
// separately, so an id is found only for its own kind.
void RegisterClasses() {
  CPersistFactory* f = CPersistFactory::Instance();
  f->RegisterPlain(kNodeId, [] { return new Node; });
  f->RegisterPlain(kValuesId, [] { return new Values; });
  f->RegisterPlain(kTreeId, [] { return new Tree; });
  f->RegisterRefCounted(kCountedId, [] { return RCPtr<IRefCounted>(new Counted); });
}

Bytes Save(const std::function<void(IPersistStream*)>& persist) {
  RCPtr<IBlock> block = CreateMemBlock(256);
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_WRITE, block);
  EXPECT_TRUE(s->IsWriting());
  persist(s.Get());
  // Has to come before the size is taken: the writer enlarges the block ahead of the data and cuts
  // it to the written length on closing.
  s->Close();
  Bytes bytes(block->GetSize());
  if (!bytes.empty()) block->Read(0, bytes.data(), u32(bytes.size()));
  return bytes;
}

// Loads the bytes and checks that the stream was consumed to its end.
void Load(const Bytes& bytes, const std::function<void(IPersistStream*)>& persist) {
  // The stream is released when Load returns, and with it the references it holds to counted
  // objects, so afterwards a test sees only its own.
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(bytes.data(), u32(bytes.size())));
  EXPECT_FALSE(s->IsWriting());
  persist(s.Get());
  // Catches a Persist method that reads less than it wrote, which would otherwise go unnoticed at
  // the end of a stream.
  EXPECT_EQ(s->GetBytesLeft(), 0u) << "stream not consumed to its end";
}

// Saves with save, loads into fresh state with load, saves that state with save again and
// compares the bytes; returns them.
Bytes RoundTrip(const std::function<void(IPersistStream*)>& save,
                const std::function<void(IPersistStream*)>& load,
                const std::function<void(IPersistStream*)>& saveLoaded) {
  // The second save needs its own function because it must write the variables that load filled.
  // Comparing the bytes also finds a field that was read wrongly and that the test does not check
  // by itself.
  Bytes first = Save(save);
  Load(first, load);
  Bytes second = Save(saveLoaded);
  EXPECT_EQ(first, second);
  return first;
}

// Low byte first, as the stream stores its numbers: 0xFFFFFFFE becomes FE FF FF FF.
Bytes LE(std::initializer_list<u32> words) {
  Bytes out;
  for (u32 w : words)
    for (int i = 0; i < 4; ++i) out.push_back(u8(w >> (8 * i)));
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Every test deletes what its loads made: no plain object may be left behind.
struct PersistTest : ::testing::Test {
  void SetUp() override { RegisterClasses(); }
  // The locals of the test body are destroyed by now, so what is still counted has leaked. The
  // counters are static, so one leak also fails the tests that run later in the same process.
  void TearDown() override {
    EXPECT_EQ(Node::live, 0);
    EXPECT_EQ(Values::live, 0);
    EXPECT_EQ(Tree::live, 0);
  }
};

}  // namespace

TEST_F(PersistTest, NullPointerIsTheInvaTag) {
  Node* none = nullptr;
  Bytes bytes = Save([&](IPersistStream* s) { s->PersistPtr(none); });
  EXPECT_EQ(bytes, (Bytes{0x61, 0x76, 0x6E, 0x69}));
  Node dummy;
  // Starts out non-null so that the check proves the load stored a null and did not just leave the
  // pointer alone.
  Node* got = &dummy;
  Load(bytes, [&](IPersistStream* s) { got = s->PersistPtr(got); });
  EXPECT_EQ(got, nullptr);
  RCPtr<Counted> ref = new Counted;
  Load(bytes, [&](IPersistStream* s) { s->PersistRef(&ref); });
  EXPECT_FALSE(ref);
}

TEST_F(PersistTest, HandMadeStreamByteByByte) {
  // A node named "ab" with value -2 whose 'other' is itself, then a second reference to it.
  const Bytes expected = Cat({LE({kNodeId, 0xFFFFFFFE, 2}), Bytes{'a', 'b'},
                              LE({Persist::TAG_NULL, Persist::TAG_REPEAT_PLAIN, 0}),
                              LE({Persist::TAG_REPEAT_PLAIN, 0})});
  // The node receives index 0 before its fields are written, which lets its own 'other' refer to
  // it while it is still being saved. The reader has to number it at the same moment.
  Node node;
  node.value = -2;
  node.name = "ab";
  node.other = &node;
  Node* p = &node;
  EXPECT_EQ(Save([&](IPersistStream* s) {
              s->PersistPtr(p);
              s->PersistPtr(p);
            }),
            expected);
  EXPECT_EQ(expected[0], 0x65);  // 'node' appears in reverse character order
  Node *a = nullptr, *b = nullptr;
  Load(expected, [&](IPersistStream* s) {
    a = s->PersistPtr(a);
    b = s->PersistPtr(b);
  });
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->other, a);
  EXPECT_EQ(a->value, -2);
  EXPECT_EQ(a->name, "ab");
  EXPECT_EQ(Node::live, 2);  // the saved node and the one loaded
  delete a;
}

TEST_F(PersistTest, EveryValueKindRoundTrips) {
  Values v;
  v.a = 0xDEADBEEF;
  v.b = 0xBEEF;
  v.c = 0xEF;
  v.d = -123456789;
  v.e = -12345;
  v.f = -123;
  v.g = true;
  std::memcpy(v.raw, "\x00\x01\xFF\x80z", 5);
  // The explicit length keeps the zero byte inside the text; the stream must go by its stored
  // length and not stop at the zero.
  v.text = std::string("with\0zero", 9);
  // Allocated with new[] because the destructor of Values frees it with delete[].
  v.ctext = new char[4]{'c', 's', 't', 0};
  v.atom = Atom("SomeAtom");
  Values* in = &v;
  Values* out = nullptr;
  Bytes bytes = RoundTrip([&](IPersistStream* s) { s->PersistPtr(in); },
                          [&](IPersistStream* s) { out = s->PersistPtr(out); },
                          [&](IPersistStream* s) { s->PersistPtr(out); });
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->a, v.a);
  EXPECT_EQ(out->b, v.b);
  EXPECT_EQ(out->c, v.c);
  EXPECT_EQ(out->d, v.d);
  EXPECT_EQ(out->e, v.e);
  EXPECT_EQ(out->f, v.f);
  EXPECT_TRUE(out->g);
  EXPECT_EQ(std::memcmp(out->raw, v.raw, 5), 0);
  EXPECT_EQ(out->text, v.text);
  EXPECT_STREQ(out->ctext, "cst");
  EXPECT_EQ(out->atom, v.atom);
  // 4 id + 4+2+1+4+2+1+1 values + 5 bytes + (4+9) + (4+3) + (4+8).
  EXPECT_EQ(bytes.size(), 4u + 15u + 5u + 13u + 7u + 12u);
  delete out;
}

TEST_F(PersistTest, BoolsAndEmptyTexts) {
  bool t = true, f = false;
  EXPECT_EQ(Save([&](IPersistStream* s) {
              s->PersistBool(&t);
              s->PersistBool(&f);
            }),
            (Bytes{1, 0}));
  bool got = false;
  // A byte other than 0 reads as true, although the writer stores just 0 and 1.
  Load(Bytes{2}, [&](IPersistStream* s) { s->PersistBool(&got); });
  EXPECT_TRUE(got);

  std::string empty;
  char* none = nullptr;
  Atom emptyAtom("");
  // The three kinds of text share one form, a length and then the characters, so an empty one is a
  // single zero word. A null C string is written the same way and therefore comes back as an
  // allocated "", which the caller must free.
  EXPECT_EQ(Save([&](IPersistStream* s) {
              PersistString(s, empty);
              PersistCString(s, none);
              PersistAtom(s, emptyAtom);
            }),
            LE({0, 0, 0}));
  std::string text = "stale";
  char* ctext = nullptr;
  Atom atom("stale");
  Load(LE({0, 0, 0}), [&](IPersistStream* s) {
    PersistString(s, text);
    PersistCString(s, ctext);
    PersistAtom(s, atom);
  });
  EXPECT_EQ(text, "");
  ASSERT_NE(ctext, nullptr);
  EXPECT_STREQ(ctext, "");
  delete[] ctext;
  EXPECT_EQ(atom, Atom(""));
}

TEST_F(PersistTest, SharedReferencesAndIndependentNumbering) {
  // Two counted objects pointing at each other and at shared plain nodes.
  RCPtr<Counted> x = new Counted, y = new Counted;
  // Saving x goes into y first, because peer comes before plain. From y it reaches n2 and then n1,
  // so when x's own plain is written, n1 is already a repeat.
  Node n1, n2;
  n1.next = &n2;
  n2.next = &n1;
  x->value = 1;
  x->peer = y;
  x->plain = &n1;
  y->value = 2;
  y->peer = x;
  y->plain = &n2;
  RCPtr<Counted> a, b;
  Bytes bytes = RoundTrip(
      [&](IPersistStream* s) {
        s->PersistRef(&x);
        s->PersistRef(&y);
      },
      [&](IPersistStream* s) {
        s->PersistRef(&a);
        s->PersistRef(&b);
      },
      [&](IPersistStream* s) {
        s->PersistRef(&a);
        s->PersistRef(&b);
      });
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->peer, b);
  EXPECT_EQ(b->peer, a);
  EXPECT_EQ(a->plain->next, b->plain);
  EXPECT_EQ(b->plain->next, a->plain);
  // Both numberings start at 0: x (counted) and n2 (the first plain node met, inside y) each
  // get index 0, so y's peer is "escr 0" and n1's next is "esca 0".
  auto contains = [&](const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
  };
  // Each pattern includes the word that follows the index: after y's peer comes the class id of
  // n2, after n1's next comes its empty 'other'.
  EXPECT_TRUE(contains(LE({Persist::TAG_REPEAT_COUNTED, 0, kNodeId})));
  EXPECT_TRUE(contains(LE({Persist::TAG_REPEAT_PLAIN, 0, Persist::TAG_NULL})));
  // The second top-level reference is a repeat of index 1.
  const Bytes last = LE({Persist::TAG_REPEAT_COUNTED, 1});
  EXPECT_TRUE(std::equal(last.begin(), last.end(), bytes.end() - 8));
  // Break the cycle so the objects can go.
  delete a->plain;
  delete b->plain;
  // One cut link per pair is enough: with a->peer gone, releasing b frees it and drops its
  // reference to a.
  a->peer.Reset();
  x->peer.Reset();
}

TEST_F(PersistTest, ReaderHoldsCountedObjectsUntilItGoes) {
  RCPtr<Counted> x = new Counted;
  Bytes bytes = Save([&](IPersistStream* s) { s->PersistRef(&x); });
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(bytes.data(), u32(bytes.size())));
  RCPtr<Counted> got;
  s->PersistRef(&got);
  // One reference is got, the other belongs to the reader, which can still hand out the object if
  // a repeat of it follows.
  EXPECT_EQ(got->GetRefCount(), 2);
  s = nullptr;
  EXPECT_EQ(got->GetRefCount(), 1);
}

TEST_F(PersistTest, TruncatedStreamsFailAtEveryLength) {
  Values v;
  v.text = "text";
  v.atom = Atom("atom");
  Node n;
  n.next = &n;
  n.name = "node";
  Values* pv = &v;
  Node* pn = &n;
  Bytes bytes = Save([&](IPersistStream* s) {
    s->PersistPtr(pv);
    s->PersistPtr(pn);
  });
  // The full length is left out, so each cut lacks at least one byte and one of the two loads must
  // fail.
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    Bytes cut(bytes.begin(), bytes.begin() + long(len));
    RCPtr<IPersistStream> s;
    Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(cut.data(), u32(cut.size())));
    // The unique_ptr frees the Values if the following load of the Node throws. The type is
    // spelled out because nullptr gives PersistPtr nothing to deduce it from.
    auto loadBoth = [&] {
      std::unique_ptr<Values> values(s->PersistPtr<Values>(nullptr));
      std::unique_ptr<Node> node(s->PersistPtr<Node>(nullptr));
    };
    EXPECT_THROW(loadBoth(), Persist::Exception) << "cut at " << len;
  }
}

TEST_F(PersistTest, CorruptStreamsThrow) {
  struct Case {
    const char* what;
    Bytes bytes;
  } plainCases[] = {
      {"repeat before any object", LE({Persist::TAG_REPEAT_PLAIN, 0})},
      {"repeat index equal to the count",
       Cat({LE({kNodeId, 0, 0}), LE({Persist::TAG_NULL}), LE({Persist::TAG_REPEAT_PLAIN, 1})})},
      {"negative repeat index",
       Cat({LE({kNodeId, 0, 0, Persist::TAG_NULL}), LE({Persist::TAG_REPEAT_PLAIN, 0xFFFFFFFF})})},
      {"unknown class id", LE({0x12345678})},
      {"reserved tag as class id", LE({Persist::TAG_REPEAT_COUNTED})},
      {"negative string length", LE({kNodeId, 0, 0xFFFFFFFF})},
      {"string longer than the data", Cat({LE({kNodeId, 0, 1000}), Bytes(10, 'x')})},
      {"huge string length", LE({kNodeId, 0, 0x7FFFFFFF})},
      {"counted class where a plain one is read", LE({kCountedId})},
  };
  // Each case gets a new stream, since position and object numbering belong to the stream. In
  // several cases a Node already exists when the error is found, and TearDown checks that it was
  // freed.
  for (const Case& c : plainCases) {
    RCPtr<IPersistStream> s;
    Persist::OpenStream(s, Persist::MODE_READ,
                        CreateStaticMemBlock(c.bytes.data(), u32(c.bytes.size())));
    EXPECT_THROW(s->PersistPtr<Node>(nullptr), Persist::Exception) << c.what;
  }
  Case countedCases[] = {
      {"repeat before any object", LE({Persist::TAG_REPEAT_COUNTED, 0})},
      {"plain repeat tag in a counted reference", LE({Persist::TAG_REPEAT_PLAIN, 0})},
      {"plain class where a counted one is read", LE({kNodeId})},
      {"self repeat out of range", LE({kCountedId, 0x00050005, Persist::TAG_REPEAT_COUNTED, 1})},
  };
  for (const Case& c : countedCases) {
    RCPtr<IPersistStream> s;
    Persist::OpenStream(s, Persist::MODE_READ,
                        CreateStaticMemBlock(c.bytes.data(), u32(c.bytes.size())));
    RCPtr<Counted> got;
    EXPECT_THROW(s->PersistRef(&got), Persist::Exception) << c.what;
  }
}

TEST_F(PersistTest, LoadedObjectsOfTheWrongClassAreRejected) {
  Values v;
  Values* pv = &v;
  Bytes bytes = Save([&](IPersistStream* s) { s->PersistPtr(pv); });
  Values* got = nullptr;
  Load(bytes, [&](IPersistStream* s) { got = s->PersistPtr<Values>(nullptr); });
  ASSERT_NE(got, nullptr);
  delete got;
  // The object of the wrong class goes with the refusal; an earlier one it repeats stays.
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(bytes.data(), u32(bytes.size())));
  // The bytes are valid and the Values is created before its type is found not to fit, so the
  // stream has to delete it; the one still alive is v.
  EXPECT_THROW(s->PersistPtr<Node>(nullptr), Persist::Exception);
  EXPECT_EQ(Values::live, 1);
  // The same address again, so the second write is a repeat of index 0 and the later load meets an
  // object that the caller already owns.
  Values* pv2 = pv;
  bytes = Save([&](IPersistStream* w) {
    w->PersistPtr(pv);
    w->PersistPtr(pv2);
  });
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(bytes.data(), u32(bytes.size())));
  std::unique_ptr<Values> first(s->PersistPtr<Values>(nullptr));
  EXPECT_THROW(s->PersistPtr<Node>(nullptr), Persist::Exception);
  // These are v and first: deleting the repeated object here would free it a second time when
  // first goes.
  EXPECT_EQ(Values::live, 2);

  struct Other : CRefCounted {};
  // PersistRef accepts a pointer to a counted class without Persist at compile time, so the
  // refusal has to come when it is called.
  RCPtr<Other> notPersistent = new Other;
  RCPtr<IPersistStream> w;
  Persist::OpenStream(w, Persist::MODE_WRITE, CreateMemBlock(256));
  EXPECT_THROW(w->PersistRef(&notPersistent), Persist::Exception);
}

TEST_F(PersistTest, NestingIsBounded) {
  // A stream of nodes each holding the next as a new object, deeper than allowed: the load fails
  // with an exception rather than exhausting the stack.
  Bytes deep;
  // Each level is a class id, a value and an empty name, so the next level's id stands where the
  // 'next' pointer is read. The loop includes the limit and makes one level too many.
  for (u32 i = 0; i <= Persist::MAX_OBJECT_NESTING; ++i) {
    Bytes level = LE({kNodeId, i, 0});
    deep.insert(deep.end(), level.begin(), level.end());
  }
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(deep.data(), u32(deep.size())));
  EXPECT_THROW(s->PersistPtr<Node>(nullptr), Persist::Exception);

  std::vector<Node> chain(Persist::MAX_OBJECT_NESTING + 1);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].next = &chain[i + 1];
  Node* head = &chain[0];
  RCPtr<IPersistStream> w;
  Persist::OpenStream(w, Persist::MODE_WRITE, CreateMemBlock(256));
  EXPECT_THROW(w->PersistPtr(head), Persist::Exception);
  // The chain has one node more than the limit, so cutting the link of the node at limit - 1
  // leaves nodes 0 to limit - 1.
  chain[Persist::MAX_OBJECT_NESTING - 1].next = nullptr;  // exactly the limit writes
  Persist::OpenStream(w, Persist::MODE_WRITE, CreateMemBlock(256));
  EXPECT_NO_THROW(w->PersistPtr(head));
}

TEST_F(PersistTest, ALongChainSavesAndLoads) {
  // Each node holds the next as a new object: 100,000 levels of nesting, far more than the
  // caller's stack holds.
  constexpr int kLength = 100000;
  std::vector<Node> chain(kLength);
  for (int i = 0; i < kLength; ++i) {
    chain[std::size_t(i)].value = i;
    if (i + 1 < kLength) chain[std::size_t(i)].next = &chain[std::size_t(i) + 1];
  }
  chain.back().other = &chain.front();
  Node* head = &chain.front();
  Node* loaded = nullptr;
  const Bytes bytes = RoundTrip([&](IPersistStream* s) { s->PersistPtr(head); },
                                [&](IPersistStream* s) { loaded = s->PersistPtr(loaded); },
                                [&](IPersistStream* s) { s->PersistPtr(loaded); });
  // A node takes 16 bytes: id, value, name length and the null tag of 'other', while its next is
  // simply the following node. The last one adds 4 for a null next and 4 for the index behind its
  // repeat tag.
  EXPECT_EQ(bytes.size(), kLength * 16u + 8u);
  int count = 0;
  for (Node* n = loaded; n;) {
    EXPECT_EQ(n->value, count);
    ++count;
    // Read before the delete, as the node is gone afterwards. The chain is freed in a loop because
    // a Node does not delete the node it points to.
    Node* next = n->next;
    if (!next) {
      EXPECT_EQ(n->other, loaded);
    }
    delete n;
    n = next;
  }
  EXPECT_EQ(count, kLength);

  // Cut short deep inside, the load fails and frees every node it made.
  const Bytes cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(cut.data(), u32(cut.size())));
  EXPECT_THROW(s->PersistPtr<Node>(nullptr), Persist::Exception);
  // These are the nodes of the chain vector, which lives until the test ends.
  EXPECT_EQ(Node::live, kLength);
}

// A reader would take such an id for the tag and see a null pointer, leaving the object's data to
// be read as something else, so the writer refuses it.
TEST_F(PersistTest, ObjectsWithTagIdsAreNotWritten) {
  struct Bad : IPersistent {
    void Persist(IPersistStream*) override {}
    u32 GetClassId() override { return Persist::TAG_NULL; }
  } bad;
  IPersistent* p = &bad;
  RCPtr<IPersistStream> w;
  Persist::OpenStream(w, Persist::MODE_WRITE, CreateMemBlock(256));
  EXPECT_THROW(w->PersistPtr(p), Persist::Exception);
}

TEST_F(PersistTest, OpenStreamModes) {
  RCPtr<IPersistStream> s;
  EXPECT_THROW(Persist::OpenStream(s, 2, CreateMemBlock(256)), Persist::Exception);
  EXPECT_THROW(Persist::OpenStream(s, -1, CreateMemBlock(256)), Persist::Exception);
  // A refused mode leaves the caller's pointer empty.
  EXPECT_FALSE(s);
}

TEST_F(PersistTest, WriterGrowsAndTrimsTheBlock) {
  RCPtr<IBlock> block = CreateMemBlock(256);
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_WRITE, block);
  u8 bytes[10] = {};
  s->PersistBytes(bytes, 10);
  // Ten bytes already enlarge the block to 8192, so its size says nothing about the written length
  // until the stream is closed or released.
  EXPECT_EQ(block->GetSize(), 8192u);
  s = nullptr;  // the last release trims too
  EXPECT_EQ(block->GetSize(), 10u);

  // A block that never had to grow keeps its size.
  block->SetSize(100);
  // Ten bytes fit into the 100, so nothing is trimmed and the remaining 90 stay in the block
  // behind the new data.
  Persist::OpenStream(s, Persist::MODE_WRITE, block);
  s->PersistBytes(bytes, 10);
  s->Close();
  EXPECT_EQ(block->GetSize(), 100u);
  u32 v = 1;
  EXPECT_THROW(s->PersistU32(&v), Persist::Exception);  // closed

  Persist::OpenStream(s, Persist::MODE_READ, block);
  EXPECT_EQ(s->GetBytesLeft(), 100u);
  // The block has 100 bytes left: 25 items of 4 bytes just fit, 26 would need 104. A negative
  // count is refused even with an item size of 0.
  Persist::CheckCount(s.Get(), 25, 4);
  EXPECT_THROW(Persist::CheckCount(s.Get(), 26, 4), Persist::Exception);
  EXPECT_THROW(Persist::CheckCount(s.Get(), -1, 0), Persist::Exception);
}

TEST_F(PersistTest, FactoryReservesTagsAndReplacesCreators) {
  CPersistFactory* f = CPersistFactory::Instance();
  EXPECT_EQ(f->CreatePlain(Persist::TAG_NULL), nullptr);
  EXPECT_EQ(f->CreatePlain(Persist::TAG_REPEAT_PLAIN), nullptr);
  // Registering under a tag has no effect, so a null tag in a stream can never create an object.
  f->RegisterPlain(Persist::TAG_NULL, [] { return new Node; });
  EXPECT_EQ(f->CreatePlain(Persist::TAG_NULL), nullptr);
  RCPtr<IRefCounted> out = new Counted;
  EXPECT_FALSE(f->CreateRefCounted(out, 0x11111111));
  EXPECT_TRUE(f->CreateRefCounted(out, kCountedId));
  EXPECT_EQ(f->CreatePlain(kCountedId), nullptr);  // the kinds are separate
  f->RegisterPlain(kNodeId, [] { return new Values; });
  std::unique_ptr<IPersistent> made(f->CreatePlain(kNodeId));
  EXPECT_NE(dynamic_cast<Values*>(made.get()), nullptr);

  // Shutdown drops the registered creators, so the factory must be asked for again and f may not
  // be used after this. The next test gets its creators back from SetUp.
  Persist::Startup();
  Persist::Shutdown();
  EXPECT_EQ(CPersistFactory::Instance()->CreatePlain(kNodeId), nullptr);  // a new, empty one
}

// Throws an int, which is unrelated to Persist::Exception, to show that the stream neither
// swallows nor converts what a Persist method throws.
TEST_F(PersistTest, ExceptionsOfPersistPassThrough) {
  struct Failing : IPersistent {
    void Persist(IPersistStream*) override { throw 42; }
    u32 GetClassId() override { return 0x6661696C; }
  } failing;
  IPersistent* p = &failing;
  RCPtr<IPersistStream> w;
  Persist::OpenStream(w, Persist::MODE_WRITE, CreateMemBlock(256));
  EXPECT_THROW(w->PersistPtr(p), int);
}

TEST_F(PersistTest, FixtureFromDisk) {
  // tests/data/persist-node-cycle.bin: the hand-made stream of a self-referencing node.
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/persist-node-cycle.bin", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  Node* n = nullptr;
  Load(bytes, [&](IPersistStream* s) { n = s->PersistPtr(n); });
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->next, n);
  EXPECT_EQ(n->name, "loop");
  // Ties the writer to the stored file: a format change made in both reader and writer would pass
  // the round trips but fail here.
  EXPECT_EQ(Save([&](IPersistStream* s) { s->PersistPtr(n); }), bytes);
  delete n;
}

TEST_F(PersistTest, TruncatedFixtureFromDisk) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/persist-truncated-string.bin", std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Without this a missing file would pass the test, since an empty stream throws as well.
  ASSERT_FALSE(bytes.empty());
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(bytes.data(), u32(bytes.size())));
  EXPECT_THROW(s->PersistPtr<Node>(nullptr), Persist::Exception);
}

TEST_F(PersistTest, StreamsOverCallersBlockStreams) {
  // Appending after a header the caller wrote itself.
  RCPtr<IBlock> block = CreateMemBlock(256);
  // The append stream begins at the block's current end, so the header has to be in place first.
  // The persisted text then adds a 4-byte length and 5 characters.
  block->SetSize(2);
  block->Write(0, "HD", 2);
  RCPtr<IWriteStream> ws;
  CreateAppendBlockStream(ws, block);
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, ws);
  std::string text = "after";
  PersistString(s.Get(), text);
  s->Close();
  EXPECT_EQ(block->GetSize(), 2u + 4u + 5u);

  RCPtr<IReadStream> rs;
  CreateReadBlockStream(rs, block);
  // The reader starts at the stream's current position, so the caller must step over its own
  // header before opening.
  ASSERT_TRUE(rs->Skip(2));
  Persist::OpenStream(s, rs);
  EXPECT_EQ(s->GetBytesLeft(), ~u64(0));  // not known over a bare stream
  std::string back;
  PersistString(s.Get(), back);
  EXPECT_EQ(back, "after");
  u8 more;
  EXPECT_THROW(s->PersistU8(&more), Persist::Exception);

  // A huge length on a stream of unknown size fails at the end of the data.
  Bytes huge = Cat({LE({0x7FFFFFFF}), Bytes(100, 'x')});
  CreateReadBlockStream(rs, CreateStaticMemBlock(huge.data(), u32(huge.size())));
  Persist::OpenStream(s, rs);
  EXPECT_THROW(PersistString(s.Get(), back), Persist::Exception);
  char* ctext = nullptr;
  CreateReadBlockStream(rs, CreateStaticMemBlock(huge.data(), u32(huge.size())));
  Persist::OpenStream(s, rs);
  EXPECT_THROW(PersistCString(s.Get(), ctext), Persist::Exception);
  // The pointer is left alone on failure, so the caller has no partly read text to free.
  EXPECT_EQ(ctext, nullptr);
}

TEST_F(PersistTest, AFailedLoadLeavesNoObjectBehind) {
  // Two levels of children under a root, each child pointing back up.
  auto root = std::make_unique<Tree>();
  root->name = "root";
  // Fills first and second alike. Two grandchildren per child give 1 + 2 + 4 = 7 trees, and the up
  // links point both one and two levels back.
  for (Tree** slot : {&root->first, &root->second}) {
    Tree* child = *slot = new Tree;
    child->name = "child";
    child->up = root.get();
    child->first = new Tree;
    child->first->up = child;
    child->second = new Tree;
    child->second->up = root.get();
  }
  Tree* in = root.get();
  const Bytes bytes = Save([&](IPersistStream* s) { s->PersistPtr(in); });
  const int saved = Tree::live;
  ASSERT_EQ(saved, 7);
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    const Bytes cut(bytes.begin(), bytes.begin() + long(len));
    RCPtr<IPersistStream> s;
    Persist::OpenStream(s, Persist::MODE_READ, CreateStaticMemBlock(cut.data(), u32(cut.size())));
    EXPECT_THROW(s->PersistPtr<Tree>(nullptr), Persist::Exception) << "cut at " << len;
    // A count above saved means a leaked tree, one below it a double delete. Both are possible,
    // because a failed load can leave children already attached to a parent that deletes them.
    EXPECT_EQ(Tree::live, saved) << "cut at " << len;
  }
  std::unique_ptr<Tree> loaded;
  Load(bytes, [&](IPersistStream* s) { loaded.reset(s->PersistPtr<Tree>(nullptr)); });
  EXPECT_EQ(loaded->second->second->up, loaded.get());
  EXPECT_EQ(Tree::live, 2 * saved);

  // A reference-counted object whose data fails is handed to no one.
  RCPtr<Counted> counted = new Counted;
  counted->plain = new Node;
  const Bytes countedBytes = Save([&](IPersistStream* s) { s->PersistRef(&counted); });
  delete counted->plain;
  // The missing byte belongs to the null tag of the node's 'other', so both the counted object and
  // its node are still incomplete when the read fails. TearDown checks that the node was freed.
  const Bytes truncated(countedBytes.begin(), countedBytes.end() - 1);
  // Holds an object beforehand to show that a failed load empties the reference and does not leave
  // the old object in it.
  RCPtr<Counted> got = new Counted;
  RCPtr<IPersistStream> s;
  Persist::OpenStream(s, Persist::MODE_READ,
                      CreateStaticMemBlock(truncated.data(), u32(truncated.size())));
  EXPECT_THROW(s->PersistRef(&got), Persist::Exception);
  EXPECT_FALSE(got);
}
