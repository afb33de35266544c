// Saving the picture as BMP or JPEG, the file-ending rule, failed writes, and the
// clipboard copy.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <optional>
#include <sys/stat.h>

#include "Color.h"
#include "FileSizeLimit.h"
#include "Framezeichnung.h"
#include "ImageFiles.h"
#include "Main.h"
#include "Maker_kl.h"
#include "OtherUser.h"
#include "ProgramFixture.h"
#include "StringTable.h"

namespace {

// What the first bytes of a file show it to be; None also covers a file that is missing or
// unreadable.
enum class Kind { None, Bmp, Jpeg };

Kind KindOfFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return Kind::None;
  const QByteArray head = f.read(3);
  if (head.startsWith("BM")) return Kind::Bmp;
  // A JPEG starts with the start-of-image marker FF D8, and the next marker begins with FF again.
  if (head == QByteArray("\xFF\xD8\xFF", 3)) return Kind::Jpeg;
  return Kind::None;
}

QByteArray Contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A smooth picture: JPEG's error on it stays small and easy to bound.
QImage Gradient(int w, int h) {
  // x*255/(w-1) runs from 0 at the left edge to 255 at the right, so w and h must be at least 2.
  // For 64 x 48, blue stays between 128-11 and 128+15.
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 128 + (x - y) / 4));
  return img;
}

class PictureSaveTest : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    Start();
    platform::DialogScript::Clear();
    // Each test saves into its own subfolder of the fixture's temporary folder, so FilesInDir sees
    // only what that test wrote.
    dir_ = tempDir_.path() + "/bilder";
    ASSERT_TRUE(QDir().mkpath(dir_));
  }

  // Sets the window's image and the picture size together, so the saved file takes its width and
  // height from the new image.
  static void SetPicture(const QImage& image) {
    fmMain->frZeichnung1->imgZeichnung->SetImage(image);
    Forge.SetPictureWidth(image.width());
    Forge.SetPictureHeight(image.height());
  }
  static const QImage& Picture() { return fmMain->frZeichnung1->imgZeichnung->Image(); }

  // Saves through the command, answering its file dialog with path.
  static void SaveAs(const QString& path) {
    platform::DialogScript::PushFile(path);
    fmMain->SavePictureClick();
  }

  QStringList FilesInDir() const {
    // Hidden and system entries are listed too, so a leftover temporary file starting with a dot
    // still shows up.
    return QDir(dir_).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }

  QString dir_;
};

// For each language, a filename set beforehand is not what the dialog offers: it suggests the
// program's default name. With nothing queued the dialog answers Cancel, so no message and no file
// follow.
TEST_F(PictureSaveTest, DialogOffersFraktalWithTheFilterTitleAndOverwritePrompt) {
  for (bool english : {false, true}) {
    platform::DialogScript::Clear();
    (english ? fmMain->sEnglisch : fmMain->sDeutsch)->trigger();
    fmMain->diaSavePicture->FileName = "anderes";
    fmMain->SavePictureClick();  // nothing queued: Cancel
    ASSERT_EQ(platform::DialogScript::Shown().size(), 1u);
    const platform::FileRequest& r = platform::DialogScript::Shown()[0].file;
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.fileName, english ? "fractal" : "fraktal");
    EXPECT_EQ(r.defaultExt, "bmp");
    EXPECT_TRUE(r.overwritePrompt);
    EXPECT_EQ(r.title, english ? "Save picture as..." : "Bild speichern unter...");
    EXPECT_EQ(r.filter, english ? "Bitmaps (*.bmp);;JPEG-Imagefile (*.jpg)"
                                : "Bitmaps (*.bmp);;JPEG-Grafikdatei (*.jpg)");
    EXPECT_TRUE(MessageTexts().isEmpty());
    EXPECT_TRUE(FilesInDir().isEmpty());
  }
}

