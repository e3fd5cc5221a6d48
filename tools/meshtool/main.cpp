// The mesh tool: makes the game's mesh files from the project's shape descriptions or from glTF
// 2.0 files. Each output format has its writer beside this file.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolInput.h"
#include "toolOutput.h"
#include "animDesc.h"
#include "animWriters.h"
#include "meshDesc.h"
#include "meshGltf.h"
#include "smshWriter.h"

namespace {

const char* kUsage =
    "usage: meshtool [--container] OUT.smsh IN\n"
    "       meshtool OUT.skmsh|OUT.vmsh|OUT.vanm DESCRIPTION\n"
    "       meshtool --cycle NAME OUT.skanm DESCRIPTION\n"
    "  IN: a shape description (any other extension), or glTF 2.0 (.gltf, .glb)\n"
    "  --container  write the stream-based mesh geometry container instead of version 3\n"
    "  --cycle      the walker's animation cycle to write (idle, walk)\n"
    "  .skmsh and .skanm take the description's walker, vmsh and vanm its flag\n";

// The length is tested first, since s.size() - n would wrap for a shorter string. Case counts:
// "A.SMSH" does not end with ".smsh".
bool EndsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The animated formats: the walker's skinned mesh and cycles, the flag's mesh and animation.
int WriteAnimated(const std::string& out, const std::string& in, const std::string& cycle,
                  std::vector<std::uint8_t>& bytes) {
  // Binary mode hands the bytes over unchanged, so the check for a cut line sees the line ends as
  // they are in the file.
  std::ifstream f(in, std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "meshtool: cannot open %s\n", in.c_str());
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // An empty result means that nothing is cut. This has to come before parsing, because a
  // shortened last line can still be valid: "duration=1000" cut to "duration=10" would parse
  // without complaint.
  if (const std::string cut = ToolInput::CutInsideLine(text); !cut.empty()) {
    std::fprintf(stderr, "meshtool: %s: %s\n", in.c_str(), cut.c_str());
    return 1;
  }
  MeshTool::AnimatedModel model;
  MeshTool::Error error;
  if (!MeshTool::ParseAnimatedDescription(text, in, model, error)) {
    std::fprintf(stderr, "meshtool: %s\n", error.message.c_str());
    return 1;
  }
  const bool skin = EndsWith(out, ".skmsh") || EndsWith(out, ".skanm");
  // A description may hold just one of the two shapes. Without this test the writer would be given
  // the empty half of the model.
  if (skin ? !model.hasWalker : !model.hasFlag) {
    std::fprintf(stderr, "meshtool: %s: no %s for %s\n", in.c_str(), skin ? "walker" : "flag", out.c_str());
    return 1;
  }
  bool ok;
  if (EndsWith(out, ".skmsh")) {
    ok = MeshTool::WriteSkinMesh(model.walker, bytes, error);
  } else if (EndsWith(out, ".skanm")) {
    auto it = model.cycles.find(cycle);
    // An omitted --cycle leaves the name empty, which is not among the cycles, so it ends here
    // like a misspelt one. The code is 2 because the call is wrong, not the input.
    if (it == model.cycles.end()) {
      std::fprintf(stderr, "meshtool: %s: name a cycle with --cycle (idle, walk)\n", out.c_str());
      return 2;
    }
    ok = MeshTool::WriteSkinAnim(it->second, bytes, error);
  } else if (EndsWith(out, "vmsh")) {
    ok = MeshTool::WriteVertexMesh(model.flag, bytes, error);
  } else {
    // Run comes here with one of four endings, so what remains is "vanm".
    ok = MeshTool::WriteVertexAnim(model.flagAnim, bytes, error);
  }
  if (!ok) {
    std::fprintf(stderr, "meshtool: %s: %s\n", in.c_str(), error.message.c_str());
    return 1;
  }
  return 0;
}

// Called once the whole file stands in memory, so a failed conversion does not reach the output
// path.
int WriteFile(const std::string& out, const std::vector<std::uint8_t>& bytes) {
  return ToolOutput::WriteFile("meshtool", out, bytes.data(), bytes.size()) ? 0 : 1;
}

// Returns 0 when done or when help was asked for, 1 when reading, converting or writing failed,
// and 2 for a wrong call. Options may stand before, between or after the two file names.
int Run(int argc, char** argv) {
  MeshTool::StaticMeshOptions options;
  std::vector<std::string> files;
  std::string cycle;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--container") {
      options.container = true;
    } else if (a == "--cycle" && i + 1 < argc) {
      // Takes the next argument as the name, so that it is not counted as a file. When --cycle
      // comes last there is nothing to take, and it falls through to the unknown options.
      cycle = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "meshtool: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& out = files[0];
  const std::string& in = files[1];
  const bool gltf = EndsWith(in, ".gltf") || EndsWith(in, ".glb");
  if (!ToolInput::Check("meshtool", in, gltf ? "a glTF file" : "a mesh description")) return 1;
  std::vector<std::uint8_t> bytes;
  if (EndsWith(out, ".skmsh") || EndsWith(out, ".skanm") || EndsWith(out, "vmsh") || EndsWith(out, "vanm")) {
    // Any code but 0 has already been explained on standard error and ends the run before a file
    // is written.
    if (const int rc = WriteAnimated(out, in, cycle, bytes)) return rc;
    return WriteFile(out, bytes);
  }
  MeshTool::Model model;
  MeshTool::Error error;
  bool ok;
  if (gltf) {
    ok = MeshTool::ReadGltf(in, model, error);
  } else {
    std::ifstream f(in, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "meshtool: cannot open %s\n", in.c_str());
      return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (const std::string cut = ToolInput::CutInsideLine(text); !cut.empty()) {
      std::fprintf(stderr, "meshtool: %s: %s\n", in.c_str(), cut.c_str());
      return 1;
    }
    ok = MeshTool::ParseDescription(text, in, model, error);
  }
  if (!ok) {
    std::fprintf(stderr, "meshtool: %s\n", error.message.c_str());
    return 1;
  }
  // The animated endings have returned above, which leaves one valid ending. As the input has been
  // read by now, an error in it is reported before a wrong extension.
  if (!EndsWith(out, ".smsh")) {
    std::fprintf(stderr, "meshtool: %s: the output's extension names no format this tool writes\n", out.c_str());
    return 2;
  }
  if (!MeshTool::WriteStaticMesh(model, options, bytes, error)) {
    std::fprintf(stderr, "meshtool: %s: %s\n", in.c_str(), error.message.c_str());
    return 1;
  }
  return WriteFile(out, bytes);
}

// A reader's checks come before its allocations; this keeps anything they miss to one line.
int RunCaught(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "meshtool: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Everything Run prints falls between these two calls, and the exit status is what Finish
  // returns, not Run's code itself.
  ToolOutput::HoldStandardStreams();
  return ToolOutput::Finish("meshtool", RunCaught(argc, argv));
}
