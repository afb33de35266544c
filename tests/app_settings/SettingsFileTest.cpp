// Settings file: exact bytes of the writer, round trips, and the reader's edge cases.
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>

#include <optional>
#include <sys/stat.h>

#include "FileSizeLimit.h"
#include "OtherUser.h"
#include "SettingsFixture.h"

namespace {

// clang-format off
const QList<QByteArray> kStartValues = {
    "640", "480", "-2.4", "1.6", "-1.5", "1.5", "0", "0", "500", "2", "0", "0", "1", "0", "8", "50", "0",
    "0", "1200", "5",
    "0.200000002980232", "0", "20735",
    "0.25", "20735", "65535",
    "0.333333343267441", "65535", "16777215",
    "0.5", "16777215", "16711680",
    "1", "16711680", "0"};
// clang-format on

// Everything the file carries, as the program holds it.
struct State {
  int width, height;
  long double xmin, xmax, ymin, ymax, jre, jim;
  uint32_t iterLimit;
  int exponent;
  bool invert, julia;
  int supersampling;
  bool reversed;
  int fine, softness, offset;
  uint32_t core;
  QString total, count;
  int transitionCount;
  std::vector<float> shares;
  std::vector<uint32_t> colors;
  std::vector<uint32_t> table;
  int pictureWidth, pictureHeight;
};

State Capture() {
  TfmFarbpalette* p = fmFarbpalette;
  // clang-format off
  State s{Forge.GetPictureWidth(), Forge.GetPictureHeight(), Forge.GetXMin(), Forge.GetXMax(),
          Forge.GetYMin(), Forge.GetYMax(), Forge.GetJuliaRe(), Forge.GetJuliaIm(),
          Forge.GetIterLimit(), Exponent, InvertImaginary, Forge.GetJuliaMode(), Supersampling,
          p->cbRueckwerts->isChecked(), p->tbFeinstufen->value(), p->tbWeichheit->value(),
          ColorOffset, p->shGrundFarbe->BrushColor(), p->tfStufenzahl->text(),
          p->tfAnzahlUeberg->text(), TransitionCount, {}, {}, {},
          fmMain->frZeichnung1->imgZeichnung->PictureWidth(),
          fmMain->frZeichnung1->imgZeichnung->PictureHeight()};
  // clang-format on
  for (int i = 0; i < TransitionCount; ++i) {
    s.shares.push_back(TransitionShare[i]);
    s.colors.push_back(p->ColorShapes[i][0]->BrushColor());
    s.colors.push_back(p->ColorShapes[i][1]->BrushColor());
  }
  s.table.assign(ColorTable, ColorTable + TableSize);
  return s;
}

void ExpectSame(const State& a, const State& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  // 18 digits identify an extended value up to its last bits.
  for (auto [x, y] : {std::pair{a.xmin, b.xmin},
                      {a.xmax, b.xmax},
                      {a.ymin, b.ymin},
                      {a.ymax, b.ymax},
                      {a.jre, b.jre},
                      {a.jim, b.jim}})
    EXPECT_LE(std::fabs(x - y), std::fabs(x) * 1e-17L) << platform::FormatGeneral(x, 21);
  EXPECT_EQ(a.iterLimit, b.iterLimit);
  EXPECT_EQ(a.exponent, b.exponent);
  EXPECT_EQ(a.invert, b.invert);
  EXPECT_EQ(a.julia, b.julia);
  EXPECT_EQ(a.supersampling, b.supersampling);
  EXPECT_EQ(a.reversed, b.reversed);
  EXPECT_EQ(a.fine, b.fine);
  EXPECT_EQ(a.softness, b.softness);
  EXPECT_EQ(a.offset, b.offset);
  EXPECT_EQ(a.core, b.core);
  EXPECT_EQ(a.total, b.total);
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.transitionCount, b.transitionCount);
  EXPECT_EQ(a.shares, b.shares);
  EXPECT_EQ(a.colors, b.colors);
  EXPECT_EQ(a.table, b.table);
  EXPECT_EQ(a.pictureWidth, b.pictureWidth);
  EXPECT_EQ(a.pictureHeight, b.pictureHeight);
}

// Another state to read over, so that a round trip proves something.
void Disturb() {
  Forge.SetPictureWidth(333);
  Forge.SetPictureHeight(222);
  Forge.SetXMin(7);
  Forge.SetXMax(8);
  Forge.SetYMin(9);
  Forge.SetYMax(10);
  Forge.SetJuliaRe(0.5L);
  Forge.SetJuliaIm(0.5L);
  Forge.SetIterLimit(77);
  Exponent = 5;
  InvertImaginary = !InvertImaginary;
  Forge.SetJuliaMode(!Forge.GetJuliaMode());
  fmFarbpalette->rbBunt->click();
  fmFarbpalette->tbFeinstufen->setValue(33);
  fmFarbpalette->tbSuperSampling->setValue(7);
}

}  // namespace

