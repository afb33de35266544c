/*
 * Collects helpers for forms. They cover a digits-only validator, an edit that carries a caption
 * label along, and track bar setup with an event filter that ends a press whose release a modal
 * window took. The rest are a painted colour swatch, icons cut from glyph strips, Return/Esc
 * handling for dialogs through an event filter, and radio-button helpers. The filters are QObjects
 * parented to the widget they watch, so each lives and dies with that widget. Each helper that
 * takes a widget returns at once when given null.
 */
#include "Controls.h"

#include "Color.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace platform {

QValidator::State DigitsValidator::validate(QString& input, int&) const {
  // Every character is checked, so a paste holding any non-ASCII-digit character is refused whole;
  // the empty string passes.
  for (QChar c : input)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
  return Acceptable;
}

void MakeDigitsOnly(QLineEdit* edit, int maxLength) {
  if (!edit) return;
  // The validator is parented to the edit and is deleted with it.
  edit->setValidator(new DigitsValidator(edit));
  if (maxLength > 0) edit->setMaxLength(maxLength);
}

LabeledEdit::LabeledEdit(QWidget* parent) : QLineEdit(parent) {
  // The label is a sibling in the edit's parent, not a child, so it can sit above the edit,
  // outside the edit's rectangle.
  EditLabel = new QLabel(parent);
  placeLabel();
}

void LabeledEdit::placeLabel() {
  if (!EditLabel) return;
  // When the edit has moved to another parent, the label follows so the two stay siblings.
  if (EditLabel->parentWidget() != parentWidget()) EditLabel->setParent(parentWidget());
  EditLabel->adjustSize();
  // An edit at y = 40 with a label 17 high puts the label at y = 20.
  EditLabel->move(x(), y() - EditLabel->height() - 3);
}

void LabeledEdit::moveEvent(QMoveEvent* e) {
  QLineEdit::moveEvent(e);
  placeLabel();
}

void LabeledEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  placeLabel();
}

void LabeledEdit::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  if (e->type() == QEvent::EnabledChange && EditLabel) EditLabel->setEnabled(isEnabled());
  // A new parent needs the label moved there too.
  if (e->type() == QEvent::ParentChange) placeLabel();
}

void LabeledEdit::showEvent(QShowEvent* e) {
  QLineEdit::showEvent(e);
  if (EditLabel) {
    placeLabel();
    EditLabel->show();
  }
}

void LabeledEdit::hideEvent(QHideEvent* e) {
  QLineEdit::hideEvent(e);
  // The label hides only when the edit itself is hidden within its parent; when a whole window
  // hides, the sibling label hides with it anyway.
  if (EditLabel && !isVisibleTo(parentWidget())) EditLabel->hide();
}

namespace {

// A modal window that opens while a track bar is pressed (its change handler shows a
// message) takes the mouse: the release goes to that window, and the track bar would go on
// repeating its step, one more message each time, for a press that is over. So a press
// during which the track bar's window was blocked ends at the track bar's next repeat or
// move, with the release it missed; a press held without a modal window repeats as usual.
class TrackBarPressEnd : public QObject {
 public:
  // SetupTrackBar finds an existing filter by this object name, so setting up a slider again
  // installs no second filter.
  static constexpr const char* kName = "trackBarPressEnd";

