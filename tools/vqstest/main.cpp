// vqstest FOLDER: compiles and runs every ".vqs" file below FOLDER as a synchronous script and
// checks what it prints and reports against the expectations written in its comments:
//   // expect: TEXT                   one line of standard output, in order
//   // expect error line N[: TEXT]    compilation fails; the first error is on line N (and holds
//   TEXT)
//   // expect warning line N: TEXT    a compile error that lets the compilation go on
//   // expect runtime error: TEXT     a script error reported while running holds TEXT
//   // expect result: TEXT            the function's int, bool or string result
//   // expect state: killed           the run ends killed instead of finished
//   // expect code: TEXT              the listing of the compiled code, one instruction per line,
//                                    natives by name ("f:int.copy"), offsets left out
//   // expect log: TEXT               a line logged while running holds TEXT (in order)
//   // file NAME: TEXT                before the run, a file NAME holding TEXT, where \r, \n, \t,
//                                    \\ and \xHH stand for their bytes; folders are made as needed
//   // folder NAME                    before the run, an empty folder NAME
//   // expect file NAME: TEXT         after the run, the file NAME holds exactly TEXT (escapes as
//                                    above)
// Every file runs over a fresh temporary folder of this process, mounted as the game mounts its
// program folder: as the root through a read-only overlay, and as "write", the writable mount.
// A file may run as a script thread over simulated time instead:
//   // expect run: thread for N       the function starts as the thread "test" of a test object
//                                    on the game-time manager at time 0, and the manager advances
//                                    to N ms; the thread sleeps and wakes as it would in the game
//   // expect at T: TEXT              (thread runs) one line of output, printed at game time T
//   // expect state: running          (thread runs) the thread is still alive at time N; by
//                                    default it must have ended by then
// "expect result" and "expect state: killed" do not apply to thread runs.
// A file may run in a small world:
//   // world: FOLDER                 FOLDER (relative to the file) holds "classes" and
//                                    "Data/Entities"; they are loaded once per folder, and the
//                                    file runs in a fresh game session (its generator seeded as
//                                    the game's session seeds it, so SyncRand repeats from run to
//                                    run, and a fresh script environment) whose game realm has a
//                                    flat terrain (as "zunrealm new" makes it), an empty map, a new
//                                    diplomacy and an empty resource log. Scripts make
//                                    objects there with the runner's native
//                                    "object TestNewObject(string className)", which creates
//                                    and initialises one, off the map, and lists with
//                                    "objlist TestList(object a, object b, object c)" (the live
//                                    ones among them, in order). The realm has its pathfinders,
//                                    with the costs of the folder's "data/pathfind.ini", and the
//                                    scene parameters of a new realm.
//                                    A world folder may hold "Data/const.ini" (read before the
//                                    classes) and the rule files "Data/Needs.xml",
//                                    "Data/PrestigeBonuses.xml" and "Data/Names.xml", read after
//                                    them as the game's start-up reads them.
// Every file sees the natives of every group the game registers at start-up, and the runner's.
// Prints one line per file and "N passed, N failed"; exits non-zero on any failure.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "KOB/fsMulti.h"
#include "KOB/fsWin.h"
#include "KOB/crProgressiveLoad.h"
#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZ/geConst.h"
#include "ZUN/shell/GameNatives.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/rules/subaiNeeds.h"
#include "ZUN/rules/subaiPrestige.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/rules/ZUNRealm.h"
#include "toolInput.h"
#include "toolOutput.h"

namespace {

using KOB::u16;
using KOB::u8;

std::string g_Output;
std::vector<int> g_LineTimes;  // game time at the end of each output line
std::vector<std::string> g_ErrorLines;
std::vector<std::string> g_CompileLog;
std::vector<std::string> g_LogLines;

int GameTime() {
  TAZ::IThreadManager* m = TAZ::GetThreadManager(TAZ::kGameTime);
  return m ? m->GetTime() : -1;
}

void CaptureOutput(const char* text, std::size_t length) {
  g_Output.append(text, length);
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] == '\n') g_LineTimes.push_back(GameTime());
}
void CaptureError(const char* line) { g_ErrorLines.push_back(line); }
void CaptureLog(const char* line) { g_LogLines.push_back(line); }

