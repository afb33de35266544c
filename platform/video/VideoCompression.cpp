#include "VideoCompression.h"

#include "Application.h"
#include "Dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace {

// Each lossy compressor's quality control, as measured on FFmpeg 5.1 with zoom-like
// frames. The best quantiser is 1 where it gives the frames closest to the pictures, and
// 2 where quantiser 1 gives frames further from them.
struct KnownControl {
  const char* compressor;
  QualityControl control;
};
const KnownControl kControls[] = {
    {"mjpeg", {QualityControl::QScale, nullptr, 31, 1}},
    {"mpeg2video", {QualityControl::QScale, nullptr, 31, 1}},
    {"mpeg4", {QualityControl::QScale, nullptr, 31, 1}},
    {"flv", {QualityControl::QScale, nullptr, 31, 1}},
    {"speedhq", {QualityControl::QScale, nullptr, 31, 1}},
    {"svq1", {QualityControl::QScale, nullptr, 31, 1}},
    {"snow", {QualityControl::QScale, nullptr, 31, 1}},
    {"jpeg2000", {QualityControl::QScale, nullptr, 31, 1}},
    {"asv2", {QualityControl::QScale, nullptr, 31, 1}},
    {"libxvid", {QualityControl::QScale, nullptr, 31, 1}},
    {"asv1", {QualityControl::QScale, nullptr, 31, 2}},
    {"mpeg1video", {QualityControl::QScale, nullptr, 31, 2}},
    {"h263p", {QualityControl::QScale, nullptr, 31, 2}},
    {"msmpeg4v2", {QualityControl::QScale, nullptr, 31, 2}},
    {"msmpeg4", {QualityControl::QScale, nullptr, 31, 2}},
    {"wmv1", {QualityControl::QScale, nullptr, 31, 2}},
    {"wmv2", {QualityControl::QScale, nullptr, 31, 2}},
    // Its scale runs upward, 0 ... 10.
    {"libtheora", {QualityControl::QScale, nullptr, 0, 10}},
    {"cinepak", {QualityControl::Lambda, nullptr, 31 * FF_QP2LAMBDA + 1, 1}},
    {"libx264", {QualityControl::Option, "crf", 51, 0, true}},
    {"libx264rgb", {QualityControl::Option, "crf", 51, 0, true}},
    {"libvpx-vp9", {QualityControl::Option, "crf", 63, 0}},
    {"libaom-av1", {QualityControl::Option, "crf", 63, 0, true}},
    {"librav1e", {QualityControl::Option, "qp", 255, 0}},
    // A compression ratio of twice the level; 0 keeps everything.
    {"libopenjpeg", {QualityControl::Option, "compression_level", 50, 0, true}},
    {"cfhd", {QualityControl::Option, "quality", 12, 0}},
    // Its crf alone hardly changes anything within the default bit rate: one fixed quantiser.
    {"libvpx", {QualityControl::Quantiser, nullptr, 63, 0}},
    // No quality to set: at its settings it stores every sample.
    {"jpegls", {QualityControl::None, nullptr, 0, 0, true}},
};

// The lossy compressors whose output a data rate changes, as measured: the others have no
// rate control, or (amv) none that changes a frame. The rate is averaged over the item's
// window of frames: a buffer of that size for most; the MPEG family refuses such a buffer
// without a ceiling (and with one, refuses busy frames), and lets the rate stray by that
// many bits instead.
enum class Window { Buffer, Tolerance };
struct RateTaker {
  const char* compressor;
  Window window;
};
const RateTaker kRateTakers[] = {
    {"mjpeg", Window::Tolerance},      {"mpeg1video", Window::Tolerance},
    {"mpeg2video", Window::Tolerance}, {"mpeg4", Window::Tolerance},
    {"flv", Window::Tolerance},        {"h263p", Window::Tolerance},
    {"msmpeg4v2", Window::Tolerance},  {"msmpeg4", Window::Tolerance},
    {"wmv1", Window::Tolerance},       {"wmv2", Window::Tolerance},
    {"speedhq", Window::Tolerance},    {"vc2", Window::Buffer},
    {"libxvid", Window::Buffer},       {"libtheora", Window::Buffer},
    {"libvpx", Window::Buffer},        {"libvpx-vp9", Window::Buffer},
    {"libaom-av1", Window::Buffer},    {"librav1e", Window::Buffer},
    {"libx264", Window::Buffer},       {"libx264rgb", Window::Buffer},
};

const RateTaker* rateTaker(const char* compressor) {
  for (const RateTaker& t : kRateTakers)
    if (std::strcmp(t.compressor, compressor) == 0) return &t;
  return nullptr;
}

