// The background picture list: sizes read from file names, the choice of the best picture for a
// size, and an order that does not follow the file system's listing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KOB/fs.h"
#include "ZUN/screens/BackgroundList.h"
#include "support/MemFS.h"

namespace {

using ZUN::BackgroundList;

// Lists every folder backwards, as another machine's file system may.
class ReversedFS : public KOBTest::MemFS {
 public:
  void FindFirst(KOB::RCPtr<KOB::FS::IEnum>& out, const char* folder) override {
    KOB::RCPtr<KOB::FS::IEnum> inner;
    MemFS::FindFirst(inner, folder);
    std::vector<std::pair<std::string, KOB::u32>> entries;
    for (; inner->IsValid(); inner->Next())
      entries.insert(entries.begin(), {inner->GetName(), inner->GetAttributes()});
    out = new Enum(std::move(entries));
  }

 private:
  class Enum : public KOB::FS::IEnum, public KOB::CRefCounted {
   public:
    explicit Enum(std::vector<std::pair<std::string, KOB::u32>> e) : m_Entries(std::move(e)) {}
    bool IsValid() override { return m_Index < m_Entries.size(); }
    void Next() override { ++m_Index; }
    const char* GetName() override { return m_Entries[m_Index].first.c_str(); }
    const char* GetPath() override { return m_Entries[m_Index].first.c_str(); }
    KOB::u32 GetAttributes() override { return m_Entries[m_Index].second; }

   private:
    std::vector<std::pair<std::string, KOB::u32>> m_Entries;
    std::size_t m_Index = 0;
  };
};

class BackgroundListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = new ReversedFS;
    KOB::FS::SetRoot(fs);
  }
  void TearDown() override { KOB::FS::ClearRoot(); }
  void Pictures(const std::vector<std::string>& names) {
    for (const std::string& n : names) fs->Put("bg/" + n, "x");
  }

  KOB::RCPtr<ReversedFS> fs;
};

TEST_F(BackgroundListTest, ChoosesTheSmallestCoverElseTheLargestBelow) {
  Pictures({"back_1024x768.tga", "back_1280x1024.tga"});
  const BackgroundList list("bg");
  struct Case {
    int w, h;
    const char* picture;
  };
  const Case cases[] = {
      {1152, 864, "bg/back_1280x1024.tga"}, {1600, 1200, "bg/back_1280x1024.tga"},
      {800, 600, "bg/back_1024x768.tga"},   {1024, 768, "bg/back_1024x768.tga"},
      {1280, 1024, "bg/back_1280x1024.tga"},
      // Height first: a taller picture that is no wider than needed does not replace it, and
      // neither does a wider one when the smaller one already covers the height.
      {640, 1000, "bg/back_1024x768.tga"},   {2000, 700, "bg/back_1024x768.tga"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list.FindName(c.w, c.h), c.picture) << c.w << "x" << c.h;
}

TEST_F(BackgroundListTest, SortedByNameWhateverTheListingOrder) {
  // Listed backwards; two of the same size: the first by name wins the exact match.
  Pictures({"a_800x600.bmp", "b_800x600.bmp", "c_1024x768.bmp", "d_1600x1200.bmp"});
  const BackgroundList list("bg");
  std::vector<std::string> paths;
  for (const auto& e : list.GetEntries()) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"bg/a_800x600.bmp", "bg/b_800x600.bmp",
                                             "bg/c_1024x768.bmp", "bg/d_1600x1200.bmp"}));
  EXPECT_EQ(list.FindName(800, 600), "bg/a_800x600.bmp");
  EXPECT_EQ(list.FindName(1100, 800), "bg/d_1600x1200.bmp");
  EXPECT_EQ(list.FindName(900, 700), "bg/c_1024x768.bmp");
}

TEST_F(BackgroundListTest, NamesWithoutTwoSizesInRangeAreLeftOut) {
  struct Case {
    const char* name;
    bool listed;
    int w, h;
  };
  const Case cases[] = {
      {"wide_1024x768.tga", true, 1024, 768},
      {"200-200", true, 200, 200},
      {"s9999_9999.bmp", true, 9999, 9999},
      {"only1024.tga", false, 0, 0},
      {"nodigits.tga", false, 0, 0},
      {"small_199x600.tga", false, 0, 0},
      {"tall_800x10000.tga", false, 0, 0},
      {"huge_99999999999999999999x600.tga", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs = new ReversedFS;
    KOB::FS::SetRoot(fs);
    Pictures({c.name});
    fs->CreateFolder("bg/sub_1024x768");
    const BackgroundList list("bg");
    ASSERT_EQ(list.GetEntries().size(), c.listed ? 1u : 0u);
    if (!c.listed) continue;
    EXPECT_EQ(list.GetEntries()[0].width, c.w);
    EXPECT_EQ(list.GetEntries()[0].height, c.h);
  }
}

TEST_F(BackgroundListTest, EmptyOrMissingFolderGivesTheEmptyText) {
  fs->CreateFolder("empty");
  for (const char* folder : {"empty", "missing"}) {
    BackgroundList list(folder);
    EXPECT_TRUE(list.GetEntries().empty()) << folder;
    EXPECT_EQ(list.FindName(1024, 768), "") << folder;
  }
  // A rescan finds pictures added since.
  BackgroundList list("empty");
  fs->Put("empty/p_640x480.bmp", "x");
  list.Scan();
  EXPECT_EQ(list.FindName(1024, 768), "empty/p_640x480.bmp");
}

}  // namespace