TEST_F(SettingsFixture, StartStateIsWrittenByteForByte) {
  OpenWindows();
  // Written with the user's separator set to "," the file still uses ".".
  platform::DecimalSeparator = ',';
  const QString file = Path("start.fra");
  fmMain->WriteSettings(file);
  EXPECT_EQ(ReadAll(file), Lines(kStartValues));
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), Lines(kStartValues));
  EXPECT_EQ(platform::DecimalSeparator, ',');
}

TEST_F(SettingsFixture, RoundTripsRestoreEngineAndPalette) {
  OpenWindows();
  struct Setup {
    const char* name;
    void (*apply)();
  } setups[] = {
      {"start state", [] {}},
      {"scientific reals, Julia, universal formula",
       [] {
         Forge.SetXMin(1e-5L);
         Forge.SetXMax(1.5e20L);
         Forge.SetYMin(-2.5e-7L);
         Forge.SetYMax(-0.00000607910474464853777421L);
         Forge.SetJuliaRe(-0.7453L);
         Forge.SetJuliaIm(3.0L / 7.0L);
         Forge.SetJuliaMode(true);
         Forge.SetIterLimit(85000001);
         Exponent = 7;
         InvertImaginary = true;
       }},
      {"preset, reversed, soft, offset, core colour, supersampling",
       [] {
         fmFarbpalette->rbRegenbogen448->click();
         fmFarbpalette->cbRueckwerts->setChecked(true);
         fmFarbpalette->tbWeichheit->setValue(100);
         fmFarbpalette->tbFeinstufen->setValue(50);
         fmFarbpalette->tbSuperSampling->setValue(3);
         fmFarbpalette->tfOffset->setText("123");
         fmFarbpalette->shGrundFarbe->SetBrushColor(0x80FFFF);
         Forge.SetPictureWidth(2560);
         Forge.SetPictureHeight(100);
         fmFarbpalette->BuildPalette();
       }},
      {"typed steps and count",
       [] {
         fmFarbpalette->tfAnzahlUeberg->setText("3");
         fmFarbpalette->bsAnwendenClick();
         fmFarbpalette->StepsEdits[0]->setText("7");
         fmFarbpalette->StepsEdits[1]->setText("300");
         fmFarbpalette->StepsEdits[2]->setText("41");
         fmFarbpalette->tbWeichheit->setValue(0);
         fmFarbpalette->BuildPalette();
       }},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    s.apply();
    fmMain->frZeichnung1->imgZeichnung->SetSize(Forge.GetPictureWidth(), Forge.GetPictureHeight());
    const State before = Capture();
    const QString file = Path("round.fra");
    fmMain->WriteSettings(file);
    Disturb();
    platform::DialogScript::Clear();
    fmMain->ReadSettings(file, false);
    EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join("|").toStdString();
    ExpectSame(before, Capture());
    EXPECT_TRUE(SettingsGuard);
    // Nothing that was read changes the text the writer gives.
    const QString again = Path("again.fra");
    fmMain->WriteSettings(again);
    EXPECT_EQ(ReadAll(again), ReadAll(file));
    // No preset shows as chosen after a read.
    for (QRadioButton* r : fmFarbpalette->findChildren<QRadioButton*>())
      EXPECT_FALSE(r->isChecked());
  }
}

TEST_F(SettingsFixture, ReaderClampsSizesFineStepsAndSupersampling) {
  OpenWindows();
  struct Case {
    QByteArray width, height, supersampling, fine;
    int expWidth, expHeight, expSupersampling, expFine;
  } cases[] = {
      {"3000", "2000", "0", "0", 2560, 1600, 1, 1},
      {"50", "20", "12", "51", 100, 100, 10, 50},
      {"-7", "1600", "5", "3", 100, 1600, 5, 3},
  };
  for (const Case& c : cases) {
    QList<QByteArray> v = kStartValues;
    v[0] = c.width;
    v[1] = c.height;
    v[12] = c.supersampling;
    v[14] = c.fine;
    WriteFile(Path("clamp.fra"), Lines(v));
    fmMain->ReadSettings(Path("clamp.fra"), false);
    EXPECT_EQ(Forge.GetPictureWidth(), c.expWidth);
    EXPECT_EQ(Forge.GetPictureHeight(), c.expHeight);
    EXPECT_EQ(fmMain->frZeichnung1->imgZeichnung->PictureWidth(), c.expWidth);
    EXPECT_EQ(fmMain->frZeichnung1->imgZeichnung->PictureHeight(), c.expHeight);
    EXPECT_EQ(Supersampling, c.expSupersampling);
    EXPECT_EQ(fmFarbpalette->tbSuperSampling->value(), c.expSupersampling);
    EXPECT_EQ(fmFarbpalette->tbFeinstufen->value(), c.expFine);
  }
  EXPECT_TRUE(MessageTexts().isEmpty());
}

