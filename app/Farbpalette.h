// Palette window of quirlomatix: the colour transitions, the colour table the engine
// colours with, the seven preset palettes, fine steps, supersampling and core colour.
// It also holds the input routines that every dialog's edits use.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QWidget>
#include <cstdint>

#include "Controls.h"
#include "PaletteGlobals.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSlider;

// Typing filter of the edits: an optional maximum length and the digits-only style.
// It only restricts what the user types or pastes; text set from code is taken as it is
// (so a redistributed steps count may show more digits than one can type).
class EditFilter : public QValidator {
  Q_OBJECT
 public:
  EditFilter(int maxLength, bool digitsOnly, QObject* parent);
  State validate(QString& input, int& pos) const override;
  int MaxLength;
  bool DigitsOnly;
};

// The controls of the transition columns.
class MyTLabel : public QLabel {
  Q_OBJECT
 public:
  explicit MyTLabel(QWidget* parent = nullptr);
};

class MyTShape : public platform::ColorShape {
  Q_OBJECT
 public:
  explicit MyTShape(QWidget* parent = nullptr);
  int32_t ColumnIndex = 0;  // transition 0 ... 15
  int32_t ColorRole = 0;    // 0 start square, 1 end square
};

class MyTEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit MyTEdit(QWidget* parent = nullptr);
  int32_t ColumnIndex = 0;

  // The font of a short text; longer numbers get a smaller size of it, so that the up
  // to five digits spread steps can reach show whole in the narrow column.
  void SetTextFont(const QFont& font);

 private:
  void FitText();
  QFont textFont_;
};

class TfmFarbpalette : public QDialog {
  Q_OBJECT
 public:
  explicit TfmFarbpalette(QWidget* parent = nullptr);
  ~TfmFarbpalette() override;

  // ---- components of the window ----
  QGroupBox* gbVorlagen;
  QRadioButton* rbOrangeBlau;
  QRadioButton* rbRegenbogen448;
  QRadioButton* rbFeuerkreis256;
  QRadioButton* rbAchtFarben;
  QRadioButton* rbMonochrom;
  QRadioButton* rbBunt;
  QRadioButton* rbSaegezahn;
  QLabel* bfSuperSampling;
  QSlider* tbSuperSampling;
  QLabel* bfSamplingAusgabe;
  QLabel* bfFeinstufen;
  QSlider* tbFeinstufen;
  QLabel* bfFeinstufenWerte;
  QPushButton* bsNeuBerechnen;
  QGroupBox* Hinweisbox;
  QLabel* Tipptext;
  QLabel* Tipptext2;
  QLabel* Link;
  QGroupBox* gbFarbenManuell;
  QLabel* bfAnzahlUeberg;
  QLineEdit* tfAnzahlUeberg;
  QPushButton* bsAnwenden;
  platform::LabeledEdit* tfStufenzahl;
  QLabel* bfWeichheit;
  QLabel* bfUebergaenge;
  QLabel* imgDreieck;
  QSlider* tbWeichheit;
  QLabel* imgSinus;
  QLabel* bfGrundFarbe;
  platform::ColorShape* shGrundFarbe;
  QLabel* bfNummer;
  QLabel* bfVon;
  QLabel* bfZu;
  QLabel* bfStufen;
  QPushButton* bsInvert;
  QCheckBox* cbRueckwerts;
  QLabel* bfOffset;
  QFrame* shOffset;
  QFrame* shOffset2;
  QLineEdit* tfOffset;
  QPushButton* bsNeuZeichnen;
  QSlider* tbOffset;
  QLabel* imgFarbAnzeige;
  QPushButton* bsErstellen;

  // ---- own members: the 16 transition columns ----
  MyTLabel* NumberLabels[16];
  MyTShape* ColorShapes[16][2];  // [t][0] start square, [t][1] end square
  MyTEdit* StepsEdits[16];

  // ---- operations ----
  void BuildPalette();
  void RescaleTransitionSteps();
  void SumTransitionSteps();
  // Sets the two value labels (fine steps, supersampling) for the current language;
  // the language switch calls it after the window's captions.
  void ApplyValueLabels();
  // The preview strip as drawn last (the table as stored, reversal included).
  QImage PreviewImage() const { return preview_; }

  // ---- handlers ----
  void ColorShapeMouseDown(QObject* Sender);
  void StepsEditChange(QObject* Sender);
  void StepsEditExit(QObject* Sender);
  void bsAnwendenClick(QObject* Sender = nullptr);
  void tbWeichheitChange();
  void tfStufenzahlChange();
  void tfStufenzahlExit();
  void bsErstellenClick();
  void shGrundFarbeMouseDown();
  void tbSuperSamplingChange();
  void tbOffsetChange();
  void tfOffsetChange();
  void bsNeuZeichnenClick();
  void bsInvertClick();
  void tbFeinstufenChange();
  void bsNeuBerechnenClick();
  void cbRueckwertsClick();

  // Preset palettes (FarbpalettePresets.cpp).
  void rbFeuerkreis256Click();
  void rbRegenbogen448Click();
  void rbOrangeBlauClick();
  void rbBuntClick();
  void rbAchtFarbenClick();
  void rbMonochromClick();
  void rbSaegezahnClick();

  // ---- input routines of all dialogs (they use none of the window's state) ----
  // True when every character is "0" ... "9"; the empty text counts.
  static bool IsAllDigits(const QString& text);
  // Gives the edit the digits-only style (typing and pasting accept digits only).
  static void SetDigitsOnly(QLineEdit* edit);
  static void SetDigitsOnly(platform::LabeledEdit* edit);
  // Key filter of the real-number edits: Sender is the edit, Key the typed character,
  // replaced by the decimal separator or set to the null character to discard it.
  static void RealKeyPress(QObject* Sender, QChar& Key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Preset;
  void ApplyPreset(const Preset& preset, QRadioButton* own);
  void UntickPresets();
  void ComputeShares();
  void DrawPreview();
  QString Text(int id) const;
  QImage preview_;
};

extern TfmFarbpalette* fmFarbpalette;

// Palette globals of this unit (the ones the engine reads are in PaletteGlobals.h).
extern int32_t ColorTotal;           // the colour total as typed, 0 ... 30000
extern int32_t TransitionCount;      // active transitions, 1 ... 16 once the window exists
extern int32_t TransitionSteps[16];  // colours of each transition
extern float TransitionShare[16];    // part of the colour budget the earlier transitions leave open
extern float ShareRest;              // running remainder of the share and rescale steps
extern float Softness;               // 0 ... 1, straight line to cosine curve
// False while code sets several palette controls at once; guarded handlers then do nothing.
extern bool SettingsGuard;
