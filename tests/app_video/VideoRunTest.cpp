// The video run: frame files and their order, the reload of the start frame, keyframes,
// resume, cancel, the command states, the end's question and the runs that must not start.
#include <QMetaObject>

#include "FileSizeLimit.h"
#include "ImageFiles.h"
#include "VideoFixture.h"

namespace {

using platform::DlgButton;
using platform::DialogScript::PushButton;

// What the probe saw at the engine's first pump of a frame.
struct FrameVisit {
  // FrameNumber at the moment of the pump, so the list of visits gives the order in which frames
  // were computed.
  int32_t number;
  // Frame files on disk among 1 ... FrameCount, highest first, taken before this frame is written;
  // this shows that files appear one by one as frames finish.
  QList<int> existing;
  // The dialog's FullFrame flag at this pump; true marks a keyframe.
  bool fullFrame;
  // True when every one of the cells_ values in ZoomBuffer is zero. The probe only runs while
  // ZoomBuffer is set, so the scan never reads a null buffer.
  bool bufferEmpty;
  // The region the run computes this frame in, read from the video's own bounds rather than from
  // Forge.
  long double xMin, xMax, yMin, yMax;
  // A deep copy of the displayed picture. Without copy() the stored QImage could share data with
  // the live picture and change along with it.
  QImage picture;
};

// Opens the program on a region with a known frame count and records one FrameVisit per frame
// through the probe host. duringFrame_ lets each test act in the middle of a run.
class VideoRunTest : public VideoFixture {
 protected:
  // Region whose frame count at zoom position 100 (10 % a frame) is n: a square of
  // side 10 / 1.1^(n - 1.5).
  void PrepareRun(int n) {
    StartProgram();
    long double side = 10;
    // The loop runs 2n - 3 times, each dividing by sqrt(1.1), so side = 10 / 1.1^(n - 1.5). For n
    // = 3 that is 10 / 1.1537, about 8.67. The half step puts the side strictly between 10 /
    // 1.1^(n - 2) and 10 / 1.1^(n - 1). For n below 2 the loop does nothing and the side stays 10.
    for (int i = 0; i < 2 * n - 3; ++i) side /= 1.0488088481701515469914535136799L;  // sqrt(1.1)
    SetRegion(-side / 2, side / 2, -side / 2, side / 2);
    fmVideo->tbZoomProzent->setValue(100);
    // Recomputes FrameCount from the new region and zoom position, so the assertion below checks
    // the derivation above.
    fmVideo->UpdateVideoInfo();
    ASSERT_EQ(FrameCount, n);
    // Counted the same way as the buffer the video run allocates. With the fixture's 32 x 24
    // picture and supersampling 2 this is 4 * 32 * 24 * 4 = 12288 cells.
    cells_ = size_t(4) * Forge.GetPictureWidth() * Forge.GetPictureHeight() * Supersampling *
             Supersampling;
    // ProbeHost calls this once per frame, at the first pump after FrameNumber changes while
    // ZoomBuffer is set. Later pumps of the same frame are ignored.
    probe_->firstPumpOfFrame = [this] {
      FrameVisit v;
      v.number = FrameNumber;
      v.existing = ExistingFrames(FrameCount);
      v.fullFrame = fmVideo->FullFrame;
      v.bufferEmpty =
          std::all_of(ZoomBuffer, ZoomBuffer + cells_, [](uint32_t c) { return c == 0; });
      v.xMin = VideoXMin;
      v.xMax = VideoXMax;
      v.yMin = VideoYMin;
      v.yMax = VideoYMax;
      v.picture = fmMain->frZeichnung1->imgZeichnung->Image().copy();
      visits_.push_back(v);
      // Advances the fake wall clock by 20 seconds per frame. Three frames therefore give the 60
      // seconds the end's status text expects, and two frames give 40.
      Clock() += 20;
      // Runs after the visit is stored and the clock has moved, so the hook sees this frame's
      // state.
      if (duringFrame_) duringFrame_();
    };
  }

  // A failed load is reported with the file name but still returns an empty image, so the calling
  // test carries on.
  static QImage LoadFrame(const QString& file) {
    QImage img;
    EXPECT_TRUE(platform::LoadBmp(file, img)) << file.toStdString();
    return img;
  }