TEST_F(SettingsFixture, BlanksAndEmptyLinesReadLikeOneValuePerLine) {
  OpenWindows();
  QList<QByteArray> v = kStartValues;
  v[2] = "1E-5";
  v[3] = "-2.5E-7";
  v[8] = "85000000";
  QByteArray loose;
  for (int i = 0; i < v.size(); ++i)
    loose += v[i] + (i % 3 == 0 ? "\r\n\r\n\n" : i % 3 == 1 ? " \t " : "\n");
  WriteFile(Path("loose.fra"), loose);
  fmMain->ReadSettings(Path("loose.fra"), false);
  EXPECT_TRUE(MessageTexts().isEmpty());
  EXPECT_EQ(Forge.GetXMin(), 1e-5L);
  EXPECT_EQ(Forge.GetXMax(), -2.5e-7L);
  EXPECT_EQ(Forge.GetIterLimit(), 85000001u);
  fmMain->WriteSettings(Path("tight.fra"));
  EXPECT_EQ(ReadAll(Path("tight.fra")), Lines(v));
}

TEST_F(SettingsFixture, TransitionCountOutsideTheRange) {
  OpenWindows();
  const QString msg1250 = fmMain->Text(1250);
  // "20": message 1250, 16 triples are read and the reading completes; the count stays.
  QList<QByteArray> v = kStartValues.mid(0, 20);
  v[19] = "20";
  for (int i = 0; i < 16; ++i) v << "0.5" << QByteArray::number(i) << QByteArray::number(100 + i);
  v << "garbage-after-the-16th";
  WriteFile(Path("twenty.fra"), Lines(v));
  fmMain->ReadSettings(Path("twenty.fra"), false);
  EXPECT_EQ(MessageTexts(), QStringList({msg1250}));
  EXPECT_EQ(TransitionCount, 5);
  EXPECT_EQ(fmFarbpalette->ColorShapes[15][1]->BrushColor(), 115u);
  EXPECT_EQ(TransitionShare[15], 0.5f);
  EXPECT_TRUE(SettingsGuard);

  // "0": message 1250 and no triple is read; the file may end right there.
  platform::DialogScript::Clear();
  const uint32_t keptColor = fmFarbpalette->ColorShapes[0][0]->BrushColor();
  v = kStartValues.mid(0, 20);
  v[19] = "0";
  WriteFile(Path("zero.fra"), Lines(v));
  fmMain->ReadSettings(Path("zero.fra"), false);
  EXPECT_EQ(MessageTexts(), QStringList({msg1250}));
  EXPECT_EQ(fmFarbpalette->ColorShapes[0][0]->BrushColor(), keptColor);
  EXPECT_EQ(TableSize, ColorTotal);
}

