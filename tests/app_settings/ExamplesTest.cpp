// The twelve examples: their values, their two history steps and what undo gives back.
#include <QRadioButton>
#include <QSlider>
#include <QCheckBox>

#include "SettingsFixture.h"

namespace {

// Stops every computation soon after it starts (deep examples would take minutes).
class CancelSoon {
 public:
  // A 20 ms timer clears the global Computing flag on each tick; ticks arrive only while the event
  // loop runs, so a computation that pumps events ends soon after it starts, and the timer stops
  // when the object is destroyed.
  CancelSoon() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [] { Computing = false; });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Parses a decimal text into a long double while platform::DecimalSeparatorGuard is alive; a
// failed parse is reported and yields 0. The region is compared with EXPECT_EQ, so the parse must
// give the very value the example sets.
long double Exact(const char* text) {
  long double v = 0;
  platform::DecimalSeparatorGuard dot;
  EXPECT_TRUE(platform::TryParseFloat(text, v)) << text;
  return v;
}

}  // namespace

// The settings are written right after the first example and compared line by line; the first
// values repeat the 640 by 480 size and, shortened, the bsp1 region from the next test's table.
TEST_F(SettingsFixture, Example1WritesTheListedValues) {
  OpenWindows();
  CancelSoon cancel;
  fmMain->bsp1->trigger();
  fmMain->WriteSettings(Path("bsp1.fra"));
  // clang-format off
  const QList<QByteArray> expected = {
      "640", "480", "0.252307638626947883", "0.252307642194602166", "-0.000177233788901530448",
      "-0.000177231113160828606", "0", "0", "50000", "2", "0", "0", "4", "0", "20", "40", "310", "0",
      "1300", "5",
      "0.200000002980232", "16777215", "16711680",
      "0.25", "16711680", "0",
      "0.333333343267441", "0", "20735",
      "0.5", "20735", "65535",
      "1", "65535", "16777215"};
  // clang-format on
  EXPECT_EQ(ReadAll(Path("bsp1.fra")), Lines(expected));
  // The second step came after the settings: tmp.fra describes the example.
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), Lines(expected));
  // After an example no radio button in the palette window is checked.
  for (QRadioButton* r : fmFarbpalette->findChildren<QRadioButton*>()) EXPECT_FALSE(r->isChecked());
  EXPECT_EQ(TableSize, 1300);
  EXPECT_EQ(ColorTotal, 1300);
  EXPECT_EQ(fmFarbpalette->tbOffset->value(), 310);
}

