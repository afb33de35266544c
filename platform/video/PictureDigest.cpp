#include "PictureDigest.h"

#include <algorithm>
#include <cstring>
#include <vector>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#if defined(__x86_64__)
// The library's entry that picks the widest vector unit the processor has.
#include <xxh_x86dispatch.h>
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

bool isChroma(const AVPixFmtDescriptor* d, int c) {
  return (c == 1 || c == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
}

int componentWidth(const AVPixFmtDescriptor* d, int c, int width) {
  return isChroma(d, c) ? AV_CEIL_RSHIFT(width, d->log2_chroma_w) : width;
}

int planeHeight(const AVPixFmtDescriptor* d, int plane, int height) {
  for (int c = 0; c < d->nb_components; ++c)
    if (d->comp[c].plane == plane && isChroma(d, c))
      return AV_CEIL_RSHIFT(height, d->log2_chroma_h);
  return height;
}

uint32_t allOnes(int depth) { return depth >= 32 ? ~0u : (1u << depth) - 1; }

// The bits of a row of each plane that hold samples, for one layout and width: the
// samples written as all ones into a cleared row.
struct RowMasks {
  int format = -1;
  int width = 0;
  std::vector<uint8_t> bits[4];  // empty: no such plane
  bool full[4] = {};             // every bit of the row is a sample's

  static const RowMasks& of(const AVPixFmtDescriptor* d, int format, int width) {
    thread_local RowMasks m;
    if (m.format == format && m.width == width) return m;
    m = RowMasks{};
    uint8_t* data[4] = {};
    int linesize[4] = {};
    for (int p = 0; p < 4; ++p) {
      const int bytes = av_image_get_linesize(AVPixelFormat(format), width, p);
      if (bytes <= 0) continue;
      m.bits[p].assign(size_t(bytes), 0);
      data[p] = m.bits[p].data();
      linesize[p] = bytes;
    }
    std::vector<uint32_t> ones(static_cast<size_t>(width));
    for (int c = 0; c < d->nb_components; ++c) {
      std::fill(ones.begin(), ones.end(), allOnes(d->comp[c].depth));
      av_write_image_line2(ones.data(), data, linesize, d, 0, 0, c, componentWidth(d, c, width), 4);
    }
    for (int p = 0; p < 4; ++p)
      m.full[p] =
          std::all_of(m.bits[p].begin(), m.bits[p].end(), [](uint8_t b) { return b == 0xFF; });
    m.format = format;
    m.width = width;
    return m;
  }
};

// Sixteen bytes at a time, which every x86-64 processor does in one step.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

void maskRow(uint8_t* out, const uint8_t* row, const uint8_t* mask, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes16 a, b;
    std::memcpy(&a, row + i, 16);
    std::memcpy(&b, mask + i, 16);
    a &= b;
    std::memcpy(out + i, &a, 16);
  }
  for (; i < n; ++i) out[i] = row[i] & mask[i];
}

bool bytewise(const AVPixFmtDescriptor* d) {
  if (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)) return false;
  for (int c = 0; c < d->nb_components; ++c)
    if (d->comp[c].shift || d->comp[c].depth != 8) return false;
  return true;
}

// w samples `sa` bytes apart to where they are `sb` bytes apart; steps known at compile
// time let the compiler unroll the common layouts.
template <int SA, int SB>
void copySamples(const uint8_t* p, uint8_t* q, int w) {
  for (int i = 0; i < w; ++i) q[ptrdiff_t(i) * SB] = p[ptrdiff_t(i) * SA];
}

void copySamples(const uint8_t* p, int sa, uint8_t* q, int sb, int w) {
  if (sa == 1 && sb == 1) return void(std::memcpy(q, p, size_t(w)));
  switch (sa * 8 + sb) {
    case 4 * 8 + 3: return copySamples<4, 3>(p, q, w);
    case 3 * 8 + 4: return copySamples<3, 4>(p, q, w);
    case 1 * 8 + 3: return copySamples<1, 3>(p, q, w);
    case 3 * 8 + 1: return copySamples<3, 1>(p, q, w);
    case 1 * 8 + 4: return copySamples<1, 4>(p, q, w);
    case 4 * 8 + 1: return copySamples<4, 1>(p, q, w);
    default: break;
  }
  for (int i = 0; i < w; ++i) q[ptrdiff_t(i) * sb] = p[ptrdiff_t(i) * sa];
}

