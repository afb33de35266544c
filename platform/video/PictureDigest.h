#pragma once
// A picture's samples as a strong 128-bit digest, so that a lossless compressor's input
// frame need not be kept until its decoded picture comes back: the decoded picture, brought
// exactly into the given picture's layout, must give the same digest.

#include <cstdint>
#include <optional>

extern "C" {
struct AVFrame;
}

struct TVLPictureDigest {
  int layout = -1;  // the pixel format the samples were taken in
  uint64_t low = 0, high = 0;
  bool operator==(const TVLPictureDigest& o) const {
    return layout == o.layout && low == o.low && high == o.high;
  }
  bool operator!=(const TVLPictureDigest& o) const { return !(*this == o); }
};

// The digest of `picture`'s samples in the layout of pixel format `layout` (its own, or
// another of the same components): padding bytes and unused bits never count, a palette
// counts by its colours. Nothing when the samples cannot be put there exactly: other
// components or subsampling, or a deeper sample whose extra low bits are not all zero.
std::optional<TVLPictureDigest> PictureDigest(const AVFrame* picture, int layout);