  static bool AllOneColour(const QImage& img, uint32_t bgr) {
    // The colour is packed with red in the low byte. For example, 0x00336699 means red 0x99, green
    // 0x66 and blue 0x33. Only the low 24 bits are compared, so alpha is ignored.
    const QRgb want = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF)) return false;
    return true;
  }

  // Frame numbers in the order they were computed.
  QList<int> Numbers() const {
    QList<int> out;
    for (const FrameVisit& v : visits_) out << v.number;
    return out;
  }
  // Numbers of the frames that were computed as keyframes, in run order.
  QList<int> Keyframes() const {
    QList<int> out;
    for (const FrameVisit& v : visits_)
      if (v.fullFrame) out << v.number;
    return out;
  }

  QStringList FilesInFrameDir() const {
    // Plain names in QDir's default name order, with hidden files included, so leftover temporary
    // files would also show up.
    return QDir(frameDir_).entryList(QDir::Files | QDir::Hidden);
  }

  size_t cells_ = 0;
  std::vector<FrameVisit> visits_;
  // Optional per-test hook; it is reset by hand where a loop reuses the fixture.
  std::function<void()> duringFrame_;
};

TEST_F(VideoRunTest, ThreeFramesHighestFirstThenTheStartFrameComesBack) {
  PrepareRun(3);
  const long double x0 = Forge.GetXMin(), x1 = Forge.GetXMax(), y0 = Forge.GetYMin(),
                    y1 = Forge.GetYMax();
  // Answers the end's question about creating the AVI file; each run that reaches its end asks it.
  PushButton(DlgButton::No);
  Run(frameDir_ + "frame.bmp");
  // The first dialog of the run is the file request.
  const platform::FileRequest& asked = platform::DialogScript::Shown()[0].file;
  EXPECT_TRUE(asked.save);
  EXPECT_EQ(asked.fileName, "frame");
  EXPECT_EQ(asked.defaultExt, "bmp");
  EXPECT_EQ(asked.title, "Video speichern");
  EXPECT_EQ(asked.filter, "Bitmaps (*.bmp);;JPEG-Grafikdatei (*.jpg)");
  EXPECT_TRUE(asked.overwritePrompt);

  // Before each frame exactly the higher numbers exist.
  ASSERT_EQ(Numbers(), (QList<int>{3, 2, 1}));
  // Frames run from the highest number down, and each file is written only after its frame has
  // been computed.
  EXPECT_EQ(visits_[0].existing, QList<int>{});
  EXPECT_EQ(visits_[1].existing, QList<int>{3});
  EXPECT_EQ(visits_[2].existing, (QList<int>{3, 2}));
  EXPECT_EQ(ExistingFrames(3), (QList<int>{3, 2, 1}));
  // The run also writes a settings file next to the frames, named after the chosen base name plus
  // "-vid.fra".
  EXPECT_EQ(FilesInFrameDir(),
            (QStringList{"frame-vid.fra", "frame0001.bmp", "frame0002.bmp", "frame0003.bmp"}));

  // Each file holds what the picture showed once its frame was computed.
  for (int i = 1; i < 3; ++i) {
    // A frame's file is compared with the picture seen at the next frame's first pump, which still
    // shows the frame just finished. For i = 1, frame 3's file is checked against the picture
    // captured when frame 2 began. Frame 1 has no later visit, so it is not checked here.
    const QImage file = LoadFrame(Frame(visits_[i - 1].number));
    EXPECT_EQ(file.size(), QSize(32, 24));
    EXPECT_EQ(file.convertToFormat(QImage::Format_RGB32), visits_[i].picture)
        << visits_[i - 1].number;
  }
  // Shows that the zoom changed the picture between the first and last frame.
  EXPECT_NE(LoadFrame(Frame(3)), LoadFrame(Frame(1)));
  // The end shows frame 3 again, the engine's own region is untouched.
  EXPECT_EQ(fmMain->frZeichnung1->imgZeichnung->Image(),
            LoadFrame(Frame(3)).convertToFormat(QImage::Format_RGB32));
  // The run works on the video bounds only, so Forge's region is unchanged after the run.
  EXPECT_EQ(Forge.GetXMin(), x0);
  EXPECT_EQ(Forge.GetXMax(), x1);
  EXPECT_EQ(Forge.GetYMin(), y0);
  EXPECT_EQ(Forge.GetYMax(), y1);
  // The settings beside the frames are those of the start view.
  fmMain->WriteSettings(tempDir_.path() + "/now.fra");
  // A fresh WriteSettings of the current view must match the run's settings file byte for byte.
  QFile a(frameDir_ + "frame-vid.fra"), b(tempDir_.path() + "/now.fra");
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());

  EXPECT_EQ(fmMain->StatusText(),
            " Videoberechnung beendet!  Zeit: " + QString::fromStdString(ElapsedTimeText(60)));
  EXPECT_EQ(platform::Application::Title(), "Quirlomatix");
  EXPECT_FALSE(Computing);
  // The zoom buffer is freed once the run ends.
  EXPECT_EQ(ZoomBuffer, nullptr);
  EXPECT_FALSE(fmVideo->isVisible());
  ASSERT_EQ(Messages().size(), 1u);
  const platform::MessageRequest q = Messages()[0].message;
  EXPECT_EQ(q.kind, platform::DlgKind::Question);
  EXPECT_EQ(q.caption, "AVI-Datei erstellen?");
  EXPECT_EQ(q.text, LoadStr(2310));
  EXPECT_EQ(q.buttons, (std::vector<DlgButton>{DlgButton::Yes, DlgButton::No}));
  EXPECT_EQ(q.buttonCaptions, (QStringList{"&Ja", "&Nein"}));
  EXPECT_TRUE(Starts().empty());
}