struct Expectations {
  std::vector<std::string> output;
  std::vector<int> outputTimes;  // per output line: the game time it is printed at, -1 any
  std::vector<std::string> code;
  std::vector<std::string> runtimeErrors;
  std::vector<std::string> log;
  // Name and content after the run.
  std::vector<std::pair<std::string, std::string>> files;
  int errorLine = 0;  // 0: the file must compile
  std::string errorText;
  int warningLine = 0;
  std::string warningText;
  bool killed = false;
  bool hasResult = false;
  std::string result;
  int threadFor = -1;  // a thread run over this many ms; -1: a synchronous run
  bool running = false;
  std::string world;  // the world folder as written, "" for none
};

std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// "N" or "N: TEXT" after a keyword.
void LineAndText(const std::string& rest, int& line, std::string& text) {
  line = std::atoi(rest.c_str());
  std::size_t colon = rest.find(':');
  text = colon == std::string::npos ? "" : Trim(rest.substr(colon + 1));
}

Expectations ReadExpectations(const std::string& source) {
  Expectations e;
  std::istringstream in(source);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("// world:", 0) == 0) e.world = Trim(line.substr(9));
    std::size_t at = line.find("// expect");
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + 9);
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    auto take = [&rest](const char* key) {
      std::size_t n = std::strlen(key);
      if (rest.compare(0, n, key) != 0) return false;
      rest = rest.substr(n);
      return true;
    };
    if (take(": ")) {
      e.output.push_back(rest);
      e.outputTimes.push_back(-1);
    } else if (take(":")) {
      e.output.push_back(rest);
      e.outputTimes.push_back(-1);
    } else if (take(" at ")) {
      int time = std::atoi(rest.c_str());
      std::size_t colon = rest.find(": ");
      e.output.push_back(colon == std::string::npos ? "" : rest.substr(colon + 2));
      e.outputTimes.push_back(time);
    } else if (take(" run: thread for ")) {
      e.threadFor = std::atoi(rest.c_str());
    } else if (take(" error line ")) {
      LineAndText(rest, e.errorLine, e.errorText);
    } else if (take(" warning line ")) {
      LineAndText(rest, e.warningLine, e.warningText);
    } else if (take(" runtime error:")) {
      e.runtimeErrors.push_back(Trim(rest));
    } else if (take(" result:")) {
      e.hasResult = true;
      e.result = Trim(rest);
    } else if (take(" state:")) {
      e.killed = Trim(rest) == "killed";
      e.running = Trim(rest) == "running";
    } else if (take(" code:")) {
      e.code.push_back(Trim(rest));
    } else if (take(" log:")) {
      e.log.push_back(Trim(rest));
    } else if (take(" file ")) {
      std::size_t colon = rest.find(':');
      std::string text = colon == std::string::npos ? "" : rest.substr(colon + 1);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      e.files.emplace_back(Trim(rest.substr(0, colon)), text);
    }
  }
  return e;
}

// A listing line without its offset, blanks collapsed, and every native number by its name.
std::string NormalizeListing(const std::string& line) {
  std::string text = line;
  std::size_t colon = text.find(": ");
  if (colon != std::string::npos) text = text.substr(colon + 2);
  std::size_t named = text.find("\t; ");
  if (named != std::string::npos) text.resize(named);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "f:") == 0 && (i == 0 || text[i - 1] == '\t' || text[i - 1] == ' ') &&
        i + 2 < text.size() && std::isdigit(u8(text[i + 2]))) {
      std::size_t j = i + 2;
      while (j < text.size() && std::isdigit(u8(text[j]))) ++j;
      u16 native = u16(std::atoi(text.substr(i + 2, j - i - 2).c_str()));
      std::string name = TAZSC::GetNativeName(native);
      out += "f:" + (name.empty() ? text.substr(i + 2, j - i - 2) : name);
      i = j;
      continue;
    }
    char c = text[i++] == '\t' ? ' ' : text[i - 1];
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// --- the files of the file natives ---

