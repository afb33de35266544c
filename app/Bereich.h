// The dialog "Bereich": the current region, Julia constant and depth as editable numbers.
#pragma once

#include "RegionDialog.h"

class TfmBereich : public TRegionDialog {
  Q_OBJECT
 public:
  explicit TfmBereich(QWidget* parent = nullptr);
  ~TfmBereich() override;

  void FormShow();
  void bsOKClick();
  void bsAbortClick();

 protected:
  int MessageBase() const override { return 1000; }
  void showEvent(QShowEvent* event) override;
};

extern TfmBereich* fmBereich;
