#include "ImageFiles.h"

#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace platform {

namespace {

// More scans than any encoder writes; each scan is a pass over the whole picture.
constexpr int kMaxJpegScans = 100;

void put16(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get16(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t get32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct File {
  FILE* f = nullptr;
  explicit File(const QString& path, const char* mode)
      : f(std::fopen(path.toLocal8Bit().constData(), mode)) {}
  ~File() {
    if (f) std::fclose(f);
  }
  // Closes and reports whether every write reached the file.
  bool close() {
    if (!f) return false;
    const bool ok = std::ferror(f) == 0;
    const bool closed = std::fclose(f) == 0;
    f = nullptr;
    return ok && closed;
  }
};

}  // namespace

bool PictureSizeUsable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

bool SaveBmp24(const QImage& image, const QString& path) {
  if (image.isNull()) return false;
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  const int w = img.width(), h = img.height();
  const uint32_t rowBytes = (uint32_t(w) * 3 + 3) & ~3u;
  const uint64_t dataBytes = uint64_t(rowBytes) * uint32_t(h);
  if (dataBytes + 54 > 0xFFFFFFFFull) return false;

  unsigned char head[54] = {};
  head[0] = 'B';
  head[1] = 'M';
  put32(head + 2, uint32_t(54 + dataBytes));  // file size
  put32(head + 10, 54);                       // offset of the pixels
  put32(head + 14, 40);                       // BITMAPINFOHEADER
  put32(head + 18, uint32_t(w));
  put32(head + 22, uint32_t(h));  // positive: bottom-up
  put16(head + 26, 1);            // planes
  put16(head + 28, 24);           // bits per pixel
  put32(head + 30, 0);            // BI_RGB
  put32(head + 34, uint32_t(dataBytes));

  File file(path, "wb");
  if (!file.f) return false;
  if (std::fwrite(head, 1, sizeof head, file.f) != sizeof head) return false;
  std::vector<unsigned char> row(rowBytes, 0);
  for (int y = h - 1; y >= 0; --y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      row[3 * x] = uint8_t(qBlue(src[x]));
      row[3 * x + 1] = uint8_t(qGreen(src[x]));
      row[3 * x + 2] = uint8_t(qRed(src[x]));
    }
    if (std::fwrite(row.data(), 1, rowBytes, file.f) != rowBytes) return false;
  }
  return file.close();
}

bool LoadBmp(const QString& path, QImage& out) {
  File file(path, "rb");
  if (!file.f) return false;
  unsigned char head[54];
  if (std::fread(head, 1, sizeof head, file.f) != sizeof head) return false;
  if (head[0] != 'B' || head[1] != 'M') return false;
  const uint32_t offset = get32(head + 10);
  const uint32_t infoSize = get32(head + 14);
  const int32_t w = int32_t(get32(head + 18));
  const int32_t hRaw = int32_t(get32(head + 22));
  const uint32_t bits = get16(head + 28);
  const uint32_t compression = get32(head + 30);

  const bool simple = infoSize >= 40 && (bits == 24 || bits == 32) && compression == 0;
  if (!simple) {
    // Palettes, bit fields and run-length files: Qt's own reader, which fails cleanly.
    file.close();
    QImageReader reader(path, "bmp");
    const QSize declared = reader.size();
    if (!PictureSizeUsable(declared.width(), declared.height())) return false;
    QImage img = reader.read();
    if (img.isNull()) return false;
    out = img.convertToFormat(QImage::Format_RGB32);
    return true;
  }
  if (hRaw == INT32_MIN) return false;
  const bool topDown = hRaw < 0;
  const int h = topDown ? -hRaw : hRaw;
  if (!PictureSizeUsable(w, h)) return false;
  const int bpp = int(bits / 8);
  const uint64_t rowBytes = (uint64_t(w) * uint64_t(bpp) + 3) & ~uint64_t(3);
  // The file must hold every row before anything is allocated for it.
  if (std::fseek(file.f, 0, SEEK_END) != 0) return false;
  const long fileSize = std::ftell(file.f);
  if (fileSize < 0 || uint64_t(offset) + rowBytes * uint64_t(h) > uint64_t(fileSize)) return false;
  if (std::fseek(file.f, long(offset), SEEK_SET) != 0) return false;

  QImage img(w, h, QImage::Format_RGB32);
  if (img.isNull()) return false;
  std::vector<unsigned char> row(rowBytes);
  for (int i = 0; i < h; ++i) {
    if (std::fread(row.data(), 1, rowBytes, file.f) != rowBytes) return false;
    const int y = topDown ? i : h - 1 - i;
    QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = row.data() + size_t(x) * bpp;
      dst[x] = qRgb(p[2], p[1], p[0]);
    }
  }
  out = img;
  return true;
}

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void onJpegError(j_common_ptr c) {
  JpegError* e = reinterpret_cast<JpegError*>(c->err);
  std::longjmp(e->jump, 1);
}
void onJpegMessage(j_common_ptr) {}  // warnings stay quiet
// libjpeg pads a file that ends early with grey and only warns; we refuse it at once,
// before the rest of the picture is decoded. Reaching a marker inside the picture data
// (an end marker too soon) is the same.
void onJpegEmit(j_common_ptr c, int level) {
  if (level >= 0) return;
  const int code = c->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC) {
    std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
  }
}

// The error manager of one compress or decompress run: errors jump back, warnings stay quiet.
jpeg_error_mgr* installErrors(JpegError& err) {
  jpeg_error_mgr* mgr = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  err.mgr.output_message = onJpegMessage;
  return mgr;
}

