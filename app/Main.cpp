// Main window of quirlomatix, the start-up of the program and the engine's host.
#include "Main.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QSlider>
#include <QThread>
#include <QUrl>

#include <cmath>

#include "Anzeige.h"
#include "Application.h"
#include "Bereich.h"
#include "Calc_settings.h"
#include "Color.h"
#include "Farbpalette.h"
#include "ForgeHost.h"
#include "Formel.h"
#include "Framezeichnung.h"
#include "Glyphs.h"
#include "Hilfe.h"
#include "Info.h"
#include "Language.h"
#include "Maker_kl.h"
#include "Sharp.h"
#include "Splashform.h"
#include "StringTable.h"
#include "SystemServices.h"
#include "Video.h"

// Holds the quoted, blank-joined arguments built by CommandLineText. The About box's constructor
// reads a settings file from this text when it is not empty.
QString CmdLineText;
TfmMain* fmMain = nullptr;
// Set by FormClose once the user confirms quitting. Start-up checks it to stop early, and StartUp
// resets it.
bool ProgramEnded = false;
// Switches the process priority and returns true on success. The two priority commands show
// message 1850 when it returns false. The pointer can be replaced.
bool (*PriorityChanger)(bool idle) = [](bool idle) {
  return idle ? platform::SetPriorityIdle() : platform::SetPriorityNormal();
};

namespace {

// Windows draws a border and a caption around the client area; the layout rules work on
// that outer size, so it is kept the same here whatever the window manager adds.
constexpr int kOuterExtraWidth = 8;
constexpr int kOuterExtraHeight = 31;
// The status bar, which also carries the tool buttons, has a fixed height. FormResize subtracts
// this height from the picture area.
constexpr int kStatusBarHeight = 24;

// Runs each menu command inside platform::Guarded. handler is a pointer to a TfmMain member
// function and is called on form.
template <typename F>
void Connect(QAction* item, TfmMain* form, F handler) {
  QObject::connect(item, &QAction::triggered, form,
                   [form, handler]() { platform::Guarded([&] { (form->*handler)(); }); });
}

// Does the same for push buttons, which emit clicked rather than triggered.
template <typename F>
void Connect(QPushButton* button, TfmMain* form, F handler) {
  QObject::connect(button, &QPushButton::clicked, form,
                   [form, handler]() { platform::Guarded([&] { (form->*handler)(); }); });
}

// Builds an icon with an optional greyed image for the disabled state. Without a greyed image, Qt
// derives the disabled look itself.
QIcon GlyphIcon(const QString& enabled, const QString& disabled = QString()) {
  QIcon icon(QPixmap::fromImage(LoadGlyph(enabled)));
  if (!disabled.isEmpty()) icon.addPixmap(QPixmap::fromImage(LoadGlyph(disabled)), QIcon::Disabled);
  return icon;
}

// The engine computes through this: status text, title, the picture, command states,
// texts, the palette's fine steps and core colour, message box and pump.
class MainHost final : public ForgeHost {
 public:
  // The form must outlive the host. TfmMain owns the host in host_ and unregisters it from the
  // engine in its destructor.
  explicit MainHost(TfmMain* form) : form_(form) {}

