// Settings files (*.fra): writer, reader and the two menu commands.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QCheckBox>
#include <QSlider>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "Dialogs.h"
#include "Farbpalette.h"
#include "Framezeichnung.h"
#include "HistoryFiles.h"
#include "Iteration.h"
#include "Limits.h"
#include "Main.h"
#include "Maker_kl.h"
#include "Numbers.h"
#include "SafeWrite.h"

void UntickPalettePresets(TfmFarbpalette* pal);

namespace {

// Limits of what the palette can work with (the depth's and the picture's are the
// program's, the exponent's the engine's). A settings file beyond them is refused as
// invalid rather than applied.
constexpr int32_t kMaxOffset = 99999;      // what the offset edit can hold
constexpr int32_t kMaxColorTotal = 32767;  // the 16-bit table size
constexpr int32_t kMaxColor = 0xFFFFFF;

// A value of the file that cannot be used: the reader reports the file as invalid.
struct InvalidSettingsFile {};

class SettingsInput {
 public:
  explicit SettingsInput(QIODevice& in) : reader_(in) {}

  // A file cut short is invalid too: no value is made up for what is missing.
  std::string Token() {
    std::string token;
    if (reader_.Next(token) != SettingsTokenReader::Token) throw InvalidSettingsFile();
    return token;
  }
  int32_t Int() {
    int32_t v;
    if (!platform::TryParseInt(Token(), v)) throw InvalidSettingsFile();
    return v;
  }
  int32_t IntIn(int32_t lo, int32_t hi) {
    const int32_t v = Int();
    if (v < lo || v > hi) throw InvalidSettingsFile();
    return v;
  }
  long double Real() {
    long double v;
    if (!platform::TryParseFloat(Token(), v)) throw InvalidSettingsFile();
    return v;
  }