std::filesystem::path g_FileFolder;
KOB::RCPtr<KOB::IMultiFS> g_Overlay;
KOB::RCPtr<KOB::IFileSystem> g_WorldFS;  // the world folder of object tests, under the overlay

// A new folder below the temporary folder, with a random name so that parallel runs never share
// one; mounted as the root (through an overlay, which refuses to create files) and as "write".
bool MountFileFolder() {
  std::random_device random;
  std::error_code ec;
  for (int attempt = 0; attempt < 100 && g_FileFolder.empty(); ++attempt) {
    auto folder = std::filesystem::temp_directory_path(ec) /
                  ("vqstest-" + std::to_string(random()) + std::to_string(random()));
    if (!ec && std::filesystem::create_directory(folder, ec)) g_FileFolder = folder;
  }
  if (g_FileFolder.empty()) return false;
  KOB::RCPtr<KOB::IFileSystem> native;
  KOB::CreateNativeFS(native, g_FileFolder.c_str());
  KOB::RCPtr<KOB::IMultiFS> overlay;
  KOB::CreateMultiFS(overlay);
  overlay->Add(native);
  g_Overlay = overlay;
  KOB::RCPtr<KOB::IDispatchFS> root;
  KOB::CreateDispatchFS(root);
  root->Mount(overlay, "");
  root->Mount(native, "write");
  KOB::FS::SetRoot(root);
  return true;
}

void UnmountFileFolder() {
  g_WorldFS = nullptr;
  g_Overlay = nullptr;
  KOB::FS::ClearRoot();
  std::error_code ec;
  if (!g_FileFolder.empty()) std::filesystem::remove_all(g_FileFolder, ec);
}


// --- the world of object tests ---

std::string g_WorldFolder;  // the loaded world's folder, "" for none
// The game's session, on a realm the runner gives its terrain and map itself.
class WorldSession : public ZUN::ZUNGameSession {
 public:
  TAZ::Realm* CreateRealm(const char* folder) override { return new ZUN::ZUNRealm(folder); }
};
TAZ::GameSession* g_Session = nullptr;
constexpr int kRealmSamples = 257;

// Loads classes and entities of a world folder unless it is the one loaded; "" or the reason.
std::string LoadWorld(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::string canonical = std::filesystem::weakly_canonical(folder, ec).string();
  if (ec || !std::filesystem::is_directory(canonical)) return "no world folder " + folder.string();
  if (canonical == g_WorldFolder) return "";
  if (g_WorldFS) g_Overlay->Remove(g_WorldFS);
  g_WorldFS = nullptr;
  KOB::CreateNativeFS(g_WorldFS, canonical.c_str());
  g_Overlay->Add(g_WorldFS);
  g_WorldFolder = canonical;
  TAZ::CreateClassManager();
  ZUN::ProperNames::Clear();
  try {
    TAZ::ClearConstants();
    TAZ::LoadConstants();
    TAZ::RegisterConstants();
    TAZ::LoadClasses("classes", nullptr);
    ZUN::Needs::Free();
    ZUN::PrestigeBonuses::Free();
    if (KOB::FS::Exists("Data/Needs.xml")) ZUN::Needs::Load("Data/Needs.xml");
    if (KOB::FS::Exists("Data/PrestigeBonuses.xml"))
      ZUN::PrestigeBonuses::Load("Data/PrestigeBonuses.xml");
    ZUN::ProperNames::Load("Data/Names.xml");
    TAZ::EntityFileMap files;
    TAZ::ScanEntityFiles(files, "Data/Entities");
    TAZ::LoadEntities(std::move(files));
  } catch (const KOB::Exception& e) {
    g_WorldFolder.clear();
    return std::string("world not loaded: ") + e.GetFile() + ":" + std::to_string(e.GetLine());
  }
  return "";
}

