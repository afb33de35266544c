#include "VideoLogger.h"

#include "JobThread.h"
#include "ReadBack.h"
#include "SafeWrite.h"
#include "VideoThreads.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <future>
#include <malloc.h>
#include <new>
#include <system_error>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

[[noreturn]] void fail(const std::string& what, int code = 0) {
  throw std::runtime_error(code ? what + ": " + avError(code) : what);
}

// 4:2:0 plays in the most players; lossless compressors keep the nearest format to BGR24.
AVPixelFormat choosePixelFormat(const AVCodec* codec, bool lossy) {
  if (!codec->pix_fmts) return AV_PIX_FMT_YUV420P;
  if (lossy) {
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
      if (*p == AV_PIX_FMT_YUV420P || *p == AV_PIX_FMT_YUVJ420P) return *p;
  }
  return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
}

// Full-range ("J") YUV is the plain layout with full range: ask for it that way.
// `banded`: on several threads, for a run's many frames. Null where it cannot convert;
// throws where its threads or memory could not be had.
SwsContext* converterTo(int width, int height, AVPixelFormat format, bool banded) {
  int fullRange = 0;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      format = AV_PIX_FMT_YUV420P;
      fullRange = 1;
      break;
    case AV_PIX_FMT_YUVJ422P:
      format = AV_PIX_FMT_YUV422P;
      fullRange = 1;
      break;
    case AV_PIX_FMT_YUVJ444P:
      format = AV_PIX_FMT_YUV444P;
      fullRange = 1;
      break;
    default: break;
  }
  SwsContext* sws = sws_alloc_context();
  if (!sws) throw std::bad_alloc();
  av_opt_set_int(sws, "srcw", width, 0);
  av_opt_set_int(sws, "srch", height, 0);
  av_opt_set_int(sws, "src_format", AV_PIX_FMT_BGR0, 0);
  av_opt_set_int(sws, "src_range", 1, 0);
  av_opt_set_int(sws, "dstw", width, 0);
  av_opt_set_int(sws, "dsth", height, 0);
  av_opt_set_int(sws, "dst_format", format, 0);
  av_opt_set_int(sws, "dst_range", fullRange, 0);
  // Chroma from every input pixel: otherwise the converter averages pixel pairs, and at
  // an odd width the last pair takes one pixel from beyond the row.
  av_opt_set_int(sws, "sws_flags", SWS_BICUBIC | SWS_FULL_CHR_H_INP, 0);
  // Bands of rows on several threads give the same pixels sooner, for a few ms more to set
  // up and a hand-over per frame. Only big pictures bound for another family of layouts
  // gain by it: a shuffle of RGB bytes, or a small picture, costs the other threads (the
  // reading back's) more than it saves.
  const AVPixFmtDescriptor* to = av_pix_fmt_desc_get(format);
  const bool shuffle =
      to && (to->flags & AV_PIX_FMT_FLAG_RGB) && !(to->flags & AV_PIX_FMT_FLAG_PLANAR);
  const int bands = banded && !shuffle && int64_t(width) * height >= 1000000
                        ? std::clamp(height / 64, 1, std::min(8, VideoThreads()))
                        : 1;
  av_opt_set_int(sws, "threads", bands, 0);
  if (const int r = sws_init_context(sws, nullptr, nullptr); r < 0) {
    sws_freeContext(sws);
    TVLRunThreads::ThrowIfResourceError(r);
    return nullptr;
  }
  return sws;
}

// The format nearest to the pictures, the one a converting program picks by default.
AVPixelFormat nearestPixelFormat(const AVCodec* codec) {
  if (!codec->pix_fmts) return AV_PIX_FMT_BGR24;
  return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
}

// Frame sizes at which an FFmpeg encoder goes wrong in a way that its open does not report
// and a trial run could not survive or see: such sizes never reach it.
bool sizeKnownToFail(AVCodecID id, int width, int height) {
  const int64_t w = width, h = height;
  switch (id) {
    // The packet holds 6 bytes a pixel; a 4 x 4 block takes up to 33 bytes after the
    // 4-byte chunk header. Frames too small for that overrun it: an assertion ends the
    // program.
    case AV_CODEC_ID_RPZA: return 6 * w * h < 4 + 33 * ((w + 3) / 4) * ((h + 3) / 4);
    // The packet holds 3 bytes a pixel, less than the 4-byte frame header at 1 x 1.
    case AV_CODEC_ID_FLASHSV: return 3 * w * h < 4;
    // The format pads its BGR rows to 4 bytes; the encoder writes them unpadded, so readers
    // find frames of the wrong size.
    case AV_CODEC_ID_ZLIB: return 3 * w % 4 != 0;
    default: return false;
  }
}

