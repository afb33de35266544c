#pragma once
// Picture series written by the tests and AVI files read back through libavformat and
// the ffprobe program.

#include <QImage>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace avitest {

// A picture whose every pixel differs from its neighbours and from the other frames.
QImage PatternPicture(int width, int height, int seed);
// Smooth picture (for lossy compressors, whose error is then small).
QImage SmoothPicture(int width, int height, int seed);

struct AviContents {
  bool opened = false;
  QString error;
  QString codec;
  int width = 0, height = 0;
  int64_t frameDuration100ns = 0;  // one tick of the stream's time base
  std::vector<QImage> frames;      // decoded, Format_RGB32
  int decodeErrors = 0;
  // What the reader and decoder reported as errors while reading (a frame they got back
  // may still be wrong then).
  QStringList errorLog;
};
AviContents ReadAvi(const QString& path);

struct ProbeResult {
  bool ok = false;
  QString stderrText;
  int width = 0, height = 0, frames = -1;
  QString codec;
  QString timeBase;
};
// ffprobe with frame counting; ok only when it ran and reported no error.
ProbeResult Probe(const QString& path);

// The video decoded by the ffmpeg program into RGB pictures (Format_RGB32); `errors` gets
// what it reported. Empty when it failed.
std::vector<QImage> DecodeWithFfmpeg(const QString& path, QString* errors = nullptr);

// Largest per-channel difference and mean absolute difference of two pictures of one size.
struct Diff {
  int maxAbs = 0;
  double meanAbs = 0;
};
Diff Compare(const QImage& a, const QImage& b);

// A compressor's name as a test's name: what is not a letter or digit becomes '_'.
std::string CompressorTestName(const ::testing::TestParamInfo<std::string>& info);

// The compressors the window's box lists besides "Uncompressed": those with a dialog.
std::vector<std::string> OfferedCompressors();

// A run through the window as a user starts it: the picture's series, the compressor
// ("Uncompressed" picked from the box, any other name typed into it), Start. The texts of
// the messages it showed.
QStringList RunThroughTheWindow(const QString& picture, const QString& compressor,
                                const QString& language = QStringLiteral("EN"));

}  // namespace avitest
