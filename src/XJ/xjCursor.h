// The mouse cursor: a system colour cursor made from a 32-bit image, or a textured quad drawn at
// the mouse position with the 2D layer. The settings choose one at start-up.
#pragma once
#include <map>
#include <string>

#include "KOB/crRefCount.h"

namespace XJ {

class Texture;

class Cursor {
 public:
  virtual void Show() = 0;
  virtual void SetImage(const char* name) = 0;

 protected:
  ~Cursor() = default;
};

class WINCursor : public Cursor {
 public:
  static WINCursor& Instance();
  void Show() override;
  void SetImage(const char* name) override;
  void* GetCurrent() const { return m_Current; }
  std::size_t GetCacheSize() const { return m_Cache.size(); }

 private:
  std::map<std::string, void*> m_Cache;
  void* m_Current = nullptr;
};

class DXCursor : public Cursor {
 public:
  static DXCursor& Instance();
  void Show() override;
  void SetImage(const char* name) override;
  Texture* GetImage() const { return m_Image.Get(); }
  void Release();

 private:
  KOB::RCPtr<Texture> m_Image;
};

// The system cursor picture of a 32-bit TGA (hot spot at its top-left); null, logged when the
// "Debug" category is on, when the file is missing or not 32 bits per pixel.
void* CreateCursorFromFile(const char* name);

// useDXCursor: the "UseDXCursor" setting of "InGameInterface". The device cursor is taken when it
// is on or when no system cursor can be made.
Cursor& SelectCursor(int useDXCursor);

extern const char* const kDefaultCursor;

}  // namespace XJ
