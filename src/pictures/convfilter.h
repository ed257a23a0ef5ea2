// Convolution with a small integer kernel; the base of the sharpen, detail,
// smooth, blur and contour filters of the picture editor.
#pragma once

#include <cstdint>
#include <vector>

#include "pgfilter.h"

enum class TGaussShape { Gaussian, Triangle, Box };

class TConvFilter : public TPGFilter {
 public:
  int Value(int col, int row) const;
  void SetValue(int col, int row, int v);
  int Width() const { return width_; }
  // A new size (1..99) clears every cell.
  void SetWidth(int width);
  int Height() const { return height_; }
  void SetHeight(int height);

  // Offset of kernel cell (0, 0) from the result pixel.
  int OriginX = 0;
  int OriginY = 0;
  long double Bias = 0;  // percent of 255, added to every channel
  long double Factor = 1;

  // Builders; each replaces the kernel, the origin, Bias and Factor.
  void MakeGaussian(TGaussShape shape, bool radial, long double sigma);
  void MakeSharpen(int percent, long double sigma);
  void MakeDetail(int percent, long double sigma);
  void MakeSmooth(int percent, long double sigma);
  void MakeBlurRing(int percent, long double radius);
  void MakeContour(bool whiteBackground, int percent, long double sigma);

  void Prepare(const TPixelGraphic& source) override;
  TColor FilterPixel(int x, int y) override;
  void Finish() override;

 private:
  // A non-zero kernel cell relative to the result pixel, origin included.
  struct TTap {
    int dx, dy;
    int32_t weight;
    ptrdiff_t offset24;  // byte distance in a 24-bit source
  };

  struct TSums {
    int64_t red = 0, green = 0, blue = 0, weights = 0;
    void add(int32_t weight, TColor c);
  };

  size_t index(int col, int row) const;
  int32_t& centre() { return kernel_[index(width_ / 2, height_ / 2)]; }
  // Every cell cleared; raises for sizes outside 1..99.
  void resize(int width, int height);
  int64_t sum() const;
  // The dialogs' radial Gaussian with every cell negated; returns the sum of
  // the cells before negation.
  int64_t makeNegatedGaussian(long double sigma);

  void prepareTaps();
  void prepareInteriorTable();
  uint8_t channel(int64_t total, int64_t weights) const;
  // Sums over a pixel whose cells are all inside a 24-bit source.
  TSums sumRows(int x, int y) const;
  // Sums over the cells inside the picture, any source format.
  TSums sumPixels(int x, int y) const;

  // A new filter is the identity: one cell of weight 1.
  int width_ = 1;
  int height_ = 1;
  std::vector<int32_t> kernel_{1};

  // Valid between Prepare and Finish.
  std::vector<TTap> taps_;
  int minDx_ = 0, maxDx_ = 0, minDy_ = 0, maxDy_ = 0;
  int64_t sourceWidth_ = 0, sourceHeight_ = 0;
  const uint8_t* bits24_ = nullptr;  // the source's rows when it is 24-bit
  ptrdiff_t stride_ = 0;
  long double bias_ = 0;  // Bias in channel units
  int64_t interiorWeights_ = 0;
  // Result byte by channel sum for pixels away from the edges; empty when
  // building it would cost more than it saves.
  std::vector<uint8_t> interiorTable_;
  int64_t tableLow_ = 0;
};