TEST_F(VideoRunTest, VideoRegionStartsFittedAndWidensAboutItsCentre) {
  PrepareRun(3);
  // A region taller than the picture's aspect: it is widened in x about its centre.
  Forge.SetYMin(Forge.GetYMin() - 1);
  PushButton(DlgButton::No);
  Run(frameDir_ + "frame.bmp");
  // The y range was grown by 1 before the run, so the region is taller than the picture's 4:3
  // aspect.
  ASSERT_EQ(visits_.size(), 3u);
  for (const FrameVisit& v : visits_) {
    const long double w = v.xMax - v.xMin, h = v.yMax - v.yMin;
    EXPECT_NEAR(double(w / h), 32.0 / 24.0, 1e-15) << v.number;
    EXPECT_NEAR(double(v.xMin + v.xMax), double(Forge.GetXMin() + Forge.GetXMax()), 1e-15)
        << v.number;
  }
  // The first frame keeps the full height, so the fit widened x instead of shrinking y.
  EXPECT_NEAR(double(visits_[0].yMax - visits_[0].yMin), double(Forge.GetYMax() - Forge.GetYMin()),
              1e-15);
  EXPECT_NEAR(double(visits_[0].yMin), double(Forge.GetYMin()), 1e-15);
  for (int i = 1; i < 3; ++i) {
    // Frames go 3, 2, 1, and each later one is wider by the factor 1.1.
    EXPECT_NEAR(
        double((visits_[i].xMax - visits_[i].xMin) / (visits_[i - 1].xMax - visits_[i - 1].xMin)),
        1.1, 1e-15);
    // The top edge moves up by half the growth of the height.
    EXPECT_NEAR(double(visits_[i - 1].yMin - visits_[i].yMin),
                double((visits_[i - 1].yMax - visits_[i - 1].yMin) * 0.05L), 1e-15);
  }
}

TEST_F(VideoRunTest, AnsweringYesStartsTheAviToolOnTheChosenName) {
  PrepareRun(2);
  // Switching to English changes the language suffix passed to the tool, the question's caption
  // and the status text.
  fmMain->sEnglisch->trigger();
  PushButton(DlgButton::Yes);
  Run(frameDir_ + "frame.bmp");
  const QString dir = QCoreApplication::applicationDirPath() + "/";
  ASSERT_EQ(Starts().size(), 1u);
  EXPECT_EQ(Starts()[0].program, dir + "zintorek");
  // The tool gets the chosen frame name joined with "|EN", and it runs in the application
  // directory.
  EXPECT_EQ(Starts()[0].argument, frameDir_ + "frame.bmp|EN");
  EXPECT_EQ(Starts()[0].dir, dir);
  EXPECT_EQ(Messages()[0].message.caption, "Generate AVI file?");
  EXPECT_EQ(Messages()[0].message.buttonCaptions, (QStringList{"&Yes", "&No"}));
  EXPECT_EQ(fmMain->StatusText(),
            " Video computing finished!  Time: " + QString::fromStdString(ElapsedTimeText(40)));
}

