/*
 * Turns the interpreter's current block and line number into readable source text, and prints the
 * ring of recently executed lines. The ring holds only block pointers and line numbers; names and
 * source text are looked up when Dump or Text runs. Both go through FormatScriptLine, which builds
 * its result in the shared g_Line, so each result is logged or copied before the next call. Enable
 * hands the ring to the interpreter or takes it away. The monitored names are a separate set.
 */
#include "TAZSC/scTrace.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>

#include "KOB/crDebug.h"
#include "KOB/fsUtil.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scInt.h"

namespace TAZSC {

KOB::Debug::Category g_CatScTrace("scTrace", true, 0);
KOB::Debug::Category g_CatMonFunc("catMonFunc", false, 0);

namespace {

constexpr std::size_t kLineBuffer = 1024;
char g_Line[kLineBuffer];

ScTrace::LineRing g_Ring;
std::set<std::string> g_Monitored;

// A ring entry's name: its block may be gone since, so it is looked up by identity only.
const char* EntryName(const ScTrace::LineRing::Entry& e) { return ScriptCache::FindCachedPath(e.block); }

}  // namespace

const char* GetCurrentScriptName() {
  CInterpreter* in = CInterpreter::GetCurrent();
  if (!in || !in->GetBlock()) return nullptr;
  return ScriptCache::FindPath(in->GetBlock());
}

const char* GetCurrentScriptLocation() {
  const char* name = GetCurrentScriptName();
  if (!name) return "-- No Cur Script ?!? --";
  return FormatScriptLine(name, CInterpreter::GetCurrent()->GetLine());
}

const char* DescribeCurrentScript() { return GetCurrentScriptLocation(); }

const char* FormatScriptLine(const char* name, s32 line) {
  std::string out;
  if (!name || !*name) {
    out = "<ID is NULL>";
  } else if (IsInlineScript(name)) {
    out = name;
  } else {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "(%3d): ", int(line));
    out = name;
    out += prefix;
    std::string text;
    if (!KOB::FS::ReadTextFile(name, text)) {
      out += "<cannot open file>";
    } else {
      // Skip line - 1 line breaks; CR LF and LF CR count as one.
      std::size_t p = 0, n = text.size();
      bool found = true;
      for (s32 k = 1; k < line; ++k) {
        while (p < n && text[p] != '\r' && text[p] != '\n') ++p;
        if (p >= n) {
          found = false;
          break;
        }
        char c = text[p++];
        // The next character belongs to the same break only if it differs from the first: CR LF is
        // one break, LF LF is two.
        if (p < n && (text[p] == '\r' || text[p] == '\n') && text[p] != c) ++p;
      }
      if (!found) {
        out += "<can't find line ?!?>";
      } else {
        for (; p < n && text[p] != '\r' && text[p] != '\n'; ++p) {
          if (text[p] == '\t')
            out += "  ";
          else
            out += text[p];
          if (out.size() >= kLineBuffer) break;
        }
      }
    }
  }
  // Leaves room for the NUL, so longer text is cut to 1023 characters.
  std::size_t len = std::min(out.size(), kLineBuffer - 1);
  std::memcpy(g_Line, out.data(), len);
  g_Line[len] = '\0';
  return g_Line;
}

namespace ScTrace {

void Add(const u8* block, s32 line) { g_Ring.Add(block, line); }

void Dump(s32 n) {
  // A negative n becomes 0 before the cast; otherwise it would turn into a huge unsigned count and
  // dump the whole ring.
  std::size_t c = std::min<std::size_t>(std::size_t(std::max(n, 0)), g_Ring.Count());
  KOB_LOG(g_CatScTrace, "\n--- Last %d script lines executed:\n", int(c));
  for (std::size_t k = c; k-- > 0;) {
    const ScTrace::LineRing::Entry& e = g_Ring.Newest(k);
    KOB_LOG(g_CatScTrace, "%s\n", FormatScriptLine(EntryName(e), e.line));
  }
}

std::string Text(s32 n, s32 drop) {
  std::size_t c = std::min<std::size_t>(std::size_t(std::max(n, 0)), g_Ring.Count());
  // With 10 entries, n = 5 and drop = 2, c is 5 and the loop below visits k = 4, 3, 2.
  std::size_t d = std::size_t(std::max(drop, 0));
  std::string out;
  if (c < d) return out;
  if (c > 1) {
    char head[64];
    std::snprintf(head, sizeof head, "\n--- Last %d script lines executed:\n", int(c));
    out = head;
  }
  // The oldest c - d of the c newest entries, oldest first.
  for (std::size_t k = c; k-- > d;) {
    const ScTrace::LineRing::Entry& e = g_Ring.Newest(k);
    out += FormatScriptLine(EntryName(e), e.line);
    out += '\n';
  }
  return out;
}

std::size_t GetSize() { return g_Ring.Count(); }

void Clear() {
  // Old entries stay in the array, but with a count of 0 none of them is read.
  g_Ring.added = 0;
}

void Enable(bool on) { CInterpreter::SetLineRing(on ? &g_Ring : nullptr); }

}  // namespace ScTrace

void MonitorFunction(const char* f) {
  if (!f) return;
  g_Monitored.insert(f);
  g_Monitored.insert(std::string("object::") + f);
}

void MonitorStop() { g_Monitored.clear(); }

bool IsMonitored(const std::string& name) { return g_Monitored.count(name) != 0; }

}  // namespace TAZSC
