/*
 * Copies 16-bit indices into a new static index buffer and hands it out only once it is filled, so
 * a failed upload leaves the output null.
 */
#include "XJ/reAnimMesh.h"

namespace XJ {

bool UploadIndices(IIndexBufferServer& pool, const std::vector<std::uint16_t>& indices,
                   KOB::RCPtr<IndexBuffer>& out) {
  out = nullptr;
  const std::uint32_t count = std::uint32_t(indices.size());
  if (!count) return true;
  KOB::RCPtr<IndexBuffer> ib;
  pool.CreateIndexBuffer(ib, count, BUF_STATIC);
  if (!ib) return false;
  std::uint16_t* ix = ib->Lock(0, count);
  if (!ix) return false;
  std::memcpy(ix, indices.data(), std::size_t(count) * 2);
  ib->Unlock();
  out = ib;
  return true;
}

}  // namespace XJ
