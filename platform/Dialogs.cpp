/*
 * Shows message, file and colour dialogs through Qt. While the dialog script is enabled, it shows
 * nothing, records each request in the script's shown list and answers from queues filled in
 * advance. The script is one function-local static shared by all three dialogs and the
 * DialogScript functions, and each dialog kind has its own queue, consumed front first. An empty
 * queue answers Cancel for files and colours, and the default button for messages. Dialogs without
 * a parent are owned by the main window while that window is visible.
 */
#include "Dialogs.h"

#include "Application.h"
#include "Color.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <deque>

namespace platform {

namespace {

struct Script {
  bool enabled = false;
  std::deque<DlgButton> buttons;
  std::deque<QString> files;
  std::deque<ColorResult> colors;
  std::vector<ShownDialog> shown;
};

Script& script() {
  // One instance serves the whole program and is created on first use.
  static Script s;
  return s;
}

// The next queued answer of a scripted dialog, or what it answers with none queued.
template <class T>
T nextAnswer(std::deque<T>& queue, T fallback) {
  if (queue.empty()) return fallback;
  T answer = queue.front();
  queue.pop_front();
  return answer;
}

QMessageBox::StandardButton toStandard(DlgButton b) {
  switch (b) {
    case DlgButton::Ok: return QMessageBox::Ok;
    case DlgButton::Cancel: return QMessageBox::Cancel;
    case DlgButton::Yes: return QMessageBox::Yes;
    case DlgButton::No: return QMessageBox::No;
    case DlgButton::Retry: return QMessageBox::Retry;
    case DlgButton::Abort: return QMessageBox::Abort;
    case DlgButton::Ignore: return QMessageBox::Ignore;
    case DlgButton::None: break;
  }
  return QMessageBox::NoButton;
}

QMessageBox::Icon toIcon(DlgKind k) {
  switch (k) {
    case DlgKind::Information: return QMessageBox::Information;
    case DlgKind::Warning: return QMessageBox::Warning;
    case DlgKind::Error: return QMessageBox::Critical;
    case DlgKind::Question: return QMessageBox::Question;
    case DlgKind::Plain: break;
  }
  return QMessageBox::NoIcon;
}

bool contains(const std::vector<DlgButton>& v, DlgButton b) {
  for (DlgButton x : v)
    if (x == b) return true;
  return false;
}

DlgButton defaultOf(const MessageRequest& r) {
  // A default that is not among the buttons is ignored; the first button is then the default, or
  // Ok when there are none.
  if (r.defaultButton != DlgButton::None && contains(r.buttons, r.defaultButton))
    return r.defaultButton;
  return r.buttons.empty() ? DlgButton::Ok : r.buttons.front();
}

// What closing the box without a button means.
DlgButton closedAnswer(const MessageRequest& r) {
  // Yes, No and Cancel close as Cancel, a lone Ok closes as Ok, and Yes and No alone close as
  // None.
  if (contains(r.buttons, DlgButton::Cancel)) return DlgButton::Cancel;
  if (r.buttons.size() == 1) return r.buttons.front();
  return DlgButton::None;
}

// A dialog without a parent centres on the main window while that is showing.
QWidget* ownerOr(QWidget* parent) {
  if (parent) return parent;
  QWidget* main = Application::MainWindow();
  // A hidden main window is no owner, so the dialog then gets no parent.
  return main && main->isVisible() ? main : nullptr;
}

QString withDefaultExt(const QString& name, const QString& ext) {
  if (name.isEmpty() || ext.isEmpty()) return name;
  // A name that already has any suffix keeps it: "a.txt" with ext "bmp" stays "a.txt", while "a"
  // becomes "a.bmp".
  if (!QFileInfo(name).suffix().isEmpty()) return name;
  return name + QLatin1Char('.') + ext;
}

}  // namespace

// Turns semicolon-separated patterns into Qt's space-separated form: "Pictures (*.bmp;*.png)"
// becomes "Pictures (*.bmp *.png)". Entries are split at ";;", and only the text inside the last
// parentheses of an entry that ends in ")" is changed; other entries pass through as they are.
QString QtFilter(const QString& filter) {
  QStringList entries = filter.split(QStringLiteral(";;"));
  for (QString& e : entries) {
    const int open = e.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !e.endsWith(QLatin1Char(')'))) continue;
    QString inner = e.mid(open + 1, e.size() - open - 2);
    inner.replace(QLatin1Char(';'), QLatin1Char(' '));
    e = e.left(open + 1) + inner + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

void ShowMessage(const QString& text, QWidget* parent) {
  MessageRequest r;
  r.text = text;
  MessageBox(r, parent);
}

DlgButton MessageBox(const MessageRequest& request, QWidget* parent) {
  MessageRequest r = request;
  // The defaults (a single Ok, the application title as caption) are filled in before the script
  // records the request, so recorded requests show what would have been displayed.
  if (r.buttons.empty()) r.buttons = {DlgButton::Ok};
  if (r.caption.isEmpty()) r.caption = Application::Title();
  Script& s = script();
  if (s.enabled) {
    ShownDialog d;
    d.type = ShownDialog::Message;
    d.message = r;
    s.shown.push_back(d);
    return nextAnswer(s.buttons, defaultOf(r));
  }

  QMessageBox box(ownerOr(parent));
  box.setWindowTitle(r.caption);
  box.setText(r.text);
  box.setIcon(toIcon(r.kind));
  std::vector<std::pair<QAbstractButton*, DlgButton>> map;
  for (size_t i = 0; i < r.buttons.size(); ++i) {
    QAbstractButton* b = nullptr;
    if (r.buttonsAsListed) {
      // One role for all: Qt then keeps them in the order they were added. The text of
      // the standard button stays for a button without a caption of its own.
      QString text;
      if (QAbstractButton* standard = box.addButton(toStandard(r.buttons[i]))) {
        text = standard->text();
        box.removeButton(standard);
        delete standard;
      }
      b = box.addButton(text, QMessageBox::ActionRole);
    } else {
      b = box.addButton(toStandard(r.buttons[i]));
    }
    // A button that could not be made is skipped; captions and widths are still looked up by the
    // button's place in the request list.
    if (!b) continue;
    if (int(i) < r.buttonCaptions.size() && !r.buttonCaptions[int(i)].isEmpty())
      b->setText(r.buttonCaptions[int(i)]);
    if (i < r.buttonWidths.size() && r.buttonWidths[i] > 0) b->setFixedWidth(r.buttonWidths[i]);
    map.emplace_back(b, r.buttons[i]);
  }
  // The button row is found as the box's QDialogButtonBox child; a negative buttonSpacing keeps
  // Qt's spacing.
  if (auto* row = box.findChild<QDialogButtonBox*>()) {
    if (r.buttonsAsListed) row->setCenterButtons(true);
    if (r.buttonSpacing >= 0)
      if (auto* layout = qobject_cast<QBoxLayout*>(row->layout()))
        layout->setSpacing(r.buttonSpacing);
  }
  const DlgButton def = defaultOf(r);
  for (auto& [b, id] : map) {
    if (id == def) box.setDefaultButton(qobject_cast<QPushButton*>(b));
    // Esc and the window's close button then report the closed answer's button.
    if (id == closedAnswer(r)) box.setEscapeButton(b);
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (auto& [b, id] : map)
    if (b == clicked) return id;
  // Closing without any button gives the closed answer, which may be None.
  return closedAnswer(r);
}

FileResult FileDialog(const FileRequest& request, QWidget* parent) {
  Script& s = script();
  if (s.enabled) {
    ShownDialog d;
    d.type = ShownDialog::File;
    d.file = request;
    s.shown.push_back(d);
    FileResult res;
    const QString name = nextAnswer(s.files, QString());  // none queued or empty: Cancel
    if (!name.isEmpty()) {
      res.accepted = true;
      // The scripted name gets the default extension the way Qt's default suffix would add it to a
      // typed name.
      res.fileName = withDefaultExt(name, request.defaultExt);
    }
    return res;
  }

  QFileDialog dlg(ownerOr(parent), request.title, request.initialDir, QtFilter(request.filter));
  dlg.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.defaultExt.isEmpty()) dlg.setDefaultSuffix(request.defaultExt);
  // Qt asks before overwriting only when the request wants a prompt.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  if (!request.fileName.isEmpty()) dlg.selectFile(request.fileName);
  // Qt's own column widths suit its English texts; translated type names and dates are
  // longer, so the columns beside the name take the width of what they show and the
  // name takes the rest.
  if (auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    // Column 0 holds the file name and takes the width the other columns leave.
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < view->header()->count(); ++c)
      view->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
  FileResult res;
  // Accepting with nothing selected counts as cancelled; only the first selected file is returned.
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
    res.accepted = true;
    res.fileName = dlg.selectedFiles().front();
  }
  return res;
}

ColorResult ColorDialog(uint32_t initial, QWidget* parent) {
  Script& s = script();
  if (s.enabled) {
    ShownDialog d;
    d.type = ShownDialog::Color;
    d.color = initial;
    s.shown.push_back(d);
    return nextAnswer(s.colors, ColorResult());
  }
  // An invalid colour is what the dialog gives when it is cancelled.
  QColor c = QColorDialog::getColor(QColor::fromRgb(ToQRgb(initial)), ownerOr(parent));
  ColorResult res;
  if (c.isValid()) {
    res.accepted = true;
    // The chosen colour is turned back into 0x00BBGGRR, and its alpha is dropped.
    res.color = FromQRgb(c.rgb());
  }
  return res;
}

namespace DialogScript {
void Enable(bool on) { script().enabled = on; }
bool Enabled() { return script().enabled; }
void PushButton(DlgButton answer) { script().buttons.push_back(answer); }
void PushFile(const QString& fileName) { script().files.push_back(fileName); }
// Queued colours lose their top byte, so they take the same 0x00BBGGRR form the real dialog
// returns.
void PushColor(uint32_t color) { script().colors.push_back(ColorResult{true, color & 0xFFFFFFu}); }
void PushColorCancel() { script().colors.push_back(ColorResult{}); }
const std::vector<ShownDialog>& Shown() { return script().shown; }
// The queues and the record are emptied, but the enabled flag stays as it is.
void Clear() {
  Script& s = script();
  s.buttons.clear();
  s.files.clear();
  s.colors.clear();
  s.shown.clear();
}
}  // namespace DialogScript

}  // namespace platform