// The run's converter into the preferred layout, set up on another thread while the trial
// runs (its bands take a while); freed unless taken. Throws when the thread cannot start;
// Take gives back what failed on it.
class EarlyConverter {
 public:
  EarlyConverter(int width, int height, AVPixelFormat format) : format_(format) {
    if (format != AV_PIX_FMT_NONE)
      made_ = TVLRunThreads::Async(TVLRunThread::EarlyConverter, [=] {
        TVLRunThreads::Allocating(TVLRunThread::EarlyConverter);
        return converterTo(width, height, format, true);
      });
  }
  ~EarlyConverter() {
    try {
      sws_freeContext(Take(AV_PIX_FMT_NONE));
    } catch (...) {
    }
  }
  EarlyConverter(const EarlyConverter&) = delete;
  EarlyConverter& operator=(const EarlyConverter&) = delete;
  // The converter if it is for this layout, else null.
  SwsContext* Take(AVPixelFormat format) {
    SwsContext* sws = made_.valid() ? made_.get() : nullptr;
    if (format == format_) return sws;
    sws_freeContext(sws);
    return nullptr;
  }

 private:
  const AVPixelFormat format_;
  std::future<SwsContext*> made_;
};

// A file kept in memory: the trial video written and read back before a run.
struct MemoryFile {
  std::vector<uint8_t> data;
  size_t pos = 0;

  static int write(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<MemoryFile*>(opaque);
    try {
      if (self->data.size() < self->pos + size_t(size)) self->data.resize(self->pos + size_t(size));
    } catch (const std::bad_alloc&) {
      return AVERROR(ENOMEM);
    }
    std::memcpy(self->data.data() + self->pos, buf, size_t(size));
    self->pos += size_t(size);
    return size;
  }

  static int read(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<MemoryFile*>(opaque);
    const size_t n = std::min(size_t(size), self->data.size() - self->pos);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buf, self->data.data() + self->pos, n);
    self->pos += n;
    return int(n);
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MemoryFile*>(opaque);
    const int64_t size = int64_t(self->data.size());
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return size;
      case SEEK_SET: break;
      case SEEK_CUR: offset += int64_t(self->pos); break;
      case SEEK_END: offset += size; break;
      default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    self->pos = size_t(offset);
    return offset;
  }
};

// Whether FFmpeg's own reader and decoder give back `frames` pictures of the size from the
// AVI in memory, as a player would read it. `exact` tells whether each came back with the
// samples of the frame given for it (`given`, in order). Throws where the memory or the
// threads to read it could not be had: that says nothing of the video.
bool decodesBack(MemoryFile& file, int frames, int width, int height,
                 const std::vector<std::optional<TVLPictureDigest>>& given, bool& exact) {
  exact = true;
  file.pos = 0;
  const int bufSize = 1 << 16;
  auto* buf = static_cast<unsigned char*>(av_malloc(bufSize));
  if (!buf) throw std::bad_alloc();
  AVIOContext* io =
      avio_alloc_context(buf, bufSize, 0, &file, &MemoryFile::read, nullptr, &MemoryFile::seek);
  if (!io) {
    av_free(buf);
    throw std::bad_alloc();
  }
  AVFormatContext* in = avformat_alloc_context();
  AVCodecContext* dec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int decoded = 0;
  bool ok = false;
  std::exception_ptr resource;
  if (!in || !packet || !frame) resource = std::make_exception_ptr(std::bad_alloc());
  if (!resource) {
    in->pb = io;
    in->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure the context is freed and set to null.
    ok = avformat_open_input(&in, "", av_find_input_format("avi"), nullptr) == 0 &&
         avformat_find_stream_info(in, nullptr) >= 0 && in->nb_streams == 1;
    const AVCodec* codec = ok ? avcodec_find_decoder(in->streams[0]->codecpar->codec_id) : nullptr;
    dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    ok = dec && avcodec_parameters_to_context(dec, in->streams[0]->codecpar) >= 0;
    if (ok) {
      // Slices on several threads log through this one context, which the watch below sees.
      dec->thread_count = 0;
      dec->thread_type = FF_THREAD_SLICE;
      const int r = avcodec_open2(dec, codec, nullptr);
      resource = TVLRunThreads::ResourceError(r);
      ok = r >= 0;
    }
    std::atomic<bool> logged{false};
    const TVLLogWatch watch({in, dec, dec ? dec->priv_data : nullptr}, {}, logged);
    auto receive = [&] {
      int r;
      while ((r = avcodec_receive_frame(dec, frame)) == 0) {
        if (frame->width != width || frame->height != height) ok = false;
        const size_t k = size_t(decoded);
        if (k >= given.size() || !given[k] || PictureDigest(frame, given[k]->layout) != given[k])
          exact = false;
        ++decoded;
      }
      if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) ok = false;
    };
    while (ok && av_read_frame(in, packet) >= 0) {
      if (avcodec_send_packet(dec, packet) < 0) ok = false;
      av_packet_unref(packet);
      if (ok) receive();
    }
    if (ok && avcodec_send_packet(dec, nullptr) >= 0) receive();
    if (logged) ok = false;
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&dec);
  avformat_close_input(&in);
  av_freep(&io->buffer);
  avio_context_free(&io);
  if (resource) std::rethrow_exception(resource);
  return ok && decoded == frames;
}

