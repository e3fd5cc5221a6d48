// Frame hooks: objects that take part in every scene render without the engine knowing their
// type. Every live hook is called when the scene render begins and after the visible objects are
// queued, in the order the hooks were made.
#pragma once

namespace XJ {

class IFrameHooks {
 public:
  IFrameHooks();  // joins the end of the list
  virtual ~IFrameHooks();  // leaves it
  IFrameHooks(const IFrameHooks&) = delete;
  IFrameHooks& operator=(const IFrameHooks&) = delete;
  virtual void OnSceneBegin() {}
  virtual void OnSceneQueued() {}
};

namespace FrameHooks {
// A hook made during a call is called by the same pass; one deleted during a call is not called
// afterwards.
void CallSceneBegin();
void CallSceneQueued();
int GetCount();
}  // namespace FrameHooks

}  // namespace XJ