// Files that must be refused: the message, the guard set again, the user's separator
// back, and a colour table whose size is the size the table has.
TEST_F(SettingsFixture, InvalidFilesAreRefusedAndLeaveAUsableProgram) {
  OpenWindows();
  const QString msg1820 = fmMain->Text(1820);
  struct Case {
    const char* name;
    int index;         // value to replace, -1: none
    QByteArray value;  // replacement
    int keep;          // values kept from the front (0: all)
  } cases[] = {
      {"comma separator", 2, "-2,4", 0},
      {"letters in an integer", 0, "64O", 0},
      {"real where an integer belongs", 8, "500.5", 0},
      {"token longer than any written value", 3, QByteArray(27, '1'), 0},
      {"cut short inside the triples", -1, "", 30},
      {"cut short before the triples", -1, "", 12},
      {"exponent 31", 9, "31", 0},
      {"exponent 0", 9, "0", 0},
      {"depth 0", 8, "0", 0},
      {"depth above 85,000,000", 8, "85000001", 0},
      {"depth beyond 32 bits", 8, "4294967295", 0},
      {"negative offset", 16, "-1", 0},
      {"core colour above 0xFFFFFF", 17, "16777216", 0},
      {"negative colour", 21, "-1", 0},
      {"colour count above what the table holds", 18, "40000", 0},
      {"negative colour count", 18, "-5", 0},
      {"colour count no number", 18, "12a", 0},
      {"transition count no number", 19, "x", 0},
      {"share beyond a float", 20, "1E39", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fmFarbpalette->rbOrangeBlau->click();
    const int16_t tableSize = TableSize;
    const std::vector<uint32_t> table(ColorTable, ColorTable + TableSize);
    QList<QByteArray> v = kStartValues;
    if (c.index >= 0) v[c.index] = c.value;
    if (c.keep) v = v.mid(0, c.keep);
    WriteFile(Path("bad.fra"), Lines(v));
    platform::DialogScript::Clear();
    platform::DecimalSeparator = ',';
    Computing = true;
    fmMain->ReadSettings(Path("bad.fra"), true);
    ASSERT_FALSE(MessageTexts().isEmpty());
    EXPECT_EQ(MessageTexts().last(), msg1820);
    EXPECT_TRUE(SettingsGuard);
    EXPECT_EQ(platform::DecimalSeparator, ',');
    EXPECT_FALSE(Computing);
    // The table was not rebuilt and its size still fits it.
    EXPECT_EQ(TableSize, tableSize);
    EXPECT_EQ(std::vector<uint32_t>(ColorTable, ColorTable + TableSize), table);
    EXPECT_GE(Forge.GetIterLimit(), 2u);
    EXPECT_LE(Forge.GetIterLimit(), 85000001u);
    EXPECT_GE(Exponent, 1);
    EXPECT_LE(Exponent, 30);
    for (int i = 0; i < 16; ++i)
      for (int k = 0; k < 2; ++k)
        EXPECT_LE(fmFarbpalette->ColorShapes[i][k]->BrushColor(), 0xFFFFFFu);
  }
  // The palette editor reacts to edits again.
  fmFarbpalette->tfStufenzahl->setText("600");
  EXPECT_EQ(ColorTotal, 600);
}

TEST_F(SettingsFixture, MissingFileAndUnwritableFile) {
  OpenWindows();
  Computing = true;
  fmMain->dBerechnungCancel->setEnabled(true);
  const State before = Capture();
  fmMain->ReadSettings(Path("nothing-here.fra"), true);
  EXPECT_EQ(MessageTexts(), QStringList({fmMain->Text(1680)}));
  EXPECT_FALSE(Computing);
  EXPECT_FALSE(fmMain->dBerechnungCancel->isEnabled());
  ExpectSame(before, Capture());

  // A directory or a device is no file to read (a device of zeros would never end).
  for (const QString& notAFile : {tempDir_.path(), QStringLiteral("/dev/zero")}) {
    platform::DialogScript::Clear();
    fmMain->ReadSettings(notAFile, false);
    EXPECT_EQ(MessageTexts(), QStringList({fmMain->Text(1680)}));
  }
  ExpectSame(before, Capture());

  platform::DialogScript::Clear();
  fmMain->WriteSettings(Path("no-such-folder/x.fra"));
  EXPECT_EQ(MessageTexts(), QStringList({fmMain->Text(1670)}));
  EXPECT_FALSE(QFile::exists(Path("no-such-folder/x.fra")));
}

TEST_F(SettingsFixture, WriterFailsAfterTwentyLinesWhenTheCountIsNoNumber) {
  OpenWindows();
  platform::DecimalSeparator = ',';
  fmFarbpalette->tfAnzahlUeberg->setText("");
  EXPECT_THROW(fmMain->WriteSettings(Path("empty-count.fra")), std::exception);
  QList<QByteArray> v = kStartValues.mid(0, 20);
  v[19] = "";
  EXPECT_EQ(ReadAll(Path("empty-count.fra")), Lines(v));
  EXPECT_EQ(platform::DecimalSeparator, ',');
}

TEST_F(SettingsFixture, RecomputeFlagComputesThePicture) {
  OpenWindows();
  QList<QByteArray> v = kStartValues;
  v[0] = "120";
  v[1] = "100";
  v[8] = "50";
  WriteFile(Path("small.fra"), Lines(v));
  fmMain->ReadSettings(Path("small.fra"), false);
  EXPECT_EQ(Forge.ValueCount, 0);  // nothing computed
  fmMain->ReadSettings(Path("small.fra"), true);
  ASSERT_EQ(Forge.ValueCount, 120 * 100);
  // The top left corner of the default view lies outside the set: an escape value.
  EXPECT_GT(Forge.Values[0], 0u);
  EXPECT_LT(Forge.Values[0], 51u * uint32_t(fmFarbpalette->tbFeinstufen->value()));
}

TEST_F(SettingsFixture, MenuCommandsGoThroughTheirDialogs) {
  OpenWindows();
  // Save: the dialog's name is written; Cancel writes nothing.
  platform::DialogScript::PushFile(Path("menu.fra"));
  fmMain->SaveSettings->trigger();
  EXPECT_EQ(ReadAll(Path("menu.fra")), Lines(kStartValues));
  const auto shown = platform::DialogScript::Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(shown.back().file.save);
  EXPECT_TRUE(shown.back().file.overwritePrompt);
  EXPECT_EQ(shown.back().file.defaultExt, "fra");

  // Load: a history step is recorded even when the dialog is cancelled.
  const qint32 counter = fmMain->UndoCounter;
  platform::DialogScript::PushFile(QString());
  fmMain->LoadSettings->trigger();
  EXPECT_EQ(fmMain->UndoCounter, counter + 1);
  EXPECT_TRUE(QFile::exists(fmMain->TempDir + "/back_000.fra"));
}

// The file named on the command line is read with recompute at start, and "tmp.fra"
// then holds its settings; a dropped file records a step before it is read.
TEST_F(SettingsFixture, StartUpReadsTheCommandLineFileAndDropReadsAFile) {
  QList<QByteArray> v = kStartValues;
  v[0] = "160";
  v[1] = "120";
  v[8] = "40";
  v[15] = "0";
  WriteFile(Path("start arg.fra"), Lines(v));
  StartUp("quirlomatix /NOSPLASH " + Path("start arg.fra"), {"/NOSPLASH", Path("start arg.fra")});
  ASSERT_NE(fmMain, nullptr);
  EXPECT_EQ(Forge.GetPictureWidth(), 160);
  EXPECT_EQ(Forge.ValueCount, 160 * 120);
  EXPECT_EQ(Forge.GetIterLimit(), 41u);
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), Lines(v));
  EXPECT_TRUE(MessageTexts().isEmpty());

  v[0] = "200";
  WriteFile(Path("dropped.fra"), Lines(v));
  fmMain->WMDropFiles({Path("dropped.fra")});
  EXPECT_EQ(Forge.GetPictureWidth(), 200);
  EXPECT_EQ(Forge.ValueCount, 200 * 120);
  EXPECT_EQ(fmMain->UndoCounter, 16001);
  EXPECT_TRUE(QFile::exists(fmMain->TempDir + "/back_000.dat"));
  FreeWindows();
}

