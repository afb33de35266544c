// The sharpen/blur dialog: a strength from -10 to 10 and the filter on the picture.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <cstdint>

#include "Controls.h"

class TfmSharp : public QDialog {
  Q_OBJECT
 public:
  explicit TfmSharp(QWidget* parent = nullptr);
  ~TfmSharp() override;

  QGroupBox* gbSharp = nullptr;
  QSlider* tbSharp = nullptr;
  QLabel* bfMinus10 = nullptr;
  QLabel* bf0 = nullptr;
  QLabel* bf10 = nullptr;
  QPushButton* bsOK = nullptr;
  QPushButton* bsCancel = nullptr;
  QLabel* bfSharpText = nullptr;
  platform::ColorShape* shLinieL = nullptr;
  platform::ColorShape* shLinieM = nullptr;
  platform::ColorShape* shLinieR = nullptr;

  // The strength of the last OK; kept until exit, never stored.
  int32_t Strength = 5;

  void FormShow();
  void tbSharpChange();
  void bsOKClick();
  void bsCancelClick();
  // The filter on the main window's picture with the current Strength.
  void SharpenPicture();

  // Text id of a strength's name (German; the English one is id + 5000).
  static int StrengthNameId(int strength);

  // Esc and the close box end the dialog with Cancel, but not while the filter runs.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void PlaceTickLines();
  bool filtering_ = false;
};

extern TfmSharp* fmSharp;
