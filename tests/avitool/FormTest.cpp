// The tool window: layout state after construction, the command line, the frame rate,
// and the compressor choice with its settings dialog.
#include "Application.h"
#include "AviNames.h"
#include "AviTestSupport.h"
#include "Codecform.h"
#include "Dialogs.h"
#include "ImageFiles.h"
#include "Splashform.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::ShownDialog;
using platform::DialogScript::Shown;

namespace {

class Form : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DialogScript::Clear();
    TVLDSVideoCompressionItem::DialogRunner = nullptr;
  }
  void TearDown() override {
    TVLDSVideoCompressionItem::DialogRunner = nullptr;
    ParamLine.clear();
  }
  // Shows the window as the program does; its show handler runs from the event loop.
  static void showAndSettle(TfmCodec& fm) {
    fm.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  static int itemIndex(TfmCodec& fm, const char* name) {
    return fm.cbCodec->findText(QString::fromUtf8(name));
  }
  static void select(TfmCodec& fm, int index) {
    fm.cbCodec->setCurrentIndex(index);
    emit fm.cbCodec->activated(index);
  }
};

}  // namespace

TEST_F(Form, ConstructedState) {
  TfmCodec fm;
  EXPECT_EQ(fm.windowTitle(), QStringLiteral("ZINTOREK"));
  EXPECT_EQ(fm.size(), QSize(320, 442));
  EXPECT_EQ(platform::Application::Title(), QStringLiteral("Video compressor"));
  EXPECT_EQ(fm.framePeriod, 400000);
  EXPECT_EQ(fm.tbFrame->value(), 25);
  EXPECT_EQ(fm.bfFrameCout->text(), QStringLiteral("25"));
  EXPECT_FALSE(fm.stopRequested);
  EXPECT_TRUE(fm.picturePath.isEmpty());
  EXPECT_TRUE(fm.bsStart->isEnabled());
  EXPECT_FALSE(fm.bsStop->isEnabled());
  EXPECT_EQ(fm.imgVideo->geometry(), QRect(0, 0, 320, 240));
  EXPECT_EQ(fm.PreviewPicture().size(), QSize(320, 240));
  EXPECT_EQ(fm.bsStart->geometry(), QRect(37, 394, 115, 25));

  // "Uncompressed" first, then the installed compressors that have settings, in list order.
  ASSERT_GE(fm.cbCodec->count(), 3);
  EXPECT_EQ(fm.cbCodec->itemText(0), QStringLiteral("Uncompressed"));
  EXPECT_EQ(fm.cbCodec->currentText(), QStringLiteral("Uncompressed"));
  EXPECT_GE(itemIndex(fm, "mjpeg"), 1);
  EXPECT_GE(itemIndex(fm, "mpeg4"), 1);
  EXPECT_EQ(itemIndex(fm, "rawvideo"), -1);  // nothing to set: not offered
  EXPECT_EQ(itemIndex(fm, "huffyuv"), -1);
  EXPECT_EQ(itemIndex(fm, "h264_vaapi"), -1);  // listed by the muxer, cannot run here
  EXPECT_EQ(itemIndex(fm, "libsvtav1"), -1);
  QStringList listed;
  fm.videoLogger->VideoCompression.GetCompressorList(listed);
  int last = -1;
  for (int i = 1; i < fm.cbCodec->count(); ++i) {
    const int at = int(listed.indexOf(fm.cbCodec->itemText(i)));
    EXPECT_GT(at, last) << fm.cbCodec->itemText(i).toStdString();
    last = at;
  }
  // The probe leaves the last listed compressor in item 0, compression off.
  EXPECT_EQ(fm.videoLogger->VideoCompression.Compressions(0).Compressor(), listed.last());
  EXPECT_FALSE(fm.videoLogger->VideoCompression.Enabled);
}

TEST_F(Form, FrameRateSetsPeriodAndLabel) {
  TfmCodec fm;
  const std::pair<int, int32_t> cases[] = {
      {1, 10000000}, {3, 3333333}, {25, 400000}, {100, 100000}};
  for (auto [fps, period] : cases) {
    fm.tbFrame->setValue(fps);
    EXPECT_EQ(fm.framePeriod, period) << fps;
    EXPECT_EQ(fm.bfFrameCout->text(), QString::number(fps));
  }
  fm.tbFrame->setValue(500);  // the bar stops at 100
  EXPECT_EQ(fm.framePeriod, 100000);
}

