// Settings files (*.fra): writer, reader and the two menu commands.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QCheckBox>
#include <QSlider>
#include <cfloat>
#include <cmath>
#include <string>

#include "Dialogs.h"
#include "Farbpalette.h"
#include "Framezeichnung.h"
#include "HistoryFiles.h"
#include "Main.h"
#include "Maker_kl.h"
#include "Numbers.h"

namespace {

// Limits of what the engine and the palette can work with. A settings file beyond them
// is refused as invalid rather than applied.
constexpr int32_t kMaxDepth = 85000000;
constexpr int32_t kMaxExponent = 30;
constexpr int32_t kMaxOffset = 99999;          // what the offset edit can hold
constexpr int32_t kMaxColorTotal = 32767;      // the 16-bit table size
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
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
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

  auto finish = [&]() {
    const bool written = file.write(out) == out.size() && file.flush();
    file.close();
    return written;
  };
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

void TfmMain::ReadSettings(const QString& fileName, bool recompute) {
  platform::DecimalSeparatorGuard separator;
  Computing = false;
  SetItemState(dBerechnungCancel, false, QStringLiteral("RES_ABBRECHG"));

  // Only a regular file is read: a directory, a pipe or a device (an endless stream of
  // blanks) cannot be a settings file and counts as one that cannot be opened.
  QFile file(fileName);
  if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
    platform::ShowMessage(Text(1680), this);
    return;
  }
  TfmFarbpalette* pal = fmFarbpalette;
  SettingsInput in(file);
  // The table that exists and its length: the size must never be left pointing past it.
  const int16_t keptTableSize = TableSize;
  const int keptOffsetMax = pal->tbOffset->maximum();
  bool tableBuilt = false;
  auto restoreTable = [&]() {
    if (tableBuilt) return;
    TableSize = keptTableSize;
    pal->tbOffset->setMaximum(keptOffsetMax);
  };

  SettingsGuard = false;
  try {
    Forge.SetPictureWidth(in.Int());
    if (Forge.GetPictureWidth() > 2560)
      Forge.SetPictureWidth(2560);
    else if (Forge.GetPictureWidth() < 100)
      Forge.SetPictureWidth(100);
    Forge.SetPictureHeight(in.Int());
    if (Forge.GetPictureHeight() > 1600) Forge.SetPictureHeight(1600);
    if (Forge.GetPictureHeight() < 100) Forge.SetPictureHeight(100);
    frZeichnung1->imgZeichnung->SetSize(Forge.GetPictureWidth(), Forge.GetPictureHeight());

    Forge.SetXMin(in.Real());
    Forge.SetXMax(in.Real());
    Forge.SetYMin(in.Real());
    Forge.SetYMax(in.Real());
    Forge.SetJuliaRe(in.Real());
    Forge.SetJuliaIm(in.Real());
    Forge.SetIterLimit(in.IntIn(1, kMaxDepth) + 1);
    Exponent = in.IntIn(1, kMaxExponent);
    InvertImaginary = in.Int() != 0;
    Forge.SetJuliaMode(in.Int() != 0);
    // The track bar keeps its range 1 ... 10; the factor is what it takes.
    Supersampling = in.Int();
    pal->tbSuperSampling->setValue(Supersampling);
    Supersampling = pal->tbSuperSampling->value();
    pal->cbRueckwerts->setChecked(in.Int() != 0);
    const int32_t fine = in.Int();
    pal->tbFeinstufen->setValue(fine == 0 ? 1 : fine);
    pal->tbWeichheit->setValue(in.Int());
    ColorOffset = in.IntIn(0, kMaxOffset);
    pal->shGrundFarbe->SetBrushColor(uint32_t(in.IntIn(0, kMaxColor)));

    const QString totalText = QString::fromLatin1(in.Token().c_str());
    const int32_t total = TextNumber(totalText);
    if (total < 0 || total > kMaxColorTotal) throw InvalidSettingsFile();
    pal->tfStufenzahl->setText(totalText);
    ColorTotal = total;
    TableSize = int16_t(ColorTotal);
    pal->tbOffset->setMaximum(TableSize);
    pal->tbOffset->setValue(ColorOffset);
    pal->tfOffset->setText(QString::number(ColorOffset));

    pal->tfAnzahlUeberg->setText(QString::fromLatin1(in.Token().c_str()));
    pal->bsAnwendenClick(pal->bsAnwenden);

    for (int i = 0; i < TextNumber(pal->tfAnzahlUeberg->text()) && i < 16; ++i) {
      const long double share = in.Real();
      if (!(std::fabs(share) <= FLT_MAX)) throw InvalidSettingsFile();
      TransitionShare[i] = float(share);
      pal->ColorShapes[i][0]->SetBrushColor(uint32_t(in.IntIn(0, kMaxColor)));
      pal->ColorShapes[i][1]->SetBrushColor(uint32_t(in.IntIn(0, kMaxColor)));
    }
    SettingsGuard = true;
    UntickPalettePresets(pal);
    pal->RescaleTransitionSteps();
    pal->BuildPalette();
    tableBuilt = true;
  } catch (const InvalidSettingsFile&) {
    restoreTable();
    SettingsGuard = true;
    file.close();
    platform::ShowMessage(Text(1820), this);
    return;
  } catch (...) {
    restoreTable();
    SettingsGuard = true;
    throw;
  }
  file.close();
  if (recompute) Forge.ComputePicture();
}

void TfmMain::SaveSettingsClick() {
  if (diaSaveSettings->Execute(this)) WriteSettings(diaSaveSettings->FileName);
}

void TfmMain::LoadSettingsClick() {
  SaveUndoStep(true, true);
  if (diaLoadSettings->Execute(this)) ReadSettings(diaLoadSettings->FileName, true);
}
