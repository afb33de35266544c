// The sharpen/blur filter's arithmetic on rows of 32-bit pixels, free of Qt, so that
// tests and benchmarks run it on plain arrays and the dialog on the picture control.
#pragma once

#include <cstdint>

// Blend factor of a strength (-10 ... 10): below 0 toward the 3 x 3 weighted mean
// (-10: the mean itself), above 0 away from it by 0.2 per step.
float SharpBlendFactor(int32_t strength);

// Where the filter reads and writes: rows of pixels whose three 8-bit channels sit in
// bytes 0, 1 and 2; byte 3 is kept as it is. Every channel is filtered the same way, so
// 0x00BBGGRR colours and RGB32 pixels both fit.
class SharpRows {
 public:
  virtual ~SharpRows() = default;
  // Row y: read once before it is filtered, written once when it is. Asked for anew
  // each time, because the rows may move while RowDone runs.
  virtual uint32_t* Row(int y) = 0;
  // Row y has been written.
  virtual void RowDone(int y) = 0;
};

// Filters a width x height picture in place, row by row: every pixel is blended with
// the weighted mean (2-3-2 / 3-4-3 / 2-3-2) of its unfiltered neighbourhood; at the
// edges the nearest row or column stands in for the missing one. Only three rows are
// held; RowDone follows every row.
void SharpenRows(SharpRows& rows, int width, int height, int32_t strength);

// The same on a plain row-major array of width x height pixels.
void SharpenArray(uint32_t* pixels, int width, int height, int32_t strength);