// Compressors that take their key-frame interval otherwise than from gop_size, as
// measured: zmbv and msvideo1 from keyint_min; cfhd, png and vc2 code every frame on its
// own, rpza every frame after the first from the one before.
struct KnownKeyFrames {
  const char* compressor;
  KeyFrameControl control;
};
const KnownKeyFrames kKeyFrames[] = {
    {"zmbv", KeyFrameControl::KeyintMin}, {"msvideo1", KeyFrameControl::KeyintGap},
    {"cfhd", KeyFrameControl::None},      {"png", KeyFrameControl::None},
    {"rpza", KeyFrameControl::None},      {"vc2", KeyFrameControl::None},
};

KeyFrameControl keyFrameControlOf(const char* compressor, bool intraOnly) {
  for (const KnownKeyFrames& k : kKeyFrames)
    if (std::strcmp(k.compressor, compressor) == 0) return k.control;
  return intraOnly ? KeyFrameControl::None : KeyFrameControl::GopSize;
}

void applyQScale(AVCodecContext* enc, int qscale) {
  enc->flags |= AV_CODEC_FLAG_QSCALE;
  enc->global_quality = FF_QP2LAMBDA * qscale;
  // The MPEG family clips the quantiser to qmin (2 by default).
  if (qscale > 0) enc->qmin = std::min(enc->qmin, qscale);
}

void applyLambda(AVCodecContext* enc, int lambdaPlusOne) {
  enc->flags |= AV_CODEC_FLAG_QSCALE;
  enc->global_quality = lambdaPlusOne;
}

void applyOption(AVCodecContext* enc, const char* option, int value) {
  av_opt_set_int(enc, option, value, AV_OPT_SEARCH_CHILDREN);
}

void applyQuantiser(AVCodecContext* enc, int quantiser) {
  av_opt_set_int(enc, "crf", quantiser, AV_OPT_SEARCH_CHILDREN);
  enc->qmin = quantiser;
  enc->qmax = quantiser;
}

// Hardware and other encoders are listed by the muxer but cannot run here: keep only
// those that open at the fractal program's usual frame size.
bool opensHere(const AVCodec* codec) {
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return false;
  ctx->width = 640;
  ctx->height = 480;
  ctx->time_base = AVRational{1, 25};
  ctx->pix_fmt = codec->pix_fmts ? avcodec_find_best_pix_fmt_of_list(codec->pix_fmts,
                                                                     AV_PIX_FMT_BGR24, 0, nullptr)
                                 : AV_PIX_FMT_YUV420P;
  bool ok = ctx->pix_fmt != AV_PIX_FMT_NONE && avcodec_open2(ctx, codec, nullptr) >= 0;
  avcodec_free_context(&ctx);
  return ok;
}

std::vector<CompressorInfo> probe() {
  std::vector<CompressorInfo> list;
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  if (!avi) return list;
  int level = av_log_get_level();
  av_log_set_level(AV_LOG_QUIET);
  void* it = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&it)) {
    if (!av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO) continue;
    if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) continue;
    // Its open/free hangs on some machines.
    if (std::strcmp(codec->name, "libsvtav1") == 0) continue;
    if (avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
    if (!opensHere(codec)) continue;
    CompressorInfo info;
    info.name = QString::fromUtf8(codec->name);
    info.description = QString::fromUtf8(codec->long_name ? codec->long_name : codec->name);
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec->id);
    int props = d ? d->props : 0;
    info.lossy = (props & AV_CODEC_PROP_LOSSY) != 0;
    const bool intraOnly = (props & AV_CODEC_PROP_INTRA_ONLY) != 0;
    info.hasDialog = info.lossy || !intraOnly;
    if (info.lossy) info.quality = QualityControlOf(codec->name);
    info.takesRate = info.lossy && rateTaker(codec->name);
    info.keyFrames = keyFrameControlOf(codec->name, intraOnly);
    list.push_back(info);
  }
  av_log_set_level(level);
  return list;
}

}  // namespace

QualityControl QualityControlOf(const char* compressor) {
  for (const KnownControl& k : kControls)
    if (std::strcmp(k.compressor, compressor) == 0) return k.control;
  return {};
}

int QualityValue(uint32_t quality, int worst, int best) {
  const int64_t q = std::min<uint32_t>(quality, 100000);
  const int64_t span = int64_t(best) - worst;
  // Rounded to the nearest step, halves away from the worst.
  return int(worst + (span * q + (span < 0 ? -50000 : 50000)) / 100000);
}

void ApplyQuality(AVCodecContext* enc, const QualityControl& control, uint32_t quality) {
  const int value = QualityValue(quality, control.worst, control.best);
  switch (control.kind) {
    case QualityControl::None: break;
    case QualityControl::QScale: applyQScale(enc, value); break;
    case QualityControl::Lambda: applyLambda(enc, value); break;
    case QualityControl::Option: applyOption(enc, control.option, value); break;
    case QualityControl::Quantiser: applyQuantiser(enc, value); break;
  }
}