TEST_F(Form, CommandLineLanguageAndPicture) {
  struct Case {
    const char* line;
    bool dialog;
    bool german;
    const char* language;
    const char* picture;  // after the dialog answered with "/x/chosen0001.bmp"
  } cases[] = {
      {"", true, false, "EN", "/x/chosen0001.bmp"},
      {"|DE", true, true, "DE", "/x/chosen0001.bmp"},
      {"DE", true, true, "DE", "/x/chosen0001.bmp"},
      {"/v/frame.bmp|EN", false, false, "EN", "/v/frame.bmp"},
      {"/v/frame.bmp|DE", false, true, "DE", "/v/frame.bmp"},
      {"/v/frame.bmp|de", false, false, "de", "/v/frame.bmp"},
      {"/v/frame.bmp|FR", false, false, "FR", "/v/frame.bmp"},
      {"\"/a|b/f 1.bmp\"|EN", false, false, "EN", "\"/a|b/f 1.bmp\""},
      {"/missing/nothing.bmp|EN", false, false, "EN", "/missing/nothing.bmp"},  // not tested here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    platform::DialogScript::Clear();
    platform::DialogScript::PushFile(QStringLiteral("/x/chosen0001.bmp"));
    ParamLine = QString::fromUtf8(c.line);
    TfmCodec fm;
    showAndSettle(fm);
    EXPECT_TRUE(fm.isVisible());
    EXPECT_EQ(fm.picturePath.toStdString(), c.picture);
    EXPECT_EQ(fm.language.toStdString(), c.language);
    ASSERT_EQ(Shown().size(), c.dialog ? 1u : 0u);
    if (c.dialog) {
      const platform::FileRequest& r = Shown()[0].file;
      EXPECT_EQ(Shown()[0].type, ShownDialog::File);
      EXPECT_FALSE(r.save);
      EXPECT_EQ(r.title.toStdString(), c.german ? avitool::kOpenTitleDE : avitool::kOpenTitleEN);
      EXPECT_EQ(r.filter, QStringLiteral("Alle (*.jpg *.jpeg *.bmp);;JPEG-Grafikdatei (*.jpg);;"
                                         "JPEG-Grafikdatei (*.jpeg);;Bitmaps (*.bmp)"));
    }
    EXPECT_EQ(fm.bsCodec->text(),
              c.german ? QStringLiteral("Codec Einstellungen") : QStringLiteral("Codec Settings"));
    EXPECT_EQ(fm.bfFrames->text(), c.german ? QStringLiteral("Bilder pro Sekunde")
                                            : QStringLiteral("Frames per Second"));
    // These stay as laid out in both languages.
    EXPECT_EQ(fm.bfFramerate->text(), QStringLiteral("Framerate:"));
    EXPECT_EQ(fm.bsStart->text(), QStringLiteral("Start"));
    EXPECT_EQ(fm.windowTitle(), QStringLiteral("ZINTOREK"));
    EXPECT_EQ(fm.diaOpen->Filter.toStdString(), avitool::kOpenFilter);
  }
}

TEST_F(Form, CancelledDialogClosesTheWindowAndKeepsTheLanguage) {
  for (const char* line : {"", "|DE"}) {
    SCOPED_TRACE(line);
    ParamLine = QString::fromUtf8(line);
    platform::DialogScript::Clear();  // nothing queued: the file dialog answers Cancel
    TfmCodec fm;
    showAndSettle(fm);
    EXPECT_FALSE(fm.isVisible());
    EXPECT_TRUE(fm.picturePath.isEmpty());
    EXPECT_EQ(fm.language, *line ? QStringLiteral("DE") : QStringLiteral("EN"));
  }
}

TEST_F(Form, SplashIsFreedWhenTheWindowShows) {
  fmSplash = new TfmSplash(avitool::SplashPicture(), avitool::kSplashKeyColor);
  ParamLine = QStringLiteral("/v/f.bmp|EN");
  TfmCodec fm;
  EXPECT_NE(fmSplash, nullptr);
  showAndSettle(fm);
  EXPECT_EQ(fmSplash, nullptr);
  // The splash picture is opaque: no pixel has the key colour.
  const QImage pic = avitool::SplashPicture().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(pic.size(), QSize(160, 120));
  bool keyed = false;
  for (int y = 0; y < pic.height(); ++y)
    for (int x = 0; x < pic.width(); ++x) keyed |= (pic.pixel(x, y) & 0xFFFFFF) == 0xFCFEFC;
  EXPECT_FALSE(keyed);
}

