// An order for a game object: a name (the class function that carries it out) and an optional
// argument.
#pragma once
#include <string>

#include "KOB/crGeometry.h"
#include "TAZ/geHandle.h"

namespace KOB {
class IPersistStream;
namespace Debug {
class Category;
}
}  // namespace KOB

namespace TAZ {

class GameObject;

extern KOB::Debug::Category g_CatCommands;  // "Commands"

struct Command {
  // Which arguments are set; there is no kind 4.
  enum Kind : u8 { kNone = 0, kInt = 1, kPoint = 2, kObject = 3, kObjectInt = 5 };

  Command() = default;
  explicit Command(std::string n) : name(std::move(n)) {}
  Command(std::string n, s32 i) : name(std::move(n)), kind(kInt), intValue(i) {}
  Command(std::string n, const KOB::Point& p) : name(std::move(n)), kind(kPoint), point(p) {}
  Command(std::string n, Handle o) : name(std::move(n)), kind(kObject), object(o) {}
  Command(std::string n, Handle o, s32 i)
      : name(std::move(n)), kind(kObjectInt), intValue(i), object(o) {}

  // Label "Command", the name, the kind (u8), the int, the point (12 bytes), the object handle.
  // Reading refuses an unknown kind (KOB::Persist::Exception).
  void Persist(KOB::IPersistStream* stream);
  // Starts the command's function as the object's thread "CommandQueue".
  void Start(GameObject* object, s32 delay, u32 sleep) const;
  // Runs the class function named name + "_dtor" synchronously, when there is one.
  void RunDtor(GameObject* object) const;

  std::string name;
  u8 kind = kNone;
  s32 intValue = 0;
  KOB::Point point{0, 0, KOB::kNoHeight};
  Handle object;
};

}  // namespace TAZ
