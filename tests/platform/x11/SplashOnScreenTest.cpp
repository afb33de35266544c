// On a real X server: once the splash window says it is shown, the server's screen holds
// its picture, not what was there before. The window system exposes a new window only
// some time after it was mapped, so a window shown without waiting is often still blank.
#include "Splashform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

TEST(SplashOnScreen, PictureIsOnTheScreenWhenShowReturns) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "needs a real X server";
  // A few starts: the fault showed in most starts, not in all.
  const QRgb colours[] = {qRgb(200, 30, 60), qRgb(20, 160, 90), qRgb(40, 60, 220),
                          qRgb(230, 200, 20)};
  for (const QRgb colour : colours) {
    QImage picture(180, 140, QImage::Format_RGB32);
    picture.fill(colour);
    TfmSplash splash(picture, 0xFFFFFF);
    splash.ShowPainted();
    // Straight from the server's frame buffer, with no event processed in between.
    const QRect at = splash.geometry();
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
                              .toImage();
    ASSERT_EQ(screen.size(), at.size());
    int matching = 0;
    for (int y = 0; y < screen.height(); y += 7)
      for (int x = 0; x < screen.width(); x += 7)
        matching += (screen.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
    const int samples = ((screen.height() + 6) / 7) * ((screen.width() + 6) / 7);
    EXPECT_EQ(matching, samples) << "colour " << std::hex << colour;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
