// The sharpen dialog in the started program: strength names, texts in both languages,
// the modal run with its history step, OK and Cancel.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <functional>

#include "Color.h"
#include "Framezeichnung.h"
#include "HistoryFiles.h"
#include "ImageFiles.h"
#include "Main.h"
#include "Maker_kl.h"
#include "ProgramFixture.h"
#include "Sharp.h"
#include "SharpReference.h"

namespace {

// Flattens the picture row by row into the 32-bit layout sharpref::Filter works on, converting
// each pixel with platform::FromQRgb, so a filtered picture can be compared with the reference as
// one vector.
std::vector<uint32_t> PixelsOf(const QImage& image) {
  std::vector<uint32_t> p;
  p.reserve(size_t(image.width()) * image.height());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) p.push_back(platform::FromQRgb(image.pixel(x, y)));
  return p;
}

// Each test starts the whole program, so fmMain and fmSharp are live forms shared by every step of
// the test, and the dialog keeps its Strength from one opening to the next.
class SharpDialogTest : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    Start();
    // A fatal failure in SetUp keeps the test body, which uses fmSharp throughout, from running;
    // platform::DialogScript is cleared afterwards so each test starts with it empty.
    ASSERT_NE(fmSharp, nullptr);
    platform::DialogScript::Clear();
  }

  // Returned by reference, so a test that needs the picture from before a command takes a copy()
  // first.
  static const QImage& Picture() { return fmMain->frZeichnung1->imgZeichnung->Image(); }

  // Runs the sharpen command; once the dialog shows, whenShown runs inside its modal loop.
  static void RunSharpen(const std::function<void()>& whenShown) {
    bool done = false;
    // Declared before it is assigned so the lambda can capture itself by reference and queue
    // itself again.
    std::function<void()> poll;
    poll = [&] {
      // Once whenShown has run, a later tick does nothing, so whenShown runs at most once per
      // call.
      if (done) return;
      if (!fmSharp->isVisible()) {
        QTimer::singleShot(5, poll);  // the history step pumps before the dialog opens
        return;
      }
      done = true;
      whenShown();
    };
    // Queued before the click because bSchaerfenClick returns only after the dialog has closed;
    // only a timer already pending can fire inside the event loops it runs, first the history
    // step's and then the dialog's modal loop.
    QTimer::singleShot(0, poll);
    fmMain->bSchaerfenClick();
    // Both checks run after the command has returned: whenShown must have been reached, and it
    // must have ended the dialog.
    EXPECT_TRUE(done) << "the dialog never showed";
    EXPECT_FALSE(fmSharp->isVisible());
  }

  // Path of the bitmap that the history step writes for the main form's current LastStepCounter;
  // tests load it or look for it after the command to see which picture was recorded.
  static QString BackEntryPicture() {
    return fmMain->TempDir + "/" + history::EntryName(false, fmMain->LastStepCounter) + ".bmp";
  }
};

// Walks all 21 positions from -10 to 10 in both languages; the seven ranges cover them without
// gaps, and each text is the band's name plus the position. For example, -4 in German gives
// "Verwischen (-4)".
TEST_F(SharpDialogTest, StrengthLabelNamesEveryPosition) {
  struct Range {
    int from, to;
    const char* german;
    const char* english;
  };
  const Range ranges[] = {
      {-10, -7, "Stark verwischen", "Intense blur"}, {-6, -4, "Verwischen", "Blur"},
      {-3, -1, "Leicht verwischen", "Light blur"},   {0, 0, "Neutral", "Neutral"},
      {1, 3, "Leicht schärfen", "Light sharpen"},    {4, 6, "Schärfen", "Sharpen"},
      {7, 10, "Stark schärfen", "Intense sharpen"},
  };
  for (bool english : {false, true}) {
    fmMain->LangOffset = english ? 5000 : 0;
    for (const Range& r : ranges)
      for (int p = r.from; p <= r.to; ++p) {
        fmSharp->tbSharp->setValue(p);
        // Qt's setValue emits valueChanged only when the value changes, so the handler is called
        // by hand to rebuild the text every time.
        fmSharp->tbSharpChange();  // also when the position was already p
        const QString want =
            QString::fromUtf8(english ? r.english : r.german) + " (" + QString::number(p) + ")";
        EXPECT_EQ(fmSharp->bfSharpText->text(), want);
      }
  }
}

