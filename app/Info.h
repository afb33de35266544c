// The About box; its constructor finishes the program's start-up.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

// A label that reports clicks (the web-address links).
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLinkLabel(QWidget* parent = nullptr);
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TfmInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TfmInfo(QWidget* parent = nullptr);
  ~TfmInfo() override;

  QLabel* imgInfo = nullptr;
  QLabel* bfInfo = nullptr;
  QLabel* bfDank1 = nullptr;
  QLabel* bfDank2 = nullptr;
  TLinkLabel* bfWolkengang = nullptr;
  QPushButton* bsOK = nullptr;

  void bsOKClick();
  // Opens the program's web page (English unless the language is German). It uses no
  // state of the About box, so the help and palette windows' links run it as well.
  static void bfWolkengangClick();

 protected:
  void showEvent(QShowEvent* event) override;
};

extern TfmInfo* fmInfo;

// Opens a web address; false when no browser could be started. Tests put their own in place.
extern bool (*BrowserOpener)(const QString& url);
