// The string-array file natives: reading a text file into an array and writing it back, through
// the native file system over a temporary folder, as scripts run them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geHandle.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

using namespace TAZSC;

namespace {

// A folder of its own mounted as the root, holding "lines.txt": `lines` lines of 20 to 60
// characters ending in CR LF.
struct FileSetup {
  explicit FileSetup(int lines) {
    std::mt19937 random(7);
    folder = std::filesystem::temp_directory_path() /
             ("bench-files-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / "lines.txt", std::ios::binary);
    for (int i = 0; i < lines; ++i) {
      std::string line(20 + random() % 41, 'a');
      for (char& c : line) c = char('a' + random() % 26);
      out << line << "\r\n";
      bytes += line.size() + 2;
    }
    out.close();
    KOB::RCPtr<KOB::IFileSystem> root;
    KOB::CreateNativeFS(root, folder.c_str());
    KOB::FS::SetRoot(root);
    TAZ::CreateHandleManager(4096, 2048);
    InitScriptSystem(nullptr, 0);
  }
  ~FileSetup() {
    ShutdownScriptSystem();
    TAZ::DestroyHandleManager();
    KOB::FS::ClearRoot();
    std::filesystem::remove_all(folder);
  }
  void Run(benchmark::State& state, const char* source) {
    std::vector<u8> block = CompileScriptSource("bench.vqs", source, nullptr);
    if (block.empty()) {
      state.SkipWithError("does not compile");
      return;
    }
    for (auto _ : state) {
      CInterpreter* in = CInterpreter::Create();
      in->Call(block.data());
      in->Execute(kNestedBudget);
      in->Destroy();
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(bytes));
  }
  std::filesystem::path folder;
  std::size_t bytes = 0;
};

void BM_ReadFile(benchmark::State& state) {
  FileSetup setup(int(state.range(0)));
  setup.Run(state, "void main() {\n  stringarray s;\n  s.ReadFile(\"lines.txt\");\n}\n");
}
BENCHMARK(BM_ReadFile)->Arg(20000);

void BM_ReadAndWriteFile(benchmark::State& state) {
  FileSetup setup(int(state.range(0)));
  setup.Run(state,
            "void main() {\n  stringarray s;\n  s.ReadFile(\"lines.txt\");\n"
            "  s.WriteFile(\"out.txt\");\n}\n");
}
BENCHMARK(BM_ReadAndWriteFile)->Arg(20000);

}  // namespace
