/*
 * Checks the scripted dialogs and the application object without showing real windows. With
 * DialogScript enabled, message, file and colour dialogs take their answers from queues filled in
 * advance and record each request in Shown(), in call order. When a queue is empty the call falls
 * back to a default: the default button, else the first button, or a cancel. The fixture turns
 * scripting on and clears queues and records before and after each test, so no test sees another's
 * dialogs.
 */
#include "Application.h"
#include "Dialogs.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace platform;

class DialogScriptTest : public ::testing::Test {
 protected:
  // Scripting must be on before any dialog call. The title set here is the caption expected on
  // messages that bring none of their own.
  void SetUp() override {
    DialogScript::Enable(true);
    DialogScript::Clear();
    Application::SetTitle("Quirlomatix");
  }
  void TearDown() override { DialogScript::Clear(); }
};

TEST_F(DialogScriptTest, QueuedButtonsAnswerInOrderThenTheDefaultButton) {
  MessageRequest r;
  r.text = "Soll das Programm wirklich beendet werden?";
  r.caption = "Warnung";
  r.kind = DlgKind::Warning;
  r.buttons = {DlgButton::Yes, DlgButton::No};
  r.buttonCaptions = {"&Ja", "&Nein"};
  r.defaultButton = DlgButton::No;
  // One queued Yes answers the first call; the next two calls find the queue empty.
  DialogScript::PushButton(DlgButton::Yes);
  EXPECT_EQ(MessageBox(r), DlgButton::Yes);
  EXPECT_EQ(MessageBox(r), DlgButton::No);  // nothing queued: the default button
  r.defaultButton = DlgButton::None;
  EXPECT_EQ(MessageBox(r), DlgButton::Yes);  // no default: the first button

  // A request is recorded whether its answer came from the queue or from the default.
  const auto& shown = DialogScript::Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].type, ShownDialog::Message);
  EXPECT_EQ(shown[0].message.text, r.text);
  EXPECT_EQ(shown[0].message.caption, "Warnung");
  EXPECT_EQ(shown[0].message.kind, DlgKind::Warning);
  EXPECT_EQ(shown[0].message.buttonCaptions, QStringList({"&Ja", "&Nein"}));
  ASSERT_EQ(shown[0].message.buttons.size(), 2u);
}

TEST_F(DialogScriptTest, ShowMessageUsesApplicationTitleAndOk) {
  ShowMessage("Ungültige Dateiendung!");
  const auto& shown = DialogScript::Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message.caption, "Quirlomatix");
  EXPECT_EQ(shown[0].message.text, "Ungültige Dateiendung!");
  ASSERT_EQ(shown[0].message.buttons.size(), 1u);
  EXPECT_EQ(shown[0].message.buttons[0], DlgButton::Ok);
}

TEST_F(DialogScriptTest, FileDialogTakesQueuedNamesCancelsWhenEmptyAndAddsDefaultExtension) {
  FileRequest r;
  r.save = true;
  r.title = "Bild speichern unter...";
  r.defaultExt = "bmp";
  r.fileName = "fraktal";
  // Queued names: one without an extension, one with its own, and an empty one, which reads as a
  // cancel.
  DialogScript::PushFile("/x/bild");
  DialogScript::PushFile("/x/bild.jpg");
  DialogScript::PushFile("");
  FileResult a = FileDialog(r), b = FileDialog(r), c = FileDialog(r), d = FileDialog(r);
  EXPECT_TRUE(a.accepted);
  // "bild" has no extension, so defaultExt is appended; "bild.jpg" keeps its own.
  EXPECT_EQ(a.fileName, "/x/bild.bmp");
  EXPECT_EQ(b.fileName, "/x/bild.jpg");
  EXPECT_FALSE(c.accepted);
  EXPECT_FALSE(d.accepted);  // nothing queued: cancel
  ASSERT_EQ(DialogScript::Shown().size(), 4u);
  EXPECT_EQ(DialogScript::Shown()[0].type, ShownDialog::File);
  EXPECT_EQ(DialogScript::Shown()[0].file.title, "Bild speichern unter...");
  // The record holds the request as given, with the suggested "fraktal", not the chosen path.
  EXPECT_EQ(DialogScript::Shown()[0].file.fileName, "fraktal");
}

