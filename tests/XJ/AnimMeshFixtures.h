// Fixtures of the animated mesh tests: files of tests/data/meshes as bytes or read streams, and
// the "[Load error]" lines a load reports.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fsBlockStream.h"

namespace AnimMeshFixtures {

inline std::vector<std::uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/meshes/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

inline KOB::RCPtr<KOB::IReadStream> Stream(const std::vector<std::uint8_t>& bytes) {
  KOB::RCPtr<KOB::IBlock> block(new KOB::CMemBlock(4096));
  block->SetSize(KOB::u32(bytes.size()));
  if (!bytes.empty()) block->Write(0, bytes.data(), KOB::u32(bytes.size()));
  KOB::RCPtr<KOB::IReadStream> in;
  KOB::CreateReadBlockStream(in, block);
  return in;
}

// Lines of every category echo into lines while alive.
struct LogCapture {
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Capture(const char* line) { Lines().push_back(line); }
  LogCapture() {
    Lines().clear();
    for (auto* c = KOB::Debug::GetCategoryList(); c; c = c->next)
      saved.emplace_back(c, c->flags), c->flags |= 1;
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  ~LogCapture() {
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    for (auto& [c, f] : saved) c->flags = f;
  }
  std::string All() const {
    std::string all;
    for (const std::string& l : Lines()) all += l;
    return all;
  }
  std::vector<std::pair<KOB::Debug::Category*, KOB::s32>> saved;
};

// Reads the fixture with the "XJ" category on and off. Accepted files report nothing; refused
// ones report one "[Load error]" line naming the file and holding `report`, and nothing while
// the category is off.
template <class Read>
void ExpectLoad(const std::string& name, const char* report, Read read) {
  SCOPED_TRACE(name);
  const auto bytes = Fixture(name);
  LogCapture log;
  KOB::Debug::SetCategory("XJ", true);
  const bool ok = read(*Stream(bytes), name.c_str());
  const std::string lines = log.All();
  KOB::Debug::SetCategory("XJ", false);
  const bool quietOk = read(*Stream(bytes), name.c_str());
  KOB::Debug::SetCategory("XJ", true);
  EXPECT_EQ(ok, report == nullptr);
  EXPECT_EQ(quietOk, report == nullptr);
  EXPECT_EQ(lines, log.All()) << "a line while the category was off";
  if (!report) {
    EXPECT_EQ(lines, "");
    return;
  }
  EXPECT_NE(lines.find("[Load error]"), std::string::npos) << lines;
  EXPECT_NE(lines.find("'" + name + "'"), std::string::npos) << lines;
  EXPECT_NE(lines.find(report), std::string::npos) << lines;
}

}  // namespace AnimMeshFixtures
