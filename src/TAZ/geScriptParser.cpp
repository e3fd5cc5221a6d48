/*
 * Declares the script functions found in a folder and then compiles them, one piece of work per
 * Step so that a caller can spread the load. Start lists the files and resets the progress. Each
 * Step then declares one file, and once all are declared, handles one registered function. No body
 * is compiled here before every header has been through the registry.
 */
#include "TAZ/geScriptParser.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fsUtil.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInit.h"

namespace TAZ {

namespace {

std::unique_ptr<CParser> g_Parser;

}  // namespace

CParser::CParser(const char* folder) : m_Folder(folder ? folder : "") {}

void CParser::Start() {
  m_Files.clear();
  try {
    KOB::FS::FindFilesRecursive(m_Files, m_Folder.c_str(), "*.vqs");
  } catch (const KOB::Exception&) {
    m_Files.clear();  // no library folder: nothing to declare
  }
  // Sorting fixes the order of declaration; as the registry refuses a repeated prototype, the
  // first path in this order wins.
  std::sort(m_Files.begin(), m_Files.end());
  m_File = 0;
  m_Declaration = 0;
  m_Done = false;
  m_Compiling = m_Files.empty();
}

// Keeps the text through the first brace: "int f() { return 1; }" gives "int f() {". Without a
// brace the result is empty, which Declare logs as a bad header.
std::string CParser::ExtractHeader(const char* text) {
  const char* brace = text ? std::strchr(text, '{') : nullptr;
  return brace ? std::string(text, std::size_t(brace - text) + 1) : std::string();
}

void CParser::Declare(const std::string& path) {
  std::string text;
  if (!KOB::FS::ReadTextFile(path.c_str(), text)) {
    KOB_ERROR(TAZSC::g_CatScript, "Cannot read the script function file %s", path.c_str());
    return;
  }
  KOB::TrimInPlace(text.data());
  std::string header = ExtractHeader(text.c_str());
  if (header.empty()) {
    KOB_ERROR(TAZSC::g_CatScript, "Bad C-style function header\n");
    return;
  }
  // A refused header (unparsable, or a prototype declared before) is logged by the registry.
  TAZSC::GetNativeRegistry().DeclareScriptFunction(header.c_str(), path.c_str());
}

void CParser::Step() {
  if (m_Done) return;
  if (!m_Compiling) {
    if (m_File < m_Files.size()) Declare(m_Files[m_File++]);
    // Tested in the same call as the last file: three files take three steps, and the fourth
    // compiles.
    if (m_File >= m_Files.size()) {
      m_Compiling = true;
      m_Declaration = 0;
    }
    return;
  }
  TAZSC::Compiler* c = TAZSC::GetNativeRegistry().GetCompiler();
  if (!c || m_Declaration >= c->m_Functions.size()) {
    m_Done = true;
    return;
  }
  TAZSC::FunctionEntry& e = c->m_Functions[m_Declaration++];
  // Native entries are passed over but still use up a step.
  if (e.isScript && !e.script.empty())
    e.code = TAZSC::ScriptCache::GetByString(e.script.c_str(), false);
  if (m_Declaration >= c->m_Functions.size()) m_Done = true;
}

// Replaces and destroys an earlier parser, so pointers to that one become invalid.
CParser* CreateScriptParser() {
  g_Parser = std::make_unique<CParser>();
  return g_Parser.get();
}

CParser* GetScriptParser() { return g_Parser.get(); }

void DestroyScriptParser() { g_Parser.reset(); }

}  // namespace TAZ
