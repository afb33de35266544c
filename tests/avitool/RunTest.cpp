// Whole runs: picture series written here, turned into AVI files, read back with
// libavformat and with ffprobe.
#include "AviTestSupport.h"
#include "Codecform.h"
#include "Dialogs.h"
#include "FileSizeLimit.h"
#include "ImageFiles.h"
#include "ReadBack.h"
#include "VideoLogger.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QMetaObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

using namespace avitest;
using platform::DialogScript::Shown;

namespace {

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    platform::DialogScript::Clear();
  }
  QString at(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

  // Writes frame0001 ... with the given pictures; returns their paths.
  QStringList writeSeries(const std::vector<QImage>& pictures, const QString& ext,
                          const QString& stem = "frame") {
    QStringList paths;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const QString path =
          at(QStringLiteral("%1%2.%3").arg(stem).arg(int(i) + 1, 4, 10, QLatin1Char('0')).arg(ext));
      const bool ok = ext == QLatin1String("bmp") ? platform::SaveBmp24(pictures[i], path)
                                                  : platform::SaveJpeg(pictures[i], path, 95);
      EXPECT_TRUE(ok) << path.toStdString();
      paths << path;
    }
    return paths;
  }

  // Runs the tool as the user would: picture from the command line, codec, rate, Start.
  void run(TfmCodec& fm, const QString& picture, const QString& codec = "Uncompressed",
           int fps = 25, const QString& language = "EN") {
    fm.picturePath = picture;
    fm.language = language;
    const int index = fm.cbCodec->findText(codec);
    ASSERT_GE(index, 0) << codec.toStdString();
    fm.cbCodec->setCurrentIndex(index);
    emit fm.cbCodec->activated(index);
    fm.tbFrame->setValue(fps);
    fm.bsStart->click();
  }

  QStringList messages() const {
    QStringList out;
    for (const auto& s : Shown())
      if (s.type == platform::ShownDialog::Message) out << s.message.text;
    return out;
  }

  QTemporaryDir dir;
};

std::vector<QImage> patterns(int n, int w, int h) {
  std::vector<QImage> v;
  for (int i = 0; i < n; ++i) v.push_back(PatternPicture(w, h, i));
  return v;
}

}  // namespace