  void SetStatusText(const std::string& text) override {
    form_->SetStatusText(QString::fromStdString(text));
  }
  void SetTitle(const std::string& title) override {
    platform::Application::SetTitle(QString::fromStdString(title));
  }
  void FillCanvas(uint32_t color, int width, int height) override {
    form_->frZeichnung1->imgZeichnung->FillRect(QRect(0, 0, width, height), color);
  }
  void SetPixel(int x, int y, uint32_t color) override {
    // The bitmap is written directly; one repaint is scheduled for the next pump.
    form_->frZeichnung1->imgZeichnung->SetPixel(x, y, color);
  }
  void SetPixels(int y, const int32_t* columns, const uint32_t* colors, int count) override {
    // The pixels of one row visit in one call, without a virtual call per pixel.
    platform::PictureImage* image = form_->frZeichnung1->imgZeichnung;
    for (int i = 0; i < count; ++i) image->SetPixel(columns[i], y, colors[i]);
  }
  void DrawStrip(int top, const uint32_t* pixels, int width, int rows) override {
    form_->frZeichnung1->imgZeichnung->DrawStrip(0, top, pixels, width, rows);
  }
  // Maps each engine command to its menu item or tool button. Menu items also get their image by
  // name, while buttons change only their enabled state. A null image name clears the item's
  // image, because SetItemImage gets an empty name.
  void SetCommandState(ForgeCommand command, bool enabled, const char* image) override {
    const QString name = image ? QString::fromLatin1(image) : QString();
    switch (command) {
      case ForgeCommand::dBerechnungCancel:
        TfmMain::SetItemState(form_->dBerechnungCancel, enabled, name);
        break;
      case ForgeCommand::SavePicture:
        TfmMain::SetItemState(form_->SavePicture, enabled, name);
        break;
      case ForgeCommand::bSchaerfen: TfmMain::SetItemState(form_->bSchaerfen, enabled, name); break;
      case ForgeCommand::Gre1: TfmMain::SetItemState(form_->Gre1, enabled, name); break;
      case ForgeCommand::bbAbbrechen: form_->bbAbbrechen->setEnabled(enabled); break;
      case ForgeCommand::bbAnzeige: form_->bbAnzeige->setEnabled(enabled); break;
    }
  }
  int LangOffset() override { return form_->LangOffset; }
  // Looks up the id unshifted. The engine reads the offset separately through LangOffset.
  std::string Text(int id) override { return LoadStr(id).toStdString(); }
  // These are the fallbacks while the palette or video window does not exist: 1 fine step, core
  // colour 0 and a zoom of 5 percent.
  int FineSteps() override { return fmFarbpalette ? fmFarbpalette->tbFeinstufen->value() : 1; }
  uint32_t CoreColor() override {
    return fmFarbpalette ? fmFarbpalette->shGrundFarbe->BrushColor() : 0;
  }
  int ZoomPercent() override { return fmVideo ? fmVideo->tbZoomProzent->value() : 5; }
  bool FullFrame() override { return fmVideo && fmVideo->FullFrame; }
  void SetFullFrame(bool on) override {
    if (fmVideo) fmVideo->FullFrame = on;
  }
  void MessageBox(const std::string& caption, const std::string& text) override {
    platform::MessageRequest r;
    r.caption = QString::fromStdString(caption);
    r.text = QString::fromStdString(text);
    platform::MessageBox(r, form_);
  }
  void ProcessMessages() override { platform::Application::ProcessMessages(); }

 private:
  TfmMain* form_;
};

// The splash picture: a round Mandelbrot view on white, which is the transparent key.
QImage SplashPicture() {
  const int w = 340, h = 308;
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  // Only pixels within radius 150 of the centre are coloured. The rest stays white, which StartUp
  // hands to the splash window as its transparent colour 0x00FFFFFF.
  const double cx = w / 2.0, cy = h / 2.0, r = 150.0;
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy > r * r) continue;
      // The disc is mapped onto the plane around -0.75 with a half-width of 1.6. The disc's left
      // edge, dx = -150, gives re = -0.75 - 1.6 = -2.35.
      const double re = -0.75 + dx / r * 1.6, im = dy / r * 1.6;
      double zr = 0, zi = 0;
      int n = 0;
      while (n < 64 && zr * zr + zi * zi < 4.0) {
        const double t = zr * zr - zi * zi + re;
        zi = 2 * zr * zi + im;
        zr = t;
        ++n;
      }
      if (n == 64) {
        line[x] = qRgb(0, 0, 40);
      } else {
        // The square root brightens low counts. For example, n = 16 gives s = 0.5 and the colour
        // (127, 70, 120).
        const double s = std::sqrt(n / 64.0);
        line[x] = qRgb(int(255 * s), int(140 * s), int(40 + 160 * (1 - s)));
      }
    }
  }
  QPainter p(&img);
  QFont f("Arial");
  f.setPixelSize(30);
  f.setBold(true);
  p.setFont(f);
  // The title is drawn first as a dark shadow and then in a light colour, shifted 2 pixels up and
  // to the left.
  p.setPen(QColor(1, 1, 1));
  p.drawText(QRect(0, 230, w, 40), Qt::AlignCenter, QStringLiteral("Quirlomatix"));
  p.setPen(QColor(255, 230, 160));
  p.drawText(QRect(-2, 228, w, 40), Qt::AlignCenter, QStringLiteral("Quirlomatix"));
  return img;
}

}  // namespace

// ---- file dialogs ----

QString QtFilterText(const QString& pairs) {
  // Turns a filter of the form desc|pattern|desc|pattern into Qt's form. For example,
  // Settings|*.fra;*.txt gives Settings (*.fra *.txt). A description that already contains the
  // bracketed pattern is kept as it is, and a trailing unpaired part is dropped.
  const QStringList parts = pairs.split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString desc = parts[i];
    const QString pattern = QString(parts[i + 1]).replace(';', ' ');
    filters << (desc.contains('(' + pattern + ')') ? desc : desc + " (" + pattern + ")");
  }
  return filters.join(";;");
}

