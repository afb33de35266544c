// The dialog "Anzeige": six preset picture sizes or a free size up to the largest picture.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <vector>

class TfmAnzeige : public QWidget {
  Q_OBJECT
 public:
  explicit TfmAnzeige(QWidget* parent = nullptr);
  ~TfmAnzeige() override;

  QGroupBox* gbAnzeige = nullptr;
  QRadioButton* rb320x240 = nullptr;
  QRadioButton* rb400x300 = nullptr;
  QRadioButton* rb640x480 = nullptr;
  QRadioButton* rb768x576 = nullptr;
  QRadioButton* rb800x600 = nullptr;
  QRadioButton* rb1024x768 = nullptr;
  QRadioButton* rbFrei = nullptr;
  QLineEdit* tfBreite = nullptr;
  QLineEdit* tfHoehe = nullptr;
  QLabel* bfMal = nullptr;
  QLabel* bfMax = nullptr;
  QLabel* bf1600 = nullptr;
  QLabel* bfMal2 = nullptr;
  QLabel* bf1200 = nullptr;
  QPushButton* bsOK = nullptr;
  QPushButton* bsAbbrechen = nullptr;

  void FormShow();
  void rbFreiClick();
  void rb1024x768Click();
  void bsOKClick();
  void bsAbbrechenClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Preset {
    QRadioButton* button;
    int width;
    int height;
  };
  // The presets in the order OK tests them.
  std::vector<Preset> Presets() const;
  void EnableFreeSize(bool on);
};

extern TfmAnzeige* fmAnzeige;