 private:
  SettingsTokenReader reader_;
};

int32_t TextNumber(const QString& text) {
  int32_t v;
  if (!platform::TryStrToInt(text, v)) throw InvalidSettingsFile();
  return v;
}

// Everything a settings file holds, as read and checked, before any of it is applied.
struct SettingsValues {
  int32_t width = 0, height = 0;
  long double xMin = 0, xMax = 0, yMin = 0, yMax = 0, juliaRe = 0, juliaIm = 0;
  int32_t depth = 0, exponent = 0;
  bool invert = false, julia = false;
  int32_t supersampling = 0;
  bool reversed = false;
  int32_t fine = 0, softness = 0, offset = 0;
  uint32_t core = 0;
  QString totalText, countText;
  int32_t total = 0;
  int triples = 0;
  float shares[16] = {};
  uint32_t colors[16][2] = {};
};

// The message the palette's count check gives for this text: 1260 for no number,
// 1250 for a number outside 1 ... 16, else none.
int CountMessage(const QString& text) {
  if (text.isEmpty() || !TfmFarbpalette::IsAllDigits(text)) return 1260;
  const int n = text.toInt();
  return n < 1 || n > 16 ? 1250 : 0;
}

// Reads the whole file in the writer's order and checks every value; throws
// InvalidSettingsFile. countMessage receives the count check's message once the count
// has been read, so that a refusal after it can say what applying it would have said.
void ParseSettings(QIODevice& file, SettingsValues& v, int& countMessage) {
  SettingsInput in(file);
  v.width = in.Int();
  v.height = in.Int();
  v.xMin = in.Real();
  v.xMax = in.Real();
  v.yMin = in.Real();
  v.yMax = in.Real();
  v.juliaRe = in.Real();
  v.juliaIm = in.Real();
  v.depth = in.IntIn(kMinDepth, kMaxDepth);
  v.exponent = in.IntIn(1, forge_iteration::kMaxExponent);
  v.invert = in.Int() != 0;
  v.julia = in.Int() != 0;
  v.supersampling = in.Int();
  v.reversed = in.Int() != 0;
  v.fine = in.Int();
  v.softness = in.Int();
  v.offset = in.IntIn(0, kMaxOffset);
  v.core = uint32_t(in.IntIn(0, kMaxColor));
  v.totalText = QString::fromLatin1(in.Token().c_str());
  v.total = TextNumber(v.totalText);
  if (v.total < 0 || v.total > kMaxColorTotal) throw InvalidSettingsFile();
  v.countText = QString::fromLatin1(in.Token().c_str());
  countMessage = CountMessage(v.countText);
  // The triples follow the count's text, at most 16 (a count the check refuses included).
  v.triples = std::clamp(TextNumber(v.countText), 0, 16);
  for (int i = 0; i < v.triples; ++i) {
    const long double share = in.Real();
    if (!(std::fabs(share) <= FLT_MAX)) throw InvalidSettingsFile();
    v.shares[i] = float(share);
    v.colors[i][0] = uint32_t(in.IntIn(0, kMaxColor));
    v.colors[i][1] = uint32_t(in.IntIn(0, kMaxColor));
  }
}

// Sets engine, globals and palette window from checked values, in the order the
// controls' handlers rely on.
void ApplySettings(TfmMain& main, const SettingsValues& v) {
  TfmFarbpalette* pal = fmFarbpalette;
  Forge.SetPictureWidth(v.width);
  if (Forge.GetPictureWidth() > kMaxPictureWidth)
    Forge.SetPictureWidth(kMaxPictureWidth);
  else if (Forge.GetPictureWidth() < kMinPictureSide)
    Forge.SetPictureWidth(kMinPictureSide);
  Forge.SetPictureHeight(v.height);
  if (Forge.GetPictureHeight() > kMaxPictureHeight) Forge.SetPictureHeight(kMaxPictureHeight);
  if (Forge.GetPictureHeight() < kMinPictureSide) Forge.SetPictureHeight(kMinPictureSide);
  main.frZeichnung1->imgZeichnung->SetSize(Forge.GetPictureWidth(), Forge.GetPictureHeight());

  Forge.SetXMin(v.xMin);
  Forge.SetXMax(v.xMax);
  Forge.SetYMin(v.yMin);
  Forge.SetYMax(v.yMax);
  Forge.SetJuliaRe(v.juliaRe);
  Forge.SetJuliaIm(v.juliaIm);
  Forge.SetIterLimit(v.depth + 1);
  Exponent = v.exponent;
  InvertImaginary = v.invert;
  Forge.SetJuliaMode(v.julia);
  // The track bar keeps its range 1 ... 10; the factor is what it takes.
  Supersampling = v.supersampling;
  pal->tbSuperSampling->setValue(Supersampling);
  Supersampling = pal->tbSuperSampling->value();
  pal->cbRueckwerts->setChecked(v.reversed);
  pal->tbFeinstufen->setValue(v.fine == 0 ? 1 : v.fine);
  pal->tbWeichheit->setValue(v.softness);
  ColorOffset = v.offset;
  pal->shGrundFarbe->SetBrushColor(v.core);

  pal->tfStufenzahl->setText(v.totalText);
  ColorTotal = v.total;
  TableSize = int16_t(ColorTotal);
  pal->tbOffset->setMaximum(TableSize);
  pal->tbOffset->setValue(ColorOffset);
  pal->tfOffset->setText(QString::number(ColorOffset));

  pal->tfAnzahlUeberg->setText(v.countText);
  pal->bsAnwendenClick(pal->bsAnwenden);
  for (int i = 0; i < v.triples; ++i) {
    TransitionShare[i] = v.shares[i];
    pal->ColorShapes[i][0]->SetBrushColor(v.colors[i][0]);
    pal->ColorShapes[i][1]->SetBrushColor(v.colors[i][1]);
  }
  SettingsGuard = true;
  UntickPalettePresets(pal);
  pal->RescaleTransitionSteps();
  pal->BuildPalette();
  // A spread that grew the total (one of 0 above all) widens the slider's range after
  // its position was set: the position follows, the offset itself stays as read.
  SettingsGuard = false;
  pal->tbOffset->setValue(ColorOffset);
  SettingsGuard = true;
}

QByteArray Dec(long long v) { return QByteArray::number(v); }

QByteArray Real(long double v, int digits) {
  return QByteArray::fromStdString(platform::FormatGeneral(v, digits));
}

}  // namespace

// Unticks the seven preset palettes (the examples use it too).
void UntickPalettePresets(TfmFarbpalette* pal) {
  QRadioButton* all[] = {pal->rbFeuerkreis256, pal->rbRegenbogen448, pal->rbOrangeBlau, pal->rbBunt,
                         pal->rbAchtFarben,    pal->rbMonochrom,     pal->rbSaegezahn};
  // An exclusive group refuses to untick its checked button.
  for (QRadioButton* r : all) {
    if (!r->isChecked()) continue;
    r->setAutoExclusive(false);
    r->setChecked(false);
    r->setAutoExclusive(true);
  }
}