  explicit TrackBarPressEnd(QSlider* slider) : QObject(slider), slider_(slider) {
    setObjectName(kName);
    slider->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != slider_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        const auto* e = static_cast<QMouseEvent*>(event);
        // Tracking starts only when this is the only pressed button; a second button pressed
        // during a press leaves the state alone.
        if (e->buttons() == e->button()) {
          button_ = e->button();
          taken_ = false;
        }
        break;
      }
      case QEvent::MouseButtonRelease:
        // Tracking ends only when no button stays down.
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
          button_ = Qt::NoButton;
          taken_ = false;
        }
        break;
      case QEvent::WindowBlocked:
        // WindowBlocked reaches the slider when a modal window opens over it; only a press in
        // progress is marked.
        if (button_ != Qt::NoButton) taken_ = true;
        break;
      case QEvent::Timer:
      case QEvent::MouseMove:
        // Not at once when the window is blocked: a step of the press itself opens the
        // window, and the track bar starts its repeat only after that step has returned.
        if (taken_) EndPress();
        break;
      default: break;
    }
    return false;
  }

 private:
  void EndPress() {
    const Qt::MouseButton button = button_;
    button_ = Qt::NoButton;
    taken_ = false;
    // The made-up release carries the cursor's current place, mapped into the slider, and no
    // buttons held, as a real final release would.
    const QPointF global = QCursor::pos();
    QMouseEvent release(QEvent::MouseButtonRelease, slider_->mapFromGlobal(global), global, button,
                        Qt::NoButton, Qt::NoModifier);
    // The slider handles it like a real release and stops repeating; this filter sees it too, with
    // its state already cleared.
    QCoreApplication::sendEvent(slider_, &release);
  }

  QSlider* slider_;
  Qt::MouseButton button_ = Qt::NoButton;
  bool taken_ = false;  // a modal window opened during the press
};

}  // namespace

void SetupTrackBar(QSlider* slider, int min, int max, int position, int frequency,
                   Qt::Orientation orientation) {
  if (!slider) return;
  // Only a direct child counts, so the filter of a nested slider is not mistaken for this
  // slider's.
  if (!slider->findChild<QObject*>(TrackBarPressEnd::kName, Qt::FindDirectChildrenOnly))
    new TrackBarPressEnd(slider);
  slider->setOrientation(orientation);
  slider->setRange(min, max);
  slider->setValue(position);
  slider->setTickPosition(QSlider::TicksBelow);
  // A frequency of zero or below falls back to 1, both for the ticks and for the page step that a
  // click in the groove takes.
  slider->setTickInterval(frequency > 0 ? frequency : 1);
  slider->setPageStep(frequency > 0 ? frequency : 1);
}

ColorShape::ColorShape(QWidget* parent) : QWidget(parent) {}

void ColorShape::SetBrushColor(uint32_t color) {
  // The top byte is masked off, so only 0x00BBGGRR values are kept.
  brush_ = color & 0xFFFFFF;
  update();
}
void ColorShape::SetPenColor(uint32_t color) {
  pen_ = color & 0xFFFFFF;
  update();
}
void ColorShape::SetPenWidth(int width) {
  penWidth_ = std::max(width, 0);
  update();
}
void ColorShape::SetFilled(bool filled) {
  filled_ = filled;
  update();
}

void ColorShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  if (penWidth_ > 0) p.fillRect(r, QColor::fromRgb(ToQRgb(pen_)));
  // The pen colour fills the whole rectangle, and the brush covers what lies inside the pen width:
  // a 20x10 shape with pen width 2 gets a 16x6 brush area at (2,2). Pen width 0 skips the pen
  // fill.
  const QRect inner = r.adjusted(penWidth_, penWidth_, -penWidth_, -penWidth_);
  if (filled_ && inner.isValid()) p.fillRect(inner, QColor::fromRgb(ToQRgb(brush_)));
}

void ColorShape::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  emit mouseDown(e->button(), pt.x(), pt.y());
}

void ColorShape::mouseReleaseEvent(QMouseEvent* e) {
  // A click is reported only when the release lies inside the shape, so dragging off before
  // releasing gives none.
  if (rect().contains(e->position().toPoint())) emit clicked();
}

