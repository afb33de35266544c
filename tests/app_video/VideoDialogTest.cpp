// The video dialog's labels, the frame file names, the video command's supersampling
// question, the start of zintorek and the layout in both languages.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include "Numbers.h"
#include "SystemServices.h"
#include "VideoFixture.h"
#include "SliderTestTools.h"

namespace {

using platform::DlgButton;
using platform::DialogScript::PushButton;

// Tests of the video dialog use VideoFixture's program start, message recording and start
// recording.
class VideoDialogTest : public VideoFixture {};

// The disk estimate as bytes per BMP frame (3 bytes a pixel, 54 header, 4096 more per
// frame) times the frames left, in kB.
int ExpectedKb(int64_t w, int64_t h, int64_t remaining) {
  // Computed in 64 bits before dividing. Example: 640 x 480 with 62 frames left gives (921600 +
  // 4149) * 62 = 57396438, divided by 1024 is 56051 kB.
  return int((3 * w * h + 4149) * remaining / 1024);
}

TEST_F(VideoDialogTest, LabelsAtTheStartViewFollowTheZoom) {
  StartProgram(640, 480);
  const char separator = platform::DecimalSeparator;
  // A comma separator shows that fractional percents follow the platform setting; the original is
  // restored below.
  platform::DecimalSeparator = ',';
  fmMain->SaveVideoClick();
  ASSERT_TRUE(fmVideo->isVisible());
  struct Case {
    int position;
    int frames;
    QString percent;
  } cases[] = {{20, 62, "2 Prozent"},
               {5, 243, "0,5 Prozent"},
               {100, 14, "10 Prozent"},
               {37, 35, "3,7 Prozent"}};
  for (const Case& c : cases) {
    fmVideo->tbZoomProzent->setValue(c.position);
    EXPECT_EQ(FrameCount, c.frames) << c.position;
    // ZoomFactor is compared as float, so the long double product is narrowed the same way.
    EXPECT_FLOAT_EQ(ZoomFactor, float(1 + c.position * 0.001L)) << c.position;
    EXPECT_EQ(fmVideo->bfGesamtBilder->text(), "Gesamtbilderzahl: " + QString::number(c.frames));
    EXPECT_EQ(fmVideo->bfProzent->text(), c.percent);
    EXPECT_EQ(fmVideo->bfSize->text(),
              "(bei BMP-Format) " + QString::number(ExpectedKb(640, 480, c.frames)) + " kB");
  }
  platform::DecimalSeparator = separator;
  fmVideo->tbZoomProzent->setValue(20);
  // With the separator restored and position 20 again, 62 frames at 640 x 480 give the 56051 kB
  // worked out in ExpectedKb.
  EXPECT_EQ(fmVideo->bfSize->text(), "(bei BMP-Format) 56051 kB");
  EXPECT_EQ(fmVideo->bfProzent->text(), "2 Prozent");
}

TEST_F(VideoDialogTest, FrameCountMeasuresTheEngineRegion) {
  StartProgram();
  // Widenings by 2 % until both extents reach 10; the narrower side decides.
  struct Case {
    long double x0, x1, y0, y1;
    int frames;
    // clang-format off
    } cases[] = {{-6, 6, -6, 6, 2},      {0, 10, 0, 10, 2},        {-5, 5, 0, 9.9L, 2},
                 {-5, 5, 0, 9.6L, 4},    {0, 9.99L, 0, 9.99L, 2},  {-2.4L, 1.6L, -1.5L, 1.5L, 62},
                 {1.6L, -2.4L, 1.5L, -1.5L, 62}};
  // clang-format on
  fmMain->SaveVideoClick();
  for (const Case& c : cases) {
    // The region is set directly, and UpdateVideoInfo recomputes the count from it.
    SetRegion(c.x0, c.x1, c.y0, c.y1);
    fmVideo->UpdateVideoInfo();
    EXPECT_EQ(FrameCount, c.frames) << double(c.x1 - c.x0) << " x " << double(c.y1 - c.y0);
  }
  // A region without extent cannot widen: it counts one widening instead of hanging.
  SetRegion(1, 1, 0, 1);
  fmVideo->UpdateVideoInfo();
  EXPECT_EQ(FrameCount, 2);
}

TEST_F(VideoDialogTest, DoneFieldIsCappedAndAnEmptyFieldChangesNothing) {
  StartProgram(640, 480);
  fmMain->SaveVideoClick();
  EXPECT_EQ(fmVideo->tfBerechnet->text(), "0");
  fmVideo->tfBerechnet->setText("10");
  // Ten frames done out of 62 leaves 52 for the estimate.
  EXPECT_EQ(fmVideo->bfSize->text(),
            "(bei BMP-Format) " + QString::number(ExpectedKb(640, 480, 52)) + " kB");
  fmVideo->tfBerechnet->setText("70");
  // A value above the total is cut to 62, leaving no frames, hence 0 kB.
  EXPECT_EQ(fmVideo->tfBerechnet->text(), "62");
  EXPECT_EQ(fmVideo->bfSize->text(), "(bei BMP-Format) 0 kB");

  const QString size = fmVideo->bfSize->text(), count = fmVideo->bfGesamtBilder->text();
  // An empty field keeps the labels as they were and shows no message by itself.
  fmVideo->tfBerechnet->setText("");
  EXPECT_EQ(fmVideo->bfSize->text(), size);
  EXPECT_EQ(fmVideo->bfGesamtBilder->text(), count);
  EXPECT_TRUE(MessageTexts().isEmpty());
  // Moving the zoom then updates percent and count; the estimate cannot be computed,
  // which the program's error handler reports.
  fmVideo->tbZoomProzent->setValue(100);
  EXPECT_EQ(fmVideo->bfProzent->text(), "10 Prozent");
  EXPECT_EQ(FrameCount, 14);
  // The size label keeps its old text while the one error message is reported.
  EXPECT_EQ(fmVideo->bfSize->text(), size);
  EXPECT_EQ(MessageTexts().size(), 1);
  fmVideo->tbZoomProzent->setValue(20);

  // Only digits, at most four of them.
  EXPECT_EQ(fmVideo->tfBerechnet->maxLength(), 4);
  QString typed = "1a";
  int pos = 2;
  EXPECT_EQ(fmVideo->tfBerechnet->validator()->validate(typed, pos), QValidator::Invalid);

  // Showing the dialog again starts from 0.
  fmVideo->hide();
  // Reopening the dialog resets the done field to 0 and the estimate to the full 62 frames.
  fmMain->SaveVideoClick();
  EXPECT_EQ(fmVideo->tfBerechnet->text(), "0");
  EXPECT_EQ(fmVideo->bfSize->text(), "(bei BMP-Format) 56051 kB");
}

TEST_F(VideoDialogTest, AnEmptyDoneFieldIsReportedInTheUiLanguage) {
  StartProgram(640, 480);
  const struct {
    bool english;
    const char* message;
  } cases[] = {{false, "'' ist kein gültiger Integerwert"},
               {true, "'' is not a valid integer value"},
               {false, "'' ist kein gültiger Integerwert"}};
  for (const auto& c : cases) {
    (c.english ? fmMain->sEnglisch : fmMain->sDeutsch)->trigger();
    fmMain->SaveVideoClick();
    // Cleared after opening so only the message from the zoom handler is counted.
    platform::DialogScript::Clear();
    fmVideo->tfBerechnet->setText("");
    // The target alternates between 50 and 60 so setValue always changes the value; an unchanged
    // value emits no signal and runs no handler.
    fmVideo->tbZoomProzent->setValue(fmVideo->tbZoomProzent->value() == 50 ? 60 : 50);
    EXPECT_EQ(MessageTexts(), QStringList({QString::fromUtf8(c.message)}))
        << (c.english ? "English" : "German");
    fmVideo->hide();
  }
}

TEST_F(VideoDialogTest, OneClickOnTheZoomGrooveWithAnEmptyDoneFieldGivesOneMessage) {
  StartProgram(640, 480);
  fmMain->SaveVideoClick();
  ASSERT_TRUE(fmVideo->isVisible());
  QSlider* bar = fmVideo->tbZoomProzent;
  fmVideo->tfBerechnet->setText("");
  const QString error = QString::fromUtf8("'' ist kein gültiger Integerwert");
  // The real message box: it holds the event loop and takes the mouse release, as on screen.
  platform::DialogScript::Enable(false);
  {
    // Collects the texts of the real message boxes that appear while it exists.
    BoxAnswerer boxes;
    // A point on the groove beside the handle, where a press steps the bar.
    const QPoint groove = BesideHandle(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, groove);
    // The track bar never sees the release; its repeat would have stepped many times.
    QTest::qWait(1500);
    EXPECT_EQ(boxes.texts.join(" | ").toStdString(), error.toStdString());
    // The box opened on the first step and held the event loop, so the bar made a single step from
    // 20 to 21 and the handler ran once.
    EXPECT_EQ(bar->value(), 21);
    EXPECT_FLOAT_EQ(ZoomFactor, float(1 + 21 * 0.001L)) << "the handler ran on the step";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, groove);

    // Keys step the bar as before, each step with its message.
    boxes.texts.clear();
    bar->setFocus();
    // Two key steps each run the handler and give one message; the bar ends at 21 again.
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 21);
    EXPECT_EQ(boxes.texts.join(" | ").toStdString(), (error + " | " + error).toStdString());
  }
  // Back to scripted dialogs for the remaining tests.
  platform::DialogScript::Enable(true);
}

