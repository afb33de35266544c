// The twelve built-in example settings of the "Beispiele laden" menu.
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

#include "Dialogs.h"
#include "Farbpalette.h"
#include "Framezeichnung.h"
#include "Main.h"
#include "Maker_kl.h"
#include "Numbers.h"

void UntickPalettePresets(TfmFarbpalette* pal);  // MainSettings.cpp

namespace {

// Colours 0x00BBGGRR.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0x0000FF, kGreen = 0x00FF00,
                   kBlue = 0xFF0000, kYellow = 0x00FFFF, kCyan = 0xFFFF00, kMagenta = 0xFF00FF,
                   kOrange = 0x0050FF, kDarkCyan = 0xF0F000, kLightYellow = 0x80FFFF;

// One colour transition of an example palette: share goes to TransitionShare at its index, while
// from and to colour the first and second shape of that row in the palette window.
struct Transition {
  float share;
  uint32_t from, to;
};

// In every list, each entry's "to" colour is the next entry's "from", and the last entry returns
// to the first "from" colour, so the ring closes; the last share is always 1.0. In lists A to E
// the shares run 1/n, 1/(n-1), …, 1 for n entries: A has five entries, so 0.2, 0.25, 0.33333334,
// 0.5, 1.0.
const Transition kListA[] = {{0.2f, kWhite, kBlue},
                             {0.25f, kBlue, kBlack},
                             {0.33333334f, kBlack, kOrange},
                             {0.5f, kOrange, kYellow},
                             {1.0f, kYellow, kWhite}};
// clang-format off
const Transition kListB[] = {{0.14285715f, kBlack, kRed},   {0.16666667f, kRed, kYellow},
                             {0.2f, kYellow, kGreen},       {0.25f, kGreen, kCyan},
                             {0.33333334f, kCyan, kBlue},   {0.5f, kBlue, kMagenta},
                             {1.0f, kMagenta, kBlack}};
// clang-format on
const Transition kListC[] = {{0.2f, kBlue, kBlack},
                             {0.25f, kBlack, kOrange},
                             {0.33333334f, kOrange, kYellow},
                             {0.5f, kYellow, kWhite},
                             {1.0f, kWhite, kBlue}};
// Holds the colours of list B shifted by one place: it starts with magenta to black, B's last
// transition.
const Transition kListD[] = {{0.14285715f, kMagenta, kBlack}, {0.16666667f, kBlack, kRed},
                             {0.2f, kRed, kYellow},           {0.25f, kYellow, kGreen},
                             {0.33333334f, kGreen, kCyan},    {0.5f, kCyan, kBlue},
                             {1.0f, kBlue, kMagenta}};
// Four entries, so its shares run 1/4, 1/3, 1/2, 1.
const Transition kListE[] = {{0.25f, kBlack, kRed},
                             {0.33333334f, kRed, kYellow},
                             {0.5f, kYellow, kWhite},
                             {1.0f, kWhite, kBlack}};
// clang-format off
const Transition kListF[] = {{0.068333335f, kBlack, kBlue},  {0.07334526f, kBlue, kCyan},
                             {0.034749035f, kCyan, kWhite},  {0.12f, kWhite, kRed},
                             {0.09090909f, kRed, kBlack},    {0.25f, kBlack, kWhite},
                             {0.083333336f, kWhite, kGreen}, {0.27272728f, kGreen, kBlack},
                             {0.225f, kBlack, kOrange},      {0.23870967f, kOrange, kYellow},
                             {0.15254237f, kYellow, kWhite}, {0.5f, kWhite, kMagenta},
                             {1.0f, kMagenta, kBlack}};
// clang-format on
// clang-format off
const Transition kListG[] = {{0.1724138f, kMagenta, kBlack},  {0.20833333f, kBlack, kRed},
                             {0.2982456f, kRed, kYellow},     {0.2f, kYellow, kGreen},
                             {0.25f, kGreen, kDarkCyan},      {0.41666666f, kDarkCyan, kBlue},
                             {1.0f, kBlue, kMagenta}};
// clang-format on

struct Example {
  // Region as extended literals: the compiler rounds each decimal text to the nearest
  // 80-bit value, which is the example's exact value.
  long double xMin, xMax, yMin, yMax;
  // Stored one below the iteration limit: LoadExample passes depth + 1, so 50000 becomes 50001.
  int32_t depth;
  // supersampling goes both to the global Supersampling and to its slider; fineSteps and softness
  // go only to their sliders; offset goes to ColorOffset and the offset slider and field.
  int32_t supersampling, fineSteps, softness, offset;
  uint32_t coreColor;
  // Decimal text written into the colour-count field and parsed back from it; it also becomes
  // TableSize as a 16-bit value, and 11000, the largest here, fits.
  const char* colorTotal;
  // Text for the transition-count field; it must not exceed the number of entries in list, since
  // the copy loop reads that many entries.
  const char* transitionCount;
  const Transition* list;
  // A video example shows message 1830 before its settings are loaded.
  bool video;
};

// Order matches the menu handlers: entries 0 to 9 are bsp1 to bsp10, and 10 and 11, the only ones
// with video set, are bspV1 and bspV2.
const Example kExamples[12] = {
    {0.252307638626947883242L, 0.252307642194602166352L, -0.000177233788901530448347L,
     -0.000177231113160828605661L, 50000, 4, 20, 40, 310, kBlack, "1300", "5", kListA, false},
    {-1.28902649472875863168L, -1.28902649472785557627L, -0.353658956845981697903L,
     -0.353658956845304517369L, 50000, 2, 1, 50, 220, kBlack, "276", "7", kListB, false},
    {0.267621252448930270002L, 0.267621252448930335000L, 0.00387911323248864292612L,
     0.00387911323248869106470L, 5000, 3, 50, 50, 0, kLightYellow, "1170", "5", kListC, false},
    {-1.76858217260546868310L, -1.76856842422656246328L, 0.000731570617187499963770L,
     0.000741881901367187493804L, 50000, 3, 4, 50, 860, kBlack, "896", "7", kListB, false},
    {0.264149584600191389416L, 0.264149585774772766023L, 0.00261755105314382102016L,
     0.00261755193407983265813L, 4000, 3, 30, 50, 140, kWhite, "790", "5", kListC, false},
    {-1.74991318734823993999L, -1.74991318734823969995L, -0.00000607910474464853777421L,
     -0.00000607910474446655443956L, 7500, 2, 20, 50, 1000, kLightYellow, "1500", "7", kListD,
     false},
    {-0.199355791004992285005L, -0.199355791004992135995L, -1.10008138490371670001L,
     -1.10008138490371658997L, 24000, 2, 8, 50, 800, kBlack, "1300", "4", kListE, false},
    {-0.118608341441624798307L, -0.118608339455450600974L, -0.649678595428078264895L,
     -0.649678593938447623835L, 50000, 4, 1, 50, 9860, kBlack, "11000", "13", kListF, false},
    {-1.74996739020031255585L, -1.74996704359400001572L, -0.00000232727174999994658645L,
     -0.00000206731701562493422173L, 50000, 4, 4, 50, 0, kWhite, "896", "7", kListD, false},
    {0.252109960487963247200L, 0.252109960487966799914L, -0.000155170629160812878445L,
     -0.000155170629158139479833L, 10000, 2, 20, 50, 777, kBlack, "1364", "4", kListE, false},
    {-1.74990123181719580997L, -1.74990123181719563000L, 0.00000731017028679092623604L,
     0.00000731017028692330732130L, 50000, 2, 6, 0, 70, kBlack, "2460", "13", kListF, true},
    {-0.760630442441111325022L, -0.760630442441111240021L, -0.0903846591662866347992L,
     -0.0903846591662865710007L, 50000, 2, 50, 70, 0, kBlack, "1740", "7", kListG, true},
};

}  // namespace

