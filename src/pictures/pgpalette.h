// Nearest-palette-entry search and its cache for palettes without a formula.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pixelgraphic.h"

// Remembers, per colour reduced to 5-6-5 bits, the entry nearest to every
// colour of that cell.  A cell is only remembered once it is proven that one
// entry wins for the whole cell, so the cache never changes an answer of the
// plain search.  Cells split between entries keep the short list of entries
// that can win somewhere inside them, and their colours are searched in it.
class TPGPaletteCache {
 public:
  explicit TPGPaletteCache(const std::vector<TColor>& palette);
  // Smallest squared distance, the lowest index winning ties.
  uint32_t Nearest(TColor color);

 private:
  static int cellOf(int r, int g, int b) { return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3); }
  uint32_t search(const uint8_t* candidates, int count, int r, int g, int b) const;
  bool cellBelongsTo(int cell, int index) const;
  void listCandidates(int cell);
  uint32_t settle(int cell, int r, int g, int b);
  static bool bit(const std::array<uint8_t, 8192>& mask, int cell) {
    return (mask[size_t(cell) >> 3] >> (cell & 7)) & 1;
  }
  static void setBit(std::array<uint8_t, 8192>& mask, int cell) {
    mask[size_t(cell) >> 3] |= uint8_t(1u << (cell & 7));
  }

  std::vector<int> r_, g_, b_;
  std::vector<uint8_t> all_;  // every index, for the plain search
  std::array<uint8_t, 65536> index_{};
  std::array<uint8_t, 8192> known_{};  // index_ holds the answer for the whole cell
  std::array<uint8_t, 8192> split_{};  // the cell straddles entries: see candidates_
  // Per split cell: offset of its list in candidates_ (low 24 bits) and the
  // list's length - 1 (high 8 bits).  Made on the first split cell.
  std::vector<uint32_t> candidateList_;
  std::vector<uint8_t> candidates_;
};