// The defaults are checked before any language switch, so the texts are the German ones; the
// slider covers -10 to 10 with a tick at every position and starts at Strength 5.
TEST_F(SharpDialogTest, LayoutAndTextsInBothLanguages) {
  EXPECT_EQ(fmSharp->Strength, 5);
  EXPECT_EQ(fmSharp->tbSharp->minimum(), -10);
  EXPECT_EQ(fmSharp->tbSharp->maximum(), 10);
  EXPECT_EQ(fmSharp->tbSharp->tickInterval(), 1);
  EXPECT_EQ(fmSharp->bsOK->text(), "OK");
  EXPECT_EQ(fmSharp->windowTitle(), QString::fromUtf8("Bild schärfen"));
  EXPECT_EQ(fmSharp->gbSharp->title(), QString::fromUtf8("Bild schärfen"));
  EXPECT_EQ(fmSharp->bsCancel->text(), "Abbrechen");

  // Every control sits in the group box but the buttons; the tick lines are 1 pixel
  // wide and stand over the middle of their scale labels.
  // clang-format off
    for (QWidget* w : std::initializer_list<QWidget*>{fmSharp->tbSharp, fmSharp->bfMinus10, fmSharp->bf0, fmSharp->bf10,
                                                      fmSharp->bfSharpText, fmSharp->shLinieL, fmSharp->shLinieM,
                                                      fmSharp->shLinieR}) {
        // geometry() is in the group box's coordinates and rect() starts at its origin, so
        // containment means the control lies wholly inside the box.
        EXPECT_EQ(w->parentWidget(), fmSharp->gbSharp) << w->objectName().toStdString();
        EXPECT_TRUE(fmSharp->gbSharp->rect().contains(w->geometry())) << w->objectName().toStdString();
    }
  // clang-format on
  const std::pair<QWidget*, QWidget*> ticks[] = {{fmSharp->shLinieL, fmSharp->bfMinus10},
                                                 {fmSharp->shLinieM, fmSharp->bf0},
                                                 {fmSharp->shLinieR, fmSharp->bf10}};
  for (const auto& [line, label] : ticks) {
    EXPECT_EQ(line->width(), 1);
    // With a width of 1 the line's x is its only column, which must be the label's centre column.
    EXPECT_EQ(line->x(), label->geometry().center().x());
    EXPECT_LT(line->geometry().bottom(), label->y());
  }
  EXPECT_LT(fmSharp->shLinieL->x(), fmSharp->shLinieM->x());
  EXPECT_LT(fmSharp->shLinieM->x(), fmSharp->shLinieR->x());

  // The menu action switches the dialog that already exists, so the new texts appear without
  // reopening it.
  fmMain->sEnglisch->trigger();
  EXPECT_EQ(fmSharp->windowTitle(), "Sharpen picture");
  EXPECT_EQ(fmSharp->gbSharp->title(), "Sharpen picture");
  EXPECT_EQ(fmSharp->bsCancel->text(), "Cancel");

  // The longest strength texts of both languages fit their label.
  const QFontMetrics fm(fmSharp->bfSharpText->font());
  // These three texts are taken as the widest; each must fit the label's width when measured in
  // the label's own font.
  for (const char* longest :
       {"Leicht verwischen (-3)", "Stark verwischen (-10)", "Intense sharpen (10)"})
    EXPECT_LE(fm.horizontalAdvance(QString::fromUtf8(longest)), fmSharp->bfSharpText->width())
        << longest;
}

