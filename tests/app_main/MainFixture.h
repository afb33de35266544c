// The started program (see ProgramFixture), recording which windows were shown in which
// order; the priority and browser hooks a test replaces are put back afterwards.
#pragma once

#include <QApplication>
#include <QWidget>

#include "Application.h"
#include "Farbpalette.h"
#include "Hilfe.h"
#include "Info.h"
#include "Main.h"
#include "Maker_kl.h"
#include "ProgramFixture.h"
#include "StringTable.h"
#include "SystemServices.h"

class ShowRecorder : public QObject {
 public:
  QStringList shown;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && w->isWindow() && !event->spontaneous())
        shown << QString::fromLatin1(w->metaObject()->className());
    }
    return false;
  }
};

class MainFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    savedPriority_ = PriorityChanger;
    savedBrowser_ = BrowserOpener;
    qApp->installEventFilter(&recorder_);
  }

  void TearDown() override {
    qApp->removeEventFilter(&recorder_);
    ProgramFixture::TearDown();
    PriorityChanger = savedPriority_;
    BrowserOpener = savedBrowser_;
  }

  // Value of a cell of the last picture.
  static uint32_t Cell(int column, int row) {
    return Forge.Values[row * Forge.PictureWidth + column];
  }

  ShowRecorder recorder_;
  bool (*savedPriority_)(bool) = nullptr;
  bool (*savedBrowser_)(const QString&) = nullptr;
};