TEST_F(Run, UncompressedBitmapsAreBitExact) {
  // 45 pixels make 135-byte rows: the DIB pads them to 136.
  const std::vector<QImage> pics = patterns(5, 45, 31);
  const QStringList paths = writeSeries(pics, "bmp");
  TfmCodec fm;
  run(fm, paths[2], "Uncompressed", 3);
  EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
  EXPECT_FALSE(fm.Running());

  const AviContents avi = ReadAvi(at("frame.avi"));
  ASSERT_TRUE(avi.opened) << avi.error.toStdString();
  EXPECT_EQ(avi.codec, QStringLiteral("rawvideo"));
  EXPECT_EQ(avi.width, 45);
  EXPECT_EQ(avi.height, 31);
  EXPECT_EQ(avi.frameDuration100ns, 3333333);
  ASSERT_EQ(avi.frames.size(), pics.size());
  for (size_t i = 0; i < pics.size(); ++i)
    EXPECT_EQ(Compare(avi.frames[i], pics[i]).maxAbs, 0) << "frame " << i;

  const ProbeResult probe = Probe(at("frame.avi"));
  EXPECT_TRUE(probe.ok) << probe.stderrText.toStdString();
  EXPECT_EQ(probe.frames, 5);
  EXPECT_EQ(probe.width, 45);
  EXPECT_EQ(probe.height, 31);
  EXPECT_EQ(probe.timeBase, QStringLiteral("3333333/10000000"));

  // The classic bottom-up DIB: a positive height in the stream format.
  QFile f(at("frame.avi"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const int strf = int(bytes.indexOf("strf"));
  ASSERT_GT(strf, 0);
  const int32_t biHeight = qFromLittleEndian<int32_t>(bytes.constData() + strf + 8 + 8);
  EXPECT_EQ(biHeight, 31);

  // The preview shows the last frame at its own size, centred on black.
  const QImage& preview = fm.PreviewPicture();
  EXPECT_EQ(preview.pixel(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(preview.pixel(137, 104), pics.back().pixel(0, 0));
  EXPECT_EQ(preview.pixel(137 + 44, 104 + 30), pics.back().pixel(44, 30));
}

TEST_F(Run, JpegSeriesWithJpegEnding) {
  std::vector<QImage> pics;
  for (int i = 0; i < 3; ++i) pics.push_back(SmoothPicture(40, 30, i));
  const QStringList paths = writeSeries(pics, "jpeg", "shot");
  TfmCodec fm;
  run(fm, at("shot.bmp"), "Uncompressed", 100);  // the hand-off name: no number
  EXPECT_TRUE(messages().isEmpty());
  const AviContents avi = ReadAvi(at("shot.avi"));
  ASSERT_TRUE(avi.opened);
  EXPECT_EQ(avi.frameDuration100ns, 100000);
  ASSERT_EQ(avi.frames.size(), 3u);
  for (size_t i = 0; i < pics.size(); ++i) {
    QImage decoded;
    ASSERT_TRUE(platform::LoadJpeg(paths[int(i)], decoded));
    EXPECT_EQ(Compare(avi.frames[i], decoded).maxAbs, 0)
        << "frame " << i;  // what libjpeg gave, unchanged
  }
}

TEST_F(Run, CompressedFramesAreClose) {
  for (const char* codec : {"mjpeg", "mpeg4"}) {
    SCOPED_TRACE(codec);
    QTemporaryDir sub(dir.path() + QStringLiteral("/XXXXXX"));
    std::vector<QImage> pics;
    for (int i = 0; i < 4; ++i) pics.push_back(SmoothPicture(96, 64, i));
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
      paths << sub.path() + QStringLiteral("/c%1.bmp").arg(i + 1, 3, 10, QLatin1Char('0'));
      ASSERT_TRUE(platform::SaveBmp24(pics[size_t(i)], paths.last()));
    }
    platform::DialogScript::Clear();
    TfmCodec fm;
    run(fm, paths[0], codec, 25);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    const QString file = sub.path() + QStringLiteral("/c.avi");
    const AviContents avi = ReadAvi(file);
    ASSERT_TRUE(avi.opened) << avi.error.toStdString();
    EXPECT_EQ(avi.codec.toStdString(), codec);
    EXPECT_EQ(avi.frameDuration100ns, 400000);
    EXPECT_EQ(avi.decodeErrors, 0);
    ASSERT_EQ(avi.frames.size(), pics.size());
    for (size_t i = 0; i < pics.size(); ++i) {
      const Diff d = Compare(avi.frames[i], pics[i]);
      EXPECT_LT(d.meanAbs, 3.0) << "frame " << i;
      EXPECT_LT(d.maxAbs, 48) << "frame " << i;
    }
    const ProbeResult probe = Probe(file);
    EXPECT_TRUE(probe.ok) << probe.stderrText.toStdString();
    EXPECT_EQ(probe.frames, 4);
    EXPECT_EQ(probe.codec.toStdString(), codec);
  }
}

// Stop keeps the frames pushed so far as a complete video, also when the compressor still
// holds some of them on its own thread (huffyuv codes on frame threads).
TEST_F(Run, StopAfterKFramesKeepsKFrames) {
  QStringList codecs{"Uncompressed"};
  if (FindCompressor(QStringLiteral("huffyuv"))) codecs << "huffyuv";
  for (const QString& codec : codecs)
    for (int k : {1, 3}) {
      SCOPED_TRACE(codec.toStdString() + " " + std::to_string(k));
      QTemporaryDir sub(dir.path() + QStringLiteral("/XXXXXX"));
      const std::vector<QImage> pics = patterns(6, 32, 24);
      for (size_t i = 0; i < pics.size(); ++i)
        ASSERT_TRUE(
            platform::SaveBmp24(pics[i], sub.path() + QStringLiteral("/f%1.bmp").arg(i + 1)));
      platform::DialogScript::Clear();
      TfmCodec fm;
      // Between two frames the run pumps the queue once: press Stop there once k are written.
      std::function<void()> watch = [&] {
        if (fm.Running() && fm.videoLogger->FramesWritten() >= k && fm.bsStop->isEnabled()) {
          fm.bsStop->click();
          EXPECT_TRUE(fm.bsStart->isEnabled());
          fm.bsStart->click();  // pressed again mid-run: must not start a second run
        } else if (!fm.stopRequested) {
          QMetaObject::invokeMethod(&fm, watch, Qt::QueuedConnection);
        }
      };
      QMetaObject::invokeMethod(&fm, watch, Qt::QueuedConnection);
      fm.picturePath = sub.path() + QStringLiteral("/f1.bmp");
      fm.language = QStringLiteral("EN");
      fm.cbCodec->setEditText(codec);
      fm.cbCodecSelect();
      fm.bsStart->click();
      EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
      const QString file = sub.path() + QStringLiteral("/f.avi");
      EXPECT_EQ(Probe(file).frames, k);
      QString errors;
      const std::vector<QImage> frames = DecodeWithFfmpeg(file, &errors);
      EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
      ASSERT_EQ(int(frames.size()), k);
      for (int i = 0; i < k; ++i)
        EXPECT_EQ(Compare(frames[size_t(i)], pics[size_t(i)]).maxAbs, 0) << "frame " << i;
      EXPECT_FALSE(QFile::exists(sub.path() + QStringLiteral("/f(2).avi")));
    }
}

TEST_F(Run, ClosingTheWindowDuringARunDoesNotEndIt) {
  const std::vector<QImage> pics = patterns(4, 16, 12);
  const QStringList paths = writeSeries(pics, "bmp");
  TfmCodec fm;
  fm.show();
  bool closedMidRun = false;
  // Closed at the first pump after a frame.
  std::function<void()> closer = [&] {
    if (fm.videoLogger->FramesWritten() == 0) {
      QMetaObject::invokeMethod(&fm, closer, Qt::QueuedConnection);
      return;
    }
    closedMidRun = fm.Running() && fm.videoLogger->FramesWritten() == 1;
    fm.close();
  };
  QMetaObject::invokeMethod(&fm, closer, Qt::QueuedConnection);
  run(fm, paths[0]);
  EXPECT_TRUE(closedMidRun);
  EXPECT_FALSE(fm.isVisible());
  EXPECT_EQ(ReadAvi(at("frame.avi")).frames.size(), pics.size());
}

TEST_F(Run, UnreadablePictureStopsWithMessageAndPlayableFile) {
  struct Case {
    const char* language;
    const char* message;
  } cases[] = {{"EN", "AVI-File couldn't be created"},
               {"DE", "AVI-Datei konnte nicht erstellt werden"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    QTemporaryDir sub(dir.path() + QStringLiteral("/XXXXXX"));
    const std::vector<QImage> pics = patterns(5, 24, 20);
    QStringList paths;
    for (size_t i = 0; i < pics.size(); ++i) {
      paths << sub.path() + QStringLiteral("/t%1.bmp").arg(i + 1, 2, 10, QLatin1Char('0'));
      ASSERT_TRUE(platform::SaveBmp24(pics[i], paths.last()));
    }
    QFile::resize(paths[2], 700);  // third picture cut short
    platform::DialogScript::Clear();
    TfmCodec fm;
    run(fm, paths[0], "Uncompressed", 25, QString::fromUtf8(c.language));
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
    const QString file = sub.path() + QStringLiteral("/t.avi");
    const AviContents avi = ReadAvi(file);
    ASSERT_TRUE(avi.opened);
    ASSERT_EQ(avi.frames.size(), 2u);
    EXPECT_EQ(Compare(avi.frames[1], pics[1]).maxAbs, 0);
    const ProbeResult probe = Probe(file);
    EXPECT_TRUE(probe.ok) << probe.stderrText.toStdString();
    EXPECT_EQ(probe.frames, 2);
  }
}

TEST_F(Run, FirstPictureNotAnImage) {
  QFile f(at("pic0001.jpg"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is not a JPEG file at all");
  f.close();
  TfmCodec fm;
  run(fm, at("pic0001.jpg"));
  EXPECT_EQ(messages(), QStringList{"AVI-File couldn't be created"});
  EXPECT_FALSE(QFile::exists(at("pic.avi")));  // no start command, so no file
}

TEST_F(Run, ExistingVideoIsNeverOverwritten) {
  writeSeries(patterns(2, 8, 8), "bmp");
  for (const char* name : {"frame.avi", "frame(2).avi"}) {
    QFile old(at(name));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
  }
  TfmCodec fm;
  run(fm, at("frame0001.bmp"));
  EXPECT_TRUE(messages().isEmpty());
  for (const char* name : {"frame.avi", "frame(2).avi"}) {
    QFile old(at(name));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep me")) << name;
  }
  EXPECT_EQ(ReadAvi(at("frame(3).avi")).frames.size(), 2u);
}

TEST_F(Run, NothingFoundEndsQuietly) {
  TfmCodec fm;
  fm.show();
  run(fm, at("none0001.bmp"));
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_FALSE(fm.isVisible());  // the run closes the window
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(Run, CompressorThatRefusesTheSizeLeavesNoFile) {
  // msvideo1 codes 4 x 4 blocks and refuses 30 x 30 frames.
  if (!FindCompressor(QStringLiteral("msvideo1"))) GTEST_SKIP() << "msvideo1 not installed";
  writeSeries(patterns(2, 30, 30), "bmp");
  for (const char* language : {"EN", "DE"}) {
    platform::DialogScript::Clear();
    TfmCodec fm;
    run(fm, at("frame0001.bmp"), "msvideo1", 25, QString::fromUtf8(language));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0], avitool::StartFailedText(QString::fromUtf8(language)));
    EXPECT_FALSE(QFile::exists(at("frame.avi")));
  }
  EXPECT_EQ(avitool::StartFailedText("DE"),
            QStringLiteral("Der AVI-Codec ist leider nicht kompatibel.\nMit der AVI-Funktion und "
                           "anderem Codec kann\n"
                           "die AVI-Datei erneut erzeugt werden."));
  EXPECT_EQ(
      avitool::StartFailedText("EN"),
      QStringLiteral(
          "The AVI-Codec isn't compatible.\nYou can retry the AVI function with another codec."));
}

TEST_F(Run, FramesOfAnotherSizeAreFittedNotCorrupt) {
  const QImage first = PatternPicture(64, 48, 1);
  const QImage narrow = PatternPicture(32, 48, 2);  // same height: drawn 1:1, bars left and right
  const QImage big = PatternPicture(128, 96, 3);    // same aspect: scaled down to fill
  ASSERT_TRUE(platform::SaveBmp24(first, at("m1.bmp")));
  ASSERT_TRUE(platform::SaveBmp24(narrow, at("m2.bmp")));
  ASSERT_TRUE(platform::SaveBmp24(big, at("m3.bmp")));
  TfmCodec fm;
  run(fm, at("m1.bmp"));
  EXPECT_TRUE(messages().isEmpty());
  const AviContents avi = ReadAvi(at("m.avi"));
  ASSERT_EQ(avi.frames.size(), 3u);
  EXPECT_EQ(avi.frames[1].size(), QSize(64, 48));
  EXPECT_EQ(Compare(avi.frames[1].copy(16, 0, 32, 48), narrow).maxAbs, 0);
  for (int y = 0; y < 48; ++y)
    for (int x : {0, 15, 48, 63})
      EXPECT_EQ(avi.frames[1].pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
  EXPECT_EQ(avi.frames[2].size(), QSize(64, 48));
  EXPECT_LT(Compare(avi.frames[2], TVLDSVideoLogger::ConformFrame(big, 64, 48)).maxAbs, 1);
  // An empty picture becomes a black frame of the video's size.
  const QImage black = TVLDSVideoLogger::ConformFrame(QImage(), 10, 6);
  EXPECT_EQ(black.size(), QSize(10, 6));
  EXPECT_EQ(black.pixel(5, 3) & 0xFFFFFF, 0u);
}

namespace {

// Makes a folder that nobody, root included, can create files in: the immutable flag
// where the file system and the rights allow it, else no write permission (which binds
// every user but root). Taken back when it goes out of scope.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const QString& path) : path_(QFile::encodeName(path)) {
    const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      int flags = 0;
      if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      }
      ::close(fd);
    }
    if (!immutable_) ::chmod(path_.constData(), 0555);
  }
  ~UnwritableFolder() {
    if (immutable_) {
      const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY);
      int flags = 0;
      if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    } else {
      ::chmod(path_.constData(), 0755);
    }
  }
  // Whether creating a file there really fails for this process.
  bool Holds() const {
    const QByteArray probe = path_ + "/probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.constData());
    return false;
  }

 private:
  QByteArray path_;
  bool immutable_ = false;
};

}  // namespace

// A folder that cannot be written is no fault of the compressor's: the run says that the
// file could not be created, for the raw writer and for a compressor alike.
TEST_F(Run, UnwritableFolderSaysTheFileCouldNotBeCreated) {
  writeSeries(patterns(2, 16, 16), "bmp");
  UnwritableFolder folder(dir.path());
  if (!folder.Holds()) GTEST_SKIP() << "no way to make a folder unwritable here";
  QStringList codecs{"Uncompressed"};
  if (FindCompressor(QStringLiteral("mjpeg"))) codecs << "mjpeg";
  for (const QString& codec : codecs) {
    for (const char* language : {"EN", "DE"}) {
      SCOPED_TRACE(codec.toStdString() + " " + language);
      platform::DialogScript::Clear();
      TfmCodec fm;
      run(fm, at("frame0001.bmp"), codec, 25, QString::fromUtf8(language));
      EXPECT_EQ(messages(), QStringList{avitool::RunFailedText(QString::fromUtf8(language))})
          << messages().join(" | ").toStdString();
      EXPECT_FALSE(fm.Running());
    }
  }
  EXPECT_FALSE(QFile::exists(at("frame.avi")));
}

// A frame that declares a picture far beyond what the tool takes, in a file of a few
// hundred bytes, is a bad frame like any unreadable one.
TEST_F(Run, FrameDeclaringAHugePictureIsABadFrame) {
  const QStringList paths = writeSeries(patterns(3, 16, 16), "jpg");
  QFile f(paths[1]);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(sof, 0);
  for (int i = 0; i < 4; ++i) bytes[sof + 5 + i] = char(0xFF);  // 65535 x 65535
  f.seek(0);
  f.write(bytes);
  f.close();
  TfmCodec fm;
  run(fm, paths[0]);
  EXPECT_EQ(messages(), QStringList{"AVI-File couldn't be created"});
  EXPECT_EQ(ReadAvi(at("frame.avi")).frames.size(), 1u);
}

// A video that cannot be written whole (here at a file-size limit) is reported, and no
// unfinished file is left, neither under the video's name nor beside it; the same run
// without the limit gives the whole video under that name.
TEST_F(Run, VideoThatCannotBeWrittenWholeLeavesNoFile) {
  const QStringList frames = writeSeries(patterns(4, 64, 48), "bmp");  // 9 KB a frame
  QStringList codecs{"Uncompressed"};
  if (FindCompressor(QStringLiteral("mjpeg"))) codecs << "mjpeg";
  for (const QString& codec : codecs) {
    SCOPED_TRACE(codec.toStdString());
    platform::DialogScript::Clear();
    {
      TfmCodec fm;
      FileSizeLimit limit(codec == "mjpeg" ? 3000 : 20000);
      ASSERT_TRUE(limit.ok());
      run(fm, frames[0], codec);
    }
    EXPECT_EQ(messages(), QStringList{avitool::RunFailedText("EN")});
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(names,
              (QStringList{"frame0001.bmp", "frame0002.bmp", "frame0003.bmp", "frame0004.bmp"}));
  }
  platform::DialogScript::Clear();
  TfmCodec fm;
  run(fm, frames[0]);
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_EQ(ReadAvi(at("frame.avi")).frames.size(), 4u);
}

namespace {

// Sets one of the logger's test hooks to a frame number while it lives (-1: off).
struct HookFrom {
  HookFrom(int& hook, int from) : hook_(hook) { hook_ = from; }
  ~HookFrom() { hook_ = -1; }
  int& hook_;
};

}  // namespace

// A compressor that fails in the middle of a run, or at its last frame, ends it with the
// run's message; the frames before make a complete video, exactly the pictures.
TEST_F(Run, CompressorFailingMidRunKeepsTheFramesBefore) {
  if (!FindCompressor(QStringLiteral("huffyuv"))) GTEST_SKIP() << "huffyuv not installed";
  const std::vector<QImage> pics = patterns(5, 32, 24);
  const QStringList paths = writeSeries(pics, "bmp");
  for (const int from : {2, 4}) {
    SCOPED_TRACE(from);
    QFile::remove(at("frame.avi"));
    platform::DialogScript::Clear();
    // The compressor fails at frame `from`.
    const HookFrom fail(TVLDSVideoLogger::FailCompressingFrom, from);
    TfmCodec fm;
    fm.picturePath = paths[0];
    fm.language = QStringLiteral("DE");
    fm.cbCodec->setEditText(QStringLiteral("huffyuv"));
    fm.cbCodecSelect();
    fm.bsStartClick();
    EXPECT_EQ(messages(), QStringList{avitool::RunFailedText("DE")});
    const ProbeResult probe = Probe(at("frame.avi"));
    EXPECT_TRUE(probe.ok) << probe.stderrText.toStdString();
    EXPECT_EQ(probe.frames, from);
    QString errors;
    const std::vector<QImage> frames = DecodeWithFfmpeg(at("frame.avi"), &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    ASSERT_EQ(int(frames.size()), from);
    for (int i = 0; i < from; ++i)
      EXPECT_EQ(Compare(frames[size_t(i)], pics[size_t(i)]).maxAbs, 0) << "frame " << i;
  }
}

// Frames that passed the trial at the start but do not decode once written: the run stops
// at the next frame once the reader has seen it, says the compressor cannot store these
// frames, and leaves no file, no hidden one either.
TEST_F(Run, WrittenFramesThatDoNotDecodeStopTheRunAndLeaveNoFile) {
  if (!FindCompressor(QStringLiteral("mjpeg"))) GTEST_SKIP() << "mjpeg not installed";
  const std::vector<QImage> pics = patterns(40, 32, 24);
  {
    TVLDSVideoLogger logger;
    logger.FileName = at("direct.avi");
    logger.VideoCompression.Enabled = true;
    logger.VideoCompression.Compressions(0).SetCompressor(QStringLiteral("mjpeg"));
    logger.Start(32, 24, 400000);
    const HookFrom blank(TVLDSVideoLogger::BlankPacketsFrom, 1);  // blanked packets from there
    // The compressor's threads hold at most 16 frames and the reader's queue 8: the reader
    // has read the second packet long before the last frame comes.
    bool stopped = false;
    for (const QImage& pic : pics) {
      try {
        logger.Write(TVLCVideoBuffer(pic));
      } catch (const TVLFrameDecodeError&) {
        stopped = true;
        break;
      }
    }
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(logger.Active());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
  // Through the window, the failure seen at the last frame or at the end.
  const QStringList frames = writeSeries(patterns(3, 32, 24), "bmp");
  for (const char* language : {"EN", "DE"}) {
    SCOPED_TRACE(language);
    platform::DialogScript::Clear();
    const HookFrom blank(TVLDSVideoLogger::BlankPacketsFrom, 2);  // blanked packets from there
    TfmCodec fm;
    run(fm, frames[0], "mjpeg", 25, QString::fromUtf8(language));
    EXPECT_EQ(messages(), QStringList{avitool::StartFailedText(QString::fromUtf8(language))});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"frame0001.bmp", "frame0002.bmp", "frame0003.bmp"}));
    EXPECT_FALSE(fm.Running());
  }
}