void ApplySettings(AVCodecContext* enc, const CompressorInfo& info,
                   const TVLDSVideoCompressionItem& item, int framePeriod100ns) {
  const int interval = int(std::min<uint32_t>(item.KeyFrameRate, INT_MAX));
  if (interval > 0) {
    switch (info.keyFrames) {
      case KeyFrameControl::None: break;
      case KeyFrameControl::GopSize: enc->gop_size = interval; break;
      case KeyFrameControl::KeyintMin: enc->keyint_min = interval; break;
      case KeyFrameControl::KeyintGap: enc->keyint_min = interval - 1; break;
    }
  }
  if (info.takesRate && item.BitRate > 0) {
    enc->bit_rate = int64_t(item.BitRate) * 1000;
    const RateTaker* taker = rateTaker(info.name.toUtf8().constData());
    if (taker && item.WindowSize > 0) {
      const int bits = int(std::min<int64_t>(
          INT_MAX, enc->bit_rate * item.WindowSize * framePeriod100ns / 10000000));
      if (taker->window == Window::Buffer)
        enc->rc_buffer_size = bits;
      else
        enc->bit_rate_tolerance = bits;
    }
  } else {
    ApplyQuality(enc, info.quality, item.Quality);
  }
}

bool StoresEverySample(const CompressorInfo& info, const TVLDSVideoCompressionItem& item) {
  const QualityControl& control = info.quality;
  return !(info.takesRate && item.BitRate > 0) && control.bestStoresEverySample &&
         QualityValue(item.Quality, control.worst, control.best) == control.best;
}

const std::vector<CompressorInfo>& InstalledCompressors() {
  static const std::vector<CompressorInfo> list = probe();
  return list;
}

const CompressorInfo* FindCompressor(const QString& name) {
  for (const CompressorInfo& c : InstalledCompressors())
    if (c.name == name) return &c;
  return nullptr;
}

CompressorSettingsDialog::CompressorSettingsDialog(const QString& compressor, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(compressor);
  auto* form = new QFormLayout(this);
  seQuality = new QSpinBox(this);
  seQuality->setRange(0, 100000);
  seQuality->setSingleStep(1000);
  seKeyFrames = new QSpinBox(this);
  seKeyFrames->setRange(0, 100000);
  seBitRate = new QSpinBox(this);
  seBitRate->setRange(0, 1000000);
  seBitRate->setSingleStep(100);
  // The labels speak the program's language, like its buttons (Qt's translation).
  const bool german = platform::Application::Language() == QLatin1String("de");
  form->addRow(german ? QStringLiteral("Qualit\u00e4t (0 ... 100000):")
                      : QStringLiteral("Quality (0 ... 100000):"),
               seQuality);
  form->addRow(german ? QStringLiteral("Schl\u00fcsselbild alle (Bilder, 0 = Standard):")
                      : QStringLiteral("Key frame every (frames, 0 = default):"),
               seKeyFrames);
  form->addRow(german ? QStringLiteral("Datenrate (kbit/s, 0 = nach Qualit\u00e4t):")
                      : QStringLiteral("Data rate (kbit/s, 0 = by quality):"),
               seBitRate);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::function<bool(CompressorSettingsDialog&)> TVLDSVideoCompressionItem::DialogRunner;

bool TVLDSVideoCompressionItem::HasDialog() const {
  const CompressorInfo* info = FindCompressor(compressor_);
  return info && info->hasDialog;
}

bool TVLDSVideoCompressionItem::ShowDialog(QWidget* parent) {
  const CompressorInfo* info = FindCompressor(compressor_);
  if (!info || !info->hasDialog) return false;
  CompressorSettingsDialog dialog(info->description, parent);
  dialog.seQuality->setValue(int(std::min<uint32_t>(Quality, 100000)));
  dialog.seKeyFrames->setValue(int(std::min<uint32_t>(KeyFrameRate, 100000)));
  dialog.seBitRate->setValue(int(std::min<uint32_t>(BitRate, 1000000)));
  // Settings that the compressor cannot use are not offered.
  dialog.seQuality->setEnabled(info->quality.kind != QualityControl::None);
  dialog.seBitRate->setEnabled(info->takesRate);
  dialog.seKeyFrames->setEnabled(info->keyFrames != KeyFrameControl::None);
  bool ok;
  if (DialogRunner)
    ok = DialogRunner(dialog);
  else if (platform::DialogScript::Enabled())
    ok = false;  // scripted (tests): never a real modal dialog
  else
    ok = dialog.exec() == QDialog::Accepted;
  if (!ok) return false;
  Quality = uint32_t(dialog.seQuality->value());
  KeyFrameRate = uint32_t(dialog.seKeyFrames->value());
  BitRate = uint32_t(dialog.seBitRate->value());
  return true;
}

void TVLDSVideoCompression::GetCompressorList(QStringList& list) const {
  for (const CompressorInfo& c : InstalledCompressors()) list.append(c.name);
}