// A fresh session on a flat realm with an empty map. A new session's generator starts as the
// game's does when it starts.
void StartWorldSession() {
  delete g_Session;
  g_Session = new WorldSession;
  TAZ::SetCurrentSession(g_Session);
  g_Session->Start("world/", 0);
  TAZ::Realm* realm = g_Session->GetRealm();
  auto terrain = std::make_unique<TAZ::Terrain>();
  terrain->Allocate(kRealmSamples);
  const int size = terrain->GetWorldSize();
  realm->SetTerrain(std::move(terrain));
  realm->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap({size, size, 0})));
  realm->CreatePathfinders();
  auto scene = std::make_unique<TAZ::SceneParams>();
  scene->SetNewRealmDefaults();
  realm->SetSceneParams(std::move(scene));
}

void EndWorldSession() {
  if (g_Session) g_Session->End();
  delete g_Session;
  g_Session = nullptr;
}

TAZSC::s32 TestNewObject(TAZSC::CInterpreter& in) {
  TAZSC::ScriptString* name = in.PopString();
  const std::string cls = TAZSC::ScriptString::TextOf(name);
  TAZSC::ScriptString::Release(name);
  TAZ::Realm* realm = g_Session ? g_Session->GetRealm() : nullptr;
  const TAZSC::s32 handle = realm ? TAZ::CreateObject(realm, cls.c_str()) : 0;
  if (TAZ::GameObject* o = TAZ::GameObject::FromHandle(handle)) o->Init();
  const TAZSC::s32 v[2] = {TAZ::GameObject::FromHandle(handle) ? handle : 0, 0};
  in.Push(v, sizeof v);
  return TAZSC::kNativeDone;
}

// The live objects of the three arguments, in order, as a new list.
TAZSC::s32 TestList(TAZSC::CInterpreter& in) {
  TAZSC::s32 v[3][2] = {};
  for (int i = 2; i >= 0; --i) in.Pop(v[i], 8);
  auto* list = new TAZ::ObjList;
  for (auto& o : v)
    if (TAZ::GameObject::FromHandle(o[0])) list->Handles().push_back(TAZ::Handle{o[0]});
  list->AddRef();
  if (!in.PushManaged(list->GetRef(), TAZSC::kTypeObjList)) TAZ::ObjList::Release(list);
  return TAZSC::kNativeDone;
}

void RunnerNatives() {
  TAZSC::RegisterNative(TestNewObject, "object TestNewObject(string className)");
  TAZSC::RegisterNative(TestList, "objlist TestList(object a, object b, object c)");
}

// \r, \n, \t, \\ and \xHH; any other backslash stays as it is.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    char n = text[++i];
    if (n == 'r') {
      out += '\r';
    } else if (n == 'n') {
      out += '\n';
    } else if (n == 't') {
      out += '\t';
    } else if (n == '\\') {
      out += '\\';
    } else if (n == 'x' && i + 2 < text.size() && std::isxdigit(u8(text[i + 1])) &&
               std::isxdigit(u8(text[i + 2]))) {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += '\\';
      out += n;
    }
  }
  return out;
}

// Empties the folder, then makes the files and folders the source declares; "" or the reason.
std::string PrepareFiles(const std::string& source) {
  std::error_code ec;
  std::vector<std::filesystem::path> old;
  for (const auto& entry : std::filesystem::directory_iterator(g_FileFolder, ec))
    old.push_back(entry.path());
  for (const auto& p : old) std::filesystem::remove_all(p, ec);
  std::istringstream in(source);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool isFile = line.rfind("// file ", 0) == 0, isFolder = line.rfind("// folder ", 0) == 0;
    if (!isFile && !isFolder) continue;
    std::string rest = line.substr(isFile ? 8 : 10), text;
    if (isFile) {
      std::size_t colon = rest.find(':');
      if (colon == std::string::npos) return "no ':' after the file name: " + line;
      text = Unescape(colon + 1 < rest.size() && rest[colon + 1] == ' ' ? rest.substr(colon + 2)
                                                                        : rest.substr(colon + 1));
      rest.resize(colon);
    }
    std::string name = Trim(rest);
    if (name.empty() || !KOB::FS::IsSafePath(name.c_str())) return "bad name: " + line;
    std::filesystem::path target = g_FileFolder / name;
    std::filesystem::create_directories(isFile ? target.parent_path() : target, ec);
    if (isFile) {
      std::ofstream file(target, std::ios::binary);
      file << text;
      if (!file) return "cannot make " + name;
    }
  }
  return "";
}