// Each row names its menu action through a pointer to member, together with the values it must
// set; the expected iteration limit is depth + 1, for example 50000 gives 50001, and the last
// colours are the start of the first transition and the end of the last.
TEST_F(SettingsFixture, EveryExampleSetsItsRegionAndPalette) {
  OpenWindows();
  CancelSoon cancel;
  struct Case {
    QAction* TfmMain::*item;
    const char *xmin, *xmax, *ymin, *ymax;
    uint32_t depth;
    int supersampling, fine, softness, offset;
    uint32_t core;
    int total, count;
    uint32_t firstStart, lastEnd;
    bool video;
    // clang-format off
  } cases[] = {
      {&TfmMain::bsp1, "0.252307638626947883242", "0.252307642194602166352", "-0.000177233788901530448347",
       "-0.000177231113160828605661", 50000, 4, 20, 40, 310, 0x000000, 1300, 5, 0xFFFFFF, 0xFFFFFF, false},
      {&TfmMain::bsp2, "-1.28902649472875863168", "-1.28902649472785557627", "-0.353658956845981697903",
       "-0.353658956845304517369", 50000, 2, 1, 50, 220, 0x000000, 276, 7, 0x000000, 0x000000, false},
      {&TfmMain::bsp3, "0.267621252448930270002", "0.267621252448930335000", "0.00387911323248864292612",
       "0.00387911323248869106470", 5000, 3, 50, 50, 0, 0x80FFFF, 1170, 5, 0xFF0000, 0xFF0000, false},
      {&TfmMain::bsp4, "-1.76858217260546868310", "-1.76856842422656246328", "0.000731570617187499963770",
       "0.000741881901367187493804", 50000, 3, 4, 50, 860, 0x000000, 896, 7, 0x000000, 0x000000, false},
      {&TfmMain::bsp5, "0.264149584600191389416", "0.264149585774772766023", "0.00261755105314382102016",
       "0.00261755193407983265813", 4000, 3, 30, 50, 140, 0xFFFFFF, 790, 5, 0xFF0000, 0xFF0000, false},
      {&TfmMain::bsp6, "-1.74991318734823993999", "-1.74991318734823969995", "-0.00000607910474464853777421",
       "-0.00000607910474446655443956", 7500, 2, 20, 50, 1000, 0x80FFFF, 1500, 7, 0xFF00FF, 0xFF00FF, false},
      {&TfmMain::bsp7, "-0.199355791004992285005", "-0.199355791004992135995", "-1.10008138490371670001",
       "-1.10008138490371658997", 24000, 2, 8, 50, 800, 0x000000, 1300, 4, 0x000000, 0x000000, false},
      {&TfmMain::bsp8, "-0.118608341441624798307", "-0.118608339455450600974", "-0.649678595428078264895",
       "-0.649678593938447623835", 50000, 4, 1, 50, 9860, 0x000000, 11000, 13, 0x000000, 0x000000, false},
      {&TfmMain::bsp9, "-1.74996739020031255585", "-1.74996704359400001572", "-0.00000232727174999994658645",
       "-0.00000206731701562493422173", 50000, 4, 4, 50, 0, 0xFFFFFF, 896, 7, 0xFF00FF, 0xFF00FF, false},
      {&TfmMain::bsp10, "0.252109960487963247200", "0.252109960487966799914", "-0.000155170629160812878445",
       "-0.000155170629158139479833", 10000, 2, 20, 50, 777, 0x000000, 1364, 4, 0x000000, 0x000000, false},
      {&TfmMain::bspV1, "-1.74990123181719580997", "-1.74990123181719563000", "0.00000731017028679092623604",
       "0.00000731017028692330732130", 50000, 2, 6, 0, 70, 0x000000, 2460, 13, 0x000000, 0x000000, true},
      {&TfmMain::bspV2, "-0.760630442441111325022", "-0.760630442441111240021", "-0.0903846591662866347992",
       "-0.0903846591662865710007", 50000, 2, 50, 70, 0, 0x000000, 1740, 7, 0xFF00FF, 0xFF00FF, true},
  };
  // clang-format on
  int n = 0;
  for (const Case& c : cases) {
    // Numbers each failure with its case, 1 to 12, since the cases have no names.
    SCOPED_TRACE(++n);
    // A state to change from.
    Exponent = 5;
    InvertImaginary = true;
    Forge.SetJuliaMode(true);
    fmFarbpalette->cbRueckwerts->setChecked(true);
    // Cleared so that the messages compared below come from this example alone: the two video
    // examples show one message and the others none.
    platform::DialogScript::Clear();
    const qint32 counter = fmMain->UndoCounter;
    (fmMain->*c.item)->trigger();
    EXPECT_EQ(MessageTexts(), c.video ? QStringList({fmMain->Text(1830)}) : QStringList());
    // Two history steps per example, as the undo test below shows with its two entries.
    EXPECT_EQ(fmMain->UndoCounter, counter + 2);
    EXPECT_EQ(Forge.GetXMin(), Exact(c.xmin));
    EXPECT_EQ(Forge.GetXMax(), Exact(c.xmax));
    EXPECT_EQ(Forge.GetYMin(), Exact(c.ymin));
    EXPECT_EQ(Forge.GetYMax(), Exact(c.ymax));
    EXPECT_EQ(Forge.GetIterLimit(), c.depth + 1);
    EXPECT_EQ(Forge.GetPictureWidth(), 640);
    EXPECT_EQ(Forge.GetPictureHeight(), 480);
    EXPECT_EQ(fmMain->frZeichnung1->imgZeichnung->PictureWidth(), 640);
    EXPECT_EQ(Exponent, 2);
    EXPECT_FALSE(InvertImaginary);
    EXPECT_FALSE(Forge.GetJuliaMode());
    EXPECT_EQ(Supersampling, c.supersampling);
    EXPECT_EQ(fmFarbpalette->tbSuperSampling->value(), c.supersampling);
    EXPECT_FALSE(fmFarbpalette->cbRueckwerts->isChecked());
    EXPECT_EQ(fmFarbpalette->tbFeinstufen->value(), c.fine);
    EXPECT_EQ(fmFarbpalette->tbWeichheit->value(), c.softness);
    EXPECT_EQ(ColorOffset, c.offset);
    EXPECT_EQ(fmFarbpalette->shGrundFarbe->BrushColor(), c.core);
    EXPECT_EQ(TransitionCount, c.count);
    EXPECT_EQ(TableSize, c.total);
    EXPECT_EQ(TransitionShare[c.count - 1], 1.0f);
    EXPECT_EQ(fmFarbpalette->ColorShapes[0][0]->BrushColor(), c.firstStart);
    // The chain is checked from both ends and, below, link by link, so a wrong colour anywhere is
    // caught.
    EXPECT_EQ(fmFarbpalette->ColorShapes[c.count - 1][1]->BrushColor(), c.lastEnd);
    // Each transition starts where the one before it ends.
    for (int i = 1; i < c.count; ++i)
      EXPECT_EQ(fmFarbpalette->ColorShapes[i][0]->BrushColor(),
                fmFarbpalette->ColorShapes[i - 1][1]->BrushColor());
    // The steps follow from the shares and the colour total.
    int sum = 0;
    for (int i = 0; i < c.count; ++i) sum += fmFarbpalette->StepsEdits[i]->text().toInt();
    EXPECT_EQ(sum, c.total);
    EXPECT_TRUE(SettingsGuard);
  }
}

