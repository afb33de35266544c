/*
 * Helpers for the AVI tests: they build test pictures, read a written AVI back (in process through
 * libavformat, or through the ffprobe and ffmpeg programs), compare pictures, and drive the tool
 * window once as a user would. ReadAvi sets up an ErrorLogCapture so that FFmpeg's error lines go
 * into the result's errorLog. The capture works through one file-scope pointer, so only one
 * capture can be active at a time. DecodeWithFfmpeg calls Probe first, because the frame size from
 * ffprobe is what lets it cut ffmpeg's raw output into pictures.
 */
#include "AviTestSupport.h"

#include "Codecform.h"
#include "Dialogs.h"
#include "VideoCompression.h"

#include <QProcess>
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace avitest {

namespace {

// Set and cleared only by ErrorLogCapture; while it is null, logToSink drops every message.
QStringList* errorSink = nullptr;

void logToSink(void* avcl, int level, const char* format, va_list args) {
  // FFmpeg levels grow less severe as the number rises, so this keeps AV_LOG_ERROR and worse and
  // drops warnings and info.
  if (level > AV_LOG_ERROR || !errorSink) return;
  char line[1024];
  int printPrefix = 1;
  av_log_format_line2(avcl, level, format, args, line, sizeof line, &printPrefix);
  *errorSink << QString::fromUtf8(line).trimmed();
}

// Collects FFmpeg's error messages while it lives (the tests read files on one thread).
class ErrorLogCapture {
 public:
  explicit ErrorLogCapture(QStringList& sink) {
    errorSink = &sink;
    av_log_set_callback(&logToSink);
  }
  ~ErrorLogCapture() {
    // Restores FFmpeg's default callback, not whichever callback was installed before the capture.
    av_log_set_callback(&av_log_default_callback);
    errorSink = nullptr;
  }
};

}  // namespace

QImage PatternPicture(int width, int height, int seed) {
  QImage img(width, height, QImage::Format_RGB32);
  // Each pixel advances a linear congruential state once, and the top three bytes become red,
  // green and blue, so the seed changes every pixel.
  uint32_t s = 2166136261u ^ uint32_t(seed * 7919);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x) {
      s = s * 1664525u + 1013904223u;
      row[x] = qRgb(int(s >> 24), int((s >> 16) & 0xFF), int((s >> 8) & 0xFF));
    }
  }
  return img;
}

QImage SmoothPicture(int width, int height, int seed) {
  QImage img(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // u and v run from 0 up to just below 1, so red stays in 40..209, green in 60..209 and blue
      // in 28..228, and qRgb never clips.
      const double u = double(x) / width, v = double(y) / height;
      row[x] = qRgb(int(40 + 170 * u), int(60 + 150 * v),
                    int(128 + 100 * std::sin(6.28 * (u + v) + seed * 0.7)));
    }
  }
  return img;
}

AviContents ReadAvi(const QString& path) {
  AviContents out;
  // The capture lives until the function returns, so default logging comes back on every early
  // return as well.
  const ErrorLogCapture capture(out.errorLog);
  AVFormatContext* fmt = nullptr;
  const QByteArray name = path.toLocal8Bit();
  if (avformat_open_input(&fmt, name.constData(), nullptr, nullptr) < 0) {
    out.error = QStringLiteral("open failed");
    return out;
  }
  if (avformat_find_stream_info(fmt, nullptr) < 0 || fmt->nb_streams < 1) {
    out.error = QStringLiteral("no stream info");
    avformat_close_input(&fmt);
    return out;
  }
  // Only stream 0 is decoded; packets from other streams are skipped in the read loop.
  AVStream* st = fmt->streams[0];
  const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(dec);
  avcodec_parameters_to_context(ctx, st->codecpar);
  if (!dec || avcodec_open2(ctx, dec, nullptr) < 0) {
    out.error = QStringLiteral("no decoder");
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return out;
  }
  out.opened = true;
  out.codec = QString::fromUtf8(dec->name);
  out.width = st->codecpar->width;
  out.height = st->codecpar->height;
  // One tick of the time base in 100 ns units: a time base of 1/25 gives 400000.
  out.frameDuration100ns = av_rescale_q(1, st->time_base, AVRational{1, 10000000});
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  auto take = [&] {
    // Drains every frame the decoder has ready; it is called after each packet and once more after
    // the flush.
    while (avcodec_receive_frame(ctx, frame) == 0) {
      QImage img(frame->width, frame->height, QImage::Format_RGB32);
      // The cached context is rebuilt only when the frame's size or format changes. BGR0 lays out
      // bytes as B, G, R and one unused byte, which matches Format_RGB32 on little-endian
      // machines.
      sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_BGR0,
                                 SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                 nullptr, nullptr);
      uint8_t* dst[1] = {img.bits()};
      int dstStride[1] = {int(img.bytesPerLine())};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
      out.frames.push_back(img);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == 0) {
      // A rejected packet counts as one error, but frames that are already buffered are still
      // taken.
      if (avcodec_send_packet(ctx, pkt) < 0) ++out.decodeErrors;
      take();
    }
    av_packet_unref(pkt);
  }
  // A null packet puts the decoder into draining mode, so the last buffered frames come out in the
  // final take().
  avcodec_send_packet(ctx, nullptr);
  take();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return out;
}