namespace {

// The lossless compressors offered in the box, and those typed into it that the box's
// users name most.
std::vector<QString> losslessCompressors() {
  std::vector<QString> names;
  for (const CompressorInfo& c : InstalledCompressors())
    if (!c.lossy && (c.hasDialog || c.name == "huffyuv" || c.name == "utvideo"))
      names.push_back(c.name);
  return names;
}

// Frames as small as the tests' keep one decoder up to pace: start them all, as big frames
// would, so that the frames are shared out among them.
struct AllDecoders {
  AllDecoders() { TVLReadBack::FirstDecoders = 16; }
  ~AllDecoders() { TVLReadBack::FirstDecoders = 1; }
};

}  // namespace

// A lossless compressor's video decodes, read back by the ffmpeg program, exactly to the
// pictures, smooth or busy; or the run says that the compressor cannot store them and
// leaves no file. flashsv writes busy blocks wrongly, though they decode without an error.
TEST_F(Run, LosslessVideosDecodeExactlyOrTheRunStops) {
  const AllDecoders all;
  const std::vector<QString> compressors = losslessCompressors();
  ASSERT_FALSE(compressors.empty());
  for (const bool busy : {false, true}) {
    std::vector<QImage> pics;
    for (int i = 0; i < 3; ++i)
      pics.push_back(busy ? PatternPicture(320, 240, 40 + i) : SmoothPicture(320, 240, i));
    for (const QString& codec : compressors) {
      SCOPED_TRACE(codec.toStdString() + (busy ? " busy" : " smooth"));
      QTemporaryDir sub(dir.path() + QStringLiteral("/XXXXXX"));
      QStringList names;
      for (size_t i = 0; i < pics.size(); ++i) {
        names << QStringLiteral("z%1.bmp").arg(i + 1);
        ASSERT_TRUE(platform::SaveBmp24(pics[i], sub.path() + QLatin1Char('/') + names.last()));
      }
      platform::DialogScript::Clear();
      TfmCodec fm;
      fm.picturePath = sub.path() + QStringLiteral("/z1.bmp");
      fm.language = QStringLiteral("EN");
      fm.cbCodec->setEditText(codec);
      fm.cbCodecSelect();
      fm.bsStartClick();
      if (messages().isEmpty()) {
        QString errors;
        const std::vector<QImage> frames = DecodeWithFfmpeg(sub.path() + "/z.avi", &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        ASSERT_EQ(frames.size(), pics.size());
        for (size_t i = 0; i < pics.size(); ++i)
          EXPECT_EQ(Compare(frames[i], pics[i]).maxAbs, 0) << "frame " << i;
      } else {
        EXPECT_EQ(messages(), QStringList{avitool::StartFailedText("EN")});
        EXPECT_EQ(QDir(sub.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
      }
    }
  }
}

// A lossless packet with one pixel wrong still decodes: the run stops all the same, with
// the compressor message, and leaves no file; unaltered, the same run gives its video.
TEST_F(Run, LosslessFrameThatDecodesWrongStopsTheRun) {
  // v308 and v210 store their samples as they are: an inverted byte is a wrong sample,
  // nothing else. v308 gives them back in the layout it was given, v210 its 8-bit samples
  // as 10 bits. libx264 at its best quality (the box's default) stores every sample too,
  // though its format is a lossy one; an inverted byte there decodes without an error.
  const QStringList frames = writeSeries(patterns(4, 32, 24), "bmp");
  for (const char* codec : {"v308", "v210", "libx264", "libx264rgb"}) {
    if (!FindCompressor(QString::fromUtf8(codec))) continue;
    for (const int from : {1, -1}) {
      SCOPED_TRACE(std::string(codec) + " from " + std::to_string(from));
      platform::DialogScript::Clear();
      const HookFrom flip(TVLDSVideoLogger::FlipPacketByteFrom,
                          from);  // a byte inverted per packet
      TfmCodec fm;
      fm.picturePath = frames[0];
      fm.language = QStringLiteral("DE");
      fm.cbCodec->setEditText(QString::fromUtf8(codec));
      fm.cbCodecSelect();
      fm.bsStartClick();
      if (from >= 0) {
        EXPECT_EQ(messages(), QStringList{avitool::StartFailedText("DE")});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
      } else {
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_EQ(Probe(at("frame.avi")).frames, 4);
        QFile::remove(at("frame.avi"));
      }
    }
  }
}

// The lossy compressors whose best quality (the box's default) stores every sample: their
// videos of smooth and busy frames pass the exact read-back, and the RGB one decodes, read
// back by the ffmpeg program, to the pictures themselves.
TEST_F(Run, LossyCompressorsAtTheirBestAreReadBackExactly) {
  const AllDecoders all;
  for (const bool busy : {false, true}) {
    std::vector<QImage> pics;
    for (int i = 0; i < 3; ++i)
      pics.push_back(busy ? PatternPicture(96, 64, 40 + i) : SmoothPicture(96, 64, i));
    for (const char* codec : {"libx264", "libx264rgb", "libaom-av1", "libopenjpeg"}) {
      if (!FindCompressor(QString::fromUtf8(codec))) continue;
      SCOPED_TRACE(std::string(codec) + (busy ? " busy" : " smooth"));
      QTemporaryDir sub(dir.path() + QStringLiteral("/XXXXXX"));
      for (size_t i = 0; i < pics.size(); ++i)
        ASSERT_TRUE(
            platform::SaveBmp24(pics[i], sub.path() + QStringLiteral("/z%1.bmp").arg(i + 1)));
      platform::DialogScript::Clear();
      TfmCodec fm;
      fm.picturePath = sub.path() + QStringLiteral("/z1.bmp");
      fm.language = QStringLiteral("EN");
      fm.cbCodec->setEditText(QString::fromUtf8(codec));
      fm.cbCodecSelect();
      fm.bsStartClick();
      EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
      QString errors;
      const std::vector<QImage> decoded = DecodeWithFfmpeg(sub.path() + "/z.avi", &errors);
      EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
      ASSERT_EQ(decoded.size(), pics.size());
      if (std::string(codec) == "libx264rgb") {
        for (size_t i = 0; i < pics.size(); ++i)
          EXPECT_EQ(Compare(decoded[i], pics[i]).maxAbs, 0) << "frame " << i;
      }
    }
  }
}

namespace {

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// A 7 x 5 frame of the format, its samples from `seed` (as many low bits of it as the
// format holds, up to 8), each times `scale`; `bits` flipped in the last sample of
// component `alter`.
Frame sampleFrame(AVPixelFormat format, int seed, int scale = 1, int alter = -1, int bits = 0) {
  Frame f(av_frame_alloc());
  f->format = format;
  f->width = 7;
  f->height = 5;
  if (av_frame_get_buffer(f.get(), 0) < 0) return f;
  // The writer adds its bits to what is there.
  for (AVBufferRef* b : f->buf)
    if (b) std::memset(b->data, 0, b->size);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  for (int c = 0; c < d->nb_components; ++c) {
    const bool chroma = (c == 1 || c == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    const int w = chroma ? AV_CEIL_RSHIFT(7, d->log2_chroma_w) : 7;
    const int h = chroma ? AV_CEIL_RSHIFT(5, d->log2_chroma_h) : 5;
    const int low = (1 << std::min(d->comp[c].depth, 8)) - 1;
    for (int y = 0; y < h; ++y) {
      uint16_t row[7];
      for (int x = 0; x < w; ++x)
        row[x] = uint16_t(((x * 31 + y * 17 + c * 71 + seed) & low) * scale);
      if (c == alter && y == h - 1) row[w - 1] ^= uint16_t(bits);
      av_write_image_line2(row, f->data, f->linesize, d, 0, y, c, w, 2);
    }
  }
  return f;
}

// A 7 x 5 palette frame of 16 colours; `reversed` stores them the other way round, the
// same picture; `green` changes the green of one of the colours by one.
Frame paletteFrame(bool reversed, bool green = false) {
  Frame f(av_frame_alloc());
  f->format = AV_PIX_FMT_PAL8;
  f->width = 7;
  f->height = 5;
  if (av_frame_get_buffer(f.get(), 0) < 0) return f;
  auto* palette = reinterpret_cast<uint32_t*>(f->data[1]);
  std::memset(palette, 0, AVPALETTE_SIZE);
  const auto slot = [&](int colour) { return reversed ? 15 - colour : colour; };
  for (int k = 0; k < 16; ++k) palette[slot(k)] = 0xFF000000u | uint32_t(k) * 0x00102030u;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      f->data[0][y * f->linesize[0] + x] = uint8_t(slot((x + 7 * y) % 16));
  if (green) palette[slot(34 % 16)] ^= 0x00000100u;
  return f;
}

}  // namespace

// The read-back compares samples, whatever layout the decoder hands them back in: bytes and
// bits that hold no sample (bgr0's fourth byte, the high bits of 10-bit words) never count;
// one wrong sample in any component always does, also a low bit of a deeper sample that a
// conversion to the given depth would drop.
TEST(ReadBack, ComparesSamplesNotLayouts) {
  const struct {
    AVPixelFormat given, decoded;
    int scale;             // of the decoded samples
    int junkAt, junkBits;  // a byte of the decoded picture's first row, bits holding no sample
  } pairs[] = {{AV_PIX_FMT_RGB24, AV_PIX_FMT_BGR0, 1, 3, 0xFF},
               {AV_PIX_FMT_GBRP, AV_PIX_FMT_RGB24, 1, 0, 0},
               {AV_PIX_FMT_RGB24, AV_PIX_FMT_GBRP, 1, 0, 0},
               {AV_PIX_FMT_BGR0, AV_PIX_FMT_BGR0, 1, 7, 0xFF},
               {AV_PIX_FMT_BGR24, AV_PIX_FMT_BGR24, 1, 0, 0},
               {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P10LE, 4, 1, 0xFC},
               {AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV444P10LE, 1, 13, 0xFC},
               {AV_PIX_FMT_GBRP10LE, AV_PIX_FMT_GBRP10LE, 1, 1, 0xFC},
               {AV_PIX_FMT_GBRP, AV_PIX_FMT_GBRP10LE, 4, 3, 0xFC},
               {AV_PIX_FMT_RGB555LE, AV_PIX_FMT_RGB555LE, 1, 1, 0x80},
               {AV_PIX_FMT_RGB555LE, AV_PIX_FMT_BGR555LE, 1, 1, 0x80},
               {AV_PIX_FMT_GBRP10LE, AV_PIX_FMT_GBRP10BE, 1, 0, 0xFC},
               {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, 1, 0, 0},
               {AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV411P, 1, 0, 0},
               {AV_PIX_FMT_YUVA444P, AV_PIX_FMT_YUVA444P, 1, 0, 0}};
  for (const auto& c : pairs) {
    SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.given)) + " / " +
                 av_get_pix_fmt_name(c.decoded));
    const Frame a = sampleFrame(c.given, 3);
    const Frame b = sampleFrame(c.decoded, 3, c.scale);
    b->data[0][c.junkAt] |= uint8_t(c.junkBits);
    EXPECT_TRUE(TVLReadBack::SamePictures(a.get(), b.get()));
    const int components = av_pix_fmt_desc_get(c.decoded)->nb_components;
    for (int comp = 0; comp < components; ++comp) {
      SCOPED_TRACE(comp);
      EXPECT_FALSE(TVLReadBack::SamePictures(
          a.get(), sampleFrame(c.decoded, 3, c.scale, comp, c.scale).get()));
      if (c.scale > 1) {
        EXPECT_FALSE(
            TVLReadBack::SamePictures(a.get(), sampleFrame(c.decoded, 3, c.scale, comp, 1).get()));
      }
    }
  }
  // Other samples altogether.
  EXPECT_FALSE(TVLReadBack::SamePictures(sampleFrame(AV_PIX_FMT_YUV420P, 1).get(),
                                         sampleFrame(AV_PIX_FMT_YUV444P, 1).get()));
  // A palette by its colours, each of its bytes.
  EXPECT_TRUE(TVLReadBack::SamePictures(paletteFrame(false).get(), paletteFrame(true).get()));
  EXPECT_FALSE(
      TVLReadBack::SamePictures(paletteFrame(false).get(), paletteFrame(true, true).get()));
}

// Videos of several key-frame groups: each group may be read back by another decoder, and
// every frame of every group still comes back, whether the compressor codes from earlier
// frames or not.
TEST_F(Run, VideosOfManyKeyFrameGroupsAreReadBackWhole) {
  const AllDecoders all;
  for (const char* codec : {"mpeg4", "libx264", "ffv1", "png", "mjpeg"}) {
    SCOPED_TRACE(codec);
    if (!FindCompressor(QString::fromUtf8(codec))) continue;
    const QString file = at(QStringLiteral("%1.avi").arg(codec));
    TVLDSVideoLogger logger;
    logger.FileName = file;
    logger.VideoCompression.Enabled = true;
    TVLDSVideoCompressionItem& item = logger.VideoCompression.Compressions(0);
    item.SetCompressor(QString::fromUtf8(codec));
    item.KeyFrameRate = 3;
    logger.Start(64, 48, 400000);
    for (int i = 0; i < 20; ++i) logger.Write(TVLCVideoBuffer(SmoothPicture(64, 48, i)));
    EXPECT_NO_THROW(logger.Stop());
    const ProbeResult probe = Probe(file);
    EXPECT_TRUE(probe.ok) << probe.stderrText.toStdString();
    EXPECT_EQ(probe.frames, 20);
  }
}

// A blank packet in a long key-frame group stops the run and leaves no file, for
// compressors that code from earlier frames as for those that do not, whichever of the
// decoder's own threads finds it; undamaged, the same run gives its whole video.
TEST_F(Run, DamagedFrameInALongGroupStopsTheRun) {
  const AllDecoders all;
  for (const char* codec : {"mpeg4", "libx264", "ffv1", "mjpeg"}) {
    if (!FindCompressor(QString::fromUtf8(codec))) continue;
    for (const int from : {7, -1}) {
      SCOPED_TRACE(std::string(codec) + " from " + std::to_string(from));
      QTemporaryDir sub(dir.path() + QStringLiteral("/XXXXXX"));
      const HookFrom blank(TVLDSVideoLogger::BlankPacketsFrom, from);  // blanked packets from there
      TVLDSVideoLogger logger;
      logger.FileName = sub.path() + QStringLiteral("/v.avi");
      logger.VideoCompression.Enabled = true;
      TVLDSVideoCompressionItem& item = logger.VideoCompression.Compressions(0);
      item.SetCompressor(QString::fromUtf8(codec));
      item.KeyFrameRate = 30;
      logger.Start(320, 240, 400000);
      bool stopped = false;
      try {
        for (int i = 0; i < 30; ++i) logger.Write(TVLCVideoBuffer(PatternPicture(320, 240, i)));
        logger.Stop();
      } catch (const TVLFrameDecodeError&) {
        stopped = true;
      }
      EXPECT_EQ(stopped, from >= 0);
      EXPECT_FALSE(logger.Active());
      if (stopped)
        EXPECT_TRUE(QDir(sub.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
      else
        EXPECT_EQ(Probe(logger.FileName).frames, 30);
    }
  }
}
