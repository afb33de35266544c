// On a real X server with a window manager: the window manager gives the palette window
// the focus, and Esc pressed there cancels the running computation.
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "Farbpalette.h"
#include "Main.h"
#include "Maker_kl.h"
#include "ProgramFixture.h"
#include "StringTable.h"

namespace {

class EscUnderWindowManager : public ProgramFixture {};

TEST_F(EscUnderWindowManager, EscWithTheFocusOnThePaletteWindowCancelsTheComputation) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "needs a real X server";
  Start();
  fmMain->aFarbe->trigger();
  // The focus is the X server's and the window manager's to give.
  for (int i = 0; i < 400 && QGuiApplication::focusWindow() != fmFarbpalette->windowHandle(); ++i)
    QTest::qWait(5);
  ASSERT_EQ(QGuiApplication::focusWindow(), fmFarbpalette->windowHandle());

  Forge.SetIterLimit(3000001);
  QWindow* focusAtKey = nullptr;
  bool computingAtKey = false;
  QTimer::singleShot(300, fmMain, [&] {
    computingAtKey = Computing;
    focusAtKey = QGuiApplication::focusWindow();
    if (focusAtKey) QTest::keyClick(focusAtKey, Qt::Key_Escape);
  });
  fmMain->dZeichnen->trigger();
  EXPECT_TRUE(computingAtKey);
  EXPECT_EQ(focusAtKey, fmFarbpalette->windowHandle());
  EXPECT_TRUE(fmFarbpalette->isVisible());
  EXPECT_FALSE(Computing);
  EXPECT_EQ(fmMain->StatusText(), LoadStr(1840));
}

}  // namespace