TEST_F(VideoDialogTest, ReturnInTheDoneFieldLeavesWeiterADeliberateClick) {
  StartProgram(640, 480);
  fmMain->SaveVideoClick();
  ASSERT_TRUE(fmVideo->isVisible());
  int weiterClicks = 0;
  QObject::connect(fmVideo->bsWeiter, &QPushButton::clicked, [&] { ++weiterClicks; });
  // Weiter is not the default button, so Return in the field has no button to click.
  EXPECT_FALSE(fmVideo->bsWeiter->isDefault());
  fmVideo->tfBerechnet->setFocus();
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Each key is sent straight to the field; a click on Weiter, a closed dialog or a message
    // would all count as failures.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(fmVideo->tfBerechnet, &press);
  }
  EXPECT_EQ(weiterClicks, 0);
  EXPECT_TRUE(fmVideo->isVisible());
  EXPECT_TRUE(MessageTexts().isEmpty());
}

TEST_F(VideoDialogTest, OpensCentredOnTheMainWindowWhereItIsNow) {
  StartProgram(640, 480);
  for (QPoint at : {QPoint(40, 30), QPoint(300, 200)}) {
    fmMain->move(at);
    fmMain->SaveVideoClick();
    ASSERT_TRUE(fmVideo->isVisible());
    const QPoint offset = fmVideo->geometry().center() - fmMain->geometry().center();
    // Centres may differ by up to 2 pixels for rounding, checked at two different main window
    // positions.
    EXPECT_LE(offset.manhattanLength(), 2) << at.x() << "," << at.y();
    fmVideo->hide();
  }
}

