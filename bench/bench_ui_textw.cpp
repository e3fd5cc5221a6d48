// The text field's re-wrapping: one insertion (or the deletion that takes it back) in the
// middle of a 20,000-character text wrapped at 400 pixels with a 14-pixel page font, which
// re-lays out only the paragraph around it, against a full layout of the same text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "DOKA/uiFileStream.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiTextW.h"
#include "KOB/blkMemBlock.h"
#include "apfBuild.h"

using namespace DOKA;

namespace {

// Both benchmarks build the same setup outside the timed loop: a page font made from a TrueType
// file, a wrapped multiline field and a generated text. One then edits a single character at a
// fixed place, the other lays out the unchanged text again. Each reports its final line count. If
// the font or the field cannot be set up, the benchmark is skipped with an error before its loop
// begins.
constexpr s32 kChars = 20000, kWrap = 400, kBufSize = 32768;
const char* const kTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sentences in paragraphs of 300 to 700 characters.
std::u16string Document() {
  const std::string words =
      "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. "
      "Sphinx of black quartz, judge my vow. How vexingly quick daft zebras jump! ";
  std::u16string text;
  std::size_t at = 0, paragraph = 0;
  while (text.size() < std::size_t(kChars)) {
    text += char16_t(words[at++ % words.size()]);
    // The counter goes up for every character, while the limit moves between 300 and 699 with the
    // text's length. A paragraph ends only at a space, which is turned into the line break, so no
    // word is split and the text stops at exactly kChars.
    if (++paragraph >= 300 + (text.size() * 7) % 400 && text.back() == u' ') {
      text.back() = u'\n';
      paragraph = 0;
    }
  }
  return text;
}

struct Setup {
  std::vector<std::uint8_t> bytes;
  KOB::RCPtr<KOB::IBlock> block;
  CFileStream* stream = nullptr;
  CPageFont font;
  // The field is handed this memory, so the buffer is declared before it and destroyed after it.
  std::vector<char16_t> buffer = std::vector<char16_t>(kBufSize);
  CUITextW field{nullptr, nullptr, kTextEdit | kTextMultiline, 1, 0};
  std::string error;
  bool ok = false;

  Setup() {
    bytes = ApfTool::BuildPageFont(kTtf, 14, ApfTool::DefaultRanges(), error);
    if (bytes.empty()) return;
    block = KOB::CreateStaticMemBlock(bytes.data(), u32(bytes.size()));
    stream = new CFileStream(block.Get());
    if (!font.Load(stream, true)) return;
    field.SetWrapWidth(kWrap);
    if (field.Init(buffer.data(), kBufSize, &font, 0)) return;
    const std::u16string text = Document();
    // Set only by the last step, so every early return leaves it false; a null result from
    // SetTextW means success.
    ok = field.SetTextW(text.c_str(), false) == nullptr;
  }
};

void IncrementalRewrap(benchmark::State& state) {
  Setup s;
  if (!s.ok) {
    state.SkipWithError(s.error.empty() ? "setup failed" : s.error.c_str());
    return;
  }
  // Taken once, so the deletion hits the very character inserted before it.
  const s32 at = s.field.GetLength() / 2;
  const char16_t x = u'x';
  bool inserted = false;
  for (auto _ : state) {
    // Taking turns keeps the length at 20,000 or 20,001. Insertions alone would use up the
    // 32,768-character buffer and make each pass work on a longer text.
    if (inserted)
      s.field.Replace(at, at + 1, nullptr, 0, false);
    else
      s.field.Replace(at, at, &x, 1, false);
    inserted = !inserted;
    benchmark::DoNotOptimize(s.field.GetLineCount());
  }
  state.counters["lines"] = double(s.field.GetLineCount());
}
BENCHMARK(IncrementalRewrap)->Unit(benchmark::kMicrosecond);

void FullLayout(benchmark::State& state) {
  Setup s;
  if (!s.ok) {
    state.SkipWithError(s.error.empty() ? "setup failed" : s.error.c_str());
    return;
  }
  for (auto _ : state) {
    s.field.LayoutAll();
    benchmark::DoNotOptimize(s.field.GetLineCount());
  }
  state.counters["lines"] = double(s.field.GetLineCount());
}
BENCHMARK(FullLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
