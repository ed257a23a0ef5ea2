#include "pgpalette.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

struct TCellBox {
  int lo[3], hi[3];
  explicit TCellBox(int cell)
      : lo{(cell >> 11) << 3, ((cell >> 5) & 63) << 2, (cell & 31) << 3},
        hi{lo[0] + 7, lo[1] + 3, lo[2] + 7} {}
  int NearestDistance(const int p[3]) const {
    int d = 0;
    for (int k = 0; k < 3; ++k) {
      const int gap = p[k] < lo[k] ? lo[k] - p[k] : p[k] > hi[k] ? p[k] - hi[k] : 0;
      d += gap * gap;
    }
    return d;
  }
  int FarthestDistance(const int p[3]) const {
    int d = 0;
    for (int k = 0; k < 3; ++k) {
      const int gap = std::max(p[k] - lo[k], hi[k] - p[k]);
      d += gap * gap;
    }
    return d;
  }
};

}  // namespace

TPGPaletteCache::TPGPaletteCache(const std::vector<TColor>& palette) {
  for (TColor c : palette) {
    all_.push_back(uint8_t(all_.size()));
    r_.push_back(int(PGRed(c)));
    g_.push_back(int(PGGreen(c)));
    b_.push_back(int(PGBlue(c)));
  }
  // Colours near an entry are the likeliest to be asked for (a picture drawn
  // in this palette, or close to it), so the entries' own cells are settled now.
  for (size_t i = 0; i < r_.size(); ++i) {
    const int cell = cellOf(r_[i], g_[i], b_[i]);
    if (!bit(known_, cell) && !bit(split_, cell)) settle(cell, r_[i], g_[i], b_[i]);
  }
}

uint32_t TPGPaletteCache::search(const uint8_t* candidates, int count, int r, int g, int b) const {
  uint32_t best = 0;
  int bestDistance = INT_MAX;
  for (int k = 0; k < count; ++k) {
    const size_t i = candidates[k];
    const int dr = r - r_[i], dg = g - g_[i], db = b - b_[i];
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = uint32_t(i);
    }
  }
  return best;
}

// True when entry `index` is the answer for every colour of the cell.  For two
// entries p and q, dist(x, p) - dist(x, q) is linear in x, so its largest
// value over the cell's box is found per component at one of the box's ends.
bool TPGPaletteCache::cellBelongsTo(int cell, int index) const {
  const TCellBox box(cell);
  const int p[3] = {r_[size_t(index)], g_[size_t(index)], b_[size_t(index)]};
  const int pp = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
  for (size_t q = 0; q < r_.size(); ++q) {
    if (int(q) == index) continue;
    const int qc[3] = {r_[q], g_[q], b_[q]};
    int worst = pp - (qc[0] * qc[0] + qc[1] * qc[1] + qc[2] * qc[2]);
    for (int k = 0; k < 3; ++k) {
      const int slope = 2 * (qc[k] - p[k]);
      worst += slope * (slope > 0 ? box.hi[k] : box.lo[k]);
    }
    // A lower index wins ties, so against it the entry must be strictly nearer.
    if (int(q) < index ? worst >= 0 : worst > 0) return false;
  }
  return true;
}

// Every colour of the cell is at most `bound` away from some entry, so an
// entry farther than that from the whole cell never wins inside it.  Entries
// stay in index order, which keeps the lowest index winning ties.
void TPGPaletteCache::listCandidates(int cell) {
  const TCellBox box(cell);
  int bound = INT_MAX;
  for (size_t i = 0; i < r_.size(); ++i) {
    const int p[3] = {r_[i], g_[i], b_[i]};
    bound = std::min(bound, box.FarthestDistance(p));
  }
  if (candidateList_.empty()) candidateList_.resize(65536);
  const size_t start = candidates_.size();
  for (size_t i = 0; i < r_.size(); ++i) {
    const int p[3] = {r_[i], g_[i], b_[i]};
    if (box.NearestDistance(p) <= bound) candidates_.push_back(uint8_t(i));
  }
  candidateList_[size_t(cell)] = uint32_t(start) | uint32_t(candidates_.size() - start - 1) << 24;
}

uint32_t TPGPaletteCache::settle(int cell, int r, int g, int b) {
  const uint32_t nearest = search(all_.data(), int(all_.size()), r, g, b);
  if (cellBelongsTo(cell, int(nearest))) {
    index_[size_t(cell)] = uint8_t(nearest);
    setBit(known_, cell);
  } else {
    listCandidates(cell);
    setBit(split_, cell);
  }
  return nearest;
}

