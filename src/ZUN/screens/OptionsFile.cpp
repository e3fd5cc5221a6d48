/*
 * Loads the options document, lets a callback alter it and stores it whole; Change stops after a
 * failed Read, so no empty document replaces the file.
 */
#include "ZUN/screens/OptionsFile.h"

#include "KOB/crDebug.h"
#include "ZUN/screens/StandInLog.h"
#include "ZUN/shell/Settings.h"

namespace ZUN::OptionsFile {

namespace {
const char* kPath = "AppData/options.ini";
}  // namespace

KOB::RCPtr<KOB::IIni> Read() {
  KOB::RCPtr<KOB::IIni> ini;
  try {
    KOB::LoadIni(ini, kPath);
  } catch (const KOB::ExCritical&) {
    // A critical error goes on to the caller instead of passing for an unreadable file.
    throw;
  } catch (const KOB::Exception&) {
    // Drops whatever a failed load left in the pointer, because Change takes non-null as success.
    ini.Reset();
  }
  return ini;
}

bool Write(KOB::IIni& options) {
  if (Settings::WriteUserFile(options)) return true;
  KOB_ERROR(g_CatScreens, "\"%s\" cannot be written; the old file is kept", kPath);
  return false;
}

bool Change(const std::function<void(KOB::IIni&)>& change) {
  KOB::RCPtr<KOB::IIni> options = Read();
  if (!options) return false;
  change(*options);
  return Write(*options);
}

}  // namespace ZUN::OptionsFile
