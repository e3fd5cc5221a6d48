// The function libraries: script functions written one per file below "Data/Scripts/Functions",
// declared to the native registry and then compiled, as a step of the loading screen.
#pragma once
#include <string>
#include <vector>

#include "KOB/crProgressiveLoad.h"
#include "KOB/crTypes.h"

namespace TAZ {

class CParser : public KOB::IProgressiveLoad {
 public:
  explicit CParser(const char* folder = "Data/Scripts/Functions");

  // Lists every "*.vqs" below the folder, sorted byte-wise, and starts declaring.
  void Start() override;
  // Declares one file, or compiles one declaration once every file is declared.
  void Step() override;
  bool IsDone() override { return m_Done; }
  void Finish() override {}

  // The text up to and including the first '{'; empty when there is none.
  static std::string ExtractHeader(const char* text);

 private:
  void Declare(const std::string& path);

  std::string m_Folder;
  std::vector<std::string> m_Files;
  std::size_t m_File = 0;
  bool m_Compiling = false;
  std::size_t m_Declaration = 0;
  bool m_Done = false;
};

CParser* CreateScriptParser();
CParser* GetScriptParser();
void DestroyScriptParser();

}  // namespace TAZ