platform::FileRequest TFileDialog::Request() const {
  platform::FileRequest r;
  r.save = Save;
  r.title = Title;
  r.filter = QtFilterText(Filter);
  r.defaultExt = DefaultExt;
  r.fileName = FileName;
  r.overwritePrompt = OverwritePrompt;
  return r;
}

// The chosen name is stored in FileName only when the dialog is accepted, so a cancelled dialog
// leaves the previous name for the next Execute.
bool TFileDialog::Execute(QWidget* parent) {
  const platform::FileResult result = platform::FileDialog(Request(), parent);
  if (result.accepted) FileName = result.fileName;
  return result.accepted;
}

// ---- the window ----

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
  // The reference is set before the window is built, as the other windows expect.
  fmMain = this;
  platform::Application::SetMainWindow(this);
  setObjectName("fmMain");
  setWindowTitle(QStringLiteral("Quirlomatix"));
  QFont font("Arial");
  font.setPixelSize(11);
  setFont(font);

  // 5.1: the layout.
  BuildMenus();
  auto* client = new QWidget(this);
  setCentralWidget(client);
  frZeichnung1 = new TfrZeichnung(client);
  frZeichnung1->setObjectName("frZeichnung1");
  frZeichnung1->setGeometry(0, 0, 640, 480);
  // The picture starts at 640×480, the same size as its frame.
  frZeichnung1->imgZeichnung->SetSize(640, 480);
  sbStatus = new QStatusBar(this);
  sbStatus->setObjectName("sbStatus");
  sbStatus->setFixedHeight(kStatusBarHeight);
  sbStatus->setSizeGripEnabled(false);
  setStatusBar(sbStatus);

  diaSaveSettings = new TFileDialog{true, "fra", "*.fra", QString(), QString(), true};
  diaLoadSettings = new TFileDialog{false, "fra", "*.fra", QString(), QString(), false};
  diaSavePicture = new TFileDialog{true, "bmp", "fraktal", QString(), QString(), true};
  diaAvi = new TFileDialog{false, QString(), QString(), QString(), QString(), false};

  zgAllowClick = new QTimer(this);
  zgAllowClick->setObjectName("zgAllowClick");
  zgAllowClick->setInterval(100);

  // 5.7: the tool buttons live in the status bar, in this order.
  BuildToolButtons();
  ConnectSettingsAndHistory();
  ConnectPictureCommands();
  ConnectMouse();

  // 5.2 - 5.4: history set-up (its messages are German: the language is not chosen yet).
  InitHistory();

  // 5.5: the language follows the user's default language.
  switch (platform::UserDefaultLanguageId()) {
    // These five language ids select German, and every other id selects English. The radio items
    // are checked here to match, because ApplyLanguage runs only later, from the About box's
    // constructor.
    case 1031:
    case 3079:
    case 2055:
    case 5127:
    case 4103:
      LangOffset = 0;
      sDeutsch->setChecked(true);
      sEnglisch->setChecked(false);
      break;
    default:
      LangOffset = 5000;
      sEnglisch->setChecked(true);
      sDeutsch->setChecked(false);
      break;
  }

  // 5.6
  platform::Application::SetTitle(QStringLiteral("Quirlomatix"));

  // 5.8: centred on the desktop.
  SetOuterSize(649, 559);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    // Width() and Height() include the frame extras, so the window is centred using its outer
    // size.
    move(r.x() + (r.width() - Width()) / 2, r.y() + (r.height() - Height()) / 2);
  }

  // 5.9
  bbFarbpalette->setFocus();

  // 5.10
  FormCreate();
}

// The engine host is unregistered first. fmMain and the application's main window are cleared only
// while they still refer to this window.
TfmMain::~TfmMain() {
  SetForgeHost(nullptr);
  delete diaSaveSettings;
  delete diaLoadSettings;
  delete diaSavePicture;
  delete diaAvi;
  if (platform::Application::MainWindow() == this) platform::Application::SetMainWindow(nullptr);
  if (fmMain == this) fmMain = nullptr;
}

