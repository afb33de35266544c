// What the two region dialogs ("Neuer Bereich" and "Bereich") share: their layout, the
// 80-bit fields behind the edits, the edits' change handlers and key filter, the checks
// of OK and handing the fields to the engine, their keys (Return is OK, Esc Abbrechen)
// and re-enabling the main window when they hide.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdint>

class TRegionDialog : public QWidget {
  Q_OBJECT
 public:
  explicit TRegionDialog(QWidget* parent = nullptr);

  QGroupBox* gbBildbereich = nullptr;
  QLabel* bfLeft = nullptr;
  QLabel* bfRight = nullptr;
  QLabel* bfTop = nullptr;
  QLabel* bfBottom = nullptr;
  QLineEdit* tfLeft = nullptr;
  QLineEdit* tfRight = nullptr;
  QLineEdit* tfTop = nullptr;
  QLineEdit* tfBottom = nullptr;
  QGroupBox* gbJuliaKonstante = nullptr;
  QLabel* bfJuliaX = nullptr;
  QLabel* bfJuliay = nullptr;
  QLineEdit* tfJuliaX = nullptr;
  QLineEdit* tfJuliaY = nullptr;
  QLabel* bfTiefe = nullptr;
  QLineEdit* tfTiefe = nullptr;
  QPushButton* bsOK = nullptr;
  QPushButton* bsAbort = nullptr;

  // What OK passes to the engine; the edits show them with 18 digits only.
  long double RegionLeft = 0;
  long double RegionRight = 0;
  long double RegionTop = 0;
  long double RegionBottom = 0;
  long double JuliaX = 0;
  long double JuliaY = 0;
  int32_t DepthValue = 0;

  void tfLeftChange();
  void tfRightChange();
  void tfTopChange();
  void tfBottomChange();
  void tfJuliaXChange();
  void tfJuliaYChange();
  void tfTiefeChange();
  // Key filter of the six real-number edits.
  void tfRightKeyPress(QObject* Sender, QChar& Key);
  void FormHide();

 protected:
  // Fills the edits in the order both dialogs use: bounds, depth, Julia constant.
  void FillEdits();
  // Text of id in the current language.
  static QString Text(int id);
  // The first id of the dialog's messages: its checks use this + 10 (left not below
  // right), + 20 (top not above bottom) and + 30 (depth out of range, also for a depth
  // text that is no number).
  virtual int MessageBase() const = 0;
  // OK's checks in this order: left < right, top < bottom, 1 <= depth <= the largest
  // depth compared as unsigned numbers (a negative depth fails too). The first that
  // fails shows its message and gives false; the dialog stays open.
  bool CheckFields();
  // The region, the Julia constant and the depth (as iteration limit) to the engine.
  void PassFieldsToEngine();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void RealChange(QLineEdit* edit, long double& field);
};