// Each sample at the layout's depth: a deeper one only where its extra low bits are zero,
// so that no conversion hides a difference.
bool toDepth(uint32_t* v, int w, int from, int to) {
  if (from > to) {
    const uint32_t low = allOnes(from - to);
    uint32_t any = 0;
    for (int i = 0; i < w; ++i) any |= v[i] & low;
    if (any) return false;
    for (int i = 0; i < w; ++i) v[i] >>= from - to;
  } else if (from < to) {
    for (int i = 0; i < w; ++i) v[i] <<= to - from;
  }
  return true;
}

// The component (plus one) that plane p of `to` holds alone as bytes, where `from` holds it
// alone in a plane of little-endian words of 9 to 16 bits; 0 otherwise.
int wordsToBytes(const AVPixFmtDescriptor* from, const AVPixFmtDescriptor* to, int p) {
  if ((from->flags | to->flags) &
          (AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL) ||
      !(from->flags & AV_PIX_FMT_FLAG_PLANAR) || !(to->flags & AV_PIX_FMT_FLAG_PLANAR))
    return 0;
  for (int c = 0; c < to->nb_components; ++c) {
    const AVComponentDescriptor &ca = from->comp[c], &cb = to->comp[c];
    if (cb.plane != p) continue;
    return cb.step == 1 && cb.depth == 8 && cb.shift == 0 && ca.step == 2 && ca.shift == 0 &&
                   ca.offset == 0 && ca.depth > 8 && ca.depth <= 16
               ? c + 1
               : 0;
  }
  return 0;
}

// Row y of plane p of a picture, put into another layout of the same components exactly:
// false where its samples do not fit there.
bool rearrangeRow(const AVFrame* pic, const AVPixFmtDescriptor* from, const AVPixFmtDescriptor* to,
                  int p, int y, uint8_t* row, size_t bytes) {
  if (bytewise(from) && bytewise(to)) {
    for (int c = 0; c < to->nb_components; ++c) {
      const AVComponentDescriptor &ca = from->comp[c], &cb = to->comp[c];
      if (cb.plane != p) continue;
      copySamples(pic->data[ca.plane] + ptrdiff_t(y) * pic->linesize[ca.plane] + ca.offset, ca.step,
                  row + cb.offset, cb.step, componentWidth(to, c, pic->width));
    }
    return true;
  }
  // A plane of little-endian words put into bytes (v210's 10 bits for 8), a word at a time.
  if (const int c = wordsToBytes(from, to, p)) {
    const AVComponentDescriptor& ca = from->comp[c - 1];
    const uint8_t* q = pic->data[ca.plane] + ptrdiff_t(y) * pic->linesize[ca.plane];
    const int down = ca.depth - 8;
    unsigned low = 0;
    for (size_t i = 0; i < bytes; ++i) {
      const unsigned word = q[2 * i] | unsigned(q[2 * i + 1]) << 8;
      low |= word & ((1u << down) - 1);
      row[i] = uint8_t(word >> down);
    }
    return low == 0;
  }
  // Other depths, bit fields, palettes: sample by sample. The writer adds its bits to what
  // the row holds.
  std::memset(row, 0, bytes);
  uint8_t* data[4] = {};
  int linesize[4] = {};
  data[p] = row;
  linesize[p] = int(bytes);
  thread_local std::vector<uint32_t> v;
  v.resize(size_t(pic->width));
  const int palette = (from->flags & AV_PIX_FMT_FLAG_PAL) ? 1 : 0;
  for (int c = 0; c < to->nb_components; ++c) {
    if (to->comp[c].plane != p) continue;
    const int w = componentWidth(to, c, pic->width);
    av_read_image_line2(v.data(), const_cast<const uint8_t**>(pic->data), pic->linesize, from, 0, y,
                        c, w, palette, 4);
    if (!toDepth(v.data(), w, from->comp[c].depth, to->comp[c].depth)) return false;
    av_write_image_line2(v.data(), data, linesize, to, 0, 0, c, w, 4);
  }
  return true;
}