ProbeResult Probe(const QString& path) {
  ProbeResult r;
  QProcess p;
  p.start(
      QStringLiteral("ffprobe"),
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
       QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
       QStringLiteral("stream=codec_name,width,height,nb_read_frames,time_base"),
       QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
  // On a timeout, r keeps its defaults: ok is false and frames is -1.
  if (!p.waitForFinished(60000)) return r;
  r.stderrText = QString::fromLocal8Bit(p.readAllStandardError());
  const QStringList lines =
      QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const int eq = int(line.indexOf(QLatin1Char('=')));
    if (eq < 0) continue;
    // Without print wrappers, the default writer emits plain key=value lines; lines without '='
    // are skipped.
    const QString key = line.left(eq), value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("width")) r.width = value.toInt();
    if (key == QLatin1String("height")) r.height = value.toInt();
    if (key == QLatin1String("nb_read_frames")) r.frames = value.toInt();
    if (key == QLatin1String("codec_name")) r.codec = value;
    if (key == QLatin1String("time_base")) r.timeBase = value;
  }
  // Fields are filled even when ok is false; ok needs a normal exit with code 0 and an empty
  // stderr.
  r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
         r.stderrText.trimmed().isEmpty();
  return r;
}

std::vector<QImage> DecodeWithFfmpeg(const QString& path, QString* errors) {
  std::vector<QImage> frames;
  const ProbeResult probe = Probe(path);
  // Without a frame size from ffprobe, the raw stream cannot be cut into frames.
  if (probe.width <= 0 || probe.height <= 0) return frames;
  QProcess p;
  p.start(QStringLiteral("ffmpeg"),
          {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
           QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("rawvideo"),
           QStringLiteral("-pix_fmt"), QStringLiteral("bgr0"), QStringLiteral("-")});
  if (!p.waitForFinished(120000)) return frames;
  if (errors) *errors = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return frames;
  const QByteArray bytes = p.readAllStandardOutput();
  // bgr0 uses 4 bytes per pixel, so 640 x 480 gives 1228800 bytes per frame. A trailing partial
  // frame fails the loop test and is dropped.
  const qsizetype size = qsizetype(probe.width) * probe.height * 4;
  for (qsizetype at = 0; at + size <= bytes.size(); at += size) {
    QImage img(probe.width, probe.height, QImage::Format_RGB32);
    for (int y = 0; y < probe.height; ++y)
      std::memcpy(img.scanLine(y), bytes.constData() + at + qsizetype(y) * probe.width * 4,
                  size_t(probe.width) * 4);
    frames.push_back(img);
  }
  return frames;
}

Diff Compare(const QImage& a, const QImage& b) {
  Diff d;
  if (a.size() != b.size()) {
    // 256 is larger than any per-channel difference (0..255), so a size mismatch fails every
    // maxAbs threshold.
    d.maxAbs = 256;
    return d;
  }
  const QImage x = a.convertToFormat(QImage::Format_RGB32),
               y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int dr = std::abs(qRed(p[col]) - qRed(q[col]));
      const int dg = std::abs(qGreen(p[col]) - qGreen(q[col]));
      const int db = std::abs(qBlue(p[col]) - qBlue(q[col]));
      d.maxAbs = std::max({d.maxAbs, dr, dg, db});
      sum += dr + dg + db;
    }
  }
  // The mean is taken over the three channels of every pixel.
  d.meanAbs = sum / (3.0 * x.width() * x.height());
  return d;
}

std::string CompressorTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  // The cast keeps negative char values valid for isalnum; for example, "foo-bar" becomes
  // "foo_bar".
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::vector<std::string> OfferedCompressors() {
  std::vector<std::string> names;
  for (const CompressorInfo& c : InstalledCompressors())
    if (c.hasDialog) names.push_back(c.name.toStdString());
  return names;
}

QStringList RunThroughTheWindow(const QString& picture, const QString& compressor,
                                const QString& language) {
  // Cleared first, so Shown() below lists only the dialogs from this run.
  platform::DialogScript::Clear();
  {
    TfmCodec fm;
    fm.picturePath = picture;
    fm.language = language;
    // "Uncompressed" is picked by its list index, while any other name goes in as edit text, as a
    // user would type it, before cbCodecSelect runs.
    if (compressor == QLatin1String("Uncompressed"))
      fm.cbCodec->setCurrentIndex(fm.cbCodec->findText(compressor));
    else
      fm.cbCodec->setEditText(compressor);
    fm.cbCodecSelect();
    fm.bsStartClick();
    // The whole run happens inside bsStartClick, so the window must no longer be running once it
    // returns.
    EXPECT_FALSE(fm.Running());
  }
  QStringList shown;
  for (const auto& s : platform::DialogScript::Shown())
    if (s.type == platform::ShownDialog::Message) shown << s.message.text;
  return shown;
}

}  // namespace avitest
