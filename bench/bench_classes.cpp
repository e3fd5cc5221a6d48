// Class loading and member access. Loading 500 class files is measured beside parsing the same
// files with expat alone; member access by global id beside a std::unordered_map lookup by name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geHandle.h"

namespace {

namespace fsys = std::filesystem;
using TAZ::s32;

// 500 classes in ten folders: class i derives from class i / 8, so chains are a few levels deep;
// each declares two statics and four members, some shared by name across classes.
struct ClassFolder {
  fsys::path root = fsys::temp_directory_path() / "zun-bench-classes";
  ClassFolder() {
    fsys::remove_all(root);
    for (int i = 0; i < 500; ++i) {
      char group[16], file[24];
      std::snprintf(group, sizeof group, "group%d", i % 10);
      std::snprintf(file, sizeof file, "K%d.sc.xml", i);
      fsys::path dir = root / "classes" / group;
      fsys::create_directories(dir);
      std::ofstream f(dir / file);
      f << "<?xml version=\"1.0\"?>\n<class>\n";
      if (i > 0) f << "\t<parent id=\"K" << i / 8 << "\"/>\n";
      f << "\t<static_int id=\"cost" << i % 50 << "\" value=\"" << i << "\"/>\n"
        << "\t<static_str id=\"label" << i << "\" value=\"class " << i << "\"/>\n"
        << "\t<member_int id=\"count" << i % 40 << "\"/>\n"
        << "\t<member_point id=\"spot" << i % 30 << "\"/>\n"
        << "\t<member_str id=\"note" << i % 20 << "\"/>\n"
        << "\t<member_intarr id=\"stock" << i % 10 << "\" size=\"4\"/>\n</class>\n";
    }
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, root.c_str());
    KOB::FS::SetRoot(fs);
    KOB::Debug::SetOutputDebugString(false);
  }
  ~ClassFolder() {
    KOB::FS::ClearRoot();
    fsys::remove_all(root);
  }
};

void BM_LoadClasses500(benchmark::State& state) {
  ClassFolder folder;
  for (auto _ : state) {
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    if (TAZ::GetClassCount() != 500) state.SkipWithError("classes missing");
    TAZ::DestroyClassManager();
  }
}
BENCHMARK(BM_LoadClasses500)->Unit(benchmark::kMillisecond);

// The peer: listing and parsing the same files with a reader that keeps nothing.
void BM_ParseOnly500(benchmark::State& state) {
  ClassFolder folder;
  struct Null : KOB::IXmlReader {
    void OnElementStart(KOB::IXmlElement*) override {}
    void OnElementEnd(KOB::IXmlElement*) override {}
  } reader;
  for (auto _ : state) {
    std::vector<std::string> paths;
    KOB::FS::FindFilesRecursive(paths, "classes", "*.sc.xml");
    for (const std::string& p : paths) {
      KOB::RCPtr<KOB::IBlock> block;
      KOB::FS::OpenFile(block, p.c_str(), KOB::FS::OPEN_READ);
      KOB::RCPtr<KOB::IXmlParser> parser;
      KOB::CreateXmlParser(parser);
      parser->Parse(block, &reader);
    }
  }
}
BENCHMARK(BM_ParseOnly500)->Unit(benchmark::kMillisecond);

// One instance of a deep class; 64 reads of its int members per iteration.
struct Access {
  ClassFolder folder;
  TAZ::ClassInstance instance;
  std::vector<s32> ids;
  std::vector<std::string> names;
  Access() {
    TAZ::CreateHandleManager(4096, 2048);
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    instance.Init(KOB::Atom("K499"));
    const TAZ::IClass* cls = instance.GetClass();
    for (s32 i = 0; i < cls->GetMemberCount(); ++i)
      if (cls->GetMemberType(i) == TAZ::kMemberInt) {
        names.push_back(cls->GetMemberName(i).GetText());
        ids.push_back(TAZ::FindIntMemberId(cls->GetMemberName(i)));
      }
  }
  ~Access() {
    instance.Destroy();
    TAZ::DestroyClassManager();
    TAZ::DestroyHandleManager();
  }
};

// The per-name native's path: id -> offset in the class's id map -> the block.
void BM_MemberByGlobalId(benchmark::State& state) {
  Access a;
  const TAZ::IClass* cls = a.instance.GetClass();
  s32 sum = 0;
  for (auto _ : state) {
    KOB::u8* block = a.instance.GetBlock();
    for (int k = 0; k < 64; ++k) {
      s32 offset = cls->GetIntMemberOffset(a.ids[std::size_t(k) % a.ids.size()]);
      s32 v;
      std::memcpy(&v, block + offset, 4);
      sum += v;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_MemberByGlobalId);

// The peer: offsets kept in a hash map from member name, looked up by name on each access.
void BM_MemberByNameUnorderedMap(benchmark::State& state) {
  Access a;
  std::unordered_map<std::string, s32> offsets;
  for (std::size_t i = 0; i < a.names.size(); ++i)
    offsets[a.names[i]] = a.instance.GetClass()->GetIntMemberOffset(a.ids[i]);
  s32 sum = 0;
  for (auto _ : state) {
    KOB::u8* block = a.instance.GetBlock();
    for (int k = 0; k < 64; ++k) {
      s32 v;
      std::memcpy(&v, block + offsets.find(a.names[std::size_t(k) % a.names.size()])->second, 4);
      sum += v;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_MemberByNameUnorderedMap);

// Native code's access by interned name (one hash lookup for the id, then the id path).
void BM_MemberByInternedName(benchmark::State& state) {
  Access a;
  std::vector<KOB::Atom> atoms;
  for (const std::string& n : a.names) atoms.emplace_back(n.c_str());
  s32 sum = 0;
  for (auto _ : state) {
    for (int k = 0; k < 64; ++k) sum += a.instance.GetMemberInt(atoms[std::size_t(k) % atoms.size()]);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_MemberByInternedName);

}  // namespace
