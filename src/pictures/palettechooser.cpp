// Choosing a palette for a picture: median cut for 24-bit sources, an octree
// for palette sources.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "pgrows.h"
#include "pixelgraphic.h"

namespace {

using TColors = std::vector<TColor>;

TColor averageColor(uint64_t r, uint64_t g, uint64_t b, uint64_t count) {
  return PGRGB(unsigned((r + count / 2) / count), unsigned((g + count / 2) / count),
               unsigned((b + count / 2) / count));
}

bool contains(const TColors& colors, TColor c) {
  return std::find(colors.begin(), colors.end(), c) != colors.end();
}

// ---------------------------------------------------------------------------
// Median cut over a 32 x 64 x 32 histogram.  Each cell also sums the exact
// colours counted in it, so a picture with few colours gets them back exactly.

constexpr int kAxisSize[3] = {32, 64, 32};
constexpr int kAxisScale[3] = {8, 4, 8};  // cell width in colour steps

int cellIndex(int r, int g, int b) { return r << 11 | g << 5 | b; }

struct THistogram {
  std::vector<uint16_t> count = std::vector<uint16_t>(65536);
  std::vector<uint32_t> sum[3] = {std::vector<uint32_t>(65536), std::vector<uint32_t>(65536),
                                  std::vector<uint32_t>(65536)};

  void Add(unsigned r, unsigned g, unsigned b) {
    const int cell = cellIndex(int(r >> 3), int(g >> 2), int(b >> 3));
    if (count[size_t(cell)] == 65535) return;  // saturated: the average stays that of the counted
    ++count[size_t(cell)];
    sum[0][size_t(cell)] += r;
    sum[1][size_t(cell)] += g;
    sum[2][size_t(cell)] += b;
  }
};

struct TBox {
  int lo[3] = {0, 0, 0};
  int hi[3] = {31, 63, 31};
  uint64_t count = 0;

  int LongestAxis() const {
    int best = 0;
    for (int k = 1; k < 3; ++k)
      if ((hi[k] - lo[k]) * kAxisScale[k] > (hi[best] - lo[best]) * kAxisScale[best]) best = k;
    return best;
  }
  bool Splittable() const { return hi[0] > lo[0] || hi[1] > lo[1] || hi[2] > lo[2]; }
  // Big boxes with many pixels are split first.
  uint64_t Priority() const {
    const int axis = LongestAxis();
    return count * uint64_t((hi[axis] - lo[axis]) * kAxisScale[axis]);
  }

  template <class F>
  void ForEachCell(F f) const {
    for (int r = lo[0]; r <= hi[0]; ++r)
      for (int g = lo[1]; g <= hi[1]; ++g)
        for (int b = lo[2]; b <= hi[2]; ++b) f(cellIndex(r, g, b), std::array<int, 3>{r, g, b});
  }
};

// Shrinks the box to its occupied cells and counts them.
void shrink(TBox& box, const THistogram& h) {
  int lo[3] = {kAxisSize[0], kAxisSize[1], kAxisSize[2]};
  int hi[3] = {-1, -1, -1};
  uint64_t count = 0;
  box.ForEachCell([&](int cell, std::array<int, 3> at) {
    if (!h.count[size_t(cell)]) return;
    count += h.count[size_t(cell)];
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], at[size_t(k)]);
      hi[k] = std::max(hi[k], at[size_t(k)]);
    }
  });
  box.count = count;
  if (count == 0) return;
  std::copy(lo, lo + 3, box.lo);
  std::copy(hi, hi + 3, box.hi);
}

// Splits at the median of the longest axis.  The box is shrunk, so both of its
// end slices are occupied and neither half comes out empty.
std::pair<TBox, TBox> split(const TBox& box, const THistogram& h) {
  const int axis = box.LongestAxis();
  std::array<uint64_t, 64> slices{};
  box.ForEachCell([&](int cell, std::array<int, 3> at) {
    slices[size_t(at[size_t(axis)])] += h.count[size_t(cell)];
  });
  int cut = box.lo[axis];
  for (uint64_t below = slices[size_t(cut)]; cut < box.hi[axis] - 1 && 2 * below < box.count;)
    below += slices[size_t(++cut)];
  TBox lower = box, upper = box;
  lower.hi[axis] = cut;
  upper.lo[axis] = cut + 1;
  shrink(lower, h);
  shrink(upper, h);
  return {lower, upper};
}

TColors medianCut(const THistogram& h, int wanted) {
  std::vector<TBox> boxes(1);
  shrink(boxes[0], h);
  if (boxes[0].count == 0) return {};
  while (int(boxes.size()) < wanted) {
    auto best = boxes.end();
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
      if (it->Splittable() && (best == boxes.end() || it->Priority() > best->Priority())) best = it;
    if (best == boxes.end()) break;
    auto [lower, upper] = split(*best, h);
    *best = lower;
    boxes.push_back(upper);
  }
  TColors colors;
  for (const TBox& box : boxes) {
    uint64_t sum[3] = {0, 0, 0}, count = 0;
    box.ForEachCell([&](int cell, std::array<int, 3>) {
      count += h.count[size_t(cell)];
      for (int k = 0; k < 3; ++k) sum[k] += h.sum[k][size_t(cell)];
    });
    colors.push_back(averageColor(sum[0], sum[1], sum[2], count));
  }
  return colors;
}

