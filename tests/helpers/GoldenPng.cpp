// golden_png ACTUAL.png NAME.png: compares a picture file with the golden image tests/data/NAME.png
// within the golden tolerance (ZUN_UPDATE_GOLDEN=1 rewrites the golden image instead). Exit code
// 0 when they match, 1 otherwise, 2 after a wrong call; the reason on standard error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Golden.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: golden_png ACTUAL.png NAME.png\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  KOBTest::Picture picture;
  if (!in.good() && bytes.empty()) {
    std::fprintf(stderr, "golden_png: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!KOBTest::DecodePicture(bytes, picture)) {
    std::fprintf(stderr, "golden_png: %s does not decode\n", argv[1]);
    return 1;
  }
  const ::testing::AssertionResult match = KOBTest::MatchesGolden(argv[2], picture);
  if (!match) {
    std::fprintf(stderr, "golden_png: %s against %s: %s\n", argv[1], argv[2], match.message());
    return 1;
  }
  return 0;
}