TEST_F(DialogScriptTest, ColorDialogRecordsInitialColourAndAnswers) {
  // Answers for two calls; the third finds the queue empty and is cancelled.
  DialogScript::PushColor(0x123456);
  DialogScript::PushColorCancel();
  ColorResult a = ColorDialog(0x0000FF), b = ColorDialog(0x00FF00), c = ColorDialog(1);
  EXPECT_TRUE(a.accepted);
  EXPECT_EQ(a.color, 0x123456u);
  EXPECT_FALSE(b.accepted);
  EXPECT_FALSE(c.accepted);
  ASSERT_EQ(DialogScript::Shown().size(), 3u);
  EXPECT_EQ(DialogScript::Shown()[0].type, ShownDialog::Color);
  // Each record holds the initial colour passed in, not the answer.
  EXPECT_EQ(DialogScript::Shown()[0].color, 0x0000FFu);
  EXPECT_EQ(DialogScript::Shown()[1].color, 0x00FF00u);
}

TEST_F(DialogScriptTest, ClearForgetsQueuedAnswers) {
  DialogScript::PushButton(DlgButton::No);
  DialogScript::PushFile("/x/a.fra");
  DialogScript::Clear();
  MessageRequest r;
  r.buttons = {DlgButton::Yes, DlgButton::No};
  // After Clear the queued No is gone, so the first button answers, and the file dialog cancels.
  EXPECT_EQ(MessageBox(r), DlgButton::Yes);
  EXPECT_FALSE(FileDialog(FileRequest{}).accepted);
}

TEST_F(DialogScriptTest, ApplicationKeepsTitleOnMainWindowAndShowsExceptions) {
  QWidget w;
  // Setting the main window copies the current title onto it, and later title changes follow it
  // there.
  Application::SetMainWindow(&w);
  EXPECT_EQ(w.windowTitle(), "Quirlomatix");
  Application::SetTitle("12% Quirlomatix");
  EXPECT_EQ(Application::Title(), "12% Quirlomatix");
  EXPECT_EQ(w.windowTitle(), "12% Quirlomatix");
  EXPECT_EQ(Application::MainWindow(), &w);

  // The exception's what() is shown as an error message.
  Application::HandleException(std::runtime_error("'abc' is not a valid integer value"));
  ASSERT_EQ(DialogScript::Shown().size(), 1u);
  EXPECT_EQ(DialogScript::Shown()[0].message.text, "'abc' is not a valid integer value");
  EXPECT_EQ(DialogScript::Shown()[0].message.kind, DlgKind::Error);
  Application::SetMainWindow(nullptr);
}

TEST_F(DialogScriptTest, ExceptionLeavingAHandlerIsShownAndTheProgramGoesOn) {
  QPushButton b;
  int runs = 0;
  QObject::connect(&b, &QPushButton::clicked, [&] {
    ++runs;
    // The first run throws a standard exception, the second an int, which carries no message text.
    if (runs == 1) throw std::invalid_argument("'' is not a valid integer value");
    throw 42;
  });
  QTest::mouseClick(&b, Qt::LeftButton);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(DialogScript::Shown().size(), 2u);
  EXPECT_EQ(DialogScript::Shown()[0].message.text, "'' is not a valid integer value");
  EXPECT_EQ(DialogScript::Shown()[1].message.text, "");  // unknown kind: empty message
  // A message raised by an exception of unknown type still carries the application title as its
  // caption.
  EXPECT_EQ(DialogScript::Shown()[1].message.caption, "Quirlomatix");
}

TEST(FileFilter, PatternsInParenthesesBecomeSpaceSeparated) {
  // Semicolons between patterns inside parentheses become spaces, while ";;" between filters
  // stays; text without patterns passes unchanged.
  EXPECT_EQ(QtFilter("Alle (*.jpg;*.jpeg;*.bmp);;Bitmaps (*.bmp)"),
            "Alle (*.jpg *.jpeg *.bmp);;Bitmaps (*.bmp)");
  EXPECT_EQ(QtFilter("Settings (*.fra)"), "Settings (*.fra)");
  EXPECT_EQ(QtFilter("No patterns"), "No patterns");
}
