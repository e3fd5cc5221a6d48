// The map editor as the game object holds it. There is no editor in the game yet: the one made
// here says so in the log when started, draws nothing and listens to nothing.
#pragma once
#include <memory>

namespace TAZ {
class Realm;
}

namespace EDIT {

class IEditor {
 public:
  virtual ~IEditor() = default;
  virtual void Init() = 0;
  virtual void Done() = 0;
  virtual void SetRealm(TAZ::Realm* realm) = 0;
  virtual void Render() = 0;
};

std::unique_ptr<IEditor> CreateEditor();

}  // namespace EDIT