namespace {

// What the State above leaves out: the palette window's spread steps of the shown
// transitions, offset controls, table size and preset ticks.
struct PaletteExtras {
  int32_t colorTotal;
  int tableSize;
  std::vector<int32_t> steps;
  QStringList stepTexts;
  int offsetPosition, offsetMaximum;
  QString offsetText;
  std::vector<bool> presets;
  bool operator==(const PaletteExtras& o) const {
    return colorTotal == o.colorTotal && tableSize == o.tableSize && steps == o.steps &&
           stepTexts == o.stepTexts && offsetPosition == o.offsetPosition &&
           offsetMaximum == o.offsetMaximum && offsetText == o.offsetText && presets == o.presets;
  }
};

PaletteExtras CaptureExtras() {
  TfmFarbpalette* p = fmFarbpalette;
  PaletteExtras e{
      ColorTotal,          TableSize, {}, {}, p->tbOffset->value(), p->tbOffset->maximum(),
      p->tfOffset->text(), {}};
  for (int i = 0; i < TransitionCount; ++i) {
    e.steps.push_back(TransitionSteps[i]);
    e.stepTexts << p->StepsEdits[i]->text();
  }
  for (QRadioButton* r : p->findChildren<QRadioButton*>()) e.presets.push_back(r->isChecked());
  return e;
}

void PrintTo(const PaletteExtras& e, std::ostream* os) {
  *os << "total " << e.colorTotal << ", table " << e.tableSize << ", offset " << e.offsetPosition
      << "/" << e.offsetMaximum << " \"" << e.offsetText.toStdString() << "\", steps";
  for (int s : e.steps) *os << ' ' << s;
}

// Reads file, writes it and reads and writes that again: the two written files and the
// two states must agree. A file whose transition count the palette refuses keeps the
// count in force, so that one is read back over the same state.
void ExpectRoundTrip(const QString& file, const QString& first, const QString& second) {
  fmMain->ReadSettings(file, false);
  const State s1 = Capture();
  const PaletteExtras e1 = CaptureExtras();
  fmMain->WriteSettings(first);
  const QString count = fmFarbpalette->tfAnzahlUeberg->text();
  const int n = TfmFarbpalette::IsAllDigits(count) ? count.toInt() : 0;
  if (n >= 1 && n <= 16) Disturb();
  platform::DialogScript::Clear();
  ASSERT_TRUE(fmMain->ReadSettings(first, false));
  ExpectSame(s1, Capture());
  EXPECT_EQ(e1, CaptureExtras());
  fmMain->WriteSettings(second);
  QFile a(first), b(second);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
}

QList<QByteArray> WithTriples(QList<QByteArray> v, const QByteArray& total,
                              const QList<QByteArray>& shares) {
  v = v.mid(0, 20);
  v[18] = total;
  v[19] = QByteArray::number(shares.size());
  for (int i = 0; i < shares.size(); ++i)
    v << shares[i] << QByteArray::number(i * 1000) << QByteArray::number((i + 1) * 1000);
  return v;
}

}  // namespace

// 30000 colours over shares 1.5 and 1: the spread steps stay within the table, the file
// written from that state reads back to it, and undo over it works.
TEST_F(SettingsFixture, SpreadingThatGrowsTheTotalGivesAFileThatReadsBack) {
  OpenWindows();
  WriteFile(Path("grow.fra"), Lines(WithTriples(kStartValues, "30000", {"1.5", "1"})));
  ASSERT_TRUE(fmMain->ReadSettings(Path("grow.fra"), false));
  EXPECT_TRUE(MessageTexts().isEmpty());
  EXPECT_LE(ColorTotal, 32767);
  EXPECT_EQ(ColorTotal, TransitionSteps[0] + TransitionSteps[1]);
  EXPECT_EQ(fmFarbpalette->tfStufenzahl->text(), QString::number(ColorTotal));
  ExpectRoundTrip(Path("grow.fra"), Path("a.fra"), Path("b.fra"));

  // The history files that state and takes it back.
  ASSERT_TRUE(fmMain->ReadSettings(Path("grow.fra"), false));
  fmMain->WriteSettings(fmMain->TmpSettingsPath());
  const QByteArray grown = ReadAll(fmMain->TmpSettingsPath());
  fmMain->SaveUndoStep(false, false);
  fmFarbpalette->rbBunt->click();
  fmMain->SaveUndoStep(false, false);
  platform::DialogScript::Clear();
  fmMain->UndoStep();
  EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join("|").toStdString();
  EXPECT_EQ(ReadAll(fmMain->TmpSettingsPath()), grown);
}