// Allocates a frame's buffers. What FFmpeg hands out holds whatever was there before; tests
// put a byte of their own there to see that none of it reaches the video.
int allocateBuffers(AVFrame* frame) {
  const int r = av_frame_get_buffer(frame, 0);
  if (r >= 0 && TVLDSVideoLogger::FreshBufferFill >= 0)
    for (AVBufferRef* b : frame->buf)
      if (b) std::memset(b->data, TVLDSVideoLogger::FreshBufferFill, b->size);
  return r;
}

// What the trial pushes: a few colour ramps, different in every frame.
QImage trialPicture(int width, int height, int index) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x)
      row[x] = qRgb((x * 255 / width + 40 * index) & 0xFF, y * 255 / height, (x + y) * 7 & 0xFF);
  }
  return picture;
}

// Busy content, as deep zooms give: some compressors write such frames unreadably where
// the ramps come back whole. The same noise at every start.
QImage trialNoise(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  uint32_t s = 2463534242u;
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) {
      s = s * 1664525u + 1013904223u;
      row[x] = 0xFF000000u | (s >> 8);
    }
  }
  return picture;
}

}  // namespace

struct TVLDSVideoLogger::Impl {
  // Written beside its name, which it takes only once it is complete; the trial before a
  // run writes into memory instead.
  std::unique_ptr<platform::SafeWrite> file;
  int fd = -1;
  MemoryFile* memory = nullptr;
  AVFormatContext* fmt = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* enc = nullptr;
  SwsContext* sws = nullptr;
  // The converter's input for pictures without FFmpeg's row padding: a copy with it.
  AVFrame* source = nullptr;
  // The compressor's input frames: one that it no longer holds is filled again, so a
  // frame is neither copied nor cleared again while the compressor keeps the one before.
  std::vector<AVFrame*> pictures;
  AVPacket* packet = nullptr;
  AVStream* stream = nullptr;
  std::unique_ptr<TVLReadBack> check;  // a run's compressed packets, read back
  // The trial's frames, in order, where it is to tell whether they come back exactly.
  std::vector<std::optional<TVLPictureDigest>>* trialGiven = nullptr;
  // A run's pictures are converted on a thread of their own, and compressed on another,
  // while the caller goes on with the next picture.
  std::unique_ptr<TVLJobThread> compressor;
  std::unique_ptr<TVLJobThread> converter;  // feeds the compressor: it goes first
  int sent = 0;                             // the frames the compressor has taken
  int width = 0, height = 0;
  int packets = 0;  // the compressor's packets of this run so far
  bool lossless = false;
  int64_t nextPts = 0;
  int ioError = 0;