// The return value as text: an int, a bool as true or false, or a string's text.
std::string ResultText(TAZSC::CInterpreter* in, const TAZSC::CodeHeader& h) {
  const TAZSC::u8* slot = in->DataStart();
  switch (h.ret) {
    case TAZSC::kTypeInt | TAZSC::kTypeByValue: {
      TAZSC::s32 v;
      std::memcpy(&v, slot, 4);
      return std::to_string(v);
    }
    case TAZSC::kTypeBool | TAZSC::kTypeByValue:
      return slot[0] ? "true" : "false";
    case TAZSC::kTypeString | TAZSC::kTypeByValue: {
      TAZSC::CellRef r;
      std::memcpy(&r, slot, 4);
      return TAZSC::ScriptString::TextOf(TAZSC::ScriptString::FromRef(r));
    }
    default:
      return "(no result)";
  }
}

// Runs the compiled function to completion; returns the reason it failed, or "".
std::string RunSync(const std::vector<TAZSC::u8>& block, const Expectations& e) {
  TAZSC::CodeHeader h = TAZSC::CodeHeader::Read(block.data());
  if (h.latent) return "a test script must not call latent functions";
  TAZSC::CInterpreter* in = TAZSC::CInterpreter::Create();
  std::string failure;
  if (const char* err = in->Call(block.data())) {
    failure = std::string("cannot start: ") + err;
  } else {
    in->Execute(TAZSC::kNestedBudget);
    TAZSC::RunState state = in->GetRunState();
    TAZSC::RunState wanted = e.killed ? TAZSC::kRunKilled : TAZSC::kRunFinished;
    if (state != wanted)
      failure = "run ended in state " + std::to_string(int(state)) +
                (in->GetError() ? std::string(" (") + in->GetError() + ")" : std::string());
    else if (e.hasResult && ResultText(in, h) != e.result)
      failure = "result " + ResultText(in, h) + ", expected " + e.result;
  }
  in->Destroy();
  return failure;
}

// Runs the source as the thread "test" of a fresh object on a fresh game-time manager, from time
// 0 to the time the file asks for; returns the reason it failed, or "".
std::string RunThread(const std::string& source, const Expectations& e) {
  if (e.hasResult || e.killed)
    return "\"expect result\" and \"expect state: killed\" need a synchronous run";
  TAZ::ResetGameThreadManager();
  // Inline script text: the script cache compiles it as the game would a thread's script.
  const std::string script = ":" + source;
  const KOB::Atom name("test");
  auto* object = new TAZ::GameObject;
  std::string failure;
  if (!object->GetScriptable()->StartThread(false, name, script.c_str(), 0, 0)) {
    failure = "cannot start as a thread";
  } else {
    TAZ::GetThreadManager(TAZ::kGameTime)->AdvanceTo(e.threadFor);
    bool alive = object->GetScriptable()->HasThread(name);
    if (alive && !e.running)
      failure = "the thread still runs at time " + std::to_string(e.threadFor);
    else if (!alive && e.running)
      failure = "the thread ended before time " + std::to_string(e.threadFor);
  }
  // Ends a thread that still runs, releasing what its script holds.
  delete object;
  return failure;
}

