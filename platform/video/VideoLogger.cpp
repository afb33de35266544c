#include "VideoLogger.h"

#include "SafeWrite.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
SwsContext* converterTo(int width, int height, AVPixelFormat format) {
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
  if (!sws) return nullptr;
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
  if (sws_init_context(sws, nullptr, nullptr) < 0) {
    sws_freeContext(sws);
    return nullptr;
  }
  return sws;
}

}  // namespace

struct TVLDSVideoLogger::Impl {
  // Written beside its name, which it takes only once it is complete.
  std::unique_ptr<platform::SafeWrite> file;
  int fd = -1;
  AVFormatContext* fmt = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* enc = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* source = nullptr;  // the converter's input: rows padded and aligned as FFmpeg wants them
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVStream* stream = nullptr;
  int width = 0, height = 0;
  int64_t nextPts = 0;
  int ioError = 0;

  static int writePacket(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<Impl*>(opaque);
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
    if (whence & AVSEEK_SIZE) {
      struct stat st;
      return fstat(self->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    off_t r = ::lseek(self->fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : int64_t(r);
  }

  // Frees everything; a file that was not completed is removed.
  void release() {
    sws_freeContext(sws);
    sws = nullptr;
    av_frame_free(&source);
    av_frame_free(&frame);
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
      // One tick of the encoder's and of the stream's time base is one frame.
      writePacketOut(packet);
    }
  }
};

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

  AVRational streamBase;
  av_reduce(&streamBase.num, &streamBase.den, framePeriod, 10000000, INT_MAX);

  const bool compressed = VideoCompression.Enabled;
  const TVLDSVideoCompressionItem& item = VideoCompression.Compressions(0);
  try {
    if (compressed) {
      const CompressorInfo* info = FindCompressor(item.Compressor());
      const AVCodec* codec =
          info ? avcodec_find_encoder_by_name(item.Compressor().toUtf8().constData()) : nullptr;
      if (!codec)
        fail("The compressor \"" + item.Compressor().toStdString() + "\" is not installed.");
      d.enc = avcodec_alloc_context3(codec);
      if (!d.enc) fail("Out of memory.");
      d.enc->width = width;
      d.enc->height = height;
      d.enc->pix_fmt = choosePixelFormat(codec, info->lossy);
      // Some compressors limit the denominator; one tick stays one frame all the same.
      av_reduce(&d.enc->time_base.num, &d.enc->time_base.den, framePeriod, 10000000, 65535);
      d.enc->framerate = AVRational{d.enc->time_base.den, d.enc->time_base.num};
      d.enc->thread_count = 0;
      if (item.KeyFrameRate > 0)
        d.enc->gop_size = int(std::min<uint32_t>(item.KeyFrameRate, INT_MAX));
      if (item.BitRate > 0) {
        d.enc->bit_rate = int64_t(item.BitRate) * 1000;
        if (item.WindowSize > 0)
          d.enc->rc_buffer_size = int(std::min<int64_t>(
              INT_MAX, d.enc->bit_rate * item.WindowSize * framePeriod / 10000000));
      } else if (info->lossy) {
        const int64_t q = std::min<int64_t>(item.Quality, 100000);
        if (info->usesCrf) {
          av_opt_set_double(d.enc->priv_data, "crf", double(4 + (100000 - q) * 47 / 100000), 0);
        } else {
          d.enc->flags |= AV_CODEC_FLAG_QSCALE;
          d.enc->global_quality = int(FF_QP2LAMBDA * (2 + (100000 - q) * 29 / 100000));
        }
      }
      int r = avcodec_open2(d.enc, codec, nullptr);
      if (r < 0) fail("The compressor does not take these frames", r);
      d.frame = av_frame_alloc();
      if (!d.frame) fail("Out of memory.");
      d.frame->format = d.enc->pix_fmt;
      d.frame->width = width;
      d.frame->height = height;
      r = av_frame_get_buffer(d.frame, 0);
      if (r < 0) fail("Out of memory", r);
      d.sws = converterTo(width, height, d.enc->pix_fmt);
      if (!d.sws) fail("The frames cannot be converted for this compressor.");
      // The converter reads whole SIMD words past the last pixel of a row: it never gets
      // the picture's own rows, only this copy with the padding FFmpeg allocates.
      d.source = av_frame_alloc();
      if (!d.source) fail("Out of memory.");
      d.source->format = AV_PIX_FMT_BGR0;
      d.source->width = width;
      d.source->height = height;
      r = av_frame_get_buffer(d.source, 0);
      if (r < 0) fail("Out of memory", r);
    }
    d.packet = av_packet_alloc();
    if (!d.packet) fail("Out of memory.");

    // Our own file access: the name is never read as a protocol or option, and an
    // existing file (or link) is never replaced.
    d.file = std::make_unique<platform::SafeWrite>(FileName, platform::SafeWrite::Existing::Keep);
    if (!d.file->Open())
      throw TVLFileCreateError("The file cannot be created: " +
                               std::string(std::strerror(d.file->Error())));
    d.fd = d.file->Descriptor();

    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    int r = avformat_alloc_output_context2(&d.fmt, avi, nullptr, nullptr);
    if (r < 0 || !d.fmt) fail("The AVI writer is not available", r);
    const int bufSize = 1 << 16;
    auto* buf = static_cast<unsigned char*>(av_malloc(bufSize));
    if (!buf) fail("Out of memory.");
    d.io = avio_alloc_context(buf, bufSize, 1, &d, nullptr, &Impl::writePacket, &Impl::seek);
    if (!d.io) {
      av_free(buf);
      fail("Out of memory.");
    }
    d.fmt->pb = d.io;
    d.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;

    d.stream = avformat_new_stream(d.fmt, nullptr);
    if (!d.stream) fail("Out of memory.");
    d.stream->time_base = streamBase;
    d.stream->avg_frame_rate = AVRational{streamBase.den, streamBase.num};
    AVDictionary* opts = nullptr;
    if (d.enc) {
      r = avcodec_parameters_from_context(d.stream->codecpar, d.enc);
      if (r < 0) fail("The compressor's parameters are not usable", r);
      d.stream->codecpar->codec_tag = 0;
    } else {
      AVCodecParameters* par = d.stream->codecpar;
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
    r = avformat_write_header(d.fmt, &opts);
    av_dict_free(&opts);
    if (r < 0) fail("The AVI header could not be written", r);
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
  const QImage image = ConformFrame(buffer.Image(), d.width, d.height);
  if (d.enc) {
    int r = av_frame_make_writable(d.frame);
    if (r < 0) fail("Out of memory", r);
    for (int y = 0; y < d.height; ++y)
      std::memcpy(d.source->data[0] + ptrdiff_t(y) * d.source->linesize[0], image.constScanLine(y),
                  size_t(d.width) * 4);
    sws_scale(d.sws, d.source->data, d.source->linesize, 0, d.height, d.frame->data,
              d.frame->linesize);
    d.frame->pts = d.nextPts++;
    r = avcodec_send_frame(d.enc, d.frame);
    if (r < 0) fail("The compressor failed", r);
    d.drainEncoder();
  } else {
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
  try {
    if (d.enc) {
      int r = avcodec_send_frame(d.enc, nullptr);
      if (r < 0 && r != AVERROR_EOF) fail("The compressor failed", r);
      d.drainEncoder();
    }
    int r = av_write_trailer(d.fmt);
    if (r < 0) fail("The AVI file could not be completed", r);
    avio_flush(d.io);
    if (d.io->error < 0 || d.ioError < 0)
      fail("The AVI file could not be completed", d.ioError ? d.ioError : d.io->error);
    d.fd = -1;
    if (!d.file->Commit()) fail("The AVI file could not be completed", AVERROR(d.file->Error()));
  } catch (...) {
    d.release();
    throw;
  }
  d.release();
}