TEST_F(Form, SelectingACompressorSetsItemZero) {
  TfmCodec fm;
  TVLDSVideoCompression& vc = fm.videoLogger->VideoCompression;
  TVLDSVideoCompressionItem& item = vc.Compressions(0);
  const int mjpeg = itemIndex(fm, "mjpeg");
  ASSERT_GE(mjpeg, 1);
  item.KeyFrameRate = 1;
  item.Quality = 5;
  item.WindowSize = 2;
  select(fm, mjpeg);
  EXPECT_TRUE(vc.Enabled);
  EXPECT_EQ(item.Compressor(), QStringLiteral("mjpeg"));
  EXPECT_EQ(item.KeyFrameRate, 15u);
  EXPECT_EQ(item.Quality, 100000u);
  EXPECT_EQ(item.WindowSize, 10);

  // Back to "Uncompressed": compression off, item 0 as it was.
  item.Quality = 777;
  select(fm, 0);
  EXPECT_FALSE(vc.Enabled);
  EXPECT_EQ(item.Compressor(), QStringLiteral("mjpeg"));
  EXPECT_EQ(item.Quality, 777u);

  // Typing a name changes nothing (no selection from the list).
  fm.cbCodec->setEditText(QStringLiteral("mpeg4"));
  EXPECT_FALSE(vc.Enabled);
  EXPECT_EQ(item.Compressor(), QStringLiteral("mjpeg"));
}

TEST_F(Form, SettingsButtonShowsItemZerosDialog) {
  TfmCodec fm;
  TVLDSVideoCompressionItem& item = fm.videoLogger->VideoCompression.Compressions(0);
  QStringList titles;
  bool accept = true;
  TVLDSVideoCompressionItem::DialogRunner = [&](CompressorSettingsDialog& d) {
    titles << d.windowTitle();
    d.seQuality->setValue(60000);
    d.seKeyFrames->setValue(30);
    d.seBitRate->setValue(2500);
    return accept;
  };
  // "Uncompressed" in the edit field: nothing.
  fm.bsCodec->click();
  EXPECT_TRUE(titles.isEmpty());

  // Typed text without a selection: the dialog of item 0's compressor, the last listed one.
  QStringList listed;
  fm.videoLogger->VideoCompression.GetCompressorList(listed);
  fm.cbCodec->setEditText(QStringLiteral("mpeg4"));
  fm.bsCodec->click();
  ASSERT_EQ(titles.size(), 1);
  EXPECT_EQ(titles[0], FindCompressor(listed.last())->description);

  select(fm, itemIndex(fm, "mpeg4"));
  accept = false;  // cancelled: settings stay
  fm.bsCodec->click();
  EXPECT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[1], FindCompressor(QStringLiteral("mpeg4"))->description);
  EXPECT_EQ(item.Quality, 100000u);
  EXPECT_EQ(item.KeyFrameRate, 15u);
  accept = true;
  fm.bsCodec->click();
  EXPECT_EQ(item.Quality, 60000u);
  EXPECT_EQ(item.KeyFrameRate, 30u);
  EXPECT_EQ(item.BitRate, 2500u);

  // Scripted dialogs and no runner: no modal dialog opens, nothing changes.
  TVLDSVideoCompressionItem::DialogRunner = nullptr;
  item.Quality = 1234;
  EXPECT_FALSE(item.ShowDialog(&fm));
  EXPECT_EQ(item.Quality, 1234u);
}

TEST_F(Form, OnlyCompressorsWithSomethingToSetHaveADialog) {
  for (const CompressorInfo& c : InstalledCompressors()) {
    TVLDSVideoCompressionItem item;
    item.SetCompressor(c.name);
    EXPECT_EQ(item.HasDialog(), c.hasDialog) << c.name.toStdString();
  }
  ASSERT_NE(FindCompressor(QStringLiteral("mjpeg")), nullptr);
  EXPECT_TRUE(FindCompressor(QStringLiteral("mjpeg"))->hasDialog);
  ASSERT_NE(FindCompressor(QStringLiteral("rawvideo")), nullptr);
  EXPECT_FALSE(FindCompressor(QStringLiteral("rawvideo"))->hasDialog);
  TVLDSVideoCompressionItem unknown;
  unknown.SetCompressor(QStringLiteral("no-such-codec"));
  EXPECT_FALSE(unknown.HasDialog());
  EXPECT_FALSE(unknown.ShowDialog());
}

