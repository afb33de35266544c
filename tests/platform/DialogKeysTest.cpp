// The keys every dialog has: Return presses OK, Esc cancels, wherever the focus is in the
// dialog, and neither reaches the main menu's shortcuts that secondary windows share.
#include "Application.h"
#include "Controls.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// A main window whose menu has Esc (cancel the computation) and F5, and a non-modal
// dialog with a number field, a slider, OK and Abbrechen.
class DialogKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_unique<QMainWindow>();
    Application::SetMainWindow(main_.get());
    QMenu* menu = main_->menuBar()->addMenu("Bearbeiten");
    // clang-format off
    for (auto [text, key] : {std::pair{"Berechnung abbrechen", Qt::Key_Escape}, std::pair{"Farbpalette", Qt::Key_F5}}) {
      QAction* a = menu->addAction(text);
      a->setShortcut(QKeySequence(key));
      QObject::connect(a, &QAction::triggered, [this, a] { menuFired_ << a->text(); });
    }
    // clang-format on
    main_->show();

    dialog_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    edit_ = new QLineEdit(dialog_.get());
    slider_ = new QSlider(Qt::Horizontal, dialog_.get());
    slider_->move(0, 30);
    ok_ = new QPushButton("OK", dialog_.get());
    ok_->move(0, 60);
    cancel_ = new QPushButton("Abbrechen", dialog_.get());
    cancel_->move(90, 60);
    QObject::connect(ok_, &QPushButton::clicked, [this] { clicked_ << "OK"; });
    QObject::connect(cancel_, &QPushButton::clicked, [this] { clicked_ << "Abbrechen"; });
  }
  void TearDown() override {
    dialog_.reset();
    Application::SetMainWindow(nullptr);
    main_.reset();
  }
  void Show(QWidget* focus) {
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != dialog_.get(); ++i) QTest::qWait(5);
    ASSERT_EQ(QApplication::activeWindow(), dialog_.get());
    focus->setFocus();
  }
  // Through the window system's path, shortcut map included, to the focused control.
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(dialog_->windowHandle(), key, mods);
  }

  std::unique_ptr<QMainWindow> main_;
  std::unique_ptr<QWidget> dialog_;
  QLineEdit* edit_ = nullptr;
  QSlider* slider_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QStringList clicked_, menuFired_;
};

TEST_F(DialogKeysTest, ReturnPressesOkAndEscCancelsWhereverTheFocusIs) {
  SetDialogKeys(dialog_.get(), ok_, cancel_);
  EXPECT_TRUE(ok_->isDefault());
  EXPECT_FALSE(cancel_->isDefault());
  const struct {
    QWidget* focus;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* clicked;
  } cases[] = {
      {edit_, Qt::Key_Return, Qt::NoModifier, "OK"},
      {edit_, Qt::Key_Enter, Qt::KeypadModifier, "OK"},
      {slider_, Qt::Key_Return, Qt::NoModifier, "OK"},
      {edit_, Qt::Key_Escape, Qt::NoModifier, "Abbrechen"},
      {slider_, Qt::Key_Escape, Qt::NoModifier, "Abbrechen"},
      // A focused button takes Return for itself.
      {cancel_, Qt::Key_Return, Qt::NoModifier, "Abbrechen"},
  };
  for (const auto& c : cases) {
    clicked_.clear();
    Show(c.focus);
    Press(c.key, c.mods);
    EXPECT_EQ(clicked_, QStringList({c.clicked}))
        << c.focus->metaObject()->className() << " " << int(c.key);
  }
  // The main menu's Esc never saw a key; its other keys still act from the dialog.
  EXPECT_TRUE(menuFired_.isEmpty());
  Show(edit_);
  Press(Qt::Key_F5);
  EXPECT_EQ(menuFired_, QStringList({"Farbpalette"}));
  // A modified Return is no dialog key.
  clicked_.clear();
  Press(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(clicked_.isEmpty());
}

TEST_F(DialogKeysTest, DisabledButtonsIgnoreTheirKeysAndEscClosesADialogWithoutCancel) {
  SetDialogKeys(dialog_.get(), ok_, nullptr);
  Show(edit_);
  ok_->setEnabled(false);
  Press(Qt::Key_Return);
  EXPECT_TRUE(clicked_.isEmpty());
  EXPECT_TRUE(dialog_->isVisible());
  Press(Qt::Key_Escape);
  EXPECT_FALSE(dialog_->isVisible()) << "Esc closes it as the close box does";
  EXPECT_TRUE(menuFired_.isEmpty());

  auto other = std::make_unique<QWidget>(nullptr, Qt::Dialog);
  auto* otherOk = new QPushButton("OK", other.get());
  auto* otherCancel = new QPushButton("Abbrechen", other.get());
  SetDialogKeys(other.get(), otherOk, otherCancel);
  otherCancel->setEnabled(false);
  other->show();
  other->activateWindow();
  for (int i = 0; i < 100 && QApplication::activeWindow() != other.get(); ++i) QTest::qWait(5);
  QTest::keyClick(other->windowHandle(), Qt::Key_Escape);
  EXPECT_TRUE(other->isVisible()) << "a disabled Abbrechen keeps the dialog open";
  EXPECT_TRUE(menuFired_.isEmpty());
}

}  // namespace