TEST_F(VideoDialogTest, KeyframeListSetsTheInterval) {
  StartProgram();
  EXPECT_EQ(fmVideo->cbKeyframes->count(), 8);
  EXPECT_EQ(fmVideo->cbKeyframes->currentIndex(), 0);
  EXPECT_EQ(KeyframeInterval, 0);
  // Interval per list index; item 0 is 999999 and the last item 1.
  const int intervals[] = {999999, 20, 15, 10, 7, 5, 3, 1};
  // The order jumps between items so every step is a real change of index and fires the handler.
  for (int item : {3, 0, 7, 1, 6, 2, 5, 4}) {
    fmVideo->cbKeyframes->setCurrentIndex(item);
    EXPECT_EQ(KeyframeInterval, intervals[item]) << item;
    // Item texts come from ids 4720 + 10 * index, e.g. item 3 from 4750.
    EXPECT_EQ(fmVideo->cbKeyframes->itemText(item), LoadStr(4720 + 10 * item));
  }
  // No item selected leaves the interval alone.
  fmVideo->cbKeyframes->setCurrentIndex(-1);
  // Index -1 keeps the interval of the last item chosen, 7 from item 4.
  EXPECT_EQ(KeyframeInterval, 7);
}

TEST(VideoNames, SettingsAndFrameFileNames) {
  struct Case {
    QString chosen;
    QString settings;
    int number;
    QString frame;
    FrameFormat format;
  } cases[] = {
      {"/v/frame.bmp", "/v/frame-vid.fra", 7, "/v/frame0007.bmp", FrameFormat::Bmp},
      {"/v/frame.bmp", "/v/frame-vid.fra", 62, "/v/frame0062.bmp", FrameFormat::Bmp},
      {"/v/frame.bmp", "/v/frame-vid.fra", 9999, "/v/frame9999.bmp", FrameFormat::Bmp},
      // Above 9999 the number widens instead of losing its first digits.
      {"/v/frame.bmp", "/v/frame-vid.fra", 12345, "/v/frame12345.bmp", FrameFormat::Bmp},
      {"/v/x.jpeg", "/v/x.-vid.fra", 1, "/v/x0001.jpeg", FrameFormat::Jpeg},
      {"/v/x.JPEG", "/v/x.-vid.fra", 2, "/v/x0002.JPEG", FrameFormat::Jpeg},
      {"/v/x.jpg", "/v/x-vid.fra", 3, "/v/x0003.jpg", FrameFormat::Jpeg},
      {"/v/x.JPG", "/v/x-vid.fra", 3, "/v/x0003.JPG", FrameFormat::Jpeg},
      {"/v/x.BMP", "/v/x-vid.fra", 3, "/v/x0003.BMP", FrameFormat::Bmp},
      {"/v/x.Bmp", "/v/x-vid.fra", 3, "/v/x0003.Bmp", FrameFormat::None},
      {"/v/x.png", "/v/x-vid.fra", 3, "/v/x0003.png", FrameFormat::None},
      {"/v.d/a.b.bmp", "/v.d/a.b-vid.fra", 4, "/v.d/a.b0004.bmp", FrameFormat::Bmp},
      // Without any "." the number goes before the whole name.
      {"frame", "f-vid.fra", 3, "0003frame", FrameFormat::None},
  };
  // Settings name: the last four characters are dropped and "-vid.fra" added, so "x.jpeg" gives
  // "x.-vid.fra". Frame name: a four-digit number before the last ".". Format: only the exact
  // spellings in the cases (.bmp, .BMP, .jpg, .JPG, .jpeg, .JPEG) are recognised, so ".Bmp" gives
  // None.
  for (const Case& c : cases) {
    EXPECT_EQ(VideoSettingsFile(c.chosen), c.settings) << c.chosen.toStdString();
    EXPECT_EQ(FrameFile(c.chosen, c.number), c.frame) << c.chosen.toStdString();
    EXPECT_EQ(FrameFileFormat(c.frame), c.format) << c.frame.toStdString();
  }
}

