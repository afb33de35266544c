#pragma once
// Small helpers the forms share where Qt's widgets lack what the windows need.

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QWidget>
#include <cstdint>
#include <functional>

class QAbstractButton;
class QPushButton;
class QRadioButton;
class QSlider;

namespace platform {

// Accepts only the digits 0-9 (the empty text included): typing and pasting anything
// else is refused. Text set from code is not checked.
class DigitsValidator : public QValidator {
  Q_OBJECT
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

// Gives an edit the digits-only behaviour; maxLength > 0 also limits its length.
void MakeDigitsOnly(QLineEdit* edit, int maxLength = 0);

// An edit that carries its own caption label above it (3 pixels apart, left-aligned);
// the label follows the edit when it moves, is shown, hidden or enabled.
class LabeledEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit LabeledEdit(QWidget* parent = nullptr);
  QLabel* EditLabel = nullptr;

 protected:
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void placeLabel();
};

// A track bar: slider with range, position, tick marks below (or right) every frequency steps.
// A mouse press on it ends when a modal window opens meanwhile (a message of its change
// handler), which takes the release: one click gives at most one step and one message.
void SetupTrackBar(QSlider* slider, int min, int max, int position, int frequency,
                   Qt::Orientation orientation = Qt::Horizontal);

// A filled rectangle with a pen outline (a "shape"); brush colour 0x00BBGGRR.
class ColorShape : public QWidget {
  Q_OBJECT
 public:
  explicit ColorShape(QWidget* parent = nullptr);
  uint32_t BrushColor() const { return brush_; }
  void SetBrushColor(uint32_t color);
  uint32_t PenColor() const { return pen_; }
  void SetPenColor(uint32_t color);
  int PenWidth() const { return penWidth_; }
  void SetPenWidth(int width);
  // false: only the outline is drawn (a clear brush)
  void SetFilled(bool filled);

 signals:
  void clicked();
  void mouseDown(Qt::MouseButton button, int x, int y);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  uint32_t brush_ = 0xFFFFFF;
  uint32_t pen_ = 0x000000;
  int penWidth_ = 1;
  bool filled_ = true;
};

// Button glyphs: an image holding `count` equal glyphs side by side (normal, then
// disabled); the colour of its bottom-left pixel is transparent.
QIcon GlyphIcon(const QImage& glyphs, int count = 1);
void SetGlyph(QAbstractButton* button, const QImage& glyphs, int count = 1);

// The keys every dialog has: Return and Enter click `ok`, which shows as the default
// button (a focused push button takes them for itself); Esc clicks `cancel`, or closes the
// window when it has none. A disabled button ignores its key. The keys belong to the
// dialog wherever its focus is, so that the main menu's shortcuts of the same keys (which
// reach secondary windows) do not act on them; every other key goes its usual way.
void SetDialogKeys(QWidget* dialog, QPushButton* ok, QAbstractButton* cancel = nullptr);

// Checks or unchecks a radio button; unchecking works on the checked button of an
// exclusive group too (the group then has none checked).
void SetRadioChecked(QRadioButton* button, bool checked);
// Runs handler whenever the button becomes checked, by the user or from code.
void OnRadioClick(QRadioButton* button, QObject* context, std::function<void()> handler);

}  // namespace platform