TEST_F(SharpDialogTest, OkRecordsTheOldPictureAndFiltersWithTheChosenStrength) {
  // Copied before the command runs; both the history file and the reference filter are compared
  // with this copy.
  const QImage before = Picture().copy();
  const int w = before.width(), h = before.height();
  // The reference below filters the whole image, which matches only when the engine's picture size
  // equals the image size; the last test covers a smaller engine picture.
  ASSERT_EQ(w, Forge.GetPictureWidth());
  ASSERT_EQ(h, Forge.GetPictureHeight());

  struct Seen {
    bool okEnabled, cancelEnabled, sliderEnabled, visible;
    Qt::CursorShape form, group;
    QString status;
  };
  std::vector<Seen> seen;
  QString labelBeforeOk;
  RunSharpen([&] {
    // Set without calling tbSharpChange, so labelBeforeOk shows that the slider's own signal
    // updates the label.
    fmSharp->tbSharp->setValue(-4);
    labelBeforeOk = fmSharp->bfSharpText->text();
    // A zero-interval timer fires on each pass of the event loop, so it ticks only if the OK
    // handler pumps events while it works; each tick records what is on screen and tries to end
    // the dialog.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      seen.push_back({fmSharp->bsOK->isEnabled(), fmSharp->bsCancel->isEnabled(),
                      fmSharp->tbSharp->isEnabled(), fmSharp->isVisible(),
                      fmSharp->cursor().shape(), fmSharp->gbSharp->cursor().shape(),
                      fmMain->StatusText()});
      // Neither Esc nor the close box may end the dialog while the filter runs.
      fmSharp->reject();
      fmSharp->close();
    });
    watch.start(0);
    // click() runs the OK handler synchronously; the timer is stopped before it goes out of scope
    // with the lambda.
    fmSharp->bsOK->click();
    watch.stop();
  });

  EXPECT_EQ(labelBeforeOk, "Verwischen (-4)");
  EXPECT_EQ(fmSharp->result(), QDialog::Accepted);
  EXPECT_EQ(fmSharp->Strength, -4);
  EXPECT_EQ(fmMain->StatusText(), "Fertig");
  EXPECT_EQ(fmSharp->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(fmSharp->gbSharp->cursor().shape(), Qt::ArrowCursor);

  // The pumps ran with everything disabled, and once the filter ran, with the
  // hourglass and the strength in the status bar.
  ASSERT_GT(seen.size(), 2u);
  bool sawFilter = false;
  for (const Seen& s : seen) {
    EXPECT_FALSE(s.okEnabled || s.cancelEnabled || s.sliderEnabled);
    EXPECT_TRUE(s.visible);
    // While filtering, the status bar shows the label text followed by " ...", here "Verwischen
    // (-4) ..."; only those ticks must show the wait cursor.
    if (s.status == "Verwischen (-4) ...") {
      sawFilter = true;
      EXPECT_EQ(s.form, Qt::WaitCursor);
      EXPECT_EQ(s.group, Qt::WaitCursor);
    }
  }
  EXPECT_TRUE(sawFilter);

  // The history step holds the picture from before the filter.
  QImage recorded;
  // The history entry written before the dialog opened must equal the unfiltered picture.
  ASSERT_TRUE(platform::LoadBmp(BackEntryPicture(), recorded));
  EXPECT_EQ(recorded, before);

  const std::vector<uint32_t> want = sharpref::Filter(PixelsOf(before), w, h, -4);
  EXPECT_TRUE(PixelsOf(Picture()) == want);
}

// The cases run in order on the same dialog: the Escape case must keep Strength at 6 from the
// Return case although the slider shows -6, and the Enter case then stores -3.
TEST_F(SharpDialogTest, ReturnPressesOkAndEscCancels) {
  const struct {
    Qt::Key key;
    int strength;
    bool accepted;
  } cases[] = {{Qt::Key_Return, 6, true}, {Qt::Key_Escape, -6, false}, {Qt::Key_Enter, -3, true}};
  for (const auto& c : cases) {
    const QImage before = Picture().copy();
    const int32_t kept = fmSharp->Strength;
    RunSharpen([&] {
      // QDialog presses its default button on Return and Enter, so this must hold before the keys
      // are sent.
      EXPECT_TRUE(fmSharp->bsOK->isDefault());
      fmSharp->tbSharp->setValue(c.strength);
      // The slider has the focus and leaves the key to the dialog.
      fmSharp->tbSharp->setFocus();
      QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
      QCoreApplication::sendEvent(fmSharp->tbSharp, &press);
      // Rejecting here makes the modal loop end and RunSharpen return even when the key did
      // nothing.
      if (fmSharp->isVisible()) {
        ADD_FAILURE() << "the key left the dialog open: " << int(c.key);
        fmSharp->reject();
      }
    });
    EXPECT_EQ(fmSharp->result(), c.accepted ? QDialog::Accepted : QDialog::Rejected) << int(c.key);
    EXPECT_EQ(fmSharp->Strength, c.accepted ? c.strength : kept);
    // Every accepted case uses a nonzero strength, so the picture is expected to change exactly
    // when the dialog was accepted.
    EXPECT_EQ(Picture() != before, c.accepted);
  }
}

