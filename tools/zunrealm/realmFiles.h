// What the realm tools share: the file system over the machine's folders, the names of a realm
// folder's grid files, number parsing and the one-line error report.
#pragma once
#include <string>

#include "KOB/crTypes.h"

namespace RealmTool {

// Mounts the machine's root folder as the game's file-system root; every path a tool is given
// then goes through Path.
void MountMachine();
void Unmount();
// The file-system path of a path given on the command line (relative to the working folder or
// absolute).
std::string Path(const std::string& given);
// The whole machine path of a file-system path, as messages name it.
std::string Shown(const std::string& fsPath);
// Runs work on the file at a file-system path; a failure becomes one std::runtime_error that
// names the whole path and what is wrong with it.
template <class Work>
void OnFile(const std::string& fsPath, Work work);
// FOLDER/realm.terrain and its three companions, in the order the realm checks them.
std::string GridFile(const std::string& folder, const char* name);
extern const char* const kGridNames[4];         // terrain, type, road, water
extern const char* const kMissingMessages[4];  // what the realm says when one is missing
// The first grid file of the folder that is missing, with its message; empty when all exist.
std::string MissingGridMessage(const std::string& folder);

// A whole decimal int (an optional sign, digits, nothing after); false otherwise.
bool ParseInt(const char* text, KOB::s32& out);
// What went wrong, for the exception being handled.
std::string DescribeCurrentException();
[[noreturn]] void FailOnFile(const std::string& fsPath);
// Runs work that writes the file at a file-system path; a failure becomes one std::runtime_error,
// "PATH: cannot be written (REASON)" with the system's reason.
template <class Work>
void OnOutput(const std::string& fsPath, Work work);
[[noreturn]] void FailOnOutput(const std::string& fsPath, const char* what);
// Makes the folder at a file-system path unless it is there; throws "PATH: is not a folder" for
// something else in its place, or "PATH: cannot be made (REASON)".
void MakeFolder(const std::string& fsPath);

template <class Work>
void OnFile(const std::string& fsPath, Work work) {
  try {
    work();
  } catch (...) {
    FailOnFile(fsPath);
  }
}

template <class Work>
void OnOutput(const std::string& fsPath, Work work) {
  try {
    work();
  } catch (...) {
    FailOnOutput(fsPath, "cannot be written");
  }
}

}  // namespace RealmTool