TEST_F(VideoRunTest, KeyframesFollowTheChosenInterval) {
  struct Case {
    int item;  // -1: the list untouched
    QList<int> keyframes;
  } cases[] = {{-1, {8}}, {0, {8}}, {7, {8, 7, 6, 5, 4, 3, 2, 1}}, {6, {8, 5, 2}}, {4, {8, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    visits_.clear();
    // ProgramFixture's SetUp at the loop's end skips VideoFixture::SetUp, so the interval a case
    // leaves behind must be cleared here.
    KeyframeInterval = 0;
    PrepareRun(8);
    if (c.item >= 0) fmVideo->cbKeyframes->setCurrentIndex(c.item);
    PushButton(DlgButton::No);
    Run(frameDir_ + "frame.bmp");
    ASSERT_EQ(visits_.size(), 8u);
    EXPECT_EQ(Keyframes(), c.keyframes);
    // A keyframe starts from an empty buffer, any other frame from the one before.
    for (const FrameVisit& v : visits_) EXPECT_EQ(v.bufferEmpty, v.fullFrame) << v.number;
    // Restarts only the base fixture. The fake starter and clock stay installed for the next case.
    ProgramFixture::TearDown();
    ProgramFixture::SetUp();
  }
}

TEST_F(VideoRunTest, ResumeSkipsTheDoneFramesAndGoesOnWithAKeyframe) {
  PrepareRun(5);
  PushButton(DlgButton::No);
  Run(frameDir_ + "full.bmp");
  // The full run writes under a different base name, so its files do not count as frames of the
  // resumed run.
  const std::vector<FrameVisit> full = visits_;
  ASSERT_EQ(full.size(), 5u);

  visits_.clear();
  PushButton(DlgButton::No);
  // With 2 of 5 done, the resume skips frames 5 and 4, computes 3, 2 and 1, and starts frame 3 as
  // a keyframe.
  Run(frameDir_ + "frame.bmp", "2");
  ASSERT_EQ(Numbers(), (QList<int>{3, 2, 1}));
  EXPECT_TRUE(visits_[0].fullFrame);
  EXPECT_TRUE(visits_[0].bufferEmpty);
  EXPECT_EQ(Keyframes(), QList<int>{3});
  // Frame 3 is where the full run had it.
  EXPECT_EQ(visits_[0].xMin, full[2].xMin);
  EXPECT_EQ(visits_[0].xMax, full[2].xMax);
  EXPECT_EQ(visits_[0].yMin, full[2].yMin);
  EXPECT_EQ(visits_[0].yMax, full[2].yMax);
  EXPECT_EQ(ExistingFrames(5), (QList<int>{3, 2, 1}));
  // Without frame 5 on disk the end fills the picture with the core colour.
  EXPECT_TRUE(AllOneColour(fmMain->frZeichnung1->imgZeichnung->Image(),
                           fmFarbpalette->shGrundFarbe->BrushColor()));
  // One AVI question for each run.
  EXPECT_EQ(MessageTexts(), (QStringList{LoadStr(2310), LoadStr(2310)}));
}

TEST_F(VideoRunTest, DoneEqualToTheCountComputesNothingAndReloadsTheStartFrame) {
  PrepareRun(4);
  PushButton(DlgButton::No);
  Run(frameDir_ + "frame.bmp");
  const QImage start = LoadFrame(Frame(4)).convertToFormat(QImage::Format_RGB32);
  // Paints the picture green, so the comparison below proves the start frame was loaded again.
  fmMain->frZeichnung1->imgZeichnung->Fill(0x00FF00);
  visits_.clear();
  // Clears the first run's dialogs, so Messages() holds only the second run's.
  platform::DialogScript::Clear();
  PushButton(DlgButton::No);
  Run(frameDir_ + "frame.bmp", "4");
  // Done equal to the count computes no frames, but the run still ends with the AVI question.
  EXPECT_TRUE(visits_.empty());
  EXPECT_EQ(fmMain->frZeichnung1->imgZeichnung->Image(), start);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].message.text, LoadStr(2310));
}