void TfmMain::BuildMenus() {
  mmMenuleiste = menuBar();
  mmMenuleiste->setObjectName("mmMenuleiste");

  // Creates a menu under either the menu bar or another menu, and gives both the menu and its
  // action the object name.
  auto menu = [](QWidget* parent, const char* name, const QString& caption) {
    QMenu* m = nullptr;
    if (auto* bar = qobject_cast<QMenuBar*>(parent))
      m = bar->addMenu(caption);
    else
      m = static_cast<QMenu*>(parent)->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
  };
  auto item = [](QMenu* m, const char* name, const QString& caption,
                 const QKeySequence& key = QKeySequence()) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
  };
  // Makes an action checkable and adds it to a group. A QActionGroup is exclusive by default, so
  // at most one item of the group stays checked.
  auto radio = [](QAction* a, QActionGroup* group) {
    a->setCheckable(true);
    group->addAction(a);
  };

  rDatei = menu(mmMenuleiste, "rDatei", QStringLiteral("Datei"));
  SaveSettings = item(rDatei, "SaveSettings", QStringLiteral("Einstellungen speichern..."),
                      QKeySequence("Alt+S"));
  LoadSettings =
      item(rDatei, "LoadSettings", QStringLiteral("Einstellungen laden..."), QKeySequence("Alt+L"));
  dBspLaden = menu(rDatei, "dBspLaden", QStringLiteral("Beispiele laden"));
  // Holds pointers to the ten members, so the loop can both fill them and name them bsp1 to bsp10.
  QAction** examples[10] = {&bsp1, &bsp2, &bsp3, &bsp4, &bsp5, &bsp6, &bsp7, &bsp8, &bsp9, &bsp10};
  for (int i = 0; i < 10; ++i) {
    const QByteArray name = "bsp" + QByteArray::number(i + 1);
    *examples[i] = item(dBspLaden, name.constData(), QStringLiteral("Beispiel %1").arg(i + 1));
  }
  dBspLaden->addSeparator();
  bspV1 = item(dBspLaden, "bspV1", QStringLiteral("Video 1"));
  bspV2 = item(dBspLaden, "bspV2", QStringLiteral("Video 2"));
  rDatei->addSeparator();
  SavePicture =
      item(rDatei, "SavePicture", QStringLiteral("Bild speichern..."), QKeySequence("Alt+P"));
  rDatei->addSeparator();
  dBeenden = item(rDatei, "dBeenden", QStringLiteral("Beenden"), QKeySequence("Alt+F4"));

  rBearbeiten = menu(mmMenuleiste, "rBearbeiten", QStringLiteral("Bearbeiten"));
  dZeichnen =
      item(rBearbeiten, "dZeichnen", QStringLiteral("Neu berechnen"), QKeySequence(Qt::Key_F9));
  rBearbeiten->addSeparator();
  bBack = item(rBearbeiten, "bBack", QStringLiteral("Rückgängig"), QKeySequence("Ctrl+Z"));
  bForward =
      item(rBearbeiten, "bForward", QStringLiteral("Wiederherstellen"), QKeySequence("Ctrl+Y"));
  bBackEnabled = menu(rBearbeiten, "bBackEnabled", QStringLiteral("Rückgängigfunktion ..."));
  auto* historyGroup = new QActionGroup(this);
  brOn = item(bBackEnabled, "brOn", QStringLiteral("An"));
  brOff = item(bBackEnabled, "brOff", QStringLiteral("Aus"));
  radio(brOn, historyGroup);
  radio(brOff, historyGroup);
  brOn->setChecked(true);
  rBearbeiten->addSeparator();
  SaveVideo =
      item(rBearbeiten, "SaveVideo", QStringLiteral("Video erstellen..."), QKeySequence("Alt+V"));
  AviFromFrames =
      item(rBearbeiten, "AviFromFrames", QStringLiteral("AVI erzeugen"), QKeySequence("Alt+A"));
  rBearbeiten->addSeparator();
  aFarbe = item(rBearbeiten, "aFarbe", QStringLiteral("Farbpalette"), QKeySequence(Qt::Key_F5));
  Gre1 = item(rBearbeiten, "Gre1", QStringLiteral("Bildgröße"), QKeySequence(Qt::Key_F6));
  Formel = item(rBearbeiten, "Formel", QStringLiteral("Formel"), QKeySequence(Qt::Key_F7));
  bBereich = item(rBearbeiten, "bBereich", QStringLiteral("Bereich"), QKeySequence(Qt::Key_F8));
  rBearbeiten->addSeparator();
  bSchaerfen =
      item(rBearbeiten, "bSchaerfen", QStringLiteral("Schärfen"), QKeySequence(Qt::Key_F10));
  rBearbeiten->addSeparator();
  bPrio = menu(rBearbeiten, "bPrio", QStringLiteral("Programmpriorität ändern"));
  auto* prioGroup = new QActionGroup(this);
  prioNormal = item(bPrio, "prioNormal", QStringLiteral("Normal"));
  prioGeringer = item(bPrio, "prioGeringer", QStringLiteral("Geringer"));
  radio(prioNormal, prioGroup);
  radio(prioGeringer, prioGroup);
  prioNormal->setChecked(true);
  bCopyClipboard = item(rBearbeiten, "bCopyClipboard",
                        QStringLiteral("Bild in Zwischenablage kopieren"), QKeySequence("Alt+C"));
  rBearbeiten->addSeparator();
  // Escape cancels a computation. The item starts disabled below, together with its greyed image.
  dBerechnungCancel = item(rBearbeiten, "dBerechnungCancel", QStringLiteral("Berechnung abbrechen"),
                           QKeySequence(Qt::Key_Escape));

  rSprache = menu(mmMenuleiste, "rSprache", QStringLiteral("Sprache"));
  auto* languageGroup = new QActionGroup(this);
  sDeutsch = item(rSprache, "sDeutsch", QStringLiteral("Deutsch"));
  sEnglisch = item(rSprache, "sEnglisch", QStringLiteral("Englisch"));
  radio(sDeutsch, languageGroup);
  // Neither language item is checked here. The constructor checks one after choosing the language.
  radio(sEnglisch, languageGroup);

  rHilfe = menu(mmMenuleiste, "rHilfe", QStringLiteral("Hilfe"));
  hHelp = item(rHilfe, "hHelp", QStringLiteral("Hilfe"), QKeySequence(Qt::Key_F1));
  hInfo = item(rHilfe, "hInfo", QStringLiteral("Info"), QKeySequence("Alt+I"));

  // The click menu of the picture; the mouse handling of the picture opens it.
  pmRechtsKlick = new QMenu(this);
  pmRechtsKlick->setObjectName("pmRechtsKlick");
  pmZoomOut = menu(pmRechtsKlick, "pmZoomOut", QStringLiteral("Herauszoomen"));
  pm5 = item(pmZoomOut, "pm5", QStringLiteral("5%"));
  pm10 = item(pmZoomOut, "pm10", QStringLiteral("10%"));
  pm20 = item(pmZoomOut, "pm20", QStringLiteral("20%"));
  pm50 = item(pmZoomOut, "pm50", QStringLiteral("50%"));
  pm100 = item(pmZoomOut, "pm100", QStringLiteral("100%"));
  pm200 = item(pmZoomOut, "pm200", QStringLiteral("200%"));
  pm500 = item(pmZoomOut, "pm500", QStringLiteral("500%"));
  pmCenter = item(pmRechtsKlick, "pmCenter", QStringLiteral("Diesen Punkt zentrieren"));
  pmRechtsKlick->addSeparator();
  pmJulia = item(pmRechtsKlick, "pmJulia", QStringLiteral("Julia-Startbild mit dieser Konstante"));
  pmStartJulia = item(pmRechtsKlick, "pmStartJulia", QStringLiteral("Zum Julia-Startbild"));
  pmRechtsKlick->addSeparator();
  pmStartMandel = item(pmRechtsKlick, "pmStartMandel", QStringLiteral("Zum Mandelbrot-Startbild"));
  pmRechtsKlick->addSeparator();
  pmSetBack = item(pmRechtsKlick, "pmSetBack", QStringLiteral("Alle Werte zurücksetzen"));
  pmRechtsKlick->addSeparator();
  pAbbbrechen = item(pmRechtsKlick, "pAbbbrechen", QStringLiteral("Abbrechen"));

  // Layout images; the items whose state changes show the image of their start state.
  SetItemImage(SavePicture, "RES_SAVE");
  SetItemImage(dZeichnen, "RES_NB");
  // Undo, redo and cancel start disabled with greyed images. SetItemState stores each image's name
  // in the glyph property, which ItemImage reads back.
  SetItemState(bBack, false, "RES_BACKG");
  SetItemState(bForward, false, "RES_FORWARDG");
  SetItemImage(bBackEnabled->menuAction(), "RES_BACKENABLE");
  SetItemImage(SaveVideo, "RES_VIDEO");
  SetItemImage(AviFromFrames, "RES_AVI");
  SetItemImage(aFarbe, "RES_PAL");
  SetItemImage(Gre1, "RES_SIZE");
  SetItemImage(Formel, "RES_FORMEL");
  SetItemImage(bBereich, "RES_BEREICH");
  SetItemImage(bSchaerfen, "RES_SHARP");
  SetItemImage(bCopyClipboard, "RES_COPY");
  SetItemState(dBerechnungCancel, false, "RES_ABBRECHG");

  // The settings, example, history, picture-saving and click-menu items get no handler in this
  // function.
  Connect(dZeichnen, this, &TfmMain::dZeichnenClick);
  Connect(dBerechnungCancel, this, &TfmMain::dBerechnungCancelClick);
  Connect(dBeenden, this, &TfmMain::dBeendenClick);
  Connect(prioNormal, this, &TfmMain::prioNormalClick);
  Connect(prioGeringer, this, &TfmMain::prioGeringerClick);
  Connect(aFarbe, this, &TfmMain::aFarbeClick);
  Connect(Gre1, this, &TfmMain::Gre1Click);
  Connect(Formel, this, &TfmMain::FormelClick);
  Connect(bBereich, this, &TfmMain::bBereichClick);
  Connect(hHelp, this, &TfmMain::hHelpClick);
  Connect(hInfo, this, &TfmMain::hInfoClick);
  Connect(SaveVideo, this, &TfmMain::SaveVideoClick);
  Connect(AviFromFrames, this, &TfmMain::AviFromFramesClick);
  Connect(bSchaerfen, this, &TfmMain::bSchaerfenClick);
  Connect(sDeutsch, this, &TfmMain::sDeutschClick);
  Connect(sEnglisch, this, &TfmMain::sEnglischClick);
}