  static int writePacket(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<Impl*>(opaque);
    if (self->memory) return MemoryFile::write(self->memory, buf, size);
    int done = 0;
    while (done < size) {
      ssize_t n = ::write(self->fd, buf + done, size_t(size - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        self->ioError = AVERROR(errno);
        return self->ioError;
      }
      done += int(n);
    }
    return size;
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Impl*>(opaque);
    if (self->memory) return MemoryFile::seek(self->memory, offset, whence);
    if (whence & AVSEEK_SIZE) {
      struct stat st;
      return fstat(self->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    off_t r = ::lseek(self->fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : int64_t(r);
  }

  // Frees everything; a file that was not completed is removed.
  void release() {
    converter.reset();
    compressor.reset();
    check.reset();
    sws_freeContext(sws);
    sws = nullptr;
    av_frame_free(&source);
    for (AVFrame*& picture : pictures) av_frame_free(&picture);
    pictures.clear();
    av_packet_free(&packet);
    avcodec_free_context(&enc);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (fmt) {
      fmt->pb = nullptr;
      avformat_free_context(fmt);
      fmt = nullptr;
    }
    stream = nullptr;
    file.reset();
    fd = -1;
  }

  // Opens the compressor with the item's settings for frames of the logger's size in the
  // given layout, and the conversion into it.
  void openCompressor(const AVCodec* codec, const CompressorInfo& info,
                      const TVLDSVideoCompressionItem& item, int framePeriod,
                      AVPixelFormat format) {
    enc = avcodec_alloc_context3(codec);
    if (!enc) fail("Out of memory.");
    // Our tag: the read-back knows the compressor's log by it, its threads' copies too.
    enc->opaque = this;
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = format;
    // Some compressors limit the denominator; one tick stays one frame all the same.
    av_reduce(&enc->time_base.num, &enc->time_base.den, framePeriod, 10000000, 65535);
    enc->framerate = AVRational{enc->time_base.den, enc->time_base.num};
    enc->thread_count = 0;
    ApplySettings(enc, info, item, framePeriod);
    int r = avcodec_open2(enc, codec, nullptr);
    // Its threads or memory not to be had say nothing of whether it takes the frames.
    TVLRunThreads::ThrowIfResourceError(r);
    if (r < 0) fail("The compressor does not take these frames", r);
    newPicture();
    if (!sws) sws = converterTo(width, height, enc->pix_fmt, !memory);
    if (!sws) fail("The frames cannot be converted for this compressor.");
  }

  // The AVI writer on the file (or memory), its one stream set up and the header written.
  void openOutput(AVRational streamBase) {
    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    int r = avformat_alloc_output_context2(&fmt, avi, nullptr, nullptr);
    if (r < 0 || !fmt) fail("The AVI writer is not available", r);
    const int bufSize = 1 << 16;
    auto* buf = static_cast<unsigned char*>(av_malloc(bufSize));
    if (!buf) fail("Out of memory.");
    io = avio_alloc_context(buf, bufSize, 1, this, nullptr, &Impl::writePacket, &Impl::seek);
    if (!io) {
      av_free(buf);
      fail("Out of memory.");
    }
    fmt->pb = io;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;

    stream = avformat_new_stream(fmt, nullptr);
    if (!stream) fail("Out of memory.");
    stream->time_base = streamBase;
    stream->avg_frame_rate = AVRational{streamBase.den, streamBase.num};
    AVDictionary* opts = nullptr;
    if (enc) {
      r = avcodec_parameters_from_context(stream->codecpar, enc);
      if (r < 0) fail("The compressor's parameters are not usable", r);
      // The compressor's own tag where the AVI writer knows it for this format: some formats
      // name their layout by the tag alone, and the writer's first tag for the format may
      // name another one. Otherwise the writer's own.
      const unsigned tag = enc->codec_tag;
      stream->codecpar->codec_tag =
          tag && av_codec_get_id(avi->codec_tag, tag) == enc->codec_id ? tag : 0;
    } else {
      AVCodecParameters* par = stream->codecpar;
      par->codec_type = AVMEDIA_TYPE_VIDEO;
      par->codec_id = AV_CODEC_ID_RAWVIDEO;
      par->format = AV_PIX_FMT_BGR24;
      par->width = width;
      par->height = height;
      par->bits_per_coded_sample = 24;
      par->codec_tag = 0;
      // We hand over bottom-up rows, the classic DIB layout.
      av_dict_set(&opts, "flipped_raw_rgb", "1", 0);
    }
    r = avformat_write_header(fmt, &opts);
    av_dict_free(&opts);
    if (r < 0) fail("The AVI header could not be written", r);
  }

  void writePacketOut(AVPacket* pkt) {
    pkt->stream_index = 0;
    int r = av_interleaved_write_frame(fmt, pkt);
    if (r < 0) fail("The frame could not be written", r);
  }

  void drainEncoder() {
    for (;;) {
      int r = avcodec_receive_packet(enc, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) fail("The compressor failed", r);
      if (!memory && TVLDSVideoLogger::BlankPacketsFrom >= 0 &&
          packets++ >= TVLDSVideoLogger::BlankPacketsFrom) {
        r = av_packet_make_writable(packet);
        if (r < 0) fail("Out of memory", r);
        std::memset(packet->data, 0, size_t(packet->size));
      }
      if (!memory && TVLDSVideoLogger::FlipPacketByteFrom >= 0 &&
          packet->pts >= TVLDSVideoLogger::FlipPacketByteFrom && packet->size > 0) {
        r = av_packet_make_writable(packet);
        if (r < 0) fail("Out of memory", r);
        packet->data[packet->size / 2] ^= 0xFF;
      }
      if (check) check->Push(packet);
      // One tick of the encoder's and of the stream's time base is one frame.
      writePacketOut(packet);
    }
  }

  // A new input frame for the compressor. The conversion writes the picture only, but some
  // compressors code whole blocks past its right edge, or a row past an odd height: every
  // new buffer is cleared, so they find black there, never memory left over from before.
  AVFrame* newPicture() {
    pictures.reserve(pictures.size() + 1);
    AVFrame* picture = av_frame_alloc();
    if (!picture) fail("Out of memory.");
    pictures.push_back(picture);
    picture->format = enc->pix_fmt;
    picture->width = width;
    picture->height = height;
    const int r = allocateBuffers(picture);
    if (r < 0) fail("Out of memory", r);
    for (AVBufferRef* b : picture->buf)
      if (b) std::memset(b->data, 0, b->size);
    return picture;
  }

  // The picture in rows the converter may read past their end (CopyPaddedRows).
  const AVFrame* paddedRows(const TVLCVideoBuffer& buffer) {
    if (buffer.Frame()) return buffer.Frame();
    if (!source) {
      source = av_frame_alloc();
      if (!source) fail("Out of memory.");
      source->format = AV_PIX_FMT_BGR0;
      source->width = width;
      source->height = height;
      const int r = allocateBuffers(source);
      if (r < 0) fail("Out of memory", r);
    }
    CopyPaddedRows(buffer.Image(), source);
    return source;
  }

  // Converts a picture of the logger's size for the compressor: a frame that the
  // compressor does not hold.
  AVFrame* convert(const TVLCVideoBuffer& buffer) {
    AVFrame* frame = nullptr;
    for (AVFrame* picture : pictures)
      if (av_frame_is_writable(picture)) {
        frame = picture;
        break;
      }
    if (!frame) frame = newPicture();
    const int r = sws_scale_frame(sws, frame, paddedRows(buffer));
    if (r < 0) fail("The frames cannot be converted for this compressor", r);
    frame->pts = nextPts++;
    // The quantiser of the qscale compressors, as the ffmpeg program hands it over.
    frame->quality = enc->global_quality;
    return frame;
  }

  void compress(const AVFrame* frame) {
    if (!memory && TVLDSVideoLogger::FailCompressingFrom >= 0 &&
        frame->pts >= TVLDSVideoLogger::FailCompressingFrom)
      fail("The compressor failed");
    const int r = avcodec_send_frame(enc, frame);
    if (r < 0) fail("The compressor failed", r);
    ++sent;
    if (check) check->Expect(frame);
    if (trialGiven) trialGiven->push_back(PictureDigest(frame, frame->format));
    drainEncoder();
  }

  void encode(const QImage& image) { compress(convert(TVLCVideoBuffer::Taking(image))); }

  // Hands a picture to the converter's thread, which hands the frame on to the compressor's.
  // The reference the compressor's job holds keeps the frame from being filled again before
  // the compressor has taken it.
  void post(const TVLCVideoBuffer& buffer) {
    converter->Post([this, buffer] {
      std::shared_ptr<AVFrame> frame(av_frame_clone(convert(buffer)),
                                     [](AVFrame* f) { av_frame_free(&f); });
      if (!frame) fail("Out of memory.");
      compressor->Post([this, frame] { compress(frame.get()); });
    });
  }

  // What a picture threw on its way through the threads, the earlier step's first. Taken
  // only once the pictures behind it have been dropped: the compressor takes jobs again
  // then, and none of them may follow the frame that failed into the video.
  std::exception_ptr takeFramesError() {
    if (!(converter && converter->Failed()) && !(compressor && compressor->Failed()))
      return nullptr;
    converter->Wait();
    compressor->Wait();
    std::exception_ptr error;
    if (converter) error = converter->TakeError();
    if (compressor) {
      const std::exception_ptr later = compressor->TakeError();
      if (!error) error = later;
    }
    return error;
  }

  void rethrowFramesError() {
    if (const std::exception_ptr error = takeFramesError()) std::rethrow_exception(error);
  }

  // Flushes the compressor on its thread once every picture has reached it; what a picture
  // threw before comes back, so that the file of the frames before it is completed all the
  // same.
  std::exception_ptr flushCompressor() {
    if (!compressor) {
      if (enc) flushEncoder();
      return nullptr;
    }
    converter->Wait();
    compressor->Wait();
    const std::exception_ptr framesError = takeFramesError();
    compressor->Post([this] { flushEncoder(); });
    compressor->Wait();
    if (const std::exception_ptr error = compressor->TakeError()) std::rethrow_exception(error);
    return framesError;
  }

  void flushEncoder() {
    int r = avcodec_send_frame(enc, nullptr);
    if (r < 0 && r != AVERROR_EOF) fail("The compressor failed", r);
    drainEncoder();
  }

  // Takes the compressor's last frames and writes the index: the video is complete.
  void finish() {
    int r = av_write_trailer(fmt);
    if (r < 0) fail("The AVI file could not be completed", r);
    avio_flush(io);
    if (io->error < 0 || ioError < 0)
      fail("The AVI file could not be completed", ioError ? ioError : io->error);
  }

  // Whether the compressor, in this layout, writes frames of this size that FFmpeg reads
  // back: a short video written into memory the way the run writes its file, then read and
  // decoded as a player would. Compressors fail here that take a size at their open but
  // refuse its first frame, or write what their decoder refuses. `exactly`: and whether
  // it stored every sample, noise too, as a lossy one does at its best (libx264's crf 0).
  // `noise`: the last frame is the noise, else one more ramp.
  enum class Trial { Refused, Plays, PlaysExactly };
  static Trial plays(const AVCodec* codec, const CompressorInfo& info,
                     const TVLDSVideoCompressionItem& item, int width, int height, int framePeriod,
                     AVPixelFormat format, AVRational streamBase, bool exactly, bool noise = true) {
    MemoryFile memory;
    std::vector<std::optional<TVLPictureDigest>> given;
    Impl trial;
    trial.memory = &memory;
    if (exactly) trial.trialGiven = &given;
    trial.width = width;
    trial.height = height;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    // A second frame tries coding from an earlier frame as well. The last frame is the
    // noise, which finds what the ramps find too, so the trial costs no more frames.
    const int frames = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) ? 1 : 2;
    bool written = true;
    try {
      trial.openCompressor(codec, info, item, framePeriod, format);
      trial.packet = av_packet_alloc();
      if (!trial.packet) fail("Out of memory.");
      trial.openOutput(streamBase);
      for (int i = 0; i + 1 < frames; ++i) trial.encode(trialPicture(width, height, i));
      trial.encode(noise ? trialNoise(width, height) : trialPicture(width, height, frames - 1));
      trial.flushEncoder();
      trial.finish();
    } catch (const std::bad_alloc&) {
      // Memory or threads not to be had refuse nothing: the run cannot go on at all.
      trial.release();
      throw;
    } catch (const std::system_error&) {
      trial.release();
      throw;
    } catch (const std::exception&) {
      written = false;
    }
    trial.release();
    bool exact = false;
    if (!written || !decodesBack(memory, frames, width, height, given, exact))
      return Trial::Refused;
    return exact ? Trial::PlaysExactly : Trial::Plays;
  }
};

int TVLDSVideoLogger::FreshBufferFill = -1;
int TVLDSVideoLogger::BlankPacketsFrom = -1;
int TVLDSVideoLogger::FlipPacketByteFrom = -1;
int TVLDSVideoLogger::FailCompressingFrom = -1;
bool TVLDSVideoLogger::ReadBack = true;

TVLDSVideoLogger::TVLDSVideoLogger() : d_(new Impl) {}

TVLDSVideoLogger::~TVLDSVideoLogger() {
  try {
    Stop();
  } catch (...) {
  }
}

bool TVLDSVideoLogger::Active() const { return d_->fmt != nullptr; }

void TVLDSVideoLogger::Start(int width, int height, int framePeriod) {
  if (Active()) fail("A video is already being written.");
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) fail("Unsupported frame size.");
  if (framePeriod <= 0) fail("Unsupported frame duration.");
  if (FileName.isEmpty()) fail("No file name for the video.");
  Impl& d = *d_;
  frames_ = 0;
  d.width = width;
  d.height = height;
  d.nextPts = 0;
  d.ioError = 0;
  d.packets = 0;
  d.lossless = false;
  d.sent = 0;

  AVRational streamBase;
  av_reduce(&streamBase.num, &streamBase.den, framePeriod, 10000000, INT_MAX);

  // A run's frames, several MB each, are made on one thread and freed on another. glibc
  // keeps a freed block in the heap of the thread that made it, where a frame made on
  // another thread cannot reuse it, and gives each new thread a heap of its own: the run's
  // memory would grow by many frames. Two heaps shared by all threads reuse them. (Handing
  // big blocks straight to the system instead costs every packet and frame its page
  // faults, 10 % of the time of the fastest compressors.)
  static const bool sharedHeaps = mallopt(M_ARENA_MAX, 2) == 1;
  (void)sharedHeaps;
  const bool compressed = VideoCompression.Enabled;
  const TVLDSVideoCompressionItem& item = VideoCompression.Compressions(0);
  try {
    if (compressed) {
      const CompressorInfo* info = FindCompressor(item.Compressor());
      const AVCodec* codec =
          info ? avcodec_find_encoder_by_name(item.Compressor().toUtf8().constData()) : nullptr;
      if (!codec)
        fail("The compressor \"" + item.Compressor().toStdString() + "\" is not installed.");
      if (sizeKnownToFail(codec->id, width, height))
        fail("The compressor does not take frames of this size.");
      // The preferred layout if it plays at this size, else the one nearest to the pictures
      // (4:2:0 needs even sizes in some formats).
      const AVPixelFormat candidates[] = {choosePixelFormat(codec, info->lossy),
                                          nearestPixelFormat(codec)};
      EarlyConverter early(width, height, candidates[0]);
      // A lossy compressor at settings where it stores every sample (libx264's crf 0, jpegls)
      // is lossless: its run must come back exactly too, where the trial's frames did (not
      // so in formats deeper than 8 bits).
      const bool storesAll = StoresEverySample(*info, item);
      AVPixelFormat format = AV_PIX_FMT_NONE;
      Impl::Trial trial = Impl::Trial::Refused;
      for (int i = 0; i < 2 && format == AV_PIX_FMT_NONE; ++i) {
        if (candidates[i] == AV_PIX_FMT_NONE || (i == 1 && candidates[1] == candidates[0]))
          continue;
        trial = Impl::plays(codec, *info, item, width, height, framePeriod, candidates[i],
                            streamBase, storesAll);
        if (trial != Impl::Trial::Refused) format = candidates[i];
      }
      // Noise that no layout stores readably, where the ramps come back whole (utvideo at
      // some sizes): smooth series play. The run reads back each of its frames, so a busy
      // one stops it then; without that reading back the noise keeps the last word.
      for (int i = 0; i < 2 && format == AV_PIX_FMT_NONE && ReadBack; ++i) {
        if (candidates[i] == AV_PIX_FMT_NONE || (i == 1 && candidates[1] == candidates[0]))
          continue;
        trial = Impl::plays(codec, *info, item, width, height, framePeriod, candidates[i],
                            streamBase, false, false);
        if (trial != Impl::Trial::Refused) format = candidates[i];
      }
      if (format == AV_PIX_FMT_NONE)
        fail("The compressor does not write frames of this size that can be read.");
      d.sws = early.Take(format);
      d.openCompressor(codec, *info, item, framePeriod, format);
      d.lossless = !info->lossy || trial == Impl::Trial::PlaysExactly;
    }
    d.packet = av_packet_alloc();
    if (!d.packet) throw std::bad_alloc();

    // Our own file access: the name is never read as a protocol or option, and an
    // existing file (or link) is never replaced.
    d.file = std::make_unique<platform::SafeWrite>(FileName, platform::SafeWrite::Existing::Keep);
    if (!d.file->Open())
      throw TVLFileCreateError("The file cannot be created: " +
                               std::string(std::strerror(d.file->Error())));
    d.fd = d.file->Descriptor();
    d.openOutput(streamBase);
    // Raw frames need no reading back; a lossless compressor's must come back exactly.
    if (d.enc && ReadBack)
      d.check = std::make_unique<TVLReadBack>(d.stream->codecpar, width, height, d.enc, d.lossless);
    // One frame waiting for each keeps both busy: the converter takes a fraction of the
    // compressor's time, and the pictures wait as loaded, never as copies.
    if (d.enc) {
      d.compressor = std::make_unique<TVLJobThread>(1, TVLRunThread::Compressor);
      d.converter = std::make_unique<TVLJobThread>(1, TVLRunThread::Converter);
    }
  } catch (...) {
    d.release();
    throw;
  }
}

QImage TVLDSVideoLogger::ConformFrame(const QImage& picture, int width, int height) {
  if (!picture.isNull() && picture.width() == width && picture.height() == height)
    return picture.format() == QImage::Format_RGB32 ? picture
                                                    : picture.convertToFormat(QImage::Format_RGB32);
  QImage out(width, height, QImage::Format_RGB32);
  out.fill(Qt::black);
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return out;
  QSize fit = picture.size().scaled(width, height, Qt::KeepAspectRatio);
  fit = fit.expandedTo(QSize(1, 1));
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(
      QRect((width - fit.width()) / 2, (height - fit.height()) / 2, fit.width(), fit.height()),
      picture);
  return out;
}

void TVLDSVideoLogger::Write(const TVLCVideoBuffer& buffer) {
  if (!Active()) fail("No video has been started.");
  Impl& d = *d_;
  if (d.check && d.check->Failed()) {
    // A reader that ran short of memory or threads says nothing about the frames.
    const std::exception_ptr error = d.check->Error();
    d.release();
    if (error) std::rethrow_exception(error);
    throw TVLFrameDecodeError("A written frame does not decode.");
  }
  d.rethrowFramesError();
  if (d.enc) {
    if (!buffer.IsEmpty() && buffer.Width() == d.width && buffer.Height() == d.height)
      d.post(buffer);
    else
      d.post(TVLCVideoBuffer::Taking(ConformFrame(buffer.Image(), d.width, d.height)));
  } else {
    const QImage image = ConformFrame(buffer.Image(), d.width, d.height);
    // Bottom-up BGR24 rows, each padded to 4 bytes as a DIB has them.
    const int stride = (d.width * 3 + 3) & ~3;
    int r = av_new_packet(d.packet, stride * d.height);
    if (r < 0) fail("Out of memory", r);
    for (int y = 0; y < d.height; ++y) {
      const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(d.height - 1 - y));
      uint8_t* out = d.packet->data + size_t(y) * size_t(stride);
      for (int x = 0; x < d.width; ++x) {
        const QRgb c = in[x];
        out[0] = uint8_t(qBlue(c));
        out[1] = uint8_t(qGreen(c));
        out[2] = uint8_t(qRed(c));
        out += 3;
      }
      for (int pad = d.width * 3; pad < stride; ++pad) *out++ = 0;
    }
    d.packet->pts = d.packet->dts = d.nextPts++;
    d.packet->duration = 1;
    d.packet->flags |= AV_PKT_FLAG_KEY;
    d.writePacketOut(d.packet);
  }
  ++frames_;
}

void TVLDSVideoLogger::Stop() {
  if (!Active()) return;
  Impl& d = *d_;
  std::exception_ptr framesError;
  try {
    framesError = d.flushCompressor();
    // A video without a frame is no video: nothing is left of it (a failure before the
    // first frame, or no frame pushed).
    if ((d.enc ? d.sent : frames_) == 0) {
      d.release();
      if (framesError) std::rethrow_exception(framesError);
      return;
    }
    d.finish();
    if (d.check && !d.check->Finish(d.enc ? d.sent : frames_)) {
      if (const std::exception_ptr error = d.check->Error()) std::rethrow_exception(error);
      throw TVLFrameDecodeError("Not every written frame decodes.");
    }
    d.fd = -1;
    if (!d.file->Commit()) fail("The AVI file could not be completed", AVERROR(d.file->Error()));
  } catch (...) {
    d.release();
    throw;
  }
  d.release();
  // The frames before the one that failed make a complete file: it is kept, as when the
  // failure comes back at the next frame.
  if (framesError) std::rethrow_exception(framesError);
}

void TVLDSVideoLogger::Abandon() {
  d_->release();
  frames_ = 0;
}
