// The dialog "Neuer Bereich": turns the rectangle dragged on the picture into a new
// region, raises the depth and hands both to the engine on OK.
#pragma once

#include "RegionDialog.h"

class TfmCalcSettings : public TRegionDialog {
  Q_OBJECT
 public:
  explicit TfmCalcSettings(QWidget* parent = nullptr);
  ~TfmCalcSettings() override;

  void FormShow();
  void bsOKClick();
  void bsAbortClick(QObject* Sender);
  void FormClose(QCloseEvent* event);

 protected:
  int MessageBase() const override { return 1100; }
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The region of the rectangle's top-left corner and width, the aspect the picture's.
  void RegionFromRectangle();
  // Draws the rectangle DragStart-DragEnd once more, which erases it.
  static void EraseRectangle();
};

extern TfmCalcSettings* fmCalcSettings;
