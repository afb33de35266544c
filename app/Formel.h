// The dialog "Formel": standard formula, or the universal formula with an exponent from
// 1 to 30 and optionally the imaginary part inverted.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

class TfmFormel : public QWidget {
  Q_OBJECT
 public:
  explicit TfmFormel(QWidget* parent = nullptr);
  ~TfmFormel() override;

  QGroupBox* gbFormel = nullptr;
  QRadioButton* rbStandard = nullptr;
  QRadioButton* rbUniversal = nullptr;
  QLabel* bfHochzahl = nullptr;
  QLineEdit* tfHochzahl = nullptr;
  QCheckBox* cbImaginaer = nullptr;
  QLabel* bfFormel = nullptr;
  QLabel* imgFormel = nullptr;
  QLabel* bfFormelHochzahl = nullptr;
  QFrame* shInvert = nullptr;
  QPushButton* bsOK = nullptr;

  void FormShow();
  void rbStandardClick();
  void rbUniversalClick();
  void cbImaginaerClick();
  void tfHochzahlChange();
  void bsOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
};

extern TfmFormel* fmFormel;