void TfmMain::BuildToolButtons() {
  // Each tool button is a 22-pixel square child of the status bar with a 16-pixel icon. FormResize
  // positions the buttons.
  auto button = [this](const char* name, const QString& image, const QString& greyed) {
    auto* b = new QPushButton(sbStatus);
    b->setObjectName(name);
    b->setIcon(GlyphIcon(image, greyed));
    b->setIconSize(QSize(16, 16));
    b->resize(22, 22);
    return b;
  };
  bbAbbrechen = button("bbAbbrechen", "RES_ABBRECH", "RES_ABBRECHG");
  bbBereich = button("bbBereich", "RES_BEREICH", "RES_BEREICHG");
  bbFormel = button("bbFormel", "RES_FORMEL", "RES_FORMELG");
  bbFarbpalette = button("bbFarbpalette", "RES_PAL", "RES_PALG");
  bbVideo = button("bbVideo", "RES_VIDEO", "RES_VIDEOG");
  bbAnzeige = button("bbAnzeige", "RES_SIZE", "RES_SIZEG");
  bbNeuBerechnen = button("bbNeuBerechnen", "RES_NB", "RES_NBG");
  // bbBack has no greyed image, so Qt's derived disabled look is used for it.
  bbBack = button("bbBack", "RES_BACK", QString());

  // Layout hints; the language switch replaces them.
  // clang-format off
    const std::pair<QPushButton*, int> hints[] = {{bbFarbpalette, 4140}, {bbAnzeige, 4150}, {bbFormel, 4160},
                                                  {bbBereich, 4170},     {bbVideo, 4090},   {bbBack, 1868},
                                                  {bbNeuBerechnen, 4130}, {bbAbbrechen, 4100}};
  // clang-format on
  for (const auto& h : hints) h.first->setToolTip(LoadStr(h.second));

  // The tool buttons share the handlers of the matching menu items. bbBack gets no handler in this
  // function.
  Connect(bbFarbpalette, this, &TfmMain::aFarbeClick);
  Connect(bbAnzeige, this, &TfmMain::Gre1Click);
  Connect(bbFormel, this, &TfmMain::FormelClick);
  Connect(bbBereich, this, &TfmMain::bBereichClick);
  Connect(bbVideo, this, &TfmMain::SaveVideoClick);
  Connect(bbNeuBerechnen, this, &TfmMain::dZeichnenClick);
  Connect(bbAbbrechen, this, &TfmMain::dBerechnungCancelClick);

  // The host is created only after bbAbbrechen and bbAnzeige exist, because SetCommandState
  // switches them. It is then registered with the engine.
  host_ = std::make_unique<MainHost>(this);
  SetForgeHost(host_.get());
}