TEST_F(VideoDialogTest, SupersamplingQuestionOfTheVideoCommand) {
  StartProgram();
  struct Case {
    DlgButton answer;
    bool opens;
    int supersampling;
  } cases[] = {{DlgButton::Yes, true, 1},
               {DlgButton::No, false, 1},
               {DlgButton::None, false, 1},
               {DlgButton::Retry, true, 2}};
  for (const Case& c : cases) {
    fmVideo->hide();
    fmFarbpalette->tbSuperSampling->setValue(1);
    platform::DialogScript::Clear();
    // The history counter before the command, to see the step it adds.
    const int counter = fmMain->UndoCounter;
    // Queues the answer the scripted question will receive.
    PushButton(c.answer);
    fmMain->SaveVideoClick();
    // The history step comes first, whatever the answer.
    EXPECT_EQ(fmMain->UndoCounter, counter + 1);
    ASSERT_EQ(Messages().size(), 1u);
    const platform::MessageRequest q = Messages()[0].message;
    EXPECT_EQ(q.kind, platform::DlgKind::Information);
    EXPECT_EQ(q.caption, "Hinweis");
    EXPECT_EQ(q.text, LoadStr(1730));
    // Yes, No and Retry are shown as Ignore, Cancel and Adapt: Yes opens with 1, No and None leave
    // the dialog closed, Retry sets supersampling to 2 and opens.
    EXPECT_EQ(q.buttons, (std::vector<DlgButton>{DlgButton::Yes, DlgButton::No, DlgButton::Retry}));
    EXPECT_EQ(q.buttonCaptions, (QStringList{"&Ignorieren", "&Abbrechen", "A&npassen"}));
    EXPECT_EQ(fmVideo->isVisible(), c.opens);
    EXPECT_EQ(Supersampling, c.supersampling);
    EXPECT_EQ(fmFarbpalette->tbSuperSampling->value(), c.supersampling);
  }

  // With supersampling above 1 the dialog opens without a question.
  fmVideo->hide();
  platform::DialogScript::Clear();
  fmMain->SaveVideoClick();
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(fmVideo->isVisible());

  // The question's caption and button captions follow the English language too.
  fmMain->sEnglisch->trigger();
  fmVideo->hide();
  fmFarbpalette->tbSuperSampling->setValue(1);
  PushButton(DlgButton::No);
  fmMain->SaveVideoClick();
  const platform::MessageRequest q = Messages().back().message;
  EXPECT_EQ(q.caption, "Hint");
  EXPECT_EQ(q.buttonCaptions, (QStringList{"&Ignore", "&Cancel", "&Adapt"}));
}