// ---------------------------------------------------------------------------
// Octree over the (at most 256) colours a palette picture uses.

struct TOctNode {
  int child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int level = 0;
  bool leaf = false;
  uint64_t count = 0, sum[3] = {0, 0, 0};
};

class TOctree {
 public:
  void Add(TColor c, uint64_t weight) {
    const unsigned channel[3] = {PGRed(c), PGGreen(c), PGBlue(c)};
    int node = 0;
    for (int level = 0;; ++level) {
      TOctNode& n = nodes_[size_t(node)];
      n.count += weight;
      for (int k = 0; k < 3; ++k) n.sum[k] += channel[k] * weight;
      if (level == 8) {
        if (!n.leaf) ++leaves_;
        n.leaf = true;
        return;
      }
      const int shift = 7 - level;
      const int slot = int((channel[0] >> shift & 1) << 2 | (channel[1] >> shift & 1) << 1 |
                           (channel[2] >> shift & 1));
      if (n.child[slot] < 0) {
        nodes_[size_t(node)].child[slot] = int(nodes_.size());
        TOctNode fresh;
        fresh.level = level + 1;
        nodes_.push_back(fresh);
      }
      node = nodes_[size_t(node)].child[slot];
    }
  }

  // Merges the deepest, least used groups of leaves until at most `wanted` remain.
  void Reduce(int wanted) {
    while (leaves_ > wanted) {
      int best = -1;
      for (int i = 0; i < int(nodes_.size()); ++i)
        if (reducible(i) && (best < 0 || nodes_[size_t(i)].level > nodes_[size_t(best)].level ||
                             (nodes_[size_t(i)].level == nodes_[size_t(best)].level &&
                              nodes_[size_t(i)].count < nodes_[size_t(best)].count)))
          best = i;
      TOctNode& n = nodes_[size_t(best)];
      for (int& c : n.child)
        if (c >= 0) {
          --leaves_;
          c = -1;
        }
      n.leaf = true;
      ++leaves_;
    }
  }

  TColors Colors() const {
    TColors colors;
    collect(0, colors);
    return colors;
  }

 private:
  bool reducible(int i) const {
    const TOctNode& n = nodes_[size_t(i)];
    if (n.leaf) return false;
    bool any = false;
    for (int c : n.child) {
      if (c < 0) continue;
      if (!nodes_[size_t(c)].leaf) return false;
      any = true;
    }
    return any;
  }
  void collect(int i, TColors& colors) const {
    const TOctNode& n = nodes_[size_t(i)];
    if (n.leaf) {
      colors.push_back(averageColor(n.sum[0], n.sum[1], n.sum[2], n.count));
      return;
    }
    for (int c : n.child)
      if (c >= 0) collect(c, colors);
  }

  std::vector<TOctNode> nodes_ = std::vector<TOctNode>(1);
  int leaves_ = 0;
};

}  // namespace

void TPixelGraphic::BuildOptimalPalette(const TPixelGraphic& source, int count,
                                        bool withSystemColours) {
  const TColors& system = PGKindPalette(pkSystem16);
  count = std::min(count, format_ == pf24Bit ? 256 : 1 << PGBitsPerPixel(format_));
  if (count < 1 || source.Empty()) {
    SetPalette(system.data(), std::min(16, 1 << PGBitsPerPixel(format_)));
    return;
  }
  // With no room beside the 16 system colours the reservation would leave
  // nothing for the picture's own colours, so it is dropped.
  const TColors reserved = withSystemColours && count > 16 ? system : TColors();
  const int wanted = count - int(reserved.size());

  TPGRowReader reader(source);
  // One pass over the rows with progress; an aborted pass still gives a
  // palette, made from the rows seen so far.
  auto scan = [&](auto countRow) {
    ProgressStart();
    for (int y = 0; y < source.height_; ++y) {
      reader.SetRow(y);
      countRow();
      if (Progress(y, source.height_ - 1)) break;
    }
    ProgressEnd();
  };

  TColors colors = reserved;
  TColors found;
  if (source.format_ == pf24Bit) {
    auto histogram = std::make_unique<THistogram>();
    scan([&] {
      const uint8_t* p = reader.Row();
      for (int x = 0; x < source.width_; ++x, p += 3)
        if (reserved.empty() || !contains(reserved, PGRGB(p[2], p[1], p[0])))
          histogram->Add(p[2], p[1], p[0]);
    });
    found = medianCut(*histogram, wanted);
  } else {
    std::array<uint64_t, 256> used{};
    scan([&] {
      for (int x = 0; x < source.width_; ++x) ++used[reader.Raw(x)];
    });
    TOctree tree;
    for (size_t i = 0; i < used.size(); ++i) {
      const TColor c = reader.Colors()[i];
      if (!used[i] || contains(reserved, c)) continue;
      tree.Add(c, used[i]);
      if (!contains(found, c)) found.push_back(c);
    }
    if (int(found.size()) > wanted) {
      tree.Reduce(wanted);
      found = tree.Colors();
    }
  }
  colors.insert(colors.end(), found.begin(), found.end());
  SetPalette(colors.data(), int(colors.size()));
}