// Returns the outer size that the layout rules use: the Qt size plus the fixed frame extras. For
// example, a window 641 pixels wide reports 649.
int TfmMain::Width() const { return width() + kOuterExtraWidth; }
int TfmMain::Height() const { return height() + kOuterExtraHeight; }

// Takes an outer size and does the reverse of Width() and Height().
void TfmMain::SetOuterSize(int width, int height) {
  resize(width - kOuterExtraWidth, height - kOuterExtraHeight);
  FormResize();  // a hidden window gets its resize event only when shown
}

QString TfmMain::StatusText() const { return sbStatus->currentMessage(); }

void TfmMain::SetStatusText(const QString& text) { sbStatus->showMessage(text); }

// An empty name removes the icon. The name is stored in the glyph property in either case.
void TfmMain::SetItemImage(QAction* item, const QString& image) {
  item->setIcon(image.isEmpty() ? QIcon() : GlyphIcon(image));
  item->setProperty("glyph", image);
}

void TfmMain::SetItemState(QAction* item, bool enabled, const QString& image) {
  item->setEnabled(enabled);
  SetItemImage(item, image);
}

QString TfmMain::ItemImage(const QAction* item) { return item->property("glyph").toString(); }

// Shifts a German id by LangOffset. For example, 1610 gives 6610 in English.
QString TfmMain::Text(int id) const { return LoadStr(id + LangOffset); }

