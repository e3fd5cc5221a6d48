/*
 * Turns exceptions from opening, parsing, saving and loading mode files into return values, with
 * one log line for each failure. Parsing hands that line back to its caller, while saving and
 * loading log theirs here. Each try block catches ExCritical ahead of Exception and rethrows it,
 * so a critical error is not reported as an ordinary file failure.
 */
#include "ZUN/modes/ModeFiles.h"

#include <cstdio>

#include "KOB/crDebug.h"
#include "KOB/dtXMLParser.h"
#include "KOB/fs.h"
#include "KOB/psPersistStream.h"

namespace ZUN {

namespace {

// The line a failure logs: up to 511 characters.
template <typename... A>
std::string Line(const char* format, A... args) {
  char line[512];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

}  // namespace

ModeFileResult ParseModeFile(const char* path, KOB::IXmlReader& reader, const char* openFailure,
                             std::string& error) {
  // Declared outside the try block because the syntax error handler still asks the parser for its
  // message and position.
  KOB::RCPtr<KOB::IXmlParser> parser;
  KOB::CreateXmlParser(parser);
  KOB::RCPtr<KOB::IBlock> block;
  try {
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception& e) {
    // The format may use fewer arguments than it is given, since printf ignores the surplus; the
    // one for maps.xml uses none. Those it does use must read as %s, %s, %d in this order.
    error = Line(openFailure, path, e.GetFile(), int(e.GetLine()));
    return ModeFileResult::kNotOpened;
  }
  try {
    parser->Parse(block, &reader);
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::XML::ExXmlException&) {
    const char* text = parser->GetErrorString();
    error = Line("Error parsing %s: (%d : %d) : %s", path, int(parser->GetErrorLine()),
                 int(parser->GetErrorColumn()), text ? text : "");
    return ModeFileResult::kNotParsed;
  } catch (const KOB::Exception& e) {
    error = Line("Unspecified error while parsing %s file: %s, line: %d", path, e.GetFile(),
                 int(e.GetLine()));
    return ModeFileResult::kNotParsed;
  }
  return ModeFileResult::kParsed;
}

bool SaveStateFile(const char* path, const char* what,
                   const std::function<void(KOB::IPersistStream*)>& write) {
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(
        block, path,
        KOB::FS::OPEN_READ | KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE | KOB::FS::OPEN_TRUNCATE);
    KOB::RCPtr<KOB::IPersistStream> stream;
    KOB::Persist::OpenStream(stream, KOB::Persist::MODE_WRITE, block);
    write(stream.Get());
    // Closing and flushing stay inside the try block, so an error raised by either also makes the
    // save return false.
    stream->Close();
    block->Flush();
    return true;
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception& e) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Saving of %s status file failed. file: %s, line: %d", what,
              e.GetFile(), int(e.GetLine()));
    return false;
  }
}

bool LoadStateFile(const char* path, const char* what,
                   const std::function<bool(KOB::IPersistStream*)>& read) {
  try {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, path, KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ);
    KOB::RCPtr<KOB::IPersistStream> stream;
    KOB::Persist::OpenStream(stream, KOB::Persist::MODE_READ, block);
    // A false from read goes back as it is, without a log line; only a throw is logged here.
    return read(stream.Get());
  } catch (const KOB::ExCritical&) {
    throw;
  } catch (const KOB::Exception& e) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "Loading of %s status file failed. file: %s, line: %d", what,
              e.GetFile(), int(e.GetLine()));
    return false;
  }
}

}  // namespace ZUN
