// zintorek's start-up as the program runs it: the title bar shows the caption, the
// application title goes to the icon text, Qt's texts and the compressor settings dialog
// follow the command line's language.
#include "Application.h"
#include "Codecform.h"
#include "Splashform.h"
#include "ZintorekStart.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// The label that the parent's form layout pairs with the field; empty when that layout is not a
// QFormLayout or the label is not a QLabel.
QString LabelOf(QWidget* field) {
  auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
  auto* label = form ? qobject_cast<QLabel*>(form->labelForField(field)) : nullptr;
  return label ? label->text() : QString();
}

// Each argument is a frame path followed by "|" and a language code, and the expected label texts
// are the dialog's texts in that language.
TEST(ZintorekStart, CaptionInTheTitleBarTitleInTheIconTextQtTextsInTheLanguage) {
  const struct {
    const char* argument;
    const char* qtLanguage;
    const char* cancelButton;
    const char* labels[3];  // quality, key frames, data rate
  } cases[] = {
      {"/tmp/frames/bild_0001.jpg|DE",
       "de",
       "Abbrechen",
       {"Qualit\u00e4t (0 ... 100000):", "Schl\u00fcsselbild alle (Bilder, 0 = Standard):",
        "Datenrate (kbit/s, 0 = nach Qualit\u00e4t):"}},
      {"/tmp/frames/bild_0001.jpg|EN",
       "en",
       "Cancel",
       {"Quality (0 ... 100000):", "Key frame every (frames, 0 = default):",
        "Data rate (kbit/s, 0 = by quality):"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    avitool::StartZintorek({QString::fromUtf8(c.argument)});
    ASSERT_NE(fmCodec, nullptr);
    // Several passes let the window's show handler run before the checks below, which rely on what
    // it did.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // its show handler
    EXPECT_EQ(platform::Application::MainWindow(), fmCodec);
    EXPECT_EQ(fmCodec->windowTitle(), "ZINTOREK");
    EXPECT_EQ(fmCodec->windowIconText(), "Video compressor");
    EXPECT_EQ(platform::Application::Title(), "Video compressor");
    EXPECT_EQ(fmSplash, nullptr) << "the show handler frees the splash window";
    EXPECT_EQ(platform::Application::QtLanguage(), c.qtLanguage);
    // A new standard button takes its text from Qt's translation, so its text shows which Qt
    // language was installed.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), c.cancelButton);

    // The compressor settings dialog, as the settings button shows it.
    QStringList labels;
    // This stands in for the dialog's own run: it only reads the three labels and returns false.
    TVLDSVideoCompressionItem::DialogRunner = [&](CompressorSettingsDialog& d) {
      labels << LabelOf(d.seQuality) << LabelOf(d.seKeyFrames) << LabelOf(d.seBitRate);
      return false;
    };
    fmCodec->cbCodec->setCurrentIndex(fmCodec->cbCodec->findText(QStringLiteral("mpeg4")));
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice; emitting
    // it runs the form's handler as picking mpeg4 by hand would.
    emit fmCodec->cbCodec->activated(fmCodec->cbCodec->currentIndex());
    fmCodec->bsCodec->click();
    TVLDSVideoCompressionItem::DialogRunner = nullptr;
    EXPECT_EQ(labels.join(QLatin1Char('|')).toStdString(),
              std::string(c.labels[0]) + "|" + c.labels[1] + "|" + c.labels[2]);
    // The form is deleted and ParamLine emptied, so the next case starts from nothing this one
    // set.
    delete fmCodec;
    ParamLine.clear();
  }
  // Sets Qt's texts back to English for the tests that follow, whatever case ran last.
  platform::Application::SetQtLanguage("en");
}

}  // namespace