// ---- events ----

void TfmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only a show made by the program itself runs FormShow. A show coming from the window system
  // does not.
  if (!event->spontaneous()) FormShow();
}

void TfmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TfmMain::closeEvent(QCloseEvent* event) { FormClose(event); }

bool TfmMain::event(QEvent* event) {
  // The status bar shows only the program's own texts: hovering a menu item must not
  // replace or clear them.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

void TfmMain::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Non-local URLs are passed on as text, and the drop handler runs inside Guarded.
void TfmMain::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
  event->acceptProposedAction();
  platform::Guarded([&] { WMDropFiles(files); });
}

void TfmMain::FormCreate() { setAcceptDrops(true); }

void TfmMain::FormShow() {
  // Blocks for one second before the splash window is freed. fmSplash is reset, so a later show
  // finds nothing to free.
  QThread::msleep(1000);
  if (fmSplash) {
    delete fmSplash;
    fmSplash = nullptr;
  }
}

void TfmMain::FormResize() {
  // Nothing is placed until both the picture frame and the first tool button exist.
  if (!frZeichnung1 || !bbFarbpalette) return;
  const int w = Width(), h = Height();
  // With the start outer size of 649×559 and a 24-pixel status bar, the frame gets 642×480, which
  // matches the picture size.
  frZeichnung1->setGeometry(0, 0, w - 7, h - sbStatus->height() - 55);
  const int top = 3;
  // The buttons are placed left to right from w - 212, 22 pixels apart, with 33 pixels before
  // bbBack. At w = 649 they start at 437, bbBack sits at 558 and bbAbbrechen at 602.
  bbFarbpalette->move(w - 212, top);
  bbAnzeige->move(bbFarbpalette->x() + 22, top);
  bbFormel->move(bbAnzeige->x() + 22, top);
  bbBereich->move(bbFormel->x() + 22, top);
  bbVideo->move(bbBereich->x() + 22, top);
  bbBack->move(bbVideo->x() + 33, top);
  bbNeuBerechnen->move(bbBack->x() + 22, top);
  bbAbbrechen->move(bbNeuBerechnen->x() + 22, top);
}

void TfmMain::FormClose(QCloseEvent* event) {
  // closing_ is set once the user has confirmed, so any later close event is accepted without
  // asking again.
  if (closing_) {
    event->accept();
    return;
  }
  platform::MessageRequest q;
  q.kind = platform::DlgKind::Warning;
  q.text = Text(1610);
  q.caption = Text(1920);
  q.buttons = {platform::DlgButton::Yes, platform::DlgButton::No};
  q.buttonCaptions = {Text(1630), Text(1640)};
  // Any answer other than Yes, including closing the message box, keeps the program running.
  if (platform::MessageBox(q, this) != platform::DlgButton::Yes) {
    event->ignore();
    return;
  }
  // Computing is cleared and the temporary folder is deleted before the window accepts the close.
  Computing = false;
  if (!TempDir.isEmpty()) platform::DeleteTree(TempDir);
  closing_ = true;
  ProgramEnded = true;
  event->accept();
  // The program ends with its main window, whatever other windows are still open.
  QCoreApplication::quit();
}

void TfmMain::WMDropFiles(const QStringList& files) {
  if (files.isEmpty()) return;
  // Only a single dropped file is read. Several files give message 1810, and nothing is loaded.
  if (files.size() > 1) {
    platform::ShowMessage(Text(1810), this);
    return;
  }
  // The current state is saved as an undo step before the dropped file's settings replace it.
  SaveUndoStep(true, true);
  ReadSettings(files.first(), true);
}

// ---- commands ----

void TfmMain::dZeichnenClick() {
  // The current state is stored as an undo step before the new computation replaces the picture.
  SaveUndoStep(true, true);
  if (fmFarbpalette && fmFarbpalette->isVisible()) {
    fmFarbpalette->raise();
    fmFarbpalette->activateWindow();
  } else {
    bbFarbpalette->setFocus();
  }
  // The image is resized to the engine's picture size before the computation fills it.
  frZeichnung1->imgZeichnung->SetSize(Forge.GetPictureWidth(), Forge.GetPictureHeight());
  Forge.ComputePicture();
}