// Accepted files of every kind: reading, writing, reading and writing again gives the same
// bytes and the same state. A table of hand-picked files, then files drawn from value pools.
TEST_F(SettingsFixture, EveryAcceptedFileRoundTrips) {
  OpenWindows();
  // clang-format off
  std::vector<std::pair<const char*, QList<QByteArray>>> files = {
      {"start file", kStartValues},
      {"colour total 0", WithTriples(kStartValues, "0", {"0.5", "1"})},
      {"colour total 0, offset 5", [] {
         QList<QByteArray> v = WithTriples(kStartValues, "0", {"0.3", "0.5", "1"});
         v[16] = "5";
         return v;
       }()},
      {"offset beyond the total", [] {
         QList<QByteArray> v = WithTriples(kStartValues, "100", {"0.5", "1"});
         v[16] = "500";
         return v;
       }()},
      {"shares 1, 1, 1 over 10", WithTriples(kStartValues, "10", {"1", "1", "1"})},
      {"shares short of the total", WithTriples(kStartValues, "100", {"0.5", "0.5"})},
      {"total 32767 over shares 1 and 1", WithTriples(kStartValues, "32767", {"1", "1"})},
      {"far negative share", WithTriples(kStartValues, "30000", {"-1E38", "1"})},
      {"huge shares", WithTriples(kStartValues, "30000", {"3.4E38", "1E38", "1"})},
      {"tiny shares", WithTriples(kStartValues, "7", {"1E-30", "1E-30", "0", "1"})},
      {"sixteen transitions over 3", WithTriples(kStartValues, "3", QList<QByteArray>(16, "0.5"))},
      {"count 20: sixteen triples", [] {
         QList<QByteArray> v = WithTriples(kStartValues, "900", QList<QByteArray>(16, "0.25"));
         v[19] = "20";
         return v;
       }()},
      {"count -3: no triple", [] {
         QList<QByteArray> v = kStartValues.mid(0, 20);
         v[19] = "-3";
         return v;
       }()},
  };
  // clang-format on
  // Files drawn from pools of values the reader accepts, the odd ones included.
  const QList<QByteArray> sizes = {"640", "100", "2560", "50", "3000", "-7", "1601", "333"};
  const QList<QByteArray> reals = {"-2.4",
                                   "1E-5",
                                   "-2.5E-7",
                                   "1.5E20",
                                   "0",
                                   "0.333333333333333333",
                                   "-0.000177233788901530448",
                                   "12345678901234567.8",
                                   "-1E-4000"};
  const QList<QByteArray> flags = {"0", "1", "7", "-1"};
  const QList<QByteArray> totals = {"0", "1", "5", "600", "1200", "29999", "30000", "32767", "007"};
  const QList<QByteArray> counts = {"1", "2", "5", "16", "05"};
  const QList<QByteArray> shares = {"0",     "0.2",    "0.5",   "1",     "1.5",
                                    "1E-30", "-2",     "1E38",  "-1E38", "0.333333343267441",
                                    "0.999", "3.4E38", "0.0001"};
  uint32_t seed = 12345;
  auto pick = [&seed](const QList<QByteArray>& pool) {
    seed = seed * 1103515245u + 12345u;
    return pool[int((seed >> 16) % uint32_t(pool.size()))];
  };
  std::vector<QList<QByteArray>> drawn;
  for (int n = 0; n < 150; ++n) {
    QList<QByteArray> v;
    v << pick(sizes) << pick(sizes);
    for (int i = 0; i < 6; ++i) v << pick(reals);
    v << pick({"1", "500", "85000000"}) << pick({"1", "2", "7", "30"}) << pick(flags) << pick(flags)
      << pick({"0", "1", "3", "10", "12", "-5"}) << pick(flags)
      << pick({"0", "1", "8", "50", "51", "-3"}) << pick({"0", "50", "100", "101", "-1"})
      << pick({"0", "5", "123", "99999"}) << pick({"0", "16777215", "8421504"}) << pick(totals);
    const QByteArray count = pick(counts);
    v << count;
    for (int i = 0; i < count.toInt(); ++i)
      v << pick(shares) << pick({"0", "255", "16777215"}) << "65280";
    drawn.push_back(v);
  }
  for (size_t i = 0; i < drawn.size(); ++i) files.emplace_back("drawn file", drawn[i]);

  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(std::string(files[i].first) + " #" + std::to_string(i) + ": " +
                 Lines(files[i].second).replace("\r\n", " ").toStdString());
    WriteFile(Path("f.fra"), Lines(files[i].second));
    platform::DialogScript::Clear();
    ASSERT_TRUE(fmMain->ReadSettings(Path("f.fra"), false))
        << MessageTexts().join("|").toStdString();
    ExpectRoundTrip(Path("f.fra"), Path("a.fra"), Path("b.fra"));
    if (HasFailure()) break;  // one file's report is enough
  }
}

