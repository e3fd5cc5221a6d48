#include "TAZ/geObjList.h"

namespace TAZ {

void ObjList::Persist(KOB::IPersistStream* stream) {
  stream->Label("ObjList");
  u32 count = u32(m_Handles.size());
  stream->PersistU32(&count);
  if (!stream->IsWriting()) {
    KOB::Persist::CheckCount(stream, s32(count), 4);
    m_Handles.assign(count, Handle{});
  }
  for (Handle& h : m_Handles) h.Persist(stream);
}

void ObjList::RegisterFactory() {
  KOB::CPersistFactory::Instance()->RegisterPlain(kClassId, [] { return new ObjList; });
}

}  // namespace TAZ