// Only an all-lower-case or all-upper-case .bmp, .jpg or .jpeg ending is accepted. Mixed case such
// as .Jpg, or another ending, writes nothing and shows the invalid-name message.
TEST_F(PictureSaveTest, TheLastFourCharactersChooseTheFormat) {
  struct Case {
    const char* name;
    Kind kind;
  };
  // clang-format off
    const Case cases[] = {
        {"bild.bmp", Kind::Bmp},   {"bild.BMP", Kind::Bmp},   {"bild.jpg", Kind::Jpeg},  {"bild.JPG", Kind::Jpeg},
        {"bild.jpeg", Kind::Jpeg}, {"bild.JPEG", Kind::Jpeg}, {"bild.Jpg", Kind::None},  {"bild.png", Kind::None},
        {"bild.Bmp", Kind::None},  {"bild.bMP", Kind::None},  {"bild.Jpeg", Kind::None}, {"bmp", Kind::Bmp},
    };
  // clang-format on
  const QString invalid = LoadStr(1720);
  for (const Case& c : cases) {
    platform::DialogScript::Clear();
    const QString path = dir_ + "/" + c.name;
    // Removing first keeps a file from an earlier run from passing for a new one.
    QFile::remove(path);
    SaveAs(path);
    // "bmp" alone gets the default extension from the dialog.
    const QString written = QFileInfo::exists(path) ? path : path + ".bmp";
    EXPECT_EQ(KindOfFile(written), c.kind) << c.name;
    EXPECT_EQ(MessageTexts(), c.kind == Kind::None ? QStringList{invalid} : QStringList())
        << c.name;
  }
  // Nothing else appeared in the folder, no temporary file either.
  QStringList expected;
  for (const Case& c : cases)
    if (c.kind != Kind::None)
      expected << (QString(c.name) == "bmp" ? QString("bmp.bmp") : QString(c.name));
  expected.sort();
  QStringList files = FilesInDir();
  files.sort();
  EXPECT_EQ(files, expected);
}

TEST_F(PictureSaveTest, BmpOfThreeByTwoIsByteExact) {
  QImage img(3, 2, QImage::Format_RGB32);
  const QRgb px[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                         {qRgb(1, 2, 3), qRgb(250, 251, 252), qRgb(0x10, 0x20, 0x30)}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) img.setPixel(x, y, px[y][x]);
  SetPicture(img);
  const QString path = dir_ + "/klein.bmp";
  SaveAs(path);
  ASSERT_TRUE(MessageTexts().isEmpty());

  // The expected file is built by hand: a 14-byte file header and a 40-byte info header make 54,
  // then two rows of 12 bytes, 78 bytes in all.
  QByteArray want;
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) want.append(char((v >> (8 * i)) & 0xFF));
  };
  const uint32_t rowBytes = 12;  // 9 bytes of pixels, padded to a multiple of 4
  want.append("BM");
  le(54 + 2 * rowBytes, 4);
  le(0, 4);
  // Offset of the pixel data (54), then the info header size (40), width 3, height 2, 1 plane, 24
  // bits per pixel, no compression (0), image size 24, and four zero fields for resolution and
  // colour counts.
  le(54, 4);
  le(40, 4);
  le(3, 4);
  le(2, 4);  // positive height: bottom-up
  le(1, 2);
  le(24, 2);
  le(0, 4);
  le(2 * rowBytes, 4);
  le(0, 4);
  le(0, 4);
  le(0, 4);
  le(0, 4);
  // Rows are stored bottom row first, each pixel as blue, green, red, and each 9-byte row is
  // padded with 3 zero bytes to 12.
  for (int y = 1; y >= 0; --y) {
    for (int x = 0; x < 3; ++x) {
      want.append(char(qBlue(px[y][x])));
      want.append(char(qGreen(px[y][x])));
      want.append(char(qRed(px[y][x])));
    }
    want.append(QByteArray(3, '\0'));
  }
  const QByteArray got = Contents(path);
  ASSERT_EQ(got.size(), want.size());
  for (int i = 0; i < want.size(); ++i)
    EXPECT_EQ(uint8_t(got[i]), uint8_t(want[i])) << "byte " << i;

  // Qt reading the file back must give the same pixels, beyond the exact bytes checked above.
  QImage back(path);
  ASSERT_FALSE(back.isNull());
  EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), img);
}