// A refused file changes nothing: whether it breaks off at its first value or its last,
// every setting stays as it was (only a running computation is stopped).
TEST_F(SettingsFixture, RefusedFileLeavesEverySettingAsItWas) {
  OpenWindows();
  // A state that differs from the file in every value.
  Disturb();
  fmFarbpalette->cbRueckwerts->setChecked(true);
  fmFarbpalette->tbWeichheit->setValue(20);
  fmFarbpalette->tfOffset->setText("7");
  fmFarbpalette->shGrundFarbe->SetBrushColor(0x123456);
  fmFarbpalette->BuildPalette();
  fmMain->frZeichnung1->imgZeichnung->SetSize(Forge.GetPictureWidth(), Forge.GetPictureHeight());
  const State before = Capture();
  const PaletteExtras extras = CaptureExtras();
  ASSERT_NE(before.width, kStartValues[0].toInt());
  const QString msg1820 = fmMain->Text(1820);

  struct Case {
    QList<QByteArray> values;
    QStringList messages;
  };
  std::vector<std::pair<std::string, Case>> cases;
  for (int k = 0; k < kStartValues.size(); ++k) {
    QList<QByteArray> bad = kStartValues;
    bad[k] = "x";
    // A count that is no number: the count check's message comes first.
    QStringList messages =
        k == 19 ? QStringList{fmMain->Text(1260), msg1820} : QStringList{msg1820};
    cases.push_back({"value " + std::to_string(k + 1) + " no number", {bad, messages}});
    cases.push_back(
        {"cut after " + std::to_string(k) + " values", {kStartValues.mid(0, k), {msg1820}}});
  }
  const std::pair<int, QByteArray> outOfRange[] = {
      {8, "0"}, {9, "31"}, {16, "-1"}, {17, "16777216"}, {18, "40000"}, {33, "-5"}, {20, "1E39"}};
  for (const auto& [k, value] : outOfRange) {
    QList<QByteArray> bad = kStartValues;
    bad[k] = value;
    cases.push_back(
        {"value " + std::to_string(k + 1) + " = " + value.toStdString(), {bad, {msg1820}}});
  }
  // A count outside 1 ... 16 and then a file cut short: the count check's message, then the
  // refusal.
  QList<QByteArray> twenty = kStartValues;
  twenty[19] = "20";
  cases.push_back({"count 20, five triples", {twenty, {fmMain->Text(1250), msg1820}}});

  for (const auto& [name, c] : cases) {
    SCOPED_TRACE(name);
    WriteFile(Path("bad.fra"), Lines(c.values));
    platform::DialogScript::Clear();
    Computing = true;
    EXPECT_FALSE(fmMain->ReadSettings(Path("bad.fra"), true));
    EXPECT_EQ(MessageTexts(), c.messages);
    EXPECT_FALSE(Computing);
    EXPECT_TRUE(SettingsGuard);
    ExpectSame(before, Capture());
    EXPECT_EQ(extras, CaptureExtras());
    EXPECT_EQ(Forge.ValueCount, 0);  // nothing computed
    if (HasFailure()) break;
  }
  // The same file whole is taken.
  WriteFile(Path("good.fra"), Lines(kStartValues));
  platform::DialogScript::Clear();
  EXPECT_TRUE(fmMain->ReadSettings(Path("good.fra"), false));
  EXPECT_TRUE(MessageTexts().isEmpty());
  EXPECT_EQ(Forge.GetPictureWidth(), 640);
}

// A save that fails part way (here at a file-size limit) says so and leaves the old file
// byte for byte, also through a link, with nothing beside it; without the limit the same
// save replaces the file whole.
TEST_F(SettingsFixture, SaveThatFailsPartWayKeepsTheOldFile) {
  OpenWindows();
  const QString dir = Path("saved");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QByteArray old = Lines({"800", "600", "-2", "1", "-1", "1", "an older file"});
  WriteFile(dir + "/alt.fra", old);
  ASSERT_TRUE(QFile::link(dir + "/alt.fra", dir + "/link.fra"));
  for (const char* name : {"alt.fra", "link.fra"}) {
    platform::DialogScript::Clear();
    platform::DialogScript::PushFile(dir + "/" + name);
    {
      FileSizeLimit limit(100);  // the 35 values take more than 300 bytes
      ASSERT_TRUE(limit.ok());
      fmMain->SaveSettings->trigger();
    }
    EXPECT_EQ(MessageTexts(), QStringList({fmMain->Text(1670)})) << name;
    EXPECT_EQ(ReadAll(dir + "/alt.fra"), old) << name;
    EXPECT_TRUE(QFileInfo(dir + "/link.fra").isSymLink()) << name;
    EXPECT_EQ(
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        QStringList({"alt.fra", "link.fra"}))
        << name;
  }
  platform::DialogScript::Clear();
  platform::DialogScript::PushFile(dir + "/link.fra");
  fmMain->SaveSettings->trigger();
  EXPECT_TRUE(MessageTexts().isEmpty());
  EXPECT_EQ(ReadAll(dir + "/alt.fra"), Lines(kStartValues));
  EXPECT_TRUE(QFileInfo(dir + "/link.fra").isSymLink());
}