uint32_t TPGPaletteCache::Nearest(TColor color) {
  const int r = int(PGRed(color)), g = int(PGGreen(color)), b = int(PGBlue(color));
  const int cell = cellOf(r, g, b);
  if (bit(known_, cell)) return index_[size_t(cell)];
  if (bit(split_, cell)) {
    const uint32_t list = candidateList_[size_t(cell)];
    return search(&candidates_[list & 0xFFFFFF], int(list >> 24) + 1, r, g, b);
  }
  return settle(cell, r, g, b);
}

// ---------------------------------------------------------------------------

namespace {

// Grey sum of a colour, 0..765.
int greySum(TColor c, bool weighting) {
  const int r = int(PGRed(c)), g = int(PGGreen(c)), b = int(PGBlue(c));
  return weighting ? (299 * r + 587 * g + 114 * b) * 3 / 1000 : r + g + b;
}

// The 236-grey table: for every grey sum the entry whose grey is nearest to it.
const std::array<uint8_t, 766>& gray236Table() {
  static const std::array<uint8_t, 766> table = [] {
    std::array<uint8_t, 766> t{};
    const std::vector<TColor>& greys = PGKindPalette(pkGray236);
    size_t i = 0;
    for (int w = 0; w <= 765; ++w) {
      // Move on while the next grey is strictly nearer (ties keep the lower).
      while (i + 1 < greys.size() &&
             std::abs(3 * int(PGRed(greys[i + 1])) - w) < std::abs(3 * int(PGRed(greys[i])) - w))
        ++i;
      t[size_t(w)] = uint8_t(i);
    }
    return t;
  }();
  return table;
}

// The 6 x 7 x 6 table is a cube, so the nearest entry is the nearest level of
// each component on its own.
struct TFixed252Tables {
  std::array<uint8_t, 256> red, green, blue;
};

const TFixed252Tables& fixed252Tables() {
  static const TFixed252Tables tables = [] {
    auto nearestLevels = [](int levels) {
      std::array<uint8_t, 256> t{};
      for (int c = 0; c < 256; ++c) {
        int best = 0;
        for (int n = 1; n < levels; ++n) {
          const int level = (n * 255 + levels - 2) / (levels - 1);
          const int bestLevel = (best * 255 + levels - 2) / (levels - 1);
          if (std::abs(level - c) < std::abs(bestLevel - c)) best = n;
        }
        t[size_t(c)] = uint8_t(best);
      }
      return t;
    };
    TFixed252Tables t;
    t.red = nearestLevels(6);
    t.green = nearestLevels(7);
    t.blue = nearestLevels(6);
    return t;
  }();
  return tables;
}

uint32_t cube125Index(TColor c) {
  auto level = [](unsigned v) { return ((v == 224 ? 225 : v) + 31) / 64; };
  return level(PGRed(c)) * 25 + level(PGGreen(c)) * 5 + level(PGBlue(c));
}

uint32_t cube216Index(TColor c) {
  auto level = [](unsigned v) { return (v + 24) / 51; };
  return level(PGRed(c)) * 36 + level(PGGreen(c)) * 6 + level(PGBlue(c));
}

uint32_t system4Index(int w) { return w <= 192 ? 0 : w <= 480 ? 1 : w <= 670 ? 2 : 3; }

}  // namespace

uint32_t TPixelGraphic::NearestPaletteIndex(TColor color) const {
  switch (paletteKind_) {
    case pkNone: throw EPGNoPalette(TPGMsg::NoPalette);
    case pkIdentity: return color;
    case pkBlackWhite: return uint32_t(greySum(color, RGBWeighting) + 1) / 384;
    case pkSystem4: return system4Index(greySum(color, RGBWeighting));
    case pkGray4: return uint32_t(greySum(color, RGBWeighting) + 127) / 255;
    case pkGray16: return uint32_t(greySum(color, RGBWeighting) + 25) / 51;
    case pkGray236: return gray236Table()[size_t(greySum(color, RGBWeighting))];
    case pkGray256: return uint32_t(greySum(color, RGBWeighting) + 1) / 3;
    case pkCube125: return cube125Index(color);
    case pkCube216: return cube216Index(color);
    case pkFixed252: {
      const TFixed252Tables& t = fixed252Tables();
      return t.red[PGRed(color)] * 42u + t.green[PGGreen(color)] * 6u + t.blue[PGBlue(color)];
    }
    case pkSystem16:  // not a cube: the exact search, cached like a custom palette
    case pkCustom:
      if (palette_.empty()) throw EPGNoPalette(TPGMsg::NoPalette);
      if (!paletteCache_) paletteCache_ = std::make_unique<TPGPaletteCache>(palette_);
      return paletteCache_->Nearest(color);
  }
  throw EPGNoPalette(TPGMsg::NoPalette);
}
