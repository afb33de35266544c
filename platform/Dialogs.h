#pragma once
// Every modal message box, question and common dialog of both programs goes through
// this one service, so that tests can answer them and read back what was shown.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace platform {

enum class DlgButton { None, Ok, Cancel, Yes, No, Retry, Abort, Ignore };
enum class DlgKind { Plain, Information, Warning, Error, Question };

struct MessageRequest {
  QString caption;  // empty: the application title
  QString text;
  DlgKind kind = DlgKind::Plain;
  std::vector<DlgButton> buttons{DlgButton::Ok};
  QStringList buttonCaptions;  // optional, same order as buttons; empty keeps the standard texts
  DlgButton defaultButton = DlgButton::None;  // None: the first button
  // The buttons stand centred in the order listed instead of the platform's order.
  bool buttonsAsListed = false;
  // Optional, same order as buttons: widths in pixels; 0 keeps a button's standard width.
  std::vector<int> buttonWidths;
  int buttonSpacing = -1;  // pixels between the buttons; -1 keeps the style's
};

struct FileRequest {
  bool save = false;
  QString title;
  QString filter;      // Qt filter text, e.g. "Settings (*.fra)"
  QString defaultExt;  // without the dot; appended when the name has no extension
  QString initialDir;
  QString fileName;
  bool overwritePrompt = false;
};

struct FileResult {
  bool accepted = false;
  QString fileName;
};

struct ColorResult {
  bool accepted = false;
  uint32_t color = 0;  // 0x00BBGGRR
};

// What a dialog looked like when it was shown (recorded for tests).
struct ShownDialog {
  enum Type { Message, File, Color } type = Message;
  MessageRequest message;  // for Message
  FileRequest file;        // for File
  uint32_t color = 0;      // for Color: the colour it was opened with
};

// Shows a plain message with the standard OK button.
void ShowMessage(const QString& text, QWidget* parent = nullptr);
// Shows a message box and returns the button pressed (Cancel/None when closed).
DlgButton MessageBox(const MessageRequest& request, QWidget* parent = nullptr);
FileResult FileDialog(const FileRequest& request, QWidget* parent = nullptr);
ColorResult ColorDialog(uint32_t initial, QWidget* parent = nullptr);

// The filter as Qt's file dialog reads it: the patterns in an entry's closing
// parentheses separated by spaces ("Alle (*.jpg;*.bmp)" -> "Alle (*.jpg *.bmp)").
QString QtFilter(const QString& filter);

// Test scripting. Once scripted, no real dialog opens: each call takes the next queued
// answer of its type; with none queued a message box answers with its default button,
// a file or colour dialog with Cancel. Every call is recorded in Shown().
namespace DialogScript {
void Enable(bool on = true);
bool Enabled();
void PushButton(DlgButton answer);
void PushFile(const QString& fileName);  // empty name: Cancel
void PushColor(uint32_t color);
void PushColorCancel();
const std::vector<ShownDialog>& Shown();
void Clear();  // forgets queued answers and the record
}  // namespace DialogScript

}  // namespace platform
