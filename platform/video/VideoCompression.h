#pragma once
// Video compression of the logger: the installed compressors (FFmpeg encoders that the
// AVI muxer takes and that open here), compression items with their settings, and a
// settings dialog of ours per compressor over its main options.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QSpinBox;
struct AVCodecContext;

// How a compressor takes the quality setting (0 ... 100000, 100000 the best it offers):
// which of its controls, and the control's values for quality 0 and for 100000, in
// between linear. Measured per compressor; one not known takes none.
struct QualityControl {
  enum Kind {
    None,       // takes no quality: the dialog greys the field out
    QScale,     // each frame's quality, a quantiser, as the ffmpeg program sets it from -q:v
    Lambda,     // each frame's quality as a rate-distortion lambda plus 1 (cinepak)
    Option,     // an option of the compressor, by name (crf, qp, ...)
    Quantiser,  // one fixed quantiser: crf, qmin and qmax alike (libvpx's VP8)
  };
  Kind kind = None;
  const char* option = nullptr;        // Option: its name
  int worst = 0, best = 0;             // the control's values at quality 0 and 100000
  bool bestStoresEverySample = false;  // `best` writes lossless video (libx264's crf 0)
};

QualityControl QualityControlOf(const char* compressor);
// The control's value for a quality: `worst` at 0, `best` at 100000 and above.
int QualityValue(uint32_t quality, int worst, int best);
// Sets a compressor's context, before it is opened, to the quality. Frames handed to it
// take the context's global_quality as their own, as the ffmpeg program does.
void ApplyQuality(AVCodecContext* enc, const QualityControl& control, uint32_t quality);

// How a compressor takes the key-frame interval.
enum class KeyFrameControl {
  None,       // every frame is a key frame: the dialog greys the field out
  GopSize,    // the longest run of frames between key frames, as most take it
  KeyintMin,  // the shortest run, which zmbv takes as its interval
  KeyintGap,  // the shortest run, which msvideo1 takes as the frames between key frames
};

// What the layer knows of one installed compressor.
struct CompressorInfo {
  QString name;            // the encoder's name, as listed
  QString description;     // the encoder's long name
  bool hasDialog = false;  // lossy (quality / bit rate) or coding from earlier frames (key frames)
  bool lossy = false;
  QualityControl quality;
  bool takesRate = false;  // a data rate changes what it writes; else the field is greyed
  KeyFrameControl keyFrames = KeyFrameControl::None;
};

// The installed compressors, probed once per process, in FFmpeg's listing order.
const std::vector<CompressorInfo>& InstalledCompressors();
const CompressorInfo* FindCompressor(const QString& name);

class CompressorSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CompressorSettingsDialog(const QString& compressor, QWidget* parent = nullptr);
  QSpinBox* seQuality = nullptr;    // 0 ... 100000, 100000 the best the compressor offers
  QSpinBox* seKeyFrames = nullptr;  // a key frame every n frames, 0: the compressor's default
  QSpinBox* seBitRate = nullptr;    // kbit/s, 0: by quality
};

class TVLDSVideoCompressionItem {
 public:
  QString Compressor() const { return compressor_; }
  // Selects a compressor by name; an unknown name leaves an item without a dialog.
  void SetCompressor(const QString& name) { compressor_ = name; }
  bool HasDialog() const;
  // Shows the settings dialog of the item's compressor; true when it was confirmed.
  bool ShowDialog(QWidget* parent = nullptr);

  uint32_t KeyFrameRate = 0;  // a key frame every n frames; 0: the compressor's default
  uint32_t Quality = 100000;  // 0 ... 100000 (best); used while BitRate is 0
  int64_t WindowSize = 0;     // frames over which a bit rate is averaged
  uint32_t BitRate = 0;       // kbit/s; 0: constant quality

  // Tests answer the settings dialog here instead of running it modally.
  static std::function<bool(CompressorSettingsDialog&)> DialogRunner;

 private:
  QString compressor_;
};

// Sets a compressor's context, before it is opened, to the item's settings: its key-frame
// interval, and its data rate or else its quality. A setting the compressor does not take
// is left out.
void ApplySettings(AVCodecContext* enc, const CompressorInfo& info,
                   const TVLDSVideoCompressionItem& item, int framePeriod100ns);
// Whether the compressor stores every sample at the item's settings (a lossy format at its
// best quality, such as libx264's crf 0), so that its frames must come back exactly.
bool StoresEverySample(const CompressorInfo& info, const TVLDSVideoCompressionItem& item);

class TVLDSVideoCompression {
 public:
  TVLDSVideoCompression() : items_(1) {}
  bool Enabled = false;  // false: frames are written uncompressed
  void GetCompressorList(QStringList& list) const;
  TVLDSVideoCompressionItem& Compressions(int index) { return items_.at(size_t(index)); }
  const TVLDSVideoCompressionItem& Compressions(int index) const {
    return items_.at(size_t(index));
  }
  int Count() const { return int(items_.size()); }

 private:
  std::vector<TVLDSVideoCompressionItem> items_;
};