// Only plain C data lives in the frames that longjmp may leave.
bool encode(jpeg_compress_struct* c, JpegError* err, FILE* f, const QImage* img, int quality) {
  if (setjmp(err->jump)) return false;
  jpeg_stdio_dest(c, f);
  c->image_width = JDIMENSION(img->width());
  c->image_height = JDIMENSION(img->height());
  c->input_components = 3;
  c->in_color_space = JCS_RGB;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, quality, TRUE);
  jpeg_start_compress(c, TRUE);
  JSAMPARRAY row = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE,
                                           JDIMENSION(img->width() * 3), 1);
  while (c->next_scanline < c->image_height) {
    const QRgb* src = reinterpret_cast<const QRgb*>(img->constScanLine(int(c->next_scanline)));
    for (int x = 0; x < img->width(); ++x) {
      row[0][3 * x] = JSAMPLE(qRed(src[x]));
      row[0][3 * x + 1] = JSAMPLE(qGreen(src[x]));
      row[0][3 * x + 2] = JSAMPLE(qBlue(src[x]));
    }
    jpeg_write_scanlines(c, row, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

// Marks the components of the scan that starts now.
void noteScan(const jpeg_decompress_struct* c, bool* seen) {
  for (int i = 0; i < c->comps_in_scan; ++i) seen[c->cur_comp_info[i]->component_index] = true;
}

// Whether a file of several scans brought all of its picture: every component in some
// scan and, when progressive, every coefficient down to its last bit. One that stops
// early, at an end marker between scans, does not.
bool allScansThere(const jpeg_decompress_struct* c, const bool* seen) {
  for (int ci = 0; ci < c->num_components; ++ci) {
    if (!seen[ci]) return false;
    if (c->progressive_mode)
      for (int k = 0; k < DCTSIZE2; ++k)
        if (c->coef_bits[ci][k] != 0) return false;
  }
  return true;
}

bool decode(jpeg_decompress_struct* c, JpegError* err, FILE* f, QImage* out) {
  if (setjmp(err->jump)) return false;
  jpeg_stdio_src(c, f);
  c->mem->max_memory_to_use = kMaxJpegWorkBytes;
  if (jpeg_read_header(c, TRUE) != JPEG_HEADER_OK) return false;
  // The declared size decides before the decoder allocates anything for the picture.
  if (!PictureSizeUsable(c->image_width, c->image_height)) return false;
  if (c->num_components > MAX_COMPONENTS) return false;
  const bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
  c->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // A file of several scans is read to its end first, so that one that ends early is
  // refused before the picture is allocated or a single row is computed.
  const bool multiScan = jpeg_has_multiple_scans(c);
  bool seen[MAX_COMPONENTS] = {};
  noteScan(c, seen);
  c->buffered_image = multiScan ? TRUE : FALSE;
  jpeg_start_decompress(c);
  if (multiScan) {
    int scans = 1;
    for (;;) {
      const int r = jpeg_consume_input(c);
      if (r == JPEG_REACHED_EOI) break;
      if (r == JPEG_SUSPENDED) return false;
      if (r == JPEG_REACHED_SOS) {
        if (++scans > kMaxJpegScans) return false;
        noteScan(c, seen);
      }
    }
    if (!allScansThere(c, seen)) return false;
    jpeg_start_output(c, c->input_scan_number);
  }
  const int w = int(c->output_width), h = int(c->output_height);
  const int n = c->output_components;
  if (!PictureSizeUsable(w, h) || n != (cmyk ? 4 : 3)) return false;
  *out = QImage(w, h, QImage::Format_RGB32);
  if (out->isNull()) return false;
  JSAMPARRAY row =
      (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE, JDIMENSION(w * n), 1);
  while (c->output_scanline < c->output_height) {
    const int y = int(c->output_scanline);
    if (jpeg_read_scanlines(c, row, 1) != 1) return false;
    QRgb* dst = reinterpret_cast<QRgb*>(out->scanLine(y));
    const JSAMPLE* s = row[0];
    for (int x = 0; x < w; ++x) {
      if (cmyk) {
        // Adobe writes CMYK inverted: the stored values already are 255 - ink.
        const int k = s[4 * x + 3];
        dst[x] = qRgb(s[4 * x] * k / 255, s[4 * x + 1] * k / 255, s[4 * x + 2] * k / 255);
      } else {
        dst[x] = qRgb(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
      }
    }
  }
  if (multiScan) jpeg_finish_output(c);
  jpeg_finish_decompress(c);
  return true;
}

}  // namespace

bool SaveJpeg(const QImage& image, const QString& path, int quality) {
  if (image.isNull() || image.width() > 65500 || image.height() > 65500) return false;
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  File file(path, "wb");
  if (!file.f) return false;
  jpeg_compress_struct c;
  JpegError err;
  c.err = installErrors(err);
  jpeg_create_compress(&c);
  const bool ok = encode(&c, &err, file.f, &img, quality < 1 ? 1 : (quality > 100 ? 100 : quality));
  jpeg_destroy_compress(&c);
  return file.close() && ok;
}

bool LoadJpeg(const QString& path, QImage& out) {
  File file(path, "rb");
  if (!file.f) return false;
  jpeg_decompress_struct c;
  JpegError err;
  c.err = installErrors(err);
  err.mgr.emit_message = onJpegEmit;
  jpeg_create_decompress(&c);
  QImage img;
  const bool ok = decode(&c, &err, file.f, &img);
  jpeg_destroy_decompress(&c);
  if (!ok) return false;
  out = img;
  return true;
}

}  // namespace platform