// Runs one file; returns the reason it failed, or "" when it passed.
std::string RunFile(const std::filesystem::path& path) {
  // Checked before it is opened: reading a FIFO would wait for a writer.
  if (std::string fault = ToolInput::Fault(path.string(), "a script file", ToolInput::Want::File); !fault.empty())
    return fault;
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string source = buffer.str();
  const Expectations e = ReadExpectations(source);
  const std::string name = path.generic_string();
  if (std::string reason = PrepareFiles(source); !reason.empty()) return reason;
  if (!e.world.empty())
    if (std::string reason = LoadWorld(path.parent_path() / e.world); !reason.empty())
      return reason;

  g_Output.clear();
  g_LineTimes.clear();
  g_ErrorLines.clear();
  g_LogLines.clear();
  TAZSC::Compiler* c = TAZSC::GetNativeRegistry().GetCompiler();
  const TAZSC::u32 refsBefore = TAZSC::GetCellRefCount();
  TAZSC::Declaration decl;
  std::vector<TAZSC::u8> block = TAZSC::CompileScriptSource(name.c_str(), source.c_str(), &decl);
  g_CompileLog = std::move(g_ErrorLines);
  g_ErrorLines.clear();

  const TAZSC::CompileError* fatal = nullptr;
  const TAZSC::CompileError* warning = nullptr;
  for (const TAZSC::CompileError& err : c->GetErrors()) {
    if (err.fatal && !fatal) fatal = &err;
    if (!err.fatal && !warning) warning = &err;
  }
  if (e.errorLine) {
    if (!block.empty() || !fatal)
      return "compiled, but an error on line " + std::to_string(e.errorLine) + " was expected";
    if (fatal->line != e.errorLine || fatal->text.find(e.errorText) == std::string::npos)
      return "error on line " + std::to_string(fatal->line) + ": " + fatal->text;
    return "";
  }
  if (block.empty()) {
    if (fatal) return "compile error on line " + std::to_string(fatal->line) + ": " + fatal->text;
    return "does not compile (no header or no body)";
  }
  if (e.warningLine) {
    if (!warning || warning->line != e.warningLine ||
        warning->text.find(e.warningText) == std::string::npos)
      return "expected warning on line " + std::to_string(e.warningLine) + " not reported";
  }
  if (!e.code.empty()) {
    std::vector<std::string> listing = TAZSC::ListBlock(block.data(), block.size());
    std::vector<std::string> got;
    for (const std::string& l : listing) got.push_back(NormalizeListing(l));
    if (got != e.code) {
      std::string text = "code differs; compiled:";
      for (const std::string& l : got) text += "\n    " + l;
      return text;
    }
  }
  if (decl.paramCount != 0) return "a test script takes no parameters";
  g_LogLines.clear();
  if (!e.world.empty()) StartWorldSession();
  const std::string failure = e.threadFor >= 0 ? RunThread(source, e) : RunSync(block, e);
  // Objects the run made go with the realm; their handle slots are free again.
  if (!e.world.empty()) EndWorldSession();
  if (!failure.empty()) return failure;

  std::vector<std::string> out = SplitLines(g_Output);
  bool same = out == e.output;
  for (std::size_t i = 0; same && i < out.size(); ++i)
    same = e.outputTimes[i] < 0 || (i < g_LineTimes.size() && g_LineTimes[i] == e.outputTimes[i]);
  if (!same) {
    std::string text = "output differs; printed:";
    for (std::size_t i = 0; i < out.size(); ++i) {
      text += "\n    " + out[i];
      if (e.threadFor >= 0 && i < g_LineTimes.size())
        text += "    (at " + std::to_string(g_LineTimes[i]) + ")";
    }
    return text;
  }
  for (const std::string& wanted : e.runtimeErrors) {
    bool found = std::any_of(g_ErrorLines.begin(), g_ErrorLines.end(), [&](const std::string& l) {
      return l.find(wanted) != std::string::npos;
    });
    if (!found) return "runtime error not reported: " + wanted;
  }
  if (e.runtimeErrors.empty() && !g_ErrorLines.empty()) return "unexpected: " + g_ErrorLines[0];
  std::size_t logged = 0;
  for (const std::string& wanted : e.log) {
    while (logged < g_LogLines.size() && g_LogLines[logged].find(wanted) == std::string::npos)
      ++logged;
    if (logged++ >= g_LogLines.size()) return "not logged (in this order): " + wanted;
  }
  for (const auto& [file, text] : e.files) {
    std::ifstream stored(g_FileFolder / file, std::ios::binary);
    std::stringstream content;
    content << stored.rdbuf();
    if (!stored) return "file " + file + " is missing";
    if (content.str() != Unescape(text)) return "file " + file + " holds: " + content.str();
  }
  if (TAZSC::GetCellRefCount() != refsBefore) return "strings, arrays or maps left alive";
  return "";
}

