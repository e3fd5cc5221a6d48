// A first-fit list of used and free spans over a range of units (bytes, vertices or indices):
// the bookkeeping of buffers shared by many small allocations.
#pragma once
#include <cstdint>

namespace XJ {

class BWList {
 public:
  explicit BWList(std::uint32_t total = 0);
  ~BWList();
  BWList(const BWList&) = delete;
  BWList& operator=(const BWList&) = delete;

  // The first free span of at least n units; false when none is large enough.
  bool Allocate(std::uint32_t n, std::uint32_t& start);
  // Frees the used span starting at start and merges it with free neighbours. A start that is
  // not the start of a used span is logged and changes nothing.
  void Release(std::uint32_t start);
  // Appends n units, used or free, at the end.
  void AddSpan(std::uint32_t n, bool used);

  std::uint32_t GetTotal() const { return m_Total; }
  std::uint32_t GetFree() const { return m_Free; }
  int GetUsedCount() const { return m_UsedCount; }
  // Spans in order; for tests and statistics.
  int GetSpanCount() const;

 private:
  struct Span {
    std::uint32_t size;
    Span* next;
    bool used;
  };
  Span* m_Spans = nullptr;
  std::uint32_t m_Total = 0;
  std::uint32_t m_Free = 0;
  int m_UsedCount = 0;
};

}  // namespace XJ