// The slider starts at the stored Strength, which only OK replaces; each opening adds one history
// step whether it ends with OK or Cancel, hence counter + 1 after the first opening and counter +
// 3 after the third.
TEST_F(SharpDialogTest, ReopensWithTheLastStrengthAndCancelKeepsIt) {
  const QImage before = Picture().copy();
  const qint32 counter = fmMain->UndoCounter;

  // First opening: 5; Cancel after moving the slider changes nothing but the history.
  RunSharpen([&] {
    EXPECT_EQ(fmSharp->tbSharp->value(), 5);
    EXPECT_EQ(fmSharp->bfSharpText->text(), QString::fromUtf8("Schärfen (5)"));
    EXPECT_TRUE(fmSharp->bsOK->isEnabled() && fmSharp->bsCancel->isEnabled() &&
                fmSharp->tbSharp->isEnabled());
    fmSharp->tbSharp->setValue(9);
    EXPECT_EQ(fmSharp->bfSharpText->text(), QString::fromUtf8("Stark schärfen (9)"));
    fmSharp->bsCancel->click();
  });
  EXPECT_EQ(fmSharp->result(), QDialog::Rejected);
  EXPECT_EQ(fmSharp->Strength, 5);
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(fmMain->UndoCounter, counter + 1);
  // The history picture exists although nothing was filtered, because the step is taken before the
  // dialog opens.
  EXPECT_TRUE(QFile::exists(BackEntryPicture()));

  // Second: 5 again; OK at -7.
  RunSharpen([&] {
    // Still 5, so the cancelled 9 was not stored.
    EXPECT_EQ(fmSharp->tbSharp->value(), 5);
    fmSharp->tbSharp->setValue(-7);
    fmSharp->bsOK->click();
  });
  EXPECT_EQ(fmSharp->Strength, -7);
  const QImage blurred = Picture().copy();
  EXPECT_NE(blurred, before);

  // Third: the strength of the last OK, in the language now chosen; Esc cancels.
  fmMain->sEnglisch->trigger();
  RunSharpen([&] {
    EXPECT_EQ(fmSharp->tbSharp->value(), -7);
    // -7 lies in the band from -10 to -7, and the label is built in English because the switch
    // came before this opening.
    EXPECT_EQ(fmSharp->bfSharpText->text(), "Intense blur (-7)");
    fmSharp->reject();
  });
  EXPECT_EQ(fmSharp->result(), QDialog::Rejected);
  EXPECT_EQ(fmSharp->Strength, -7);
  EXPECT_EQ(Picture(), blurred);
  EXPECT_EQ(fmMain->UndoCounter, counter + 3);
}

// SharpenPicture is called directly, without the dialog or a history step; the engine's picture is
// 8 by 6 inside a 12 by 9 image, and only that corner is filtered, as a picture of its own.
TEST_F(SharpDialogTest, FiltersOnlyThePartTheEngineAndTheControlShare) {
  // A control larger than the engine's picture: the rest stays as it is.
  const QImage noise = [] {
    QImage img(12, 9, QImage::Format_RGB32);
    const std::vector<uint32_t> p = sharpref::RandomPicture(12, 9, 21);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) img.setPixel(x, y, platform::ToQRgb(p[y * 12 + x]));
    return img;
  }();
  fmMain->frZeichnung1->imgZeichnung->SetImage(noise);
  Forge.SetPictureWidth(8);
  Forge.SetPictureHeight(6);
  fmSharp->Strength = 6;
  fmSharp->SharpenPicture();

  const std::vector<uint32_t> all = PixelsOf(noise);
  std::vector<uint32_t> part;
  for (int y = 0; y < 6; ++y)
    part.insert(part.end(), all.begin() + y * 12, all.begin() + y * 12 + 8);
  // Filtered as a separate picture, so the edges clamp at the corner's own border: pixel (7,0)
  // takes itself as its right neighbour, not the pixel at x 8.
  const std::vector<uint32_t> want = sharpref::Filter(part, 8, 6, 6);
  const std::vector<uint32_t> got = PixelsOf(Picture());
  // The ASSERT stops at the first wrong pixel and names its position; pixels outside the corner
  // must keep their noise values.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(got[y * 12 + x], (x < 8 && y < 6) ? want[y * 8 + x] : all[y * 12 + x])
          << x << "," << y;
}

}  // namespace