// The example records the old picture as back_000.bmp and then the old settings as back_001.fra,
// so the first Back restores the settings but keeps the example's picture and value cells, and the
// second Back restores the picture.
TEST_F(SettingsFixture, UndoAfterAnExampleFirstRestoresSettingsThenThePicture) {
  OpenWindows();
  // A small 640 by 480 picture at depth 30, which Back later shows as an iteration limit of 31.
  ComputeSmall(640, 480, 30);
  // s0 is the file content that both Back steps must leave at the temporary settings path.
  fmMain->WriteSettings(fmMain->TmpSettingsPath());
  const QByteArray s0 = ReadAll(fmMain->TmpSettingsPath());
  const QImage p0 = Picture();
  const auto v0 = ValueCells();
  {
    CancelSoon cancel;
    fmMain->bsp7->trigger();
  }
  const QImage example = Picture();
  const auto exampleValues = ValueCells();
  ASSERT_NE(example, p0);
  EXPECT_TRUE(QFile::exists(fmMain->TempDir + "/back_000.bmp"));
  EXPECT_TRUE(QFile::exists(fmMain->TempDir + "/back_001.fra"));
  // The second step stored settings only, with no picture.
  EXPECT_FALSE(QFile::exists(fmMain->TempDir + "/back_001.bmp"));

  fmMain->bBackClick();
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), s0);
  EXPECT_EQ(Forge.GetIterLimit(), 31u);
  EXPECT_EQ(Forge.GetXMin(), -2.4L);
  EXPECT_EQ(TransitionCount, 5);
  EXPECT_EQ(Picture(), example);
  EXPECT_EQ(ValueCells(), exampleValues);

  fmMain->bBackClick();
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), s0);
  EXPECT_EQ(Picture(), p0);
  EXPECT_EQ(ValueCells(), v0);
  // Both steps are used up, so nothing is left to undo and Back is disabled.
  EXPECT_FALSE(fmMain->bBack->isEnabled());
}
