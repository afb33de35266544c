// The application object's window services: where the title shows, the main window's
// shortcuts in other windows, centring on the main window and a message box whose
// buttons keep their listed order and widths.
#include "Application.h"
#include "Dialogs.h"
#include "ModalWatch.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace platform;

namespace {

void WaitActive(QWidget* w) {
  w->show();
  w->raise();
  w->activateWindow();
  for (int i = 0; i < 100 && QApplication::activeWindow() != w; ++i) QTest::qWait(5);
}

TEST(ApplicationTitle, ShowsInTheTitleBarOrTheIconText) {
  const struct {
    TitlePlace place;
    bool inTitleBar;
  } cases[] = {{TitlePlace::TitleBar, true}, {TitlePlace::IconText, false}};
  for (const auto& c : cases) {
    QWidget window;
    window.setWindowTitle("ZINTOREK");
    Application::SetTitle("Video compressor");
    Application::SetMainWindow(&window, c.place);
    EXPECT_EQ(window.windowTitle(), c.inTitleBar ? "Video compressor" : "ZINTOREK");
    if (!c.inTitleBar) {
      EXPECT_EQ(window.windowIconText(), "Video compressor");
    }
    // Later titles (a run's progress) go to the same place.
    Application::SetTitle("12 % Video compressor");
    EXPECT_EQ(Application::Title(), "12 % Video compressor");
    EXPECT_EQ(window.windowTitle(), c.inTitleBar ? "12 % Video compressor" : "ZINTOREK");
    if (!c.inTitleBar) {
      EXPECT_EQ(window.windowIconText(), "12 % Video compressor");
    }
    Application::SetMainWindow(nullptr);
  }
}

// A main window with a menu, and a second window with a text field that has the focus.
class SharedShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_unique<QMainWindow>();
    Application::SetMainWindow(main_.get());
    menu_ = main_->menuBar()->addMenu("Bearbeiten");
    cancel_ = menu_->addAction("Berechnung abbrechen");
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    back_ = menu_->addAction("Rückgängig");
    back_->setShortcut(QKeySequence("Ctrl+Z"));
    // Added after the main window was set, as windows built later add theirs.
    palette_ = menu_->addMenu("Fenster")->addAction("Farbpalette");
    palette_->setShortcut(QKeySequence(Qt::Key_F5));
    for (QAction* a : {cancel_, back_, palette_})
      QObject::connect(a, &QAction::triggered, [this, a] { fired_ << a->text(); });
    main_->show();

    other_ = std::make_unique<QDialog>();  // a dialog: Esc would close it on its own
    edit_ = new QLineEdit(other_.get());
    WaitActive(other_.get());
    edit_->setFocus();
  }
  void TearDown() override {
    other_.reset();
    Application::SetMainWindow(nullptr);
    main_.reset();
  }
  void Press(QKeySequence key) {
    // Through the window system's path, to whatever has the focus in that window.
    QTest::keySequence(other_->windowHandle(), key);
  }

  std::unique_ptr<QMainWindow> main_;
  std::unique_ptr<QDialog> other_;
  QMenu* menu_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QAction* cancel_ = nullptr;
  QAction* back_ = nullptr;
  QAction* palette_ = nullptr;
  QStringList fired_;
};

TEST_F(SharedShortcutsTest, MenuKeysActInASecondaryWindow) {
  ASSERT_EQ(QApplication::activeWindow(), other_.get());
  Press(QKeySequence(Qt::Key_Escape));
  Press(QKeySequence(Qt::Key_F5));
  EXPECT_EQ(fired_, QStringList({"Berechnung abbrechen", "Farbpalette"}));
  EXPECT_TRUE(other_->isVisible()) << "Esc went to the dialog instead of the menu";

  // A disabled item takes no key: the window handles it as usual.
  cancel_->setEnabled(false);
  Press(QKeySequence(Qt::Key_Escape));
  EXPECT_EQ(fired_.size(), 2);
  EXPECT_FALSE(other_->isVisible());
}

TEST_F(SharedShortcutsTest, TextFieldKeepsItsOwnEditingKeys) {
  QTest::keyClicks(edit_, "64");
  Press(QKeySequence("Ctrl+Z"));
  EXPECT_TRUE(fired_.isEmpty());
  EXPECT_EQ(edit_->text(), "");  // the field's own undo
}

