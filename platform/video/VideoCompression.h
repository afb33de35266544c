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

// What the layer knows of one installed compressor.
struct CompressorInfo {
  QString name;            // the encoder's name, as listed
  QString description;     // the encoder's long name
  bool hasDialog = false;  // lossy (quality / bit rate) or coding from earlier frames (key frames)
  bool lossy = false;
  bool usesCrf = false;  // quality goes through the encoder's constant-rate factor
};

// The installed compressors, probed once per process, in FFmpeg's listing order.
const std::vector<CompressorInfo>& InstalledCompressors();
const CompressorInfo* FindCompressor(const QString& name);

class CompressorSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CompressorSettingsDialog(const QString& compressor, QWidget* parent = nullptr);
  QSpinBox* seQuality = nullptr;    // 0 ... 100000, 100000 best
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