TEST_F(VideoRunTest, JpegFramesAndTheCoreColourAtTheEnd) {
  PrepareRun(3);
  // A core colour that the end picture is expected to take.
  fmFarbpalette->shGrundFarbe->SetBrushColor(0x00336699);
  PushButton(DlgButton::No);
  Run(frameDir_ + "x.jpeg");
  EXPECT_EQ(FilesInFrameDir(),
            (QStringList{"x.-vid.fra", "x0001.jpeg", "x0002.jpeg", "x0003.jpeg"}));
  for (int k = 1; k <= 3; ++k) {
    QImage img;
    // Only k = 1 ... 3 are used, so "x000" plus one digit gives the four-digit frame number.
    EXPECT_TRUE(platform::LoadJpeg(frameDir_ + "x000" + QString::number(k) + ".jpeg", img)) << k;
    EXPECT_EQ(img.size(), QSize(32, 24));
  }
  // The end shows the core colour here even though x0003.jpeg exists.
  EXPECT_TRUE(AllOneColour(fmMain->frZeichnung1->imgZeichnung->Image(), 0x00336699));
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(VideoRunTest, CancelDuringFrame40Of62KeepsTheFramesBefore) {
  StartProgram();
  // The default region of StartProgram gives 62 frames, and opening the dialog computes that
  // count.
  fmMain->SaveVideoClick();
  ASSERT_EQ(FrameCount, 62);
  fmFarbpalette->shGrundFarbe->SetBrushColor(0x00102030);
  // This replaces PrepareRun's recording probe entirely, so no visits are stored in this test.
  probe_->firstPumpOfFrame = [] {
    if (FrameNumber == 40) fmMain->dBerechnungCancel->trigger();
  };
  Run(frameDir_ + "frame.bmp");
  QList<int> kept;
  // Frames 62 down to 41 were finished. Frame 40 was cancelled before it was written.
  for (int k = 62; k >= 41; --k) kept << k;
  EXPECT_EQ(ExistingFrames(62), kept);
  EXPECT_TRUE(AllOneColour(fmMain->frZeichnung1->imgZeichnung->Image(), 0x00102030));
  EXPECT_EQ(fmMain->StatusText(), " Videoberechnung wurde abgebrochen");
  EXPECT_FALSE(fmMain->SavePicture->isEnabled());
  EXPECT_EQ(TfmMain::ItemImage(fmMain->SavePicture), "RES_SAVEG");
  // A cancelled run asks no AVI question.
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ZoomBuffer, nullptr);
  EXPECT_FALSE(Computing);
  EXPECT_EQ(platform::Application::Title(), "Quirlomatix");
  // No file whose name contains ".part" is left behind.
  EXPECT_FALSE(FilesInFrameDir().join(' ').contains(".part"));
}

TEST_F(VideoRunTest, TitleShowsTheShareOfFramesDone) {
  PrepareRun(8);
  QStringList titles;
  duringFrame_ = [&] { titles << platform::Application::Title(); };
  PushButton(DlgButton::No);
  Run(frameDir_ + "frame.bmp");
  // duringFrame_ runs at each frame's first pump, before that frame counts as done, and integer
  // division truncates. For example, 3 * 100 / 8 gives "37%".
  QStringList expected;
  for (int done = 0; done < 8; ++done)
    expected << QString::number(done * 100 / 8) + "% Videoberechnung, Quirlomatix";
  EXPECT_EQ(titles, expected);
}

// The command states of a run, by the table of the main window's commands.
struct CommandState {
  // Object name of the command, looked up by Item().
  const char* name;
  bool duringEnabled;
  const char* duringImage;
  bool afterEnabled;
  const char* afterImage;
};
// Every disabled state's image name ends in "G", and every enabled one lacks it.
const CommandState kCommands[] = {
    {"dBerechnungCancel", true, "RES_ABBRECH", false, "RES_ABBRECHG"},
    {"SavePicture", false, "RES_SAVEG", false, "RES_SAVEG"},
    {"dZeichnen", false, "RES_NBG", true, "RES_NB"},
    {"SaveVideo", false, "RES_VIDEOG", true, "RES_VIDEO"},
    {"AviFromFrames", false, "RES_AVIG", true, "RES_AVI"},
    {"aFarbe", false, "RES_PALG", true, "RES_PAL"},
    {"Gre1", false, "RES_SIZEG", true, "RES_SIZE"},
    {"Formel", false, "RES_FORMELG", true, "RES_FORMEL"},
    {"bBereich", false, "RES_BEREICHG", true, "RES_BEREICH"},
    {"bCopyClipboard", false, "RES_COPYG", true, "RES_COPY"},
    {"bBackEnabled", false, "RES_BACKENABLEG", true, "RES_BACKENABLE"},
    {"bSchaerfen", false, "RES_SHARPG", true, "RES_SHARP"},
};

