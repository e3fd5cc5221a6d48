// Scrolling a 5,000-item list of one-line texts (the combo box's list: single rows, whole lines
// only, icon-left painters, a 14-pixel page font): laying out the page at the next first item,
// and the same followed by painting the list into a 32-bit memory bitmap.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiFileStream.h"
#include "DOKA/uiListCB.h"
#include "DOKA/uiMemDC.h"
#include "DOKA/uiPageFont.h"
#include "KOB/blkMemBlock.h"
#include "apfBuild.h"

using namespace DOKA;

namespace {

// The setup builds a page font, fills the list with generated texts, selects one item and creates
// the bitmap to paint into. A single template then runs both benchmarks, moving the first item on
// by one each pass and laying out the page there, with painting as a compile-time choice. A setup
// that fails skips the benchmark with the font builder's message, or a general one if there is
// none.
constexpr s32 kItems = 5000;
constexpr s16 kWidth = 300, kHeight = 400;
const char* const kTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Setup {
  std::vector<std::uint8_t> bytes;
  KOB::RCPtr<KOB::IBlock> block;
  CPageFont font;
  // Declared before the list, so the strings are destroyed after it.
  std::vector<std::string> texts;
  Rect rect{0, 0, kWidth - 1, kHeight - 1};
  CUISList list{nullptr, &rect, kStyleVisible | kListSingle | kListRows | kListFixed |
                                    kListTextOnly | kStyleTransparent,
                1, 0, 0, kWidth - 2, 17};
  CBitmap target;
  std::string error;
  bool ok = false;

  Setup() {
    bytes = ApfTool::BuildPageFont(kTtf, 14, ApfTool::DefaultRanges(), error);
    if (bytes.empty()) return;
    block = KOB::CreateStaticMemBlock(bytes.data(), u32(bytes.size()));
    if (!font.Load(new CFileStream(block.Get()), true)) return;
    list.UseIconLeftPainters();
    list.SetFont(&font);
    list.SetTextColor(kItemSelected, Color{255, 255, 255, 255});
    list.SetBkColor(kItemSelected, Color{90, 60, 30, 255});
    for (s32 i = 0; i < kItems; ++i)
      texts.push_back("Entry " + std::to_string(i) + " of the long sample list");
    // Runs only when all strings are stored, because growing the vector could move them and
    // invalidate pointers already handed to the list.
    for (const std::string& t : texts) list.AddItem(t.c_str(), nullptr, 0, 0, -1, false);
    list.SetCount(kItems, false);
    list.SelectOnly(3, false, false);
    // Reached only if the font was built and loaded; Create returns null on success.
    ok = target.Create(kWidth, kHeight, X8R8G8B8, nullptr, 1, 0) == nullptr;
  }
};

template <bool kPaint>
void Scroll(benchmark::State& state) {
  Setup s;
  if (!s.ok) {
    state.SkipWithError(s.error.empty() ? "setup failed" : s.error.c_str());
    return;
  }
  CMemoryDC dc(&s.target);
  // The clip is the list's whole rectangle, so a painting pass never covers just the rows that
  // changed.
  const Rect clip = s.rect;
  s32 first = 0;
  for (auto _ : state) {
    // The first pass lays out item 1, not 0; after item 4999 the list starts again at 0.
    first = first + 1 < kItems ? first + 1 : 0;
    s.list.Layout(first, false, false, true);
    if (kPaint) s.list.OnPaint(&dc, clip);
    benchmark::DoNotOptimize(s.list.GetVisibleCount());
  }
  // This is the count for the last page laid out, not an average.
  state.counters["visible"] = double(s.list.GetVisibleCount());
}

void BM_ListScroll(benchmark::State& state) { Scroll<false>(state); }
void BM_ListScrollAndRedraw(benchmark::State& state) { Scroll<true>(state); }

}  // namespace

// The difference between the two times is the cost of painting, as layout is the same in both.
BENCHMARK(BM_ListScroll);
BENCHMARK(BM_ListScrollAndRedraw);
