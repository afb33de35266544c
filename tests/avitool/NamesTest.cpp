// The text rules: command line, prefix, AVI name, frame search, preview, frame period.
#include "AviNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace avitool;

namespace {

void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("x");
}

}  // namespace

TEST(ParamLine, SplitsAtTheLastBar) {
  struct Case {
    const char* line;
    const char* picture;
    const char* language;
    // clang-format off
  } cases[] = {
      {"/v/frame0001.bmp|DE", "/v/frame0001.bmp", "DE"},
      {"/v/frame.bmp|EN", "/v/frame.bmp", "EN"},
      {"|DE", "", "DE"},
      {"DE", "", "DE"},             // no bar: all of it is the language code
      {"", "", ""},
      {"/a|b/c|d.bmp|FR", "/a|b/c|d.bmp", "FR"},  // earlier bars stay in the path
      {"\"/my dir/f.bmp\"|de", "\"/my dir/f.bmp\"", "de"},  // quotes are kept
      {"/v/f.bmp|", "/v/f.bmp", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    QString picture = QStringLiteral("junk"), language = QStringLiteral("junk");
    SplitParamLine(QString::fromUtf8(c.line), picture, language);
    EXPECT_EQ(picture.toStdString(), c.picture) << c.line;
    EXPECT_EQ(language.toStdString(), c.language) << c.line;
  }
}

TEST(FramePrefix, StemAndTrailingDigits) {
  struct Case {
    const char* path;
    const char* stem;
    const char* prefix;
    // clang-format off
  } cases[] = {
      {"/v/frame0007.bmp", "/v/frame0007", "/v/frame"},
      {"/v/frame.bmp", "/v/frame", "/v/frame"},
      {"video1.bmp", "video1", "video"},
      {"/my.dir/frame", "/my", "/my"},        // the "." of the folder counts
      {"/v/0001.bmp", "/v/0001", "/v/"},       // all digits: the folder itself
      {"0001.bmp", "0001", ""},                // relative all digits: empty prefix
      {"/v/frame", "", ""},                    // no "." at all
      {"/v/a.b.0012.jpeg", "/v/a.b.0012", "/v/a.b."},
      {"/v/f\u0663\u0661.bmp", "/v/f\u0663\u0661", "/v/f\u0663\u0661"},  // only ASCII digits go
  };
  // clang-format on
  for (const Case& c : cases) {
    const QString stem = StemOf(QString::fromUtf8(c.path));
    EXPECT_EQ(stem.toStdString(), c.stem) << c.path;
    EXPECT_EQ(FramePrefixOf(stem).toStdString(), c.prefix) << c.path;
  }
}

TEST(AviName, FirstFreeNameSkipsTwoAndUp) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString prefix = dir.path() + QStringLiteral("/frame");
  EXPECT_EQ(FreeAviName(prefix), prefix + QStringLiteral(".avi"));
  touch(prefix + QStringLiteral(".avi"));
  EXPECT_EQ(FreeAviName(prefix), prefix + QStringLiteral("(2).avi"));  // never "(1)"
  touch(prefix + QStringLiteral("(2).avi"));
  EXPECT_EQ(FreeAviName(prefix), prefix + QStringLiteral("(3).avi"));
  // A dangling link or a folder holds a name too: nothing is written through them.
  ASSERT_TRUE(
      QFile::link(dir.path() + QStringLiteral("/nowhere"), prefix + QStringLiteral("(3).avi")));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("frame(4).avi")));
  EXPECT_EQ(FreeAviName(prefix), prefix + QStringLiteral("(5).avi"));
  // The all-digit case: the folder plus ".avi".
  EXPECT_EQ(FreeAviName(dir.path() + QStringLiteral("/")), dir.path() + QStringLiteral("/.avi"));
}

TEST(AviName, ExtensionOfListedNames) {
  EXPECT_EQ(ExtensionOf(QStringLiteral("frame0001.BMP")), QStringLiteral(".bmp"));
  EXPECT_EQ(ExtensionOf(QStringLiteral("a.b.JpEg")), QStringLiteral(".jpeg"));
  EXPECT_EQ(ExtensionOf(QStringLiteral("framejpg")), QStringLiteral("framejpg"));
  EXPECT_EQ(DirectoryPart(QStringLiteral("/v/frame*.bmp")), QStringLiteral("/v/"));
  EXPECT_EQ(DirectoryPart(QStringLiteral("frame*.bmp")), QString());
}