QAction* Item(const char* name) {
  // bBackEnabled is a menu, so its menu action stands for it. Every other name is found as a child
  // action, and the result is null when no action has that name.
  if (QString(name) == "bBackEnabled") return fmMain->bBackEnabled->menuAction();
  return fmMain->findChild<QAction*>(name);
}

void ExpectCommands(bool during, bool backBefore, bool forwardBefore) {
  for (const CommandState& c : kCommands) {
    QAction* a = Item(c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->isEnabled(), during ? c.duringEnabled : c.afterEnabled)
        << c.name << " during " << during;
    EXPECT_EQ(TfmMain::ItemImage(a), during ? c.duringImage : c.afterImage)
        << c.name << " during " << during;
  }
  EXPECT_EQ(fmMain->rDatei->menuAction()->isEnabled(), !during);
  // Back and forward are only enabled after the run, and only if they were enabled before it.
  const bool back = !during && backBefore, forward = !during && forwardBefore;
  EXPECT_EQ(fmMain->bBack->isEnabled(), back);
  EXPECT_EQ(TfmMain::ItemImage(fmMain->bBack), back ? "RES_BACK" : "RES_BACKG");
  EXPECT_EQ(fmMain->bForward->isEnabled(), forward);
  EXPECT_EQ(TfmMain::ItemImage(fmMain->bForward), forward ? "RES_FORWARD" : "RES_FORWARDG");
  EXPECT_EQ(fmMain->bbAbbrechen->isEnabled(), during);
  for (QPushButton* b : {fmMain->bbFarbpalette, fmMain->bbAnzeige, fmMain->bbFormel,
                         fmMain->bbBereich, fmMain->bbVideo, fmMain->bbNeuBerechnen})
    EXPECT_EQ(b->isEnabled(), !during) << b->objectName().toStdString();
  // The back button follows the back command.
  EXPECT_EQ(fmMain->bbBack->isEnabled(), back);
}

TEST_F(VideoRunTest, CommandStatesDuringAndAfterARun) {
  enum History { StepOnly, StepThenUndo, Off };
  struct Case {
    History history;
    bool cancel;
    bool back, forward;
  } cases[] = {{StepOnly, false, true, false},
               {StepOnly, true, true, false},
               {StepThenUndo, false, false, true},
               {StepThenUndo, true, false, true},
               {Off, false, false, false}};
  for (const Case& c : cases) {
    // Each case gets a distinct trace label: history times 10 plus the cancel flag.
    SCOPED_TRACE(int(c.history) * 10 + c.cancel);
    visits_.clear();
    PrepareRun(3);
    if (c.history == Off) fmMain->brOff->trigger();
    // Opening the dialog writes a history step, which enables back. In the StepThenUndo case,
    // undoing it moves that step to forward.
    fmMain->SaveVideoClick();
    if (c.history == StepThenUndo) fmMain->bBackClick();
    fmMain->zgAllowClickTimer();
    ASSERT_EQ(fmMain->bBack->isEnabled(), c.back);
    ASSERT_EQ(fmMain->bForward->isEnabled(), c.forward);
    int checked = 0;
    duringFrame_ = [&] {
      ExpectCommands(true, c.back, c.forward);
      ++checked;
      if (c.cancel && FrameNumber == 2) fmMain->bbAbbrechen->click();
    };
    // Run is not used here, because its SaveVideoClick would write another history step and change
    // back and forward.
    fmVideo->tfBerechnet->setText("0");
    platform::DialogScript::PushFile(frameDir_ + "frame.bmp");
    PushButton(DlgButton::No);
    fmVideo->bsWeiter->click();
    // A cancel at frame 2 stops before frame 1, so the hook ran at frames 3 and 2 only.
    EXPECT_EQ(checked, c.cancel ? 2 : 3);
    ExpectCommands(false, c.back, c.forward);
    // The hook captures c and checked by reference, and both go out of scope with this iteration.
    duringFrame_ = nullptr;
    ProgramFixture::TearDown();
    ProgramFixture::SetUp();
  }
}