namespace {

void LoadExample(TfmMain* main, const Example& ex) {
  // Records the current state, picture and data, before anything changes, so that one undo step
  // returns to it.
  main->SaveUndoStep(true, true);
  if (ex.video) platform::ShowMessage(main->Text(1830), main);

  TfmFarbpalette* pal = fmFarbpalette;
  // SettingsGuard stays false while the fields are set. The catch below turns it back on before
  // rethrowing, so a failure never leaves it off.
  SettingsGuard = false;
  try {
    Forge.SetPictureWidth(640);
    Forge.SetPictureHeight(480);
    // Sizes the picture control from the values Forge reports, after the 640 by 480 request.
    main->frZeichnung1->imgZeichnung->SetSize(Forge.GetPictureWidth(), Forge.GetPictureHeight());
    Forge.SetXMin(ex.xMin);
    Forge.SetXMax(ex.xMax);
    Forge.SetYMin(ex.yMin);
    Forge.SetYMax(ex.yMax);
    Forge.SetIterLimit(ex.depth + 1);
    // Every example starts from exponent 2, imaginary part not inverted and Julia mode off,
    // whatever was set before.
    Exponent = 2;
    InvertImaginary = false;
    Forge.SetJuliaMode(false);
    Supersampling = ex.supersampling;
    pal->tbSuperSampling->setValue(ex.supersampling);
    pal->cbRueckwerts->setChecked(false);
    pal->tbFeinstufen->setValue(ex.fineSteps);
    pal->tbWeichheit->setValue(ex.softness);
    ColorOffset = ex.offset;
    pal->shGrundFarbe->SetBrushColor(ex.coreColor);
    pal->tfStufenzahl->setText(QString::fromLatin1(ex.colorTotal));
    // ColorTotal is parsed back from the field it was just written to, so it goes through the same
    // integer parsing as typed input.
    ColorTotal = platform::StrToInt(pal->tfStufenzahl->text());
    TableSize = int16_t(ColorTotal);
    // The maximum is raised before the value is set, so an offset above the old maximum is not
    // clamped. Example 8, for instance, has offset 9860 with a table of 11000.
    pal->tbOffset->setMaximum(TableSize);
    pal->tbOffset->setValue(ColorOffset);
    pal->tfOffset->setText(QString::number(ColorOffset));
    pal->tfAnzahlUeberg->setText(QString::fromLatin1(ex.transitionCount));
    // Applies the transition count. The loop then reads the count back from the field rather than
    // from the example.
    pal->bsAnwendenClick(pal->bsAnwenden);
    const int count = platform::StrToInt(pal->tfAnzahlUeberg->text());
    // Each row i gets the share and both colours of entry i; list must hold at least count
    // entries.
    for (int i = 0; i < count; ++i) {
      TransitionShare[i] = ex.list[i].share;
      pal->ColorShapes[i][0]->SetBrushColor(ex.list[i].from);
      pal->ColorShapes[i][1]->SetBrushColor(ex.list[i].to);
    }
  } catch (...) {
    SettingsGuard = true;
    throw;
  }
  SettingsGuard = true;
  // Runs once the guard is back on; together with the rescale, it brings the palette window in
  // line with the copied transitions before the table is built.
  UntickPalettePresets(pal);
  pal->RescaleTransitionSteps();
  // Records the second history step (no picture, no values) and builds the table.
  pal->bsErstellen->click();
  // Computes the picture from the new region and the table just built.
  Forge.ComputePicture();
}

}  // namespace

// Each handler loads the example at its menu position; see the order of kExamples.
void TfmMain::bsp1Click() { LoadExample(this, kExamples[0]); }
void TfmMain::bsp2Click() { LoadExample(this, kExamples[1]); }
void TfmMain::bsp3Click() { LoadExample(this, kExamples[2]); }
void TfmMain::bsp4Click() { LoadExample(this, kExamples[3]); }
void TfmMain::bsp5Click() { LoadExample(this, kExamples[4]); }
void TfmMain::bsp6Click() { LoadExample(this, kExamples[5]); }
void TfmMain::bsp7Click() { LoadExample(this, kExamples[6]); }
void TfmMain::bsp8Click() { LoadExample(this, kExamples[7]); }
void TfmMain::bsp9Click() { LoadExample(this, kExamples[8]); }
void TfmMain::bsp10Click() { LoadExample(this, kExamples[9]); }
void TfmMain::bspV1Click() { LoadExample(this, kExamples[10]); }
void TfmMain::bspV2Click() { LoadExample(this, kExamples[11]); }