// An outside decoder has to accept both files and report a size of 37 x 21; the test is skipped
// when ffprobe is not on the PATH.
TEST_F(PictureSaveTest, SavedFilesAreReadByOtherPrograms) {
  const QString probe = QStandardPaths::findExecutable("ffprobe");
  if (probe.isEmpty()) GTEST_SKIP() << "ffprobe is not installed";
  SetPicture(Gradient(37, 21));
  struct Case {
    const char* name;
    const char* codec;
  };
  // clang-format off
    for (const Case& c : {Case{"bild.bmp", "bmp"}, Case{"bild.jpg", "mjpeg"}}) {
        const QString path = dir_ + "/" + c.name;
        SaveAs(path);
        QProcess p;
        p.start(probe, {"-v", "error", "-show_entries", "stream=codec_name,width,height,pix_fmt", "-of",
                        "default=noprint_wrappers=1", path});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << c.name;
        EXPECT_TRUE(out.contains(QString("codec_name=") + c.codec)) << c.name << ": " << out.toStdString();
        EXPECT_TRUE(out.contains("width=37") && out.contains("height=21")) << c.name << ": " << out.toStdString();
        if (QString(c.codec) == "bmp") {
            // bgr24 is the pixel format ffprobe reports for an uncompressed 24-bit BMP.
            EXPECT_TRUE(out.contains("pix_fmt=bgr24")) << out.toStdString();
        }
    }
  // clang-format on
}

// The JPEG is decoded and compared with the picture: the root mean square error over all channels
// must stay below 2, and no single channel may be off by more than 12.
TEST_F(PictureSaveTest, JpegDecodesToThePictureAtQuality90) {
  SetPicture(Gradient(64, 48));
  const QString path = dir_ + "/bild.JPEG";
  SaveAs(path);
  ASSERT_EQ(KindOfFile(path), Kind::Jpeg);

  QImage back;
  ASSERT_TRUE(platform::LoadJpeg(path, back));
  ASSERT_EQ(back.size(), Picture().size());
  double squares = 0;
  int worst = 0;
  for (int y = 0; y < back.height(); ++y)
    for (int x = 0; x < back.width(); ++x) {
      const QRgb a = back.pixel(x, y), b = Picture().pixel(x, y);
      for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
        squares += d * d;
        worst = std::max(worst, std::abs(d));
      }
    }
  // The mean runs over every channel sample, 3 x 64 x 48 = 9216 for this picture.
  const double rms = std::sqrt(squares / (3.0 * back.width() * back.height()));
  EXPECT_LT(rms, 2.0);
  EXPECT_LE(worst, 12);

  // The luminance table is the standard one scaled for quality 90 (to 20 %).
  const QByteArray data = Contents(path);
  // The first FF DB marker starts a quantisation table. Skipping the 2 marker bytes and the 2
  // length bytes reaches its precision and table-number byte.
  const int dqt = data.indexOf(QByteArray("\xFF\xDB", 2));
  ASSERT_GE(dqt, 0);
  const uint8_t* q = reinterpret_cast<const uint8_t*>(data.constData()) + dqt + 4;
  ASSERT_EQ(q[0] & 0xF0, 0);  // 8-bit entries
  ASSERT_EQ(q[0] & 0x0F, 0);  // table 0: luminance
  // The standard luminance table's first entries in zig-zag order: 16, 11, 12, 14, 12, 10.
  const int standard[] = {16, 11, 12, 14, 12, 10};
  // Each entry is scaled to 20 percent and rounded: 16 x 20 + 50 = 370, and 370 / 100 = 3; 11
  // gives 2.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q[1 + i], (standard[i] * 20 + 50) / 100) << i;
}

