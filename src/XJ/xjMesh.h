// The mesh interface and its caches: every mesh the renderer draws is an IMesh that reads itself
// from a file and makes the render object that draws it. Each kind (static, vertex-animated,
// skinned) has its cache, and the animated kinds an animation cache beside it; a resource is
// loaded on its first request and shared by every later request for the same name.
#pragma once
#include <string>

#include "KOB/crRefCount.h"
#include "KOB/fsBlockStream.h"
#include "XJ/crResCache.h"

namespace XJ {

class IRenderObj;

// Kinds, as GetType reports them.
enum MeshKind : int { kMeshStatic = 1, kMeshVertexAnim = 2, kMeshSkin = 3 };

class IMesh : public KOB::CRefCounted {
 public:
  ~IMesh() override = default;
  virtual int GetType() const = 0;
  // Reads the file; name is used in messages. False leaves the object unusable.
  virtual bool Load(KOB::IReadStream& stream, const char* name) = 0;
  // A new render object of the kind's class, not yet given its mesh; the caller owns it.
  virtual IRenderObj* CreateRenderObj() = 0;
  // Instances the mesh's buffers hold.
  virtual int GetInstanceCount() const { return 1; }
  // Counts of one instance.
  virtual int GetVertexCount() const = 0;
  virtual int GetTriangleCount() const = 0;
};

// An animation resource: kMeshVertexAnim or kMeshSkin as its type.
class IRenderAnim : public KOB::CRefCounted {
 public:
  ~IRenderAnim() override = default;
  virtual int GetType() const = 0;
  virtual bool Load(KOB::IReadStream& stream, const char* name) = 0;
  // Whether the animation can drive the mesh.
  virtual bool IsCompatible(IMesh* mesh) = 0;

  int value = 0;
  std::string name;
};

// Opens a file of the root file system and reads it into a new object; false, leaving value as
// it was, when the file is missing, cannot be opened or does not load.
bool LoadResourceFile(const char* name, KOB::CRefCounted* object,
                      bool (*load)(KOB::CRefCounted*, KOB::IReadStream&, const char*));

template <class Resource>
bool LoadResourceFileAs(const char* name, KOB::RCPtr<Resource>& value, Resource* object) {
  KOB::RCPtr<Resource> hold(object);
  auto load = [](KOB::CRefCounted* o, KOB::IReadStream& s, const char* n) {
    return static_cast<Resource*>(o)->Load(s, n);
  };
  if (!LoadResourceFile(name, object, load)) return false;
  value = hold;
  return true;
}

class MeshCache : public ResCache<KOB::RCPtr<IMesh>> {
 public:
  ~MeshCache() override { Flush(); }
};

// A mesh cache whose objects are of one class.
template <class Mesh>
class MeshCacheOf : public MeshCache {
 protected:
  bool LoadObject(const char* key, KOB::RCPtr<IMesh>& value, int) override {
    return LoadResourceFileAs<IMesh>(key, value, new Mesh);
  }
};

class RenderAnimCache : public ResCache<KOB::RCPtr<IRenderAnim>> {
 public:
  ~RenderAnimCache() override { Flush(); }
  // Null when the file cannot be loaded.
  KOB::RCPtr<IRenderAnim> GetAnim(const char* name) {
    KOB::RCPtr<IRenderAnim> out;
    Get(name, out, 0);
    return out;
  }
};

template <class Anim>
class RenderAnimCacheOf : public RenderAnimCache {
 protected:
  bool LoadObject(const char* key, KOB::RCPtr<IRenderAnim>& value, int) override {
    return LoadResourceFileAs<IRenderAnim>(key, value, new Anim);
  }
};

// Reports a malformed mesh or animation file: an error line of the "XJ" category when it is
// enabled, naming the file. The caller refuses the file; whoever asked for it shows the error
// model instead.
void ReportMeshLoadError(const char* format, ...);

}  // namespace XJ
