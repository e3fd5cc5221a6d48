#include "TAZSC/scHandleTable.h"

namespace TAZSC {

namespace {
IHandleTable* g_Table = nullptr;
}

IHandleTable* GetHandleTable() { return g_Table; }
void SetHandleTable(IHandleTable* table) { g_Table = table; }

}  // namespace TAZSC