// Saving over an existing file keeps its mode of 0640, a new file gets 0666 less the umask, and
// saving through a symlink writes the file it points to and leaves the link a link.
TEST_F(PictureSaveTest, ReplacingKeepsTheModeAndALinkStaysALink) {
  SetPicture(Gradient(10, 10));
  const QString path = dir_ + "/alt.bmp";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  SaveAs(path);
  EXPECT_TRUE(MessageTexts().isEmpty());
  EXPECT_EQ(KindOfFile(path), Kind::Bmp);
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A new file gets the usual mode.
  const QString fresh = dir_ + "/neu.jpg";
  SaveAs(fresh);
  // umask can only be read by setting it, so it is set to 0 and the old value put straight back.
  // With a mask of 022 a new file should have mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);

  const QString link = dir_ + "/link.bmp";
  ASSERT_TRUE(QFile::link(path, link));
  SetPicture(Gradient(20, 5));
  SaveAs(link);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  QImage back;
  ASSERT_TRUE(platform::LoadBmp(path, back));
  EXPECT_EQ(back, Picture());
}

// Two kinds of failed write: a path below a plain file, where no file can be created, and a size
// limit reached partway through. Either way the matching message appears, Computing is cleared,
// and an existing file keeps its old bytes.
TEST_F(PictureSaveTest, AFailedWriteReportsClearsComputingAndKeepsTheOldFile) {
  // A file stands where the folder should be: no one, root included, writes below it.
  QFile blocker(dir_ + "/keinordner");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  struct Case {
    const char* name;
    bool midWrite;  // the disk fills up while the picture is written
    int message;
  };
  const Case cases[] = {
      {"keinordner/bild.bmp", false, 1710},
      {"keinordner/bild.jpg", false, 1700},
      {"voll.bmp", true, 1710},
      {"voll.JPEG", true, 1700},
  };
  SetPicture(Gradient(200, 150));  // far larger than the limit below
  for (const Case& c : cases) {
    platform::DialogScript::Clear();
    const QString path = dir_ + "/" + c.name;
    const QByteArray old("an old file that must survive");
    if (c.midWrite) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(old);
    }
    Computing = true;
    {
      // The limit is built only for the mid-write cases and exists only inside this block around
      // the save, so the later reads of the file run without it.
      std::optional<FileSizeLimit> limit;
      if (c.midWrite) {
        limit.emplace(1000);
        ASSERT_TRUE(limit->ok());
      }
      SaveAs(path);
    }
    EXPECT_EQ(MessageTexts(), QStringList{LoadStr(c.message)}) << c.name;
    EXPECT_FALSE(Computing) << c.name;
    if (c.midWrite)
      EXPECT_EQ(Contents(path), old) << c.name;
    else
      EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
  }
  // No temporary file is left behind.
  QStringList files = FilesInDir();
  files.sort();
  // Only the blocker and the two old files remain, so no partial or temporary file was left
  // behind.
  EXPECT_EQ(files, (QStringList{"keinordner", "voll.JPEG", "voll.bmp"}));
}