QIcon GlyphIcon(const QImage& glyphs, int count) {
  QIcon icon;
  if (glyphs.isNull() || count < 1) return icon;
  const QImage src = glyphs.convertToFormat(QImage::Format_ARGB32);
  // Glyph width is the integer share: a 50-pixel strip with count 3 gives glyphs 16 wide and
  // leaves the last 2 columns unused.
  const int w = src.width() / count;
  // Alpha is forced on both sides of the comparison, so the key matches by colour alone, whatever
  // alpha the source carries.
  const QRgb key = src.pixel(0, src.height() - 1) | 0xFF000000u;
  auto cut = [&](int index) {
    QImage g = src.copy(index * w, 0, w, src.height());
    for (int y = 0; y < g.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(g.scanLine(y));
      for (int x = 0; x < g.width(); ++x)
        if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
    return QPixmap::fromImage(g);
  };
  // The first glyph is the normal state and the second, if there is one, the disabled state;
  // further glyphs are not used.
  icon.addPixmap(cut(0), QIcon::Normal);
  if (count > 1) icon.addPixmap(cut(1), QIcon::Disabled);
  return icon;
}

void SetGlyph(QAbstractButton* button, const QImage& glyphs, int count) {
  if (!button) return;
  button->setIcon(GlyphIcon(glyphs, count));
  // The icon size is one glyph's size, so the button shows it unscaled.
  if (!glyphs.isNull() && count > 0)
    button->setIconSize(QSize(glyphs.width() / count, glyphs.height()));
}

namespace {

enum class DialogKey { None, Confirm, Cancel };

DialogKey DialogKeyOf(const QEvent* event) {
  // ShortcutOverride is checked as well, because that event decides whether a shortcut may take
  // the key before the key press is delivered.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return DialogKey::None;
  const auto* key = static_cast<const QKeyEvent*>(event);
  // The keypad flag is dropped so that the keypad's Enter counts as Enter; any other modifier
  // leaves the key to others.
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  if (mods != Qt::NoModifier) return DialogKey::None;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return DialogKey::Confirm;
    case Qt::Key_Escape: return DialogKey::Cancel;
    default: return DialogKey::None;
  }
}

// Sees the keys that the dialog's controls leave unhandled (they reach the window).
class DialogKeys : public QObject {
 public:
  DialogKeys(QWidget* dialog, QPushButton* ok, QAbstractButton* cancel)
      : QObject(dialog), dialog_(dialog), ok_(ok), cancel_(cancel) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    const DialogKey key = DialogKeyOf(event);
    if (watched != dialog_ || key == DialogKey::None) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      // Claims the key before the shortcut map offers it to the main menu.
      event->accept();
      return true;
    }
    if (key == DialogKey::Confirm) {
      QAbstractButton* target = ok_;
      // A focused push button takes Return for itself, in place of the default button.
      if (auto* focused = qobject_cast<QPushButton*>(dialog_->focusWidget())) target = focused;
      if (target && target->isVisible() && target->isEnabled()) target->click();
    } else if (cancel_) {
      if (cancel_->isEnabled()) cancel_->click();
    } else {
      dialog_->close();
    }
    return true;
  }

 private:
  QWidget* dialog_;
  QPointer<QPushButton> ok_;
  QPointer<QAbstractButton> cancel_;
};

}  // namespace

void SetDialogKeys(QWidget* dialog, QPushButton* ok, QAbstractButton* cancel) {
  if (!dialog) return;
  if (ok) ok->setDefault(true);
  dialog->installEventFilter(new DialogKeys(dialog, ok, cancel));
}

void SetRadioChecked(QRadioButton* button, bool checked) {
  if (!button) return;
  // An exclusive group does not let its checked button be unchecked, so exclusivity is switched
  // off for the moment of unchecking and then restored.
  if (checked || !button->autoExclusive()) {
    button->setChecked(checked);
    return;
  }
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

void OnRadioClick(QRadioButton* button, QObject* context, std::function<void()> handler) {
  if (!button) return;
  QObject::connect(button, &QAbstractButton::toggled, context ? context : button,
                   [handler = std::move(handler)](bool on) {
                     // toggled fires on unchecking too; only the change to checked runs the
                     // handler. The connection ends when context is destroyed, or the button when
                     // no context is given.
                     if (on && handler) handler();
                   });
}

}  // namespace platform
