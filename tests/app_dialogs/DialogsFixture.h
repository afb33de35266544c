// The started program with helpers that press, move and release the mouse on the picture
// and type into edits the way a user does (through the widgets' own events).
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include "Anzeige.h"
#include "Bereich.h"
#include "Calc_settings.h"
#include "Farbpalette.h"
#include "Formel.h"
#include "Framezeichnung.h"
#include "Main.h"
#include "Maker_kl.h"
#include "Numbers.h"
#include "PaletteGlobals.h"
#include "ProgramFixture.h"
#include "StringTable.h"

class DialogsFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    Start();
    platform::DialogScript::Clear();
    keptSeparator_ = platform::DecimalSeparator;
  }
  void TearDown() override {
    platform::DecimalSeparator = keptSeparator_;
    if (fmMain && fmMain->pmRechtsKlick) fmMain->pmRechtsKlick->hide();
    ProgramFixture::TearDown();
  }

  static platform::PictureImage* Picture() { return fmMain->frZeichnung1->imgZeichnung; }
  // What the picture control shows on screen: the picture with the drag rectangle over it.
  static QImage Screen() {
    return Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // The file menu back on, as the main window's timer does after a history step.
  static void AllowClick() { fmMain->zgAllowClickTimer(); }

  static void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), Picture()->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(Picture(), &e);
  }
  static void Press(QPoint at) { Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
  static void MoveTo(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::LeftButton); }
  static void Release(QPoint at) { Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }
  static void Drag(QPoint from, QPoint to) {
    Press(from);
    MoveTo(to);
    Release(to);
  }

  static void Type(QLineEdit* edit, const QString& keys) {
    for (QChar ch : keys) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QCoreApplication::sendEvent(edit, &press);
    }
  }

  // The German text of id in the language of the test (German).
  static QString Text(int id) { return LoadStr(id); }

  char keptSeparator_ = '.';
};
