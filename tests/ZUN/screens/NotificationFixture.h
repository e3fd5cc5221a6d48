// The notification windows over a desktop in memory: a list of notifications and a sound system
// of the test's own in place of the realm's and the game's, and the sample layouts.
#pragma once
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KOB/fs.h"
#include "ZUN/screens/GameNotificationsDlg.h"
#include "support/MemFS.h"

namespace NotifyTest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An uncompressed 32-bit TGA of one colour.
inline std::string Tga(int width, int height, unsigned char shade) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = char(width & 0xFF);
  t[13] = char(width >> 8);
  t[14] = char(height & 0xFF);
  t[15] = char(height >> 8);
  t[16] = 32;
  t[17] = 8;
  for (int i = 0; i < width * height; ++i) t += std::string{char(shade), char(shade), char(shade), char(0xFF)};
  return t;
}

// The sample layouts of the interface and of its notification and Rome approval windows, with
// the tests' page font in place of the ones the data build makes.
inline void PutLayouts(KOBTest::MemFS& mem) {
  const std::string data = std::string(ZUN_SAMPLE_DATA) + "/Data/doka/";
  for (const char* name : {"InGameInterface.ini", "GameNotifications.ini", "NotificationMessage.ini",
                           "romeapproval.ini", "mainmenu_zv.ini", "GalleryStyles.ini"})
    mem.Put(std::string("data/doka/") + name, ReadFile(data + name));
  for (const char* font : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
    mem.Put(std::string("ui/doka/Fonts/") + font, ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf"));
  mem.Put("ui/doka/assets/notifications/default.tga", Tga(108, 72, 0x40));
  mem.Put("icons/well.tga", Tga(108, 72, 0x80));
  mem.Put("pictures/well.tga", Tga(96, 72, 0xC0));
}

struct Note {
  KOB::s32 handle;
  ZUN::NotificationInfo info;
};

// The list and the sound system: every call that changes something is logged.
class FakeHost : public DOKA::NotificationHost {
 public:
  FakeHost() { DOKA::SetNotificationHost(this); }
  ~FakeHost() override { DOKA::SetNotificationHost(nullptr); }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // A live notification at the end of the list, with an icon that loads.
  ZUN::NotificationInfo& Add(KOB::s32 handle, std::string icon = "icons/well.tga") {
    Note n{handle, {}};
    n.info.icon = std::move(icon);
    list.push_back(n);
    live.insert(handle);
    return list.back().info;
  }
  void AddMany(int count, KOB::s32 first = 100) {
    for (int i = 0; i < count; ++i) Add(first + i);
  }
  Note* Find(KOB::s32 h) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Note& n) { return n.handle == h; });
    return it == list.end() ? nullptr : &*it;
  }

  bool HasList() override { return hasList; }
  KOB::s32 Count() override { return KOB::s32(list.size()); }
  KOB::s32 At(KOB::s32 i) override {
    if (i < 0 || i >= Count()) return 0;
    return IsLive(list[std::size_t(i)].handle) ? list[std::size_t(i)].handle : 0;
  }
  bool IsLive(KOB::s32 h) override { return live.count(h) != 0; }
  bool Contains(KOB::s32 h) override { return IsLive(h) && Find(h); }
  bool GetInfo(KOB::s32 h, ZUN::NotificationInfo& info) override {
    if (!Contains(h)) return false;
    info = Find(h)->info;
    return true;
  }
  void MarkSeen(KOB::s32 h) override {
    if (!Contains(h)) return;
    Find(h)->info.seen = true;
    log.push_back("seen " + std::to_string(h));
  }
  void CallHook(KOB::s32 h, const char* command) override {
    if (Contains(h)) log.push_back(std::string(command) + " " + std::to_string(h));
  }
  void Delete(KOB::s32 h) override {
    if (!Contains(h)) return;
    list.erase(std::find_if(list.begin(), list.end(), [&](const Note& n) { return n.handle == h; }));
    log.push_back("delete " + std::to_string(h));
  }

  bool HasSound(const KOB::Atom& name) override { return sounds.count(name.GetText()) != 0; }
  KOB::s32 PlayVoice(const KOB::Atom& name) override {
    const int channel = nextChannel++;
    playing.insert(channel);
    volume[channel] = voiceover;
    log.push_back("play " + std::string(name.GetText()) + " on " + std::to_string(channel));
    return channel;
  }
  bool IsPlaying(KOB::s32 channel) override { return playing.count(channel) != 0; }
  void StopChannel(KOB::s32 channel) override {
    playing.erase(channel);
    log.push_back("stop " + std::to_string(channel));
  }
  void SetVolume(KOB::s32 channel, KOB::s32 v) override { volume[channel] = v; }
  KOB::s32 GetVoiceoverVolume() override { return voiceover; }
  void StopMissionVoice() override { log.push_back("stop mission voice"); }

  std::vector<Note> list;
  std::set<KOB::s32> live;
  bool hasList = true;
  std::set<std::string> sounds;
  std::set<int> playing;
  std::map<int, int> volume;
  int nextChannel = 5;
  int voiceover = 90;
  std::vector<std::string> log;
};

}  // namespace NotifyTest
