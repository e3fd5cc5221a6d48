// Resource loaders: the interface loads INI documents, images and fonts by name through one global
// chain of loaders. Each loader handles the types it knows and hands the others to the next link.
#pragma once
#include "DOKA/uiObject.h"
#include "KOB/crTypes.h"

namespace DOKA {

using KOB::s32;
using KOB::u32;

// Resource types and the objects that Load gives for them.
enum : u32 {
  RES_INI = 7,             // CHashIni*
  RES_IMAGE = 9,           // CBitmap*, TGA for a ".tga" name, else BMP
  RES_FONT = 10,           // CFont*: a CSFont for a file tagged "SFNT", else a CBMPFont
  RES_PAGE_FONT = 13,      // CAbcFont* (a CPageFont)
  RES_IMAGE_OPTIONS = 25,  // CBitmap*: as RES_IMAGE, from the name up to its first ',' or ';'
};

// The longest file name that a RES_IMAGE_OPTIONS name may carry before its options.
constexpr u32 kMaxResourcePath = 511;

class CRL : public virtual CObject {
  DOKA_CLASS(CRL, CObject)
 public:
  // inner: the loader whose GetInfo this one reports (may be null).
  explicit CRL(CRL* inner = nullptr) : m_Inner(inner) {}

  // Stores a new object in *object; the caller gives it back with Release of the same type.
  // extra is -1 from every caller.
  virtual Result Load(u32 type, const char* name, void** object, s32 extra);
  virtual Result Save(u32 type, const char* name, void* object, s32 extra);
  // Destroys the object and sets *object to null.
  virtual Result Release(u32 type, void** object);
  // The inner loader's answer; null without one.
  virtual void* GetInfo();

 private:
  CRL* m_Inner;
};

// The loader of the interface's own types. Load never lets an exception of the file system out:
// a missing file is NOTFOUND, any other failure a result text.
class CDefRL : public CRL {
  DOKA_CLASS(CDefRL, CRL)
 public:
  // next: the following link of the chain (may be null; not owned).
  explicit CDefRL(CRL* next = nullptr) : m_Next(next) {}

  // Another type goes to the next loader; without one it succeeds and stores nothing.
  Result Load(u32 type, const char* name, void** object, s32 extra) override;
  // A name with a scheme other than "file:" is used whole; otherwise its folder and file name
  // are (an authority and a '#' fragment are dropped). Another type goes to the next loader;
  // without one NOTIMPLEMENTED.
  Result Save(u32 type, const char* name, void* object, s32 extra) override;
  // Succeeds for a null object; BADPARAMS for a type it does not know (never passed on).
  Result Release(u32 type, void** object) override;

  CRL* GetNext() const { return m_Next; }

 private:
  CRL* m_Next;
};

// The head of the chain; null until the interface host installs a loader.
CRL* GetResourceLoader();
void SetResourceLoader(CRL* loader);

}  // namespace DOKA
