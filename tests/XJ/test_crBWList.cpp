// The span list and the resource-cache template.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "XJ/crBWList.h"
#include "XJ/crResCache.h"

using namespace XJ;

namespace {

// Static because the echo functions are bare function pointers. Each LogCapture starts by clearing
// it, so two of them must not be alive at once.
std::vector<std::string> g_Lines;
void Capture(const char* line) { g_Lines.push_back(line); }

// Error lines of every category echo into g_Lines while alive.
struct LogCapture {
  LogCapture() {
    g_Lines.clear();
    // Setting the lowest flag bit lets a category's lines through. The old flags are kept beside
    // each category, so the destructor can put back exactly what was there.
    for (auto* c = KOB::Debug::GetCategoryList(); c; c = c->next) saved.emplace_back(c, c->flags), c->flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  ~LogCapture() {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    for (auto& [c, f] : saved) c->flags = f;
  }
  bool Has(const std::string& text) const {
    for (auto& l : g_Lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::pair<KOB::Debug::Category*, KOB::s32>> saved;
};

}  // namespace

TEST(BWList, FirstFitSplitsAndMerges) {
  BWList list(100);
  std::uint32_t a, b, c, d;
  ASSERT_TRUE(list.Allocate(10, a));
  ASSERT_TRUE(list.Allocate(20, b));
  ASSERT_TRUE(list.Allocate(30, c));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 10u);
  EXPECT_EQ(c, 30u);
  EXPECT_EQ(list.GetFree(), 40u);
  EXPECT_EQ(list.GetUsedCount(), 3);
  list.Release(b);
  // A is freed after B, so it has to join the free span that follows it.
  list.Release(a);
  EXPECT_EQ(list.GetSpanCount(), 3);  // A+B free, C, the rest
  ASSERT_TRUE(list.Allocate(30, d));  // fits the merged A+B exactly: no empty span
  EXPECT_EQ(d, 0u);
  EXPECT_EQ(list.GetSpanCount(), 3);
  list.Release(d);
  // C lies between two free spans, and releasing it joins all three into one.
  list.Release(c);
  EXPECT_EQ(list.GetSpanCount(), 1);
  EXPECT_EQ(list.GetFree(), 100u);
  EXPECT_EQ(list.GetUsedCount(), 0);
}

TEST(BWList, FragmentedAndBadReleases) {
  LogCapture log;
  {
    // The inner scope destroys the list while log still listens, because the usage report checked
    // at the end is written by the destructor.
    BWList list(30);
    std::uint32_t s[3];
    for (auto& x : s) ASSERT_TRUE(list.Allocate(10, x));
    list.Release(s[0]);
    list.Release(s[2]);
    std::uint32_t big;
    EXPECT_FALSE(list.Allocate(20, big));  // 20 free, in two pieces
    EXPECT_FALSE(list.Allocate(21, big));
    // 5 lies inside the first span but is not the start of one. Both bad releases are only
    // reported, and the counts below show that nothing changed.
    list.Release(5);
    EXPECT_TRUE(log.Has("can not find the item with start=5 to release"));
    list.Release(0);
    EXPECT_TRUE(log.Has("trying to release item that is not allocated (start=0)"));
    EXPECT_EQ(list.GetFree(), 20u);
    EXPECT_EQ(list.GetUsedCount(), 1);
  }
  // 10 of 30 is 33.3 percent, which the report shows as 34.
  EXPECT_TRUE(log.Has("(1 used, 2 free, 3 total, 34% used space)"));
}

TEST(BWList, AddSpanAndEmptyList) {
  BWList list;
  std::uint32_t s;
  EXPECT_FALSE(list.Allocate(1, s));
  list.AddSpan(8, false);
  list.AddSpan(8, false);  // merged into the free tail
  EXPECT_EQ(list.GetSpanCount(), 1);
  // The used span starts where the 16 free units end, so 16 is the value to release it by.
  list.AddSpan(4, true);
  EXPECT_EQ(list.GetTotal(), 20u);
  EXPECT_EQ(list.GetFree(), 16u);
  list.Release(16);
  EXPECT_EQ(list.GetSpanCount(), 1);
}

TEST(BWList, ChurnKeepsInvariants) {
  BWList list(4096);
  // The fixed seed gives the same sequence of calls on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::map<std::uint32_t, std::uint32_t> live;  // start -> size
  for (int i = 0; i < 5000; ++i) {
    // Allocates when nothing is live and otherwise about two times in three, so the list tends to
    // fill up.
    if (live.empty() || rng() % 3) {
      const std::uint32_t n = 1 + rng() % 64;
      std::uint32_t start;
      // Failure is allowed, as the list may be full or too fragmented. Nothing is recorded then,
      // and the totals below must still agree.
      if (list.Allocate(n, start)) {
        // The ranges are half open: spans 0..10 and 10..20 touch without overlapping.
        for (auto& [s, size] : live) ASSERT_TRUE(start + n <= s || s + size <= start);
        live[start] = n;
      }
    } else {
      auto it = std::next(live.begin(), long(rng() % live.size()));
      list.Release(it->first);
      live.erase(it);
    }
    std::uint32_t used = 0;
    for (auto& [s, size] : live) used += size;
    ASSERT_EQ(list.GetFree(), 4096u - used);
    ASSERT_EQ(list.GetUsedCount(), int(live.size()));
  }
  for (auto& [s, size] : live) list.Release(s);
  EXPECT_EQ(list.GetSpanCount(), 1);
}

namespace {

struct Res : KOB::CRefCounted {
  std::string text;
};

// Loads from a map of "files"; counts loads.
class TestCache : public ResCache<KOB::RCPtr<Res>> {
 public:
  // Flushed here and not left to the base class: once this destructor has finished, virtual calls
  // no longer reach GetObjectRefs below.
  ~TestCache() override { Flush(); }
  std::map<std::string, std::string> files;
  std::vector<std::string> loads;
  bool countRefs = false;