// A settings file the user may write, in a folder that lets the user make no file beside
// it or not replace it (shared, or sticky and another's), is saved over in place; a file
// the user may not write there, or a new name, still fails with the message, and so does
// a save past the file-size limit, which leaves the old file byte for byte. The user is
// nobody when the test runs as root.
TEST_F(SettingsFixture, SaveIntoAFolderTheUserMayNotWrite) {
  OpenWindows();
  struct Case {
    const char* what;
    mode_t folder;
    mode_t file;  // the user's "alt.fra" in it, 0: none
    bool saved;
    bool othersFile = false;  // the file is another's (root's)
    rlim_t limit = 0;         // a file-size limit while saving, 0: none
  };
  // The 35 values take more than 300 bytes, the old file less than 100.
  const Case cases[] = {
      {"the user's file", 0555, 0644, true},
      {"the user's file in a sticky folder", 01555, 0600, true},
      {"another's file the user may write, in a shared sticky folder", 01777, 0666, true, true},
      {"a file the user may not write", 0555, 0444, false},
      {"no file", 0555, 0, false},
      {"the user's file, past the file-size limit", 0555, 0644, false, false, 100},
      {"another's file in a shared sticky folder, past the limit", 01777, 0666, false, true, 100},
  };
  const QByteArray old = Lines({"800", "600", "an older file"});
  ASSERT_EQ(::chmod(QFile::encodeName(tempDir_.path()).constData(), 0755), 0);
  int n = 0;
  QStringList notRun;
  for (const Case& c : cases) {
    if (c.othersFile && !OtherUser::IsNobody()) {
      notRun << c.what;
      continue;
    }
    const QString dir = Path(QStringLiteral("geteilt%1").arg(++n));
    const QString file = dir + "/alt.fra";
    ASSERT_TRUE(QDir().mkpath(dir));
    if (c.file) {
      WriteFile(file, old);
      ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.file), 0);
      if (!c.othersFile) {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), OtherUser::Uid(), OtherUser::Gid()),
                  0);
      }
    }
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.folder), 0);
    struct stat before {};
    ::stat(QFile::encodeName(file).constData(), &before);

    platform::DialogScript::Clear();
    platform::DialogScript::PushFile(file);
    {
      OtherUser user;
      ASSERT_TRUE(user.ok()) << "could not become nobody";
      std::optional<FileSizeLimit> limit;
      if (c.limit) limit.emplace(c.limit);
      fmMain->SaveSettings->trigger();
    }
    struct stat now {};
    ::stat(QFile::encodeName(file).constData(), &now);
    if (c.saved) {
      EXPECT_TRUE(MessageTexts().isEmpty()) << c.what;
      EXPECT_EQ(ReadAll(file), Lines(kStartValues)) << c.what;
      EXPECT_EQ(now.st_ino, before.st_ino) << c.what;
      EXPECT_EQ(now.st_mode & 07777, c.file) << c.what;
    } else {
      EXPECT_EQ(MessageTexts(), QStringList({fmMain->Text(1670)})) << c.what;
      EXPECT_EQ(ReadAll(file), c.file ? old : QByteArray("<missing>")) << c.what;
      EXPECT_EQ(now.st_ino, before.st_ino) << c.what;
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              c.file ? QStringList({"alt.fra"}) : QStringList())
        << c.what;
    // Without root the temporary folder could not be removed otherwise.
    ::chmod(QFile::encodeName(dir).constData(), 0755);
  }
  if (!notRun.isEmpty())
    GTEST_SKIP() << "only root can give a file to another user: "
                 << notRun.join("; ").toStdString();
}

// A link that another planted in a shared sticky folder, pointing to a file of the
// user's, is refused with the message and the file stays byte for byte; the user's own
// link there is followed. The planting needs root (the other user is nobody then).
TEST_F(SettingsFixture, SaveThroughALinkAnotherPlantedInASharedFolder) {
  if (!OtherUser::IsNobody()) GTEST_SKIP() << "only root can act as another user";
  OpenWindows();
  const QString notes = Path("notes.txt");
  const QByteArray old("the user's own notes\n");
  WriteFile(notes, old);
  const QString shared = Path("geteilt");
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(tempDir_.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  {
    OtherUser other;
    ASSERT_TRUE(other.ok()) << "could not become nobody";
    ASSERT_TRUE(QFile::link(notes, shared + "/shared.fra"));
  }
  ASSERT_TRUE(QFile::link(notes, shared + "/mein.fra"));

  platform::DialogScript::Clear();
  platform::DialogScript::PushFile(shared + "/shared.fra");
  fmMain->SaveSettings->trigger();
  EXPECT_EQ(MessageTexts(), QStringList({fmMain->Text(1670)}));
  EXPECT_EQ(ReadAll(notes), old);

  platform::DialogScript::Clear();
  platform::DialogScript::PushFile(shared + "/mein.fra");
  fmMain->SaveSettings->trigger();
  EXPECT_TRUE(MessageTexts().isEmpty());
  EXPECT_EQ(ReadAll(notes), Lines(kStartValues));
  EXPECT_TRUE(QFileInfo(shared + "/shared.fra").isSymLink());
  EXPECT_TRUE(QFileInfo(shared + "/mein.fra").isSymLink());
}