TEST_F(VideoDialogTest, AviToolStartFromTheMenuAndItsFailures) {
  StartProgram();
  const QString dir = QCoreApplication::applicationDirPath() + "/";
  fmMain->AviFromFrames->trigger();
  fmMain->sEnglisch->trigger();
  fmMain->AviFromFrames->trigger();
  ASSERT_EQ(Starts().size(), 2u);
  EXPECT_EQ(Starts()[0].program, dir + "zintorek");
  // Without a file the argument is just "|" and the language code.
  EXPECT_EQ(Starts()[0].argument, "|DE");
  EXPECT_EQ(Starts()[0].dir, dir);
  EXPECT_EQ(Starts()[1].argument, "|EN");
  EXPECT_TRUE(Messages().empty());

  fmMain->sDeutsch->trigger();
  // Each start result is paired with the message id it must produce: 2, 3 and 11 each have their
  // own, 5 and 26 share 1864, and 31, 0 and 32 share 1865.
  const std::pair<int, int> failures[] = {{2, 1861},  {3, 1862},  {11, 1863}, {5, 1864},
                                          {26, 1864}, {31, 1865}, {0, 1865},  {32, 1865}};
  for (const auto& f : failures) {
    platform::DialogScript::Clear();
    // The fixture's recorded starter returns this result for the next start.
    startResult_ = f.first;
    // The file name, with its blank and semicolon, is passed unchanged before "|DE".
    fmMain->StartAviTool("/v/a b;c.bmp", "DE");
    EXPECT_EQ(Starts().back().argument, "/v/a b;c.bmp|DE");
    ASSERT_EQ(Messages().size(), 1u) << f.first;
    const platform::MessageRequest m = Messages()[0].message;
    EXPECT_EQ(m.text, LoadStr(f.second)) << f.first;
    EXPECT_EQ(m.caption, "Fehler");
    EXPECT_EQ(m.kind, platform::DlgKind::Warning);
    EXPECT_EQ(m.buttons, std::vector<DlgButton>{DlgButton::Ok});
  }
}

