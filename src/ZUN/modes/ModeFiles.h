// The files of the game modes: their XML definitions (challenges, bonuses, campaign missions and
// maps) and their state files (bonus and mission status), each read and written in one frame
// that gives the reason for a failure in the words the log uses.
#pragma once
#include <functional>
#include <string>

namespace KOB {
class IXmlReader;
class IPersistStream;
}  // namespace KOB

namespace ZUN {

enum class ModeFileResult { kParsed, kNotOpened, kNotParsed };

// Opens path and parses it into reader; on a failure error holds its log line. A file that does
// not open gets openFailure, a printf format given the path, then the file and line of the
// throw; a syntax error "Error parsing <path>: (<line> : <column>) : <message>"; any other error
// "Unspecified error while parsing <path> file: <file>, line: <line>". Critical errors pass
// through.
ModeFileResult ParseModeFile(const char* path, KOB::IXmlReader& reader, const char* openFailure,
                             std::string& error);

// Writes the state file path through write, then closes the stream and flushes the file. False,
// logged as "Saving of <what> status file failed", when the file system or the stream throws.
bool SaveStateFile(const char* path, const char* what,
                   const std::function<void(KOB::IPersistStream*)>& write);
// Reads the state file path through read and returns what it returns. False, logged as "Loading
// of <what> status file failed", when the file system or the stream throws.
bool LoadStateFile(const char* path, const char* what,
                   const std::function<bool(KOB::IPersistStream*)>& read);

}  // namespace ZUN
