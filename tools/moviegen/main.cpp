// moviegen: writes a sample movie (numbered frames, a tone) as Ogg Theora and Vorbis.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "movieSynth.h"
#include "toolOutput.h"

namespace {

const char kUsage[] =
    "usage: moviegen [options] OUT.ogv\n"
    "Writes a movie whose frames show their numbers, with a steady tone.\n"
    "  --size WxH      picture size (even, 16..4096; default 640x360)\n"
    "  --fps N         frames per second (default 25)\n"
    "  --frames N      frame count (default 75)\n"
    "  --tone HZ       tone frequency; 0 for no audio stream (default 440)\n"
    "  --rate HZ       audio sample rate (default 44100)\n"
    "  --channels N    1 or 2 (default 2)\n"
    "  --quality N     Theora quality 0..63 (default 32)\n"
    "  --picture N     writes instead a 24-bit BMP picture of the given size showing N\n";

// Accepts only text that is a decimal number to its end: "12x" stops at the x and fails, and empty
// text leaves end at the start. The limit of a million either way keeps the narrowing to int exact
// and also catches strtol's saturated result for huge input. Tighter ranges are left to
// MovieSynth.
bool ReadInt(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < -1000000 || v > 1000000) return false;
  out = int(v);
  return true;
}

int Run(int argc, char** argv) {
  MovieSynth::Options o;
  std::string path;
  // Stays -1 unless --picture is given; accepted picture numbers are zero or more, so the sign
  // alone later chooses between movie and picture.
  int picture = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // An option given as the last argument matches no branch that needs a value and falls through
    // to the "missing value" message.
    const bool hasValue = i + 1 < argc;
    bool ok = true;
    if (a == "--size" && hasValue) {
      // Both numbers must be converted: "640x360" gives 2, "640" alone gives 1 and is refused.
      ok = std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) == 2;
    } else if (a == "--fps" && hasValue) {
      ok = ReadInt(argv[++i], o.fps);
    } else if (a == "--frames" && hasValue) {
      ok = ReadInt(argv[++i], o.frames);
    } else if (a == "--tone" && hasValue) {
      ok = ReadInt(argv[++i], o.toneHz);
    } else if (a == "--rate" && hasValue) {
      ok = ReadInt(argv[++i], o.rate);
    } else if (a == "--channels" && hasValue) {
      ok = ReadInt(argv[++i], o.channels);
    } else if (a == "--picture" && hasValue) {
      ok = ReadInt(argv[++i], picture) && picture >= 0;
    } else if (a == "--quality" && hasValue) {
      ok = ReadInt(argv[++i], o.quality);
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "moviegen: unknown option or missing value: %s\n%s", a.c_str(), kUsage);
      return 2;
    } else if (path.empty()) {
      path = a;
    } else {
      std::fprintf(stderr, "moviegen: more than one output file\n");
      return 2;
    }
    if (!ok) {
      // The branch has already moved i on to the value, while a still holds the option's name.
      std::fprintf(stderr, "moviegen: bad value for %s: %s\n", a.c_str(), argv[i]);
      return 2;
    }
  }
  if (path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    // Options out of range are reported by exception and end with code 2, like a wrong call; a
    // failed write ends with 1.
    const auto bytes = picture >= 0 ? MovieSynth::MakePicture(o, picture) : MovieSynth::MakeMovie(o);
    if (!ToolOutput::WriteFile("moviegen", path, bytes.data(), bytes.size())) return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "moviegen: %s\n", e.what());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ToolOutput::HoldStandardStreams();
  return ToolOutput::Finish("moviegen", Run(argc, argv));
}