void TfmMain::dBerechnungCancelClick() {
  // Cancelling clears Computing, disables both cancel controls, enables sharpening and then shows
  // text 1840.
  Computing = false;
  SetItemState(dBerechnungCancel, false, "RES_ABBRECHG");
  bbAbbrechen->setEnabled(false);
  SetItemState(bSchaerfen, true, "RES_SHARP");
  SetStatusText(Text(1840));
}

void TfmMain::dBeendenClick() { close(); }

void TfmMain::prioNormalClick() {
  // The radio checks are set whatever the outcome of the priority change.
  prioNormal->setChecked(true);
  prioGeringer->setChecked(false);
  if (!PriorityChanger(false)) platform::ShowMessage(Text(1850), this);
}

void TfmMain::prioGeringerClick() {
  prioGeringer->setChecked(true);
  prioNormal->setChecked(false);
  if (!PriorityChanger(true)) platform::ShowMessage(Text(1850), this);
}

namespace {
// Shows, raises and activates a window. A window that does not exist is ignored.
void ShowWindow(QWidget* w) {
  if (!w) return;
  w->show();
  w->raise();
  w->activateWindow();
}
}  // namespace

void TfmMain::aFarbeClick() {
  bbFarbpalette->setFocus();
  ShowWindow(fmFarbpalette);
}

void TfmMain::Gre1Click() {
  bbFarbpalette->setFocus();
  ShowWindow(fmAnzeige);
}

void TfmMain::FormelClick() {
  bbFarbpalette->setFocus();
  ShowWindow(fmFormel);
}

void TfmMain::bBereichClick() {
  bbFarbpalette->setFocus();
  ShowWindow(fmBereich);
}

void TfmMain::hHelpClick() { ShowWindow(fmHelp); }

void TfmMain::hInfoClick() { ShowWindow(fmInfo); }

// Both language commands set the radio items and the offset, then reapply every window's texts.
void TfmMain::sDeutschClick() {
  sDeutsch->setChecked(true);
  sEnglisch->setChecked(false);
  LangOffset = 0;
  ApplyLanguage();
}

void TfmMain::sEnglischClick() {
  sEnglisch->setChecked(true);
  sDeutsch->setChecked(false);
  LangOffset = 5000;
  ApplyLanguage();
}

// ---- start-up ----

QString CommandLineText(const QStringList& arguments) {
  // Each argument except /NOSPLASH, in any letter case, is wrapped in double quotes, and the
  // results are joined by blanks. The About box later strips the first and last character of this
  // text.
  QStringList files;
  for (const QString& a : arguments)
    if (a.compare(QLatin1String("/NOSPLASH"), Qt::CaseInsensitive) != 0) files << '"' + a + '"';
  return files.join(' ');
}

void StartUp(const QString& fullCommandLine, const QStringList& arguments) {
  ProgramEnded = false;
  CmdLineText = CommandLineText(arguments);
  // The splash is skipped when /NOSPLASH appears anywhere in the full command line, in any letter
  // case. White is passed as its transparent colour.
  if (!fullCommandLine.toUpper().contains(QLatin1String("/NOSPLASH"))) {
    fmSplash = new TfmSplash(SplashPicture(), 0x00FFFFFF, true);
    fmSplash->ShowPainted();
  }
  // The main window registers itself in fmMain in its constructor. Of the windows created here,
  // only the palette's global is assigned in this function.
  new TfmMain();
  platform::Application::SetTitle(QStringLiteral("Quirlomatix"));
  // Fixed creation order: palette, formula, new region, video, region, picture size,
  // help, sharpen, About box (whose constructor finishes start-up).
  fmFarbpalette = new TfmFarbpalette();
  new TfmFormel();
  new TfmCalcSettings();
  new TfmVideo();
  new TfmBereich();
  new TfmAnzeige();
  new TfmHelp();
  new TfmSharp();
  // The About box is created last, because its constructor runs ApplyLanguage and the first
  // computation, both of which reach the windows created above.
  new TfmInfo();
}

void FreeWindows() {
  // Windows are deleted in reverse creation order, with the main window and the splash last.
  // fmFarbpalette and fmSplash are reset here, while fmInfo and fmMain are cleared by their own
  // destructors.
  delete fmInfo;
  delete fmSharp;
  delete fmHelp;
  delete fmAnzeige;
  delete fmBereich;
  delete fmVideo;
  delete fmCalcSettings;
  delete fmFormel;
  delete fmFarbpalette;
  fmFarbpalette = nullptr;
  delete fmMain;
  delete fmSplash;
  fmSplash = nullptr;
}
