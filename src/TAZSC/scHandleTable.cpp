#include "TAZSC/scHandleTable.h"

#include "KOB/psPersistStream.h"

namespace TAZSC {

namespace {
IHandleTable* g_Table = nullptr;
}

IHandleTable* GetHandleTable() { return g_Table; }
void SetHandleTable(IHandleTable* table) { g_Table = table; }

void PersistHandle(HandleValue& h, KOB::IPersistStream* stream) {
  if (g_Table) return g_Table->Persist(h, stream);
  stream->PersistS32(&h);
  if (!stream->IsWriting()) h = 0;
}

}  // namespace TAZSC