 protected:
  bool LoadObject(const char* key, KOB::RCPtr<Res>& value, int) override {
    // Recorded before the lookup, so failed attempts count as loads too.
    loads.push_back(key);
    auto it = files.find(key);
    if (it == files.end()) return false;
    // On a reload value already holds the object. Refilling it in place lets everyone who holds it
    // see the new text.
    if (!value) value = new Res;
    value->text = it->second;
    return true;
  }
  // 0 stands for an unknown count, which keeps Flush from reporting the object.
  int GetObjectRefs(KOB::RCPtr<Res>& v) override { return countRefs && v ? v->GetRefCount() : 0; }
};

}  // namespace

TEST(ResCache, LoadsOnceCaseMattersAndRetriesFailures) {
  TestCache cache;
  cache.files = {{"a", "1"}, {"A", "2"}};
  KOB::RCPtr<Res> x, y, z, missing;
  ASSERT_TRUE(cache.Get("a", x, 0));
  ASSERT_TRUE(cache.Get("a", y, 0));
  ASSERT_TRUE(cache.Get("A", z, 0));
  EXPECT_EQ(x.Get(), y.Get());
  EXPECT_NE(x.Get(), z.Get());
  EXPECT_EQ(cache.loads, (std::vector<std::string>{"a", "A"}));
  EXPECT_FALSE(cache.Get("b", missing, 0));
  EXPECT_FALSE(cache.Get("b", missing, 0));
  // One load each for "a" and "A", then two for "b", because a failure is not cached. The three
  // inserts below are "a", "A" and the "b" that finally loaded.
  EXPECT_EQ(cache.loads.size(), 4u);
  cache.files["b"] = "3";
  EXPECT_TRUE(cache.Get("b", missing, 0));
  EXPECT_EQ(cache.GetInsertCount(), 3);
  // A key that is already present is refused.
  EXPECT_FALSE(cache.Insert("a", x));
}

TEST(ResCache, PrefixReloadAndFlushReport) {
  LogCapture log;
  TestCache cache;
  cache.SetPrefix("shaders/");
  cache.files = {{"shaders/x", "old"}};
  KOB::RCPtr<Res> x;
  ASSERT_TRUE(cache.Get("x", x, 0));
  cache.files["shaders/x"] = "new";
  // The prefix is part of the key handed to LoadObject, so "x" is loaded as "shaders/x".
  cache.ReloadAll();
  EXPECT_EQ(x->text, "new");  // the same object, refilled
  EXPECT_EQ(cache.GetReloadCount(), 1);
  cache.Flush();
  EXPECT_FALSE(log.Has("ref count > 1"));  // the base count is unknown
  cache.countRefs = true;
  ASSERT_TRUE(cache.Get("x", x, 0));
  // x still holds the object next to the cache, so its count is above 1 and this Flush reports it.
  cache.Flush();
  EXPECT_TRUE(log.Has("ResCache: object with ref count > 1 - 'shaders/x'"));
}