void TfmMain::WriteSettings(const QString& fileName) {
  platform::DecimalSeparatorGuard separator;
  // The old file stays as it is until the new one is complete.
  platform::SafeWrite file(fileName);
  if (!file.Open()) {
    platform::ShowMessage(Text(1670), this);
    return;
  }
  TfmFarbpalette* pal = fmFarbpalette;
  QByteArray out;
  auto line = [&out](const QByteArray& value) {
    out += value;
    out += "\r\n";
  };
  line(Dec(Forge.GetPictureWidth()));
  line(Dec(Forge.GetPictureHeight()));
  line(Real(Forge.GetXMin(), 18));
  line(Real(Forge.GetXMax(), 18));
  line(Real(Forge.GetYMin(), 18));
  line(Real(Forge.GetYMax(), 18));
  line(Real(Forge.GetJuliaRe(), 18));
  line(Real(Forge.GetJuliaIm(), 18));
  line(Dec(uint32_t(Forge.GetIterLimit() - 1)));
  line(Dec(Exponent));
  line(Dec(InvertImaginary ? 1 : 0));
  line(Dec(Forge.GetJuliaMode() ? 1 : 0));
  line(Dec(Supersampling));
  line(Dec(pal->cbRueckwerts->isChecked() ? 1 : 0));
  line(Dec(pal->tbFeinstufen->value()));
  line(Dec(pal->tbWeichheit->value()));
  line(Dec(ColorOffset));
  line(Dec(int32_t(pal->shGrundFarbe->BrushColor())));
  line(pal->tfStufenzahl->text().toLatin1());
  line(pal->tfAnzahlUeberg->text().toLatin1());

  auto finish = [&]() { return file.Write(out) && file.Commit(); };
  try {
    // The number of triples follows the edit's text as it stands, read before each one.
    for (int i = 0; i < platform::StrToInt(pal->tfAnzahlUeberg->text()) && i < 16; ++i) {
      line(Real(static_cast<long double>(TransitionShare[i]), 15));
      line(Dec(int32_t(pal->ColorShapes[i][0]->BrushColor())));
      line(Dec(int32_t(pal->ColorShapes[i][1]->BrushColor())));
    }
  } catch (...) {
    // Lines 1 to 20 are kept; the caller gets the conversion error.
    finish();
    throw;
  }
  // A full disk must not pass for a saved file.
  if (!finish()) platform::ShowMessage(Text(1670), this);
}

namespace {

// Opens, reads and checks a settings file, with the reader's messages on failure.
bool LoadSettingsValues(TfmMain& main, const QString& fileName, SettingsValues& values) {
  // Only a regular file is read: a directory, a pipe or a device (an endless stream of
  // blanks) cannot be a settings file and counts as one that cannot be opened.
  QFile file(fileName);
  if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
    platform::ShowMessage(main.Text(1680), &main);
    return false;
  }
  int countMessage = 0;
  try {
    ParseSettings(file, values, countMessage);
  } catch (const InvalidSettingsFile&) {
    file.close();
    if (countMessage) platform::ShowMessage(main.Text(countMessage), fmFarbpalette);
    platform::ShowMessage(main.Text(1820), &main);
    return false;
  }
  return true;
}

}  // namespace

bool TfmMain::CheckSettingsFile(const QString& fileName) {
  platform::DecimalSeparatorGuard separator;
  SettingsValues values;
  return LoadSettingsValues(*this, fileName, values);
}

bool TfmMain::ReadSettings(const QString& fileName, bool recompute) {
  platform::DecimalSeparatorGuard separator;
  Computing = false;
  SetItemState(dBerechnungCancel, false, QStringLiteral("RES_ABBRECHG"));

  // A file that is refused changes nothing: it is read and checked whole before any of
  // it is applied.
  SettingsValues values;
  if (!LoadSettingsValues(*this, fileName, values)) return false;

  // The table that exists and its length: the size must never be left pointing past it.
  const int16_t keptTableSize = TableSize;
  const int keptOffsetMax = fmFarbpalette->tbOffset->maximum();
  SettingsGuard = false;
  try {
    ApplySettings(*this, values);
  } catch (...) {
    TableSize = keptTableSize;
    fmFarbpalette->tbOffset->setMaximum(keptOffsetMax);
    SettingsGuard = true;
    throw;
  }
  if (recompute) {
    // Commands that read a file record their step before it: the history's settings
    // follow the file before its picture is computed.
    UpdateHistorySettings();
    Forge.ComputePicture();
  }
  return true;
}

void TfmMain::SaveSettingsClick() {
  if (diaSaveSettings->Execute(this)) WriteSettings(diaSaveSettings->FileName);
}

void TfmMain::LoadSettingsClick() {
  SaveUndoStep(true, true);
  if (diaLoadSettings->Execute(this)) ReadSettings(diaLoadSettings->FileName, true);
}