TEST_F(VideoDialogTest, MissingAviToolIsReportedByTheRealStart) {
  StartProgram();
  // The recording starter is replaced by the real detached start, so the missing program produces
  // the failure.
  AviToolStarter = platform::StartDetached;
  // The test program's folder holds no zintorek.
  ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/zintorek"));
  fmMain->sEnglisch->trigger();
  fmMain->AviFromFrames->trigger();
  ASSERT_EQ(Messages().size(), 1u);
  // The message is English because the language was switched before the start.
  EXPECT_EQ(Messages()[0].message.text, "Zintorek file not found!");
  EXPECT_EQ(Messages()[0].message.caption, "Error");
}

TEST_F(VideoDialogTest, TextsOfBothLanguagesFitTheirLabels) {
  StartProgram(640, 480);
  fmMain->SaveVideoClick();
  for (bool english : {false, true}) {
    (english ? fmMain->sEnglisch : fmMain->sDeutsch)->trigger();
    fmVideo->UpdateVideoInfo();
    // Each text is the table entry of its id plus the current offset, so the same check holds for
    // both languages.
    EXPECT_EQ(fmVideo->windowTitle(), LoadStr(4510 + fmMain->LangOffset));
    EXPECT_EQ(fmVideo->bsWeiter->text(), LoadStr(4680 + fmMain->LangOffset));
    EXPECT_EQ(fmVideo->cbKeyframes->itemText(7), LoadStr(4790 + fmMain->LangOffset));
    EXPECT_EQ(fmVideo->tfBerechnet->toolTip(), LoadStr(4690 + fmMain->LangOffset));
    EXPECT_EQ(fmVideo->diaSaveVideo->Title, LoadStr(4860 + fmMain->LangOffset));
    for (QLabel* l :
         {fmVideo->bfZoomProzent, fmVideo->bfProzent, fmVideo->bfGesamtBilder, fmVideo->bfBerechnet,
          fmVideo->bfSize, fmVideo->bfFestplatte, fmVideo->bfKeyframes, fmVideo->bfKeyframes2}) {
      // Each single-line label's text must fit within its width and the label within the dialog.
      EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width())
          << l->objectName().toStdString() << ": " << l->text().toStdString();
      EXPECT_LE(l->geometry().right(), fmVideo->width()) << l->objectName().toStdString();
    }
    for (QLabel* l : {fmVideo->Hinweis1, fmVideo->Hinweis2, fmVideo->Hinweis3}) {
      // Wrapped at the label's width, the text's height must fit the label's height.
      const QRect needed = QFontMetrics(l->font()).boundingRect(QRect(0, 0, l->width(), 1000),
                                                                Qt::TextWordWrap, l->text());
      EXPECT_LE(needed.height(), l->height()) << l->objectName().toStdString();
    }
    // The longest keyframe item fits the closed list.
    int widest = 0;
    for (int i = 0; i < 8; ++i)
      widest = std::max(widest, QFontMetrics(fmVideo->cbKeyframes->font())
                                    .horizontalAdvance(fmVideo->cbKeyframes->itemText(i)));
    // The widest item plus 30 pixels must stay below the list's width.
    EXPECT_LT(widest + 30, fmVideo->cbKeyframes->width());
  }
  // The plain caption replaces the computed count until the dialog computes it again.
  EXPECT_EQ(fmVideo->bfGesamtBilder->text(), "Count of frames: 62");
  fmMain->sDeutsch->trigger();
  // Switching to German restores the plain caption 4560 without a number.
  EXPECT_EQ(fmVideo->bfGesamtBilder->text(), LoadStr(4560));
}

}  // namespace
