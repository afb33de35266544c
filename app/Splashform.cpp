#include "Splashform.h"

#include <QBitmap>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <QPixmap>
#include <QScreen>

TfmSplash* fmSplash = nullptr;

namespace {
QRgb toQRgb(uint32_t c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
}  // namespace

TfmSplash::TfmSplash(const QImage& picture, uint32_t transparentColor, bool drawTransparent,
                     QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  const QImage img = picture.convertToFormat(QImage::Format_RGB32);
  setFixedSize(img.size());

  imgSplash = new QLabel(this);
  imgSplash->setGeometry(0, 0, img.width(), img.height());
  imgSplash->setPixmap(QPixmap::fromImage(img));

  // Window shape: every pixel that shows the key colour is cut out.
  const QRgb key = toQRgb(transparentColor) | 0xFF000000u;
  QRgb own = key;
  if (drawTransparent && !img.isNull()) own = img.pixel(0, img.height() - 1) | 0xFF000000u;
  QImage mask(img.size(), QImage::Format_Mono);
  mask.setColorCount(2);
  mask.setColor(0, qRgb(255, 255, 255));  // cut out
  mask.setColor(1, qRgb(0, 0, 0));        // visible
  mask.fill(1);
  bool cut = false;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = line[x] | 0xFF000000u;
      if (p == key || p == own) {
        mask.setPixel(x, y, 0);
        cut = true;
      }
    }
  }
  if (cut) {
    QBitmap bits = QBitmap::fromImage(mask);
    visible_ = QRegion(bits);
    setMask(visible_);
  }

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void TfmSplash::ShowPainted(int timeoutMs) {
  show();
  raise();
  // The window system maps the window and asks for its contents later; painting before
  // that is lost. Wait for the expose, then paint and push the pixels out at once.
  QElapsedTimer waited;
  waited.start();
  QWindow* window = windowHandle();
  while (window && !window->isExposed() && waited.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (!window->isExposed()) QThread::msleep(2);
  }
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QGuiApplication::sync();
}