// Every plane's rows in the layout, as far as they hold samples and with the bits that hold
// none cleared, one row at a time: no whole picture is made.
bool hashPlanes(XXH3_state_t* state, const AVFrame* pic, const AVPixFmtDescriptor* from, int layout,
                const AVPixFmtDescriptor* to) {
  const RowMasks& masks = RowMasks::of(to, layout, pic->width);
  thread_local std::vector<uint8_t> row;
  for (int p = 0; p < 4; ++p) {
    const std::vector<uint8_t>& mask = masks.bits[p];
    if (mask.empty()) continue;
    const size_t n = mask.size();
    if (row.size() < n) row.resize(n);
    const int h = planeHeight(to, p, pic->height);
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = row.data();
      if (pic->format == layout)
        src = pic->data[p] + ptrdiff_t(y) * pic->linesize[p];
      else if (!rearrangeRow(pic, from, to, p, y, row.data(), n))
        return false;
      if (!masks.full[p]) {
        maskRow(row.data(), src, mask.data(), n);
        src = row.data();
      }
      XXH3_128bits_update(state, src, n);
    }
  }
  return true;
}

// A palette picture by its colours, whatever the order of its palette.
void hashColours(XXH3_state_t* state, const AVFrame* f, const AVPixFmtDescriptor* d) {
  const auto* palette = reinterpret_cast<const uint32_t*>(f->data[1]);
  std::vector<uint32_t> row(size_t(f->width));
  for (int y = 0; y < f->height; ++y) {
    av_read_image_line2(row.data(), const_cast<const uint8_t**>(f->data), f->linesize, d, 0, y, 0,
                        f->width, 0, 4);
    for (uint32_t& v : row) v = palette[v & 0xFF];
    XXH3_128bits_update(state, row.data(), row.size() * 4);
  }
}

bool sameComponents(const AVPixFmtDescriptor* a, const AVPixFmtDescriptor* b) {
  return a->nb_components == b->nb_components && a->log2_chroma_w == b->log2_chroma_w &&
         a->log2_chroma_h == b->log2_chroma_h &&
         (a->flags & AV_PIX_FMT_FLAG_RGB) == (b->flags & AV_PIX_FMT_FLAG_RGB) &&
         // Colours cannot be put back into a palette's indices.
         (!(b->flags & AV_PIX_FMT_FLAG_PAL) || (a->flags & AV_PIX_FMT_FLAG_PAL));
}

}  // namespace

std::optional<TVLPictureDigest> PictureDigest(const AVFrame* picture, int layout) {
  const AVPixFmtDescriptor* from = av_pix_fmt_desc_get(AVPixelFormat(picture->format));
  const AVPixFmtDescriptor* to = av_pix_fmt_desc_get(AVPixelFormat(layout));
  if (!from || !to || ((from->flags | to->flags) & AV_PIX_FMT_FLAG_HWACCEL) ||
      picture->width <= 0 || picture->height <= 0 || !sameComponents(from, to))
    return std::nullopt;
  XXH3_state_t state;
  XXH3_INITSTATE(&state);
  if (XXH3_128bits_reset(&state) != XXH_OK) return std::nullopt;
  const int32_t head[3] = {picture->width, picture->height, layout};
  XXH3_128bits_update(&state, head, sizeof head);
  if (to->flags & AV_PIX_FMT_FLAG_PAL)
    hashColours(&state, picture, from);
  else if (!hashPlanes(&state, picture, from, layout, to))
    return std::nullopt;
  const XXH128_hash_t h = XXH3_128bits_digest(&state);
  return TVLPictureDigest{layout, h.low64, h.high64};
}