TEST_F(SharedShortcutsTest, NoMenuKeyWhileAModalDialogIsOpen) {
  QStringList firedInModal;
  testsupport::OnNextModal([&](QWidget* modal) {
    QTest::keySequence(modal->windowHandle(), QKeySequence(Qt::Key_F5));
    firedInModal = fired_;
    static_cast<QDialog*>(modal)->reject();
  });
  QDialog modal(other_.get());
  modal.exec();
  EXPECT_TRUE(firedInModal.isEmpty());
  // Once it is closed the keys act again.
  WaitActive(other_.get());
  Press(QKeySequence(Qt::Key_F5));
  EXPECT_EQ(fired_, QStringList({"Farbpalette"}));
}

TEST(CentreOnMainWindow, FollowsTheMainWindowWhereItIsNow) {
  QWidget main;
  main.resize(600, 500);
  main.show();
  Application::SetMainWindow(&main);
  QWidget box;
  box.resize(200, 100);
  for (const QPoint at : {QPoint(10, 20), QPoint(400, 300), QPoint(37, 511)}) {
    main.move(at);
    QTest::qWait(1);
    // As the windows do: centred, then shown (the first time without a frame yet).
    box.hide();
    Application::CentreOnMainWindow(&box);
    box.show();
    QTest::qWait(1);
    const QPoint d = box.frameGeometry().center() - main.frameGeometry().center();
    EXPECT_LE(d.manhattanLength(), 1) << at.x() << "," << at.y();
  }
  // Without a visible main window the box stays where it is.
  main.hide();
  box.move(5, 6);
  Application::CentreOnMainWindow(&box);
  EXPECT_EQ(box.pos(), QPoint(5, 6));
  Application::SetMainWindow(nullptr);
}

// The buttons of a real message box from left to right.
std::vector<QAbstractButton*> ButtonRow(QWidget* dialog) {
  std::vector<QAbstractButton*> row;
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (b->isVisible()) row.push_back(b);
  std::sort(row.begin(), row.end(), [](QAbstractButton* a, QAbstractButton* b) {
    return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
  });
  return row;
}

TEST(MessageBoxRow, ButtonsAsListedKeepOrderWidthsAndSpacing) {
  DialogScript::Enable(false);
  MessageRequest r;
  r.caption = "Warnung";
  r.text = "Die Feinstufen-Einstellung hat sich geändert.";
  r.kind = DlgKind::Warning;
  // Qt's own order would put Retry between Yes and No or at one end.
  r.buttons = {DlgButton::Yes, DlgButton::No, DlgButton::Retry};
  r.buttonCaptions = {"&Ignorieren", "&Neu berechnen", ""};
  r.buttonsAsListed = true;
  r.buttonWidths = {0, 100, 130};
  r.buttonSpacing = 5;

  QStringList texts;
  std::vector<QRect> rects;
  int leftMargin = -1, rightMargin = -1;
  testsupport::OnNextModal([&](QWidget* box) {
    const auto row = ButtonRow(box);
    for (QAbstractButton* b : row) {
      texts << b->text();
      rects.emplace_back(b->mapTo(box, QPoint()), b->size());
    }
    if (!rects.empty()) {
      leftMargin = rects.front().left();
      rightMargin = box->width() - 1 - rects.back().right();
    }
    if (row.size() == 3) row[1]->click();
  });
  const DlgButton answer = MessageBox(r);
  DialogScript::Enable(true);

  ASSERT_EQ(texts.size(), 3);
  EXPECT_EQ(texts[0], "&Ignorieren");
  EXPECT_EQ(texts[1], "&Neu berechnen");
  EXPECT_EQ(texts[2], QMessageBox().addButton(QMessageBox::Retry)->text())
      << "no caption: the standard text";
  EXPECT_EQ(rects[1].width(), 100);
  EXPECT_EQ(rects[2].width(), 130);
  EXPECT_EQ(rects[2].left() - rects[1].right() - 1, 5);
  EXPECT_EQ(rects[1].left() - rects[0].right() - 1, 5);
  EXPECT_LE(std::abs(leftMargin - rightMargin), 1) << "the row stands centred";
  EXPECT_EQ(answer, DlgButton::No);
}

}  // namespace
