// The help window: three short texts and the link to the program's web page.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>

#include "Info.h"

class TfmHelp : public QDialog {
  Q_OBJECT
 public:
  explicit TfmHelp(QWidget* parent = nullptr);
  ~TfmHelp() override;

  QGroupBox* gbBildflaeche = nullptr;
  QLabel* bfBildflaeche = nullptr;
  QGroupBox* gbDatei = nullptr;
  QLabel* bfDatei = nullptr;
  QGroupBox* gbEinstellungen = nullptr;
  QLabel* bfEinstellungen = nullptr;
  QLabel* hhinweis = nullptr;
  TLinkLabel* link = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

extern TfmHelp* fmHelp;
