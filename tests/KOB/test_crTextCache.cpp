// The text cache: texts that share their length and their first and last eight bytes stay apart,
// a text comes back with its own value until the table starts afresh, and a value that cannot be
// made leaves nothing behind.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "KOB/crTextCache.h"

namespace {

TEST(TextCache, TextsKeepTheirOwnValuesAcrossLengthsAndRefills) {
  // Short texts, texts of 9 to 16 bytes, and long ones alike but for a middle byte.
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back("n" + std::to_string(i));
  for (int i = 0; i < 40; ++i) texts.push_back("attribute-" + std::to_string(i));
  for (int i = 0; i < 40; ++i)
    texts.push_back("prefix--" + std::string(1, char('A' + i % 26)) + std::to_string(i / 26) + "--suffix");
  texts.push_back("");
  KOB::TextCache<int, 6> cache;  // 64 slots: refilled several times over
  int made = 0;
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const int v = cache.Get(texts[i].c_str(), [&](const char* t) {
        ++made;
        EXPECT_EQ(std::string(t), texts[i]);
        return int(i);
      });
      ASSERT_EQ(v, int(i)) << texts[i];
      // Asked again at once, the text is kept: no second make.
      const int again = cache.Get(texts[i].c_str(), [&](const char*) {
        ADD_FAILURE() << "made twice: " << texts[i];
        return -1;
      });
      ASSERT_EQ(again, int(i));
    }
  EXPECT_GE(made, int(texts.size()));
  // Within the table's room every text is made once.
  KOB::TextCache<int, 8> roomy;
  made = 0;
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ(roomy.Get(texts[i].c_str(), [&](const char*) { return ++made, int(i); }), int(i));
  EXPECT_EQ(made, int(texts.size()));
  roomy.Clear();
  EXPECT_EQ(roomy.Get("n1", [](const char*) { return 77; }), 77);
}

TEST(TextCache, AFailedMakeLeavesTheTextUnknown) {
  KOB::TextCache<std::string> cache;
  EXPECT_THROW(cache.Get("name", [](const char*) -> std::string { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_EQ(cache.Get("name", [](const char* t) { return std::string(t) + "!"; }), "name!");
}

}  // namespace