class Search : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString at(const char* name) const {
    return dir.path() + QLatin1Char('/') + QString::fromUtf8(name);
  }
  void make(std::initializer_list<const char*> names) {
    for (const char* n : names) touch(at(n));
  }
  QTemporaryDir dir;
};

TEST_F(Search, BitmapsBeforeJpgBeforeJpeg) {
  make({"frame0002.jpg", "frame0001.jpeg", "frame0003.bmp", "frame0001.bmp", "FRAME0002.BMP",
        "frame_old.bmp", "other0001.bmp", ".frame0009.bmp"});
  FrameSearch s = SearchFrames(at("frame"));
  EXPECT_EQ(s.pattern, at("frame*.bmp"));
  EXPECT_EQ(s.directory, dir.path() + QLatin1Char('/'));
  // Ascending by name; case ignored when matching; hidden files and other prefixes left out.
  EXPECT_EQ(s.names,
            (QStringList{"FRAME0002.BMP", "frame0001.bmp", "frame0003.bmp", "frame_old.bmp"}));

  QFile::remove(at("frame0003.bmp"));
  QFile::remove(at("frame0001.bmp"));
  QFile::remove(at("FRAME0002.BMP"));
  QFile::remove(at("frame_old.bmp"));
  s = SearchFrames(at("frame"));
  EXPECT_EQ(s.pattern, at("frame*jpg"));
  EXPECT_EQ(s.names, QStringList{"frame0002.jpg"});  // "*jpg" takes no ".jpeg"

  QFile::remove(at("frame0002.jpg"));
  s = SearchFrames(at("frame"));
  EXPECT_EQ(s.pattern, at("frame*jpeg"));
  EXPECT_EQ(s.names, QStringList{"frame0001.jpeg"});

  QFile::remove(at("frame0001.jpeg"));
  s = SearchFrames(at("frame"));
  EXPECT_TRUE(s.pattern.isEmpty());
  EXPECT_TRUE(s.names.isEmpty());
}

TEST_F(Search, NamesThatAreNoPicturesAreLeftOut) {
  make({"framejpg", "frame0001.jpg", "frame0002.xjpg"});
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("frame9.jpg")));  // a folder is no picture
  const FrameSearch s = SearchFrames(at("frame"));
  EXPECT_EQ(s.pattern, at("frame*jpg"));
  EXPECT_EQ(s.names, QStringList{"frame0001.jpg"});
}

TEST_F(Search, PrefixIsLiteralAndDigitsOnlyTakesTheFolder) {
  make({"a*0001.bmp", "ab0001.bmp", "0001.bmp", "0002.bmp"});
  EXPECT_EQ(SearchFrames(at("a*")).names, QStringList{"a*0001.bmp"});
  // "0001.bmp" in the folder: prefix is the folder, every BMP is taken.
  const QString prefix = FramePrefixOf(StemOf(at("0001.bmp")));
  EXPECT_EQ(prefix, dir.path() + QLatin1Char('/'));
  EXPECT_EQ(SearchFrames(prefix).names,
            (QStringList{"0001.bmp", "0002.bmp", "a*0001.bmp", "ab0001.bmp"}));
  // A relative all-digit name searches the working directory.
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const FrameSearch rel = SearchFrames(FramePrefixOf(StemOf(QStringLiteral("0001.bmp"))));
  QDir::setCurrent(old);
  EXPECT_EQ(rel.pattern, QStringLiteral("*.bmp"));
  EXPECT_EQ(rel.directory, QString());
  EXPECT_EQ(rel.names.size(), 4);
}

TEST(Preview, ReducedNeverEnlargedAndCentred) {
  struct Case {
    int w, h;
    QRect expected;
    // clang-format off
  } cases[] = {
      {640, 480, QRect(0, 0, 320, 240)},   {2560, 1600, QRect(0, 20, 320, 200)},
      {100, 100, QRect(110, 70, 100, 100)}, {400, 100, QRect(0, 80, 320, 80)},
      {320, 240, QRect(0, 0, 320, 240)},   {100, 1000, QRect(148, 0, 24, 240)},
      {321, 1, QRect(0, 119, 320, 1)},      // 0.997 + 0.5 gives 1; (240 - 1) / 2 truncates
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(PreviewRect(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(FramePeriod, TenMillionOverRate) {
  const std::pair<int, int32_t> cases[] = {
      {1, 10000000}, {3, 3333333}, {25, 400000}, {100, 100000}, {7, 1428571}};
  for (auto [fps, period] : cases) EXPECT_EQ(FramePeriodFor(fps), period) << fps;
}