TEST_F(VideoRunTest, ChangingTheSupersamplingDuringARunCancelsIt) {
  PrepareRun(4);
  duringFrame_ = [] {
    if (FrameNumber == 3) fmFarbpalette->tbSuperSampling->setValue(3);
  };
  Run(frameDir_ + "frame.bmp");
  // Only frame 4 was finished before the change at frame 3 cancelled the run.
  EXPECT_EQ(ExistingFrames(4), QList<int>{4});
  EXPECT_EQ(fmMain->StatusText(), " Videoberechnung wurde abgebrochen");
  EXPECT_EQ(ZoomBuffer, nullptr);
  EXPECT_FALSE(Computing);
}

// ---- runs that do not start: nothing changes ----

void ExpectNothingStarted(const QString& frameDir) {
  // The dialog stays open after a refusal.
  EXPECT_TRUE(fmVideo->isVisible());
  // No settings file was written.
  EXPECT_TRUE(QDir(frameDir).entryList({"*-vid.fra"}, QDir::Files).isEmpty());
  EXPECT_EQ(ZoomBuffer, nullptr);
  EXPECT_FALSE(Computing);
  EXPECT_FALSE(fmMain->dBerechnungCancel->isEnabled());
  EXPECT_TRUE(fmMain->dZeichnen->isEnabled());
  EXPECT_TRUE(fmMain->SaveVideo->isEnabled());
  EXPECT_TRUE(fmMain->bbVideo->isEnabled());
  EXPECT_FALSE(fmMain->bbAbbrechen->isEnabled());
  EXPECT_EQ(platform::Application::Title(), "Quirlomatix");
}

TEST_F(VideoRunTest, CancelledFileDialogChangesNothing) {
  PrepareRun(3);
  const QString status = fmMain->StatusText();
  // An empty name makes the scripted file dialog return as cancelled.
  Run("");
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(visits_.empty());
  EXPECT_TRUE(FilesInFrameDir().isEmpty());
  EXPECT_EQ(fmMain->StatusText(), status);
  ExpectNothingStarted(frameDir_);
}

TEST_F(VideoRunTest, NameWithoutPictureFormatIsRefusedOnceBeforeTheRun) {
  PrepareRun(3);
  Run(frameDir_ + "x.png");
  // The bad extension is reported once, and no frame is computed.
  EXPECT_EQ(MessageTexts(), QStringList{"Ungültige Dateiendung!"});
  EXPECT_TRUE(visits_.empty());
  EXPECT_TRUE(FilesInFrameDir().isEmpty());
  ExpectNothingStarted(frameDir_);
}

TEST_F(VideoRunTest, EmptyDoneFieldOrTooLittleMemoryStartNothing) {
  PrepareRun(3);
  const QString status = fmMain->StatusText();
  fmMain->SaveVideoClick();
  fmVideo->tfBerechnet->setText("");
  fmVideo->bsWeiter->click();
  // The empty field is reported before any file is requested.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(
      Messages()[0].message.text.startsWith("Bitte die Zahl der bereits berechneten Bilder"));
  // No file dialog was shown.
  EXPECT_EQ(platform::DialogScript::Shown().size(), 1u);
  ExpectNothingStarted(frameDir_);
  EXPECT_EQ(fmMain->StatusText(), status);

  platform::DialogScript::Clear();
  // The memory limit is replaced for the rest of the test; TearDown restores it.
  VideoMemoryLimit = [] { return int64_t(4096); };
  Run(frameDir_ + "frame.bmp");
  ASSERT_EQ(Messages().size(), 1u);
  // 4 * 32 * 24 * 2 * 2 cells of 4 bytes: 48 kB, shown as 1 MB.
  EXPECT_TRUE(Messages()[0].message.text.startsWith("Das Video braucht 1 MB Arbeitsspeicher"));
  EXPECT_TRUE(visits_.empty());
  EXPECT_TRUE(FilesInFrameDir().isEmpty());
  ExpectNothingStarted(frameDir_);
  EXPECT_EQ(fmMain->StatusText(), status);
}