int Run(int argc, char** argv) {
  const char* usage = "usage: vqstest FOLDER\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  if (!ToolInput::Check("vqstest", argv[1], "a folder of scripts", ToolInput::Want::Folder)) return 2;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(argv[1], ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".vqs") files.push_back(it->path());  // other kinds fail by name
  if (ec) {
    std::fprintf(stderr, "vqstest: %s: cannot be read (%s)\n", argv[1], ec.message().c_str());
    return 2;
  }
  if (files.empty()) {
    std::fprintf(stderr, "vqstest: %s: holds no .vqs file\n", argv[1]);
    return 2;
  }
  std::sort(files.begin(), files.end());

  KOB::Debug::SetOutputDebugString(false);
  KOB::Debug::SetEchoFunctions(CaptureLog, CaptureError);
  TAZSC::SetConsoleWriter(CaptureOutput);
  if (!MountFileFolder()) {
    std::fprintf(stderr, "vqstest: cannot make a temporary folder\n");
    return 2;
  }
  TAZ::CreateHandleManager(4096, 2048);
  TAZ::CreateClassManager();
  // The game's groups, then the runner's own natives.
  const std::span<const TAZSC::Registrar> game = ZUN::GetGameNativeGroups();
  std::vector<TAZSC::Registrar> registrars(game.begin(), game.end());
  registrars.push_back(RunnerNatives);
  if (const char* err = TAZSC::InitScriptSystem(registrars.data(), KOB::u32(registrars.size()))) {
    std::fprintf(stderr, "vqstest: script system: %s\n", err);
    UnmountFileFolder();
    return 2;
  }
  // The shared empty string of array and map cells lives from its first use to the shutdown.
  TAZSC::GetCellEmptyString();
  // As the game's start-up: SyncRand draws from the current session's generator, AsyncRand from
  // the global one.
  TAZ::InitAsyncRandom();
  TAZ::CreateThreadManagers();
  int passed = 0, failed = 0;
  for (const auto& path : files) {
    std::string relative = std::filesystem::relative(path, argv[1], ec).generic_string();
    std::string reason = RunFile(path);
    if (reason.empty()) {
      ++passed;
      std::printf("PASS %s\n", relative.c_str());
    } else {
      ++failed;
      std::printf("FAIL %s: %s\n", relative.c_str(), reason.c_str());
      for (const std::string& l : g_CompileLog) std::printf("    log: %s", l.c_str());
      for (const std::string& l : g_ErrorLines) std::printf("    log: %s", l.c_str());
      for (const std::string& l : g_LogLines) std::printf("    log: %s", l.c_str());
    }
  }
  delete g_Session;
  g_Session = nullptr;
  ZUN::Needs::Free();
  ZUN::PrestigeBonuses::Free();
  TAZ::DestroyThreadManagers();
  TAZ::DoneAsyncRandom();
  TAZ::DestroyClassManager();
  TAZSC::ShutdownScriptSystem();
  TAZ::DestroyHandleManager();
  UnmountFileFolder();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  ToolOutput::HoldStandardStreams();
  return ToolOutput::Finish("vqstest", Run(argc, argv));
}