// A picture the user may write, in a folder the user may not (shared, or sticky and
// another's), is saved over in place; a picture the user may not write there still fails
// with the message, and so does one past the file-size limit, which leaves the old file
// byte for byte. The user is nobody when the test runs as root.
TEST_F(PictureSaveTest, SavingIntoAFolderTheUserMayNotWrite) {
  struct Case {
    const char* name;
    mode_t folder;
    mode_t file;              // the user's old file under the name
    Kind kind;                // what is there afterwards
    int message;              // 0: none
    rlim_t limit = 0;         // a file-size limit while saving, 0: none
    bool othersFile = false;  // the file is another's (root's), the user may write it
  };
  // The picture takes more than 3000 bytes as BMP and 600 as JPEG, the old file less.
  const Case cases[] = {
      {"alt.bmp", 0555, 0644, Kind::Bmp, 0},
      {"alt.jpg", 01555, 0600, Kind::Jpeg, 0},
      {"nur-lesen.bmp", 0555, 0444, Kind::None, 1710},
      {"gross.bmp", 0555, 0644, Kind::None, 1710, 1000},
      {"gross.jpg", 01555, 0600, Kind::None, 1700, 300},
      {"fremd.bmp", 01777, 0666, Kind::None, 1710, 1000, true},
  };
  SetPicture(Gradient(40, 30));
  const QByteArray old("an old file");
  // 0755 lets the other user pass through the temporary folder to the subfolders below it.
  ASSERT_EQ(::chmod(QFile::encodeName(tempDir_.path()).constData(), 0755), 0);
  QStringList notRun;
  for (const Case& c : cases) {
    // A case needing a file left with its first owner is noted and skipped, and is reported once
    // at the end instead of failing.
    if (c.othersFile && !OtherUser::IsNobody()) {
      notRun << c.name;
      continue;
    }
    platform::DialogScript::Clear();
    const QString dir = tempDir_.path() + "/geteilt-" + c.name;
    const QString path = dir + "/" + c.name;
    ASSERT_TRUE(QDir().mkpath(dir));
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(old);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.file), 0);
    // Except in the othersFile case, the old file is given to the user the save will run as, so
    // that user owns the file but not the folder.
    if (!c.othersFile) {
      ASSERT_EQ(::chown(QFile::encodeName(path).constData(), OtherUser::Uid(), OtherUser::Gid()),
                0);
    }
    // The folder is locked only after the old file has been written and given away, because 0555
    // and 01555 leave no write permission on the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.folder), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    {
      // The user switch and the size limit last only for the SaveAs call; the checks below run as
      // the original user.
      OtherUser user;
      ASSERT_TRUE(user.ok()) << "could not become nobody";
      std::optional<FileSizeLimit> limit;
      if (c.limit) limit.emplace(c.limit);
      SaveAs(path);
    }
    EXPECT_EQ(MessageTexts(), c.message ? QStringList{LoadStr(c.message)} : QStringList())
        << c.name;
    EXPECT_EQ(KindOfFile(path), c.kind) << c.name;
    if (c.kind == Kind::None) {
      EXPECT_EQ(Contents(path), old) << c.name;
    }
    if (c.kind == Kind::Bmp) {
      QImage back;
      ASSERT_TRUE(platform::LoadBmp(path, back));
      EXPECT_EQ(back, Picture()) << c.name;
    }
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
    // The same inode and mode show the file was written in place rather than replaced by a new
    // file, which a folder without write permission would refuse.
    EXPECT_EQ(now.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(now.st_mode & 07777, c.file) << c.name;
    // No temporary or backup entry may remain next to the file.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{c.name})
        << c.name;
    // Without root the temporary folder could not be removed otherwise.
    ::chmod(QFile::encodeName(dir).constData(), 0755);
  }
  if (!notRun.isEmpty())
    GTEST_SKIP() << "only root can give a file to another user: "
                 << notRun.join("; ").toStdString();
}

TEST_F(PictureSaveTest, SavingNeedsNoHistoryStepAndLeavesThePicture) {
  // copy() takes the pixels as they are now, apart from the reference Picture() returns, so the
  // comparison at the end sees any change made by saving.
  const QImage before = Picture().copy();
  const qint32 counter = fmMain->UndoCounter;
  SaveAs(dir_ + "/bild.bmp");
  SaveAs(dir_ + "/bild.jpg");
  EXPECT_EQ(fmMain->UndoCounter, counter);
  EXPECT_EQ(Picture(), before);
}

TEST_F(PictureSaveTest, ClipboardReceivesThePicture) {
  SetPicture(Gradient(33, 17));
  const qint32 counter = fmMain->UndoCounter;
  // Clearing first keeps an image left on the clipboard by earlier code from passing the check.
  QGuiApplication::clipboard()->clear();
  fmMain->bCopyClipboard->trigger();
  const QImage got = QGuiApplication::clipboard()->image();
  ASSERT_FALSE(got.isNull());
  // The clipboard may return another pixel format, so it is converted before the pixels are
  // compared.
  EXPECT_EQ(got.convertToFormat(QImage::Format_RGB32), Picture());
  EXPECT_EQ(fmMain->UndoCounter, counter);
  EXPECT_TRUE(platform::DialogScript::Shown().empty());
}

}  // namespace
