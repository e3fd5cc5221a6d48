// Reads the input as a help document. A document that loads has consistent records: every
// reference inside its tables, sibling and entry chains that end, every topic found again by
// the path of its ids, and links and picture names classified without reading past them.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DOKA/kqHelp.h"

using namespace DOKA;

namespace {

// The path of ids from the top to the topic; false when a topic on the way has no id.
bool PathOf(const CKqHelp& help, u32 topic, std::string& out) {
  std::vector<const char*> ids;
  for (u32 t = topic; t; t = help.GetTopic(t)->parent) {
    const char* id = help.GetText(help.GetTopic(t)->id);
    if (!id || std::strchr(id, '/')) return false;
    ids.push_back(id);
    if (ids.size() > help.GetTopicCount()) std::abort();  // a cycle
  }
  out = "/";
  for (size_t i = ids.size(); i-- > 0;) out += std::string(ids[i]) + (i ? "/" : "");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  CKqHelp help;
  if (!help.LoadFromMemory(data, size)) {
    if (help.IsLoaded() || help.GetTopicCount() || help.GetEntryCount()) std::abort();
    return 0;
  }
  const u32 topics = help.GetTopicCount(), entries = help.GetEntryCount();
  if (std::strlen(help.GetLanguage()) > kHelpLanguageChars) std::abort();
  for (u32 t = 1; t <= topics; ++t) {
    const HelpTopic* topic = help.GetTopic(t);
    if (!topic) std::abort();
    if (topic->parent >= t || topic->next > topics || topic->firstChild > topics) std::abort();
    if (topic->next && topic->next <= t) std::abort();  // siblings in document order
    if (topic->imageRow < 0 || topic->imageRow >= topic->imageRows) std::abort();
    if (topic->imageColumn < 0 || topic->imageColumn >= topic->imageColumns) std::abort();
    u32 steps = 0;
    for (u32 e = topic->firstEntry; e; e = help.GetEntry(e)->next) {
      const HelpEntry* entry = help.GetEntry(e);
      if (!entry || ++steps > entries) std::abort();
      if (!help.GetText(entry->text)) std::abort();
      if (entry->imageRow < 0 || entry->imageRow >= entry->imageRows) std::abort();
      if (entry->imageColumn < 0 || entry->imageColumn >= entry->imageColumns) std::abort();
      if (entry->colour > 0xFFFFFF) std::abort();
      ClassifyHelpLink(help.GetText(entry->link));
      IsHelpPictureName(help.GetText(entry->image));
    }
    std::string path;
    if (PathOf(help, t, path)) {
      // Siblings may share an id (the first is searched), but what is found has the last id.
      const u32 found = help.FindTopic(0, path.c_str());
      if (found > topics) std::abort();
      if (found && std::strcmp(help.GetText(help.GetTopic(found)->id), help.GetText(topic->id)))
        std::abort();
    }
  }
  // The input's own text as a path, from the top and from each of the first topics.
  const std::string path(reinterpret_cast<const char*>(data), std::min<size_t>(size, 256));
  for (u32 t = 0; t <= std::min<u32>(topics, 8); ++t) {
    const u32 found = help.FindTopic(t, path.c_str());
    if (found > topics) std::abort();
  }
  return 0;
}
