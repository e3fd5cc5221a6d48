// The player's options file "AppData/options.ini" as the screens change it: read whole, changed
// by key, written back whole as the settings store writes it (compressed, through a temporary
// file renamed over the old one, so a failed write leaves the old file as it was).
#pragma once
#include <functional>

#include "KOB/crIni.h"

namespace ZUN::OptionsFile {

// The document as stored; null when the file cannot be read.
KOB::RCPtr<KOB::IIni> Read();
// Writes the document over the file; false, with an error in the log, when it cannot be written.
bool Write(KOB::IIni& options);
// Reads the file, lets change alter the document and writes it back. False, writing nothing,
// when the file cannot be read; false when the write fails.
bool Change(const std::function<void(KOB::IIni&)>& change);

}  // namespace ZUN::OptionsFile
