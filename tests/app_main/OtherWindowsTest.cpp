// The main window's commands from the program's other windows, the windows that open
// centred on the main window, and the palette window's fine-steps question as shown.
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "MainFixture.h"
#include "ModalWatch.h"

namespace {

class OtherWindowsTest : public MainFixture {
 protected:
  void Start(int languageId = 1031) {
    MainFixture::Start({"/NOSPLASH"}, languageId);
    platform::DialogScript::Clear();
  }
  static bool Activate(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
    for (int i = 0; i < 200 && QGuiApplication::focusWindow() != w->windowHandle(); ++i)
      QTest::qWait(5);
    return QGuiApplication::focusWindow() == w->windowHandle();
  }
};

TEST_F(OtherWindowsTest, EscWithTheFocusOnThePaletteWindowCancelsTheComputation) {
  Start();
  fmMain->aFarbe->trigger();
  ASSERT_TRUE(Activate(fmFarbpalette));
  // Deep enough that the inside border takes far longer than the key's delay.
  Forge.SetIterLimit(3000001);
  QWindow* focusAtKey = nullptr;
  bool computingAtKey = false;
  QTimer::singleShot(150, fmMain, [&] {
    computingAtKey = Computing;
    focusAtKey = QGuiApplication::focusWindow();
    // The window system's path: the key goes to the focused control of that window.
    QTest::keyClick(focusAtKey, Qt::Key_Escape);
  });
  fmMain->dZeichnen->trigger();  // recompute leaves the focus on the palette window
  EXPECT_TRUE(computingAtKey);
  ASSERT_NE(focusAtKey, nullptr);
  EXPECT_EQ(focusAtKey, fmFarbpalette->windowHandle());
  EXPECT_TRUE(fmFarbpalette->isVisible()) << "Esc hid the palette window instead";
  EXPECT_FALSE(Computing);
  EXPECT_EQ(fmMain->StatusText(), LoadStr(1840));
  int uncomputed = 0;
  for (int i = 0; i < Forge.ValueCount; ++i) uncomputed += Forge.Values[i] == 0;
  EXPECT_GT(uncomputed, 0) << "the scan ran to its end";
}

TEST_F(OtherWindowsTest, MenuKeysOpenTheirWindowsFromThePaletteWindow) {
  Start();
  const struct {
    QKeySequence key;
    QWidget* (*window)();
  } cases[] = {
      {QKeySequence(Qt::Key_F1), [] { return static_cast<QWidget*>(fmHelp); }},
      {QKeySequence("Alt+I"), [] { return static_cast<QWidget*>(fmInfo); }},
  };
  for (const auto& c : cases) {
    fmMain->aFarbe->trigger();
    ASSERT_TRUE(Activate(fmFarbpalette));
    QTest::keySequence(fmFarbpalette->windowHandle(), c.key);
    EXPECT_TRUE(c.window()->isVisible()) << c.key.toString().toStdString();
    c.window()->hide();
  }
}

TEST_F(OtherWindowsTest, HelpAndAboutOpenCentredOnTheMainWindowWhereItIsNow) {
  Start();
  const struct {
    QAction* command;
    QWidget* window;
  } cases[] = {{fmMain->hHelp, fmHelp}, {fmMain->hInfo, fmInfo}};
  for (const auto& c : cases) {
    for (const QPoint at : {QPoint(20, 30), QPoint(500, 340)}) {
      fmMain->move(at);
      QTest::qWait(1);
      c.command->trigger();
      ASSERT_TRUE(c.window->isVisible());
      const QPoint d = c.window->frameGeometry().center() - fmMain->frameGeometry().center();
      EXPECT_LE(d.manhattanLength(), 1) << c.window->objectName().toStdString() << " at " << at.x();
      c.window->hide();
    }
  }
}

// The buttons of the question from left to right, as shown.
struct ShownRow {
  QStringList texts;
  std::vector<QRect> rects;
};

TEST_F(OtherWindowsTest, FineStepsQuestionButtonsStandInTheirOrderAndWidths) {
  const struct {
    int languageId;
    QStringList texts;  // Yes, No, Retry
  } cases[] = {
      {1031, {"&Ignorieren", "&Neu berechnen", "&Feinstufen anpassen"}},
      {1033, {"Ignore", "Compute anew", "adapt finesteps"}},
  };
  for (const auto& c : cases) {
    Start(c.languageId);
    fmMain->aFarbe->trigger();
    fmFarbpalette->tbFeinstufen->setValue(PictureFineSteps + 4);
    ShownRow row;
    QString caption;
    testsupport::OnNextModal([&](QWidget* box) {
      caption = box->windowTitle();
      std::vector<QAbstractButton*> buttons;
      for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->isVisible()) buttons.push_back(b);
      std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
      });
      for (QAbstractButton* b : buttons) {
        row.texts << b->text();
        row.rects.emplace_back(b->mapTo(box, QPoint()), b->size());
      }
      if (!buttons.empty()) buttons.front()->click();  // Ignore: recolour with the new table
    });
    platform::DialogScript::Enable(false);
    fmFarbpalette->bsNeuZeichnen->click();
    platform::DialogScript::Enable(true);

    EXPECT_EQ(caption, LoadStr(1300 + fmMain->LangOffset));
    ASSERT_EQ(row.texts, c.texts) << c.languageId;
    EXPECT_EQ(row.rects[1].width(), 100);
    EXPECT_EQ(row.rects[2].width(), 130);
    EXPECT_EQ(row.rects[2].left() - row.rects[1].right() - 1, 5);
    // Ignore recoloured the picture and kept the new fine steps.
    EXPECT_EQ(fmFarbpalette->tbFeinstufen->value(), PictureFineSteps + 4);
    EXPECT_TRUE(fmMain->SavePicture->isEnabled());
    FreeWindows();
  }
}

}  // namespace
