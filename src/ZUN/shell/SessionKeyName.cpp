// The key names of the session natives, apart from the interface headers whose modifier
// constants clash with the key table's.
#include "KOB/loc.h"
#include "ZUN/screens/SetupKeys.h"
#include "ZUN/shell/SessionNatives.h"

namespace ZUN::SessionNatives {

std::string KeyName(const char* keyFunctionId) {
  const DOKA::KeyFunction* f = DOKA::GetSetupKeys().FindByName(keyFunctionId);
  if (!f || f->key == -1) return {};
  std::string ctrl, shift, key, out;
  DOKA::CSetupKeys::GetKeyText(*f, ctrl, shift, key);
  KOB::FormatTranslated(out, "[[77][%s1%s2%s3][]]", {ctrl, shift, key});
  return out;
}

}  // namespace ZUN::SessionNatives