namespace {

// Whether a widget was enabled each time it was painted.
class PaintLog : public QObject {
 public:
  explicit PaintLog(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint)
      enabledWhenPainted.push_back(widget_->isEnabled());
    return false;
  }
  std::vector<bool> enabledWhenPainted;

 private:
  QWidget* widget_;
};

// Runs the start command's hook while it lives.
struct StartCommandHook {
  explicit StartCommandHook(std::function<void()> hook) {
    TVLGenericFilter::OnStartCommand = std::move(hook);
  }
  ~StartCommandHook() { TVLGenericFilter::OnStartCommand = nullptr; }
};

QStringList writeFrames(const QString& dir, int count, int width, int height) {
  QStringList names;
  for (int i = 1; i <= count; ++i) {
    names << QStringLiteral("s%1.bmp").arg(i);
    EXPECT_TRUE(platform::SaveBmp24(avitest::SmoothPicture(width, height, i),
                                    dir + QLatin1Char('/') + names.last()));
  }
  return names;
}

void selectCompressor(TfmCodec& fm, const QString& name) {
  const int index = fm.cbCodec->findText(name);
  ASSERT_GE(index, 0) << name.toStdString();
  fm.cbCodec->setCurrentIndex(index);
  emit fm.cbCodec->activated(index);
}

}  // namespace

// The compressor's trial in the start command holds the window: from the press on until
// the run has begun or been refused, the window shows the hourglass and a Start painted
// disabled; afterwards no hourglass is left.
TEST_F(Form, StartShowsAtOnceThatItIsBusy) {
  struct Case {
    const char* compressor;
    int width, height;
    bool refused;
  } cases[] = {{"mjpeg", 64, 48, false},
               {"Uncompressed", 64, 48, false},
               {"msvideo1", 30, 30, true}};  // codes 4 x 4 blocks: refuses 30 x 30
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compressor);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList pictures = writeFrames(dir.path(), 2, c.width, c.height);
    platform::DialogScript::Clear();
    ParamLine = dir.path() + QStringLiteral("/s1.bmp|EN");
    TfmCodec fm;
    showAndSettle(fm);
    selectCompressor(fm, QString::fromUtf8(c.compressor));
    const PaintLog paints(fm.bsStart);
    bool hookRan = false;
    const StartCommandHook hook([&] {
      hookRan = true;
      const QCursor* cursor = QApplication::overrideCursor();
      EXPECT_TRUE(cursor && cursor->shape() == Qt::WaitCursor);
      EXPECT_FALSE(fm.bsStart->isEnabled());
      EXPECT_TRUE(fm.bsStop->isEnabled());
      ASSERT_FALSE(paints.enabledWhenPainted.empty());
      EXPECT_FALSE(paints.enabledWhenPainted.back());  // on screen as it is
    });
    fm.bsStart->click();
    EXPECT_TRUE(hookRan);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(fm.Running());
    EXPECT_FALSE(fm.isVisible());
    QStringList messages;
    for (const ShownDialog& s : Shown())
      if (s.type == ShownDialog::Message) messages << s.message.text;
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (c.refused) {
      EXPECT_EQ(messages, QStringList{avitool::StartFailedText(QStringLiteral("EN"))});
      EXPECT_EQ(files, pictures);
    } else {
      EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
      EXPECT_EQ(avitest::ReadAvi(dir.path() + QStringLiteral("/s.avi")).frames.size(), 2u);
    }
  }
}

// A Stop pressed while the trial holds the window reaches the window when the trial
// ends: the run stops before its first frame and leaves no file.
TEST_F(Form, StopPressedDuringTheTrialLeavesNoFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QStringList pictures = writeFrames(dir.path(), 3, 64, 48);
  ParamLine = dir.path() + QStringLiteral("/s1.bmp|EN");
  TfmCodec fm;
  showAndSettle(fm);
  selectCompressor(fm, QStringLiteral("mjpeg"));
  const StartCommandHook hook([&] {
    // The click waits in the queue, as the window system holds it while the trial runs.
    const QPointF centre = QRectF(fm.bsStop->rect()).center();
    const QPointF global = fm.bsStop->mapToGlobal(centre);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(
          fm.bsStop,
          new QMouseEvent(type, centre, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier));
  });
  fm.bsStart->click();
  EXPECT_TRUE(fm.stopRequested);
  EXPECT_FALSE(fm.Running());
  EXPECT_FALSE(fm.isVisible());
  EXPECT_EQ(fm.videoLogger->FramesWritten(), 0);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), pictures);
}