TEST_F(VideoRunTest, ExistingFramesAreReplacedOnlyWhenAllowed) {
  PrepareRun(3);
  // A frame file that already exists at a number the run would write.
  QFile old(Frame(2));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();

  PushButton(DlgButton::No);
  Run(frameDir_ + "frame.bmp");
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].message.kind, platform::DlgKind::Question);
  // The question names the file that would be replaced. Answering No refuses the run, and nothing
  // is written.
  EXPECT_TRUE(Messages()[0].message.text.contains(Frame(2)));
  EXPECT_TRUE(visits_.empty());
  EXPECT_EQ(FilesInFrameDir(), QStringList{"frame0002.bmp"});
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");
  old.close();
  ExpectNothingStarted(frameDir_);

  // A resume that writes only frames below the existing ones asks nothing.
  platform::DialogScript::Clear();
  fmVideo->hide();
  PushButton(DlgButton::No);
  // With 2 done, only frame 1 is written, so frame 2 is not touched and no question comes.
  Run(frameDir_ + "frame.bmp", "2");
  EXPECT_EQ(MessageTexts(), QStringList{LoadStr(2310)});
  EXPECT_EQ(ExistingFrames(3), (QList<int>{2, 1}));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");
  old.close();

  platform::DialogScript::Clear();
  // Yes replaces the old frame, and No answers the AVI question.
  PushButton(DlgButton::Yes);
  PushButton(DlgButton::No);
  Run(frameDir_ + "frame.bmp");
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_EQ(ExistingFrames(3), (QList<int>{3, 2, 1}));
  // Frame 2 is now a real 32 x 24 bitmap instead of the three bytes "old".
  EXPECT_EQ(LoadFrame(Frame(2)).size(), QSize(32, 24));
}

TEST_F(VideoRunTest, FrameThatCannotBeWrittenLeavesNothingBehind) {
  struct Case {
    QString name, ext;
    int text;
  } cases[] = {{"frame.bmp", ".bmp", 2250}, {"frame.jpg", ".jpg", 2240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext.toStdString());
    visits_.clear();
    PrepareRun(3);
    // A folder where frame 2 should go: nothing can be written there.
    ASSERT_TRUE(QDir().mkpath(Frame(2, c.ext)));
    // The folder counts as an existing frame, so the run first asks about replacing it.
    PushButton(DlgButton::Yes);  // replace what is there
    Run(frameDir_ + c.name);
    // The first message is that question, compared with itself; the second is the write error for
    // this format.
    EXPECT_EQ(MessageTexts(), (QStringList{Messages()[0].message.text, LoadStr(c.text)}));
    // Frame 2 is listed because QFileInfo::exists is also true for the folder.
    EXPECT_EQ(ExistingFrames(3, c.ext), (QList<int>{3, 2}));
    EXPECT_TRUE(QFileInfo(Frame(2, c.ext)).isDir());
    EXPECT_FALSE(FilesInFrameDir().join(' ').contains(".part"))
        << FilesInFrameDir().join(' ').toStdString();
    // Frame 1 is not computed: the run ends through the cancel path.
    EXPECT_FALSE(QFileInfo::exists(Frame(1, c.ext)));
    EXPECT_EQ(fmMain->StatusText(), " Videoberechnung wurde abgebrochen");
    ProgramFixture::TearDown();
    ProgramFixture::SetUp();
  }
}

}  // namespace

namespace {

// The video's settings file is written like any settings file: one that cannot be
// written whole (here at a file-size limit) is reported and leaves the old one as it was.
TEST_F(VideoRunTest, SettingsFileThatFailsPartWayKeepsTheOldOne) {
  PrepareRun(2);
  const QString settings = frameDir_ + "frame-vid.fra";
  const QByteArray old("640\r\n480\r\nthe settings of an earlier run\r\n");
  {
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
  }
  PushButton(DlgButton::No);
  fmMain->SaveVideoClick();            // its history step is written without the limit
  fmVideo->tfBerechnet->setText("2");  // every frame done: only the settings are written
  platform::DialogScript::PushFile(frameDir_ + "frame.bmp");
  {
    FileSizeLimit limit(100);  // the settings take more than 300 bytes
    ASSERT_TRUE(limit.ok());
    fmVideo->bsWeiter->click();
  }
  // The settings error is reported, yet the run still reaches its end and asks the AVI question.
  EXPECT_EQ(MessageTexts(), (QStringList{LoadStr(1670), LoadStr(2310)}));
  QFile f(settings);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The earlier settings file is left exactly as it was.
  EXPECT_EQ(f.readAll(), old);
  // No partial or temporary copy of the settings remains.
  EXPECT_EQ(FilesInFrameDir(), QStringList{"frame-vid.fra"});
}

}  // namespace
