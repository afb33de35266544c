/*
 * Applies the chosen language to every window by looking up each German text id, shifted by
 * fmMain->LangOffset, in the string table. One Apply function per window sets its window title,
 * captions, tooltips and file-dialog texts. ApplyLanguage first switches Qt's own translation and
 * then calls these functions in a fixed order, skipping any window whose global pointer is null.
 * Every setter ignores a null widget, so a window that lacks a control still gets all its other
 * texts.
 */
#include "Language.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

#include "Anzeige.h"
#include "Application.h"
#include "Bereich.h"
#include "Calc_settings.h"
#include "Farbpalette.h"
#include "Formel.h"
#include "Hilfe.h"
#include "Info.h"
#include "Main.h"
#include "Sharp.h"
#include "StringTable.h"
#include "Video.h"

namespace {

// Without a main window the offset is 0, so every text comes out German.
int Offset() { return fmMain ? fmMain->LangOffset : 0; }

// Text of the German id in the current language.
QString T(int id) { return LoadStr(id + Offset()); }

// Sets a tooltip from a German id. In English, 2420 becomes 2420 + 5000 = 7420.
void Hint(QWidget* w, int id) {
  if (w) w->setToolTip(T(id));
}

// The Caption overloads set the visible text the way each widget type shows it: setText for
// labels, buttons and actions, and setTitle for group boxes and menus.
void Caption(QLabel* w, int id) {
  if (w) w->setText(T(id));
}
void Caption(QAbstractButton* w, int id) {
  if (w) w->setText(T(id));
}
void Caption(QGroupBox* w, int id) {
  if (w) w->setTitle(T(id));
}
void Caption(QAction* a, int id) {
  if (a) a->setText(T(id));
}
void Caption(QMenu* m, int id) {
  if (m) m->setTitle(T(id));
}
// Sets a window's title bar text, as opposed to Caption, which sets the text of a control inside
// the window.
void WindowCaption(QWidget* w, int id) {
  if (w) w->setWindowTitle(T(id));
}

void ApplyAnzeige(TfmAnzeige* a) {
  WindowCaption(a, 2410);
  Hint(a->gbAnzeige, 2420);
  Caption(a->gbAnzeige, 2430);
  Caption(a->rbFrei, 2440);
  Caption(a->bsAbbrechen, 2450);
}

void ApplyBereich(TfmBereich* b) {
  WindowCaption(b, 2510);
  Hint(b->bfTiefe, 2520);
  Caption(b->bfTiefe, 2530);
  Hint(b->gbBildbereich, 2540);
  Caption(b->gbBildbereich, 2550);
  Caption(b->bfLeft, 2560);
  Caption(b->bfRight, 2570);
  Caption(b->bfTop, 2580);
  Caption(b->bfBottom, 2590);
  Hint(b->gbJuliaKonstante, 2600);
  Caption(b->gbJuliaKonstante, 2610);
  Hint(b->tfTiefe, 2620);
  Hint(b->bsOK, 2630);
  Hint(b->bsAbort, 2640);
  Caption(b->bsAbort, 2650);
}

// The new-region window has the same kinds of controls as the region window, but its texts come
// from ids 2710 to 2850 instead of 2510 to 2650.
void ApplyCalcSettings(TfmCalcSettings* c) {
  WindowCaption(c, 2710);
  Hint(c->bfTiefe, 2720);
  Caption(c->bfTiefe, 2730);
  Hint(c->tfTiefe, 2740);
  Hint(c->bsOK, 2750);
  Hint(c->bsAbort, 2760);
  Caption(c->bsAbort, 2770);
  Hint(c->gbBildbereich, 2780);
  Caption(c->gbBildbereich, 2790);
  Caption(c->bfLeft, 2800);
  Caption(c->bfRight, 2810);
  Caption(c->bfTop, 2820);
  Caption(c->bfBottom, 2830);
  Hint(c->gbJuliaKonstante, 2840);
  Caption(c->gbJuliaKonstante, 2850);
}

void ApplyFormel(TfmFormel* f) {
  WindowCaption(f, 3510);
  Caption(f->bfFormel, 3520);
  Hint(f->imgFormel, 3530);
  Hint(f->bfHochzahl, 3540);
  Caption(f->bfHochzahl, 3550);
  Hint(f->rbUniversal, 3560);
  Caption(f->rbUniversal, 3570);
  Hint(f->tfHochzahl, 3580);
  Hint(f->cbImaginaer, 3590);
  Caption(f->cbImaginaer, 3600);
  Hint(f->rbStandard, 3610);
  Caption(f->rbStandard, 3620);
  Hint(f->bsOK, 3630);
}

void ApplyPalette(TfmFarbpalette* f) {
  WindowCaption(f, 2910);
  Hint(f->bfSuperSampling, 2920);
  Hint(f->bfSamplingAusgabe, 2930);
  Caption(f->bfSamplingAusgabe, 2940);
  Hint(f->bfFeinstufen, 2960);
  Caption(f->bfFeinstufen, 2970);
  Hint(f->bfFeinstufenWerte, 2980);
  Caption(f->bfFeinstufenWerte, 2990);
  Hint(f->gbVorlagen, 3000);
  Caption(f->gbVorlagen, 3010);
  Caption(f->rbFeuerkreis256, 3020);
  Caption(f->rbRegenbogen448, 3030);
  Caption(f->rbAchtFarben, 3040);
  Caption(f->rbOrangeBlau, 3050);
  Caption(f->rbMonochrom, 3060);
  Caption(f->rbBunt, 3070);
  Caption(f->rbSaegezahn, 3080);
  Caption(f->bfVon, 3090);
  Caption(f->bfZu, 3100);
  Caption(f->bfStufen, 3110);
  Hint(f->bfWeichheit, 3120);
  Caption(f->bfWeichheit, 3130);
  Hint(f->bfUebergaenge, 3140);
  Hint(f->bfAnzahlUeberg, 3150);
  Caption(f->bfAnzahlUeberg, 3160);
  Hint(f->bfGrundFarbe, 3170);
  Caption(f->bfGrundFarbe, 3180);
  Hint(f->shGrundFarbe, 3190);
  Caption(f->bfNummer, 3200);
  Hint(f->imgFarbAnzeige, 3210);
  Hint(f->bfOffset, 3220);
  Hint(f->imgSinus, 3230);
  Hint(f->imgDreieck, 3240);
  Hint(f->tfAnzahlUeberg, 3250);
  Hint(f->bsAnwenden, 3260);
  Caption(f->bsAnwenden, 3270);
  Hint(f->tfStufenzahl, 3280);
  // The step-count edit's own label is reached through the edit, so the label gets its hint and
  // caption only when the edit exists.
  if (f->tfStufenzahl) {
    Hint(f->tfStufenzahl->EditLabel, 3290);
    Caption(f->tfStufenzahl->EditLabel, 3300);
  }
  Hint(f->tbWeichheit, 3310);
  Hint(f->bsErstellen, 3320);
  Caption(f->bsErstellen, 3330);
  Hint(f->tbOffset, 3340);
  Hint(f->tfOffset, 3350);
  Hint(f->cbRueckwerts, 3360);
  Caption(f->cbRueckwerts, 3370);
  Hint(f->bsNeuZeichnen, 3380);
  Caption(f->bsNeuZeichnen, 3390);
  Hint(f->bsInvert, 3400);
  Caption(f->bsInvert, 3410);
  Hint(f->tbSuperSampling, 3420);
  Hint(f->tbFeinstufen, 3430);
  Hint(f->bsNeuBerechnen, 3440);
  Caption(f->bsNeuBerechnen, 3450);
  Caption(f->Hinweisbox, 3460);
  Caption(f->Tipptext, 3470);
  Caption(f->Tipptext2, 3480);
  Caption(f->Link, 3490);
}

void ApplyHelp(TfmHelp* h) {
  WindowCaption(h, 3710);
  Caption(h->gbBildflaeche, 3720);
  Caption(h->bfBildflaeche, 3730);
  Caption(h->gbDatei, 3740);
  Caption(h->bfDatei, 3750);
  Caption(h->gbEinstellungen, 3760);
  Caption(h->bfEinstellungen, 3770);
  // The help window's note and link reuse the palette window's ids 3480 and 3490, so both windows
  // show the same texts.
  Caption(h->hhinweis, 3480);
  Caption(h->link, 3490);
}

// The About box keeps its caption "Info Quirlomatix" in both languages.
void ApplyInfo(TfmInfo* i) {
  Hint(i->bfInfo, 3810);
  Caption(i->bfWolkengang, 3820);
  Caption(i->bfInfo, 3830);
}

void ApplyMain(TfmMain* m) {
  WindowCaption(m, 3910);
  Caption(m->rDatei, 3920);
  Caption(m->SaveSettings, 3930);
  Caption(m->LoadSettings, 3940);
  Caption(m->dBspLaden, 3950);
  // The ten example items use ids 10 apart: bsp1 gets 3960 and bsp10 gets 3960 + 90 = 4050.
  QAction* const examples[] = {m->bsp1, m->bsp2, m->bsp3, m->bsp4, m->bsp5,
                               m->bsp6, m->bsp7, m->bsp8, m->bsp9, m->bsp10};
  for (int i = 0; i < 10; ++i) Caption(examples[i], 3960 + 10 * i);
  Caption(m->bspV1, 4060);
  Caption(m->bspV2, 4070);
  Caption(m->SavePicture, 4080);
  Caption(m->SaveVideo, 4090);
  Caption(m->dBerechnungCancel, 4100);
  Caption(m->dBeenden, 4110);
  Caption(m->rBearbeiten, 4120);
  Caption(m->dZeichnen, 4130);
  Caption(m->aFarbe, 4140);
  Caption(m->Gre1, 4150);
  Caption(m->Formel, 4160);
  Caption(m->bBereich, 4170);
  Caption(m->bCopyClipboard, 4180);
  Caption(m->rHilfe, 4200);
  Caption(m->hHelp, 4210);
  Caption(m->hInfo, 4220);
  Caption(m->rSprache, 4230);
  Caption(m->sDeutsch, 4240);
  Caption(m->sEnglisch, 4250);
  Caption(m->bPrio, 4260);
  Caption(m->prioNormal, 4270);
  Caption(m->prioGeringer, 4280);
  Caption(m->AviFromFrames, 4290);
  Caption(m->pmZoomOut, 4310);
  Caption(m->pmCenter, 4320);
  Caption(m->pmJulia, 4330);
  Caption(m->pmStartJulia, 4340);
  Caption(m->pmStartMandel, 4350);
  Caption(m->pmSetBack, 4360);
  Caption(m->pAbbbrechen, 4370);
  // A file dialog keeps its filter and title as plain fields that Execute reads each time it runs,
  // so changes made here take effect the next time the dialog opens.
  if (TFileDialog* d = m->diaSaveSettings) {
    d->Filter = T(4410);
    d->Title = T(4420);
  }
  if (TFileDialog* d = m->diaLoadSettings) {
    d->Filter = T(4430);
    d->Title = T(4440);
  }
  // The picture dialog also gets a default file name in the new language. The video dialog's file
  // name is cleared instead.
  if (TFileDialog* d = m->diaSavePicture) {
    d->FileName = T(4450);
    d->Filter = T(4460);
    d->Title = T(4470);
  }
  if (TFileDialog* d = m->diaAvi) {
    d->Filter = T(4460);
    d->FileName.clear();
    d->Title = T(4480);
  }
  // The undo/redo items use ids 1868 to 1875, which lie outside the 3910 to 4480 block used for
  // the rest of the main window.
  Caption(m->bBack, 1868);
  Caption(m->bForward, 1869);
  Caption(m->bBackEnabled, 1872);
  Caption(m->brOn, 1873);
  Caption(m->brOff, 1874);
  Caption(m->bSchaerfen, 1875);
}

void ApplyVideo(TfmVideo* v) {
  WindowCaption(v, 4510);
  Hint(v->bfZoomProzent, 4520);
  Caption(v->bfZoomProzent, 4530);
  Hint(v->bfProzent, 4540);
  Hint(v->bfGesamtBilder, 4550);
  Caption(v->bfGesamtBilder, 4560);
  Hint(v->bfBerechnet, 4570);
  Caption(v->bfBerechnet, 4580);
  Hint(v->bfSize, 4590);
  Hint(v->bfFestplatte, 4600);
  Caption(v->bfFestplatte, 4610);
  Hint(v->bfKeyframes, 4620);
  Caption(v->bfKeyframes, 4630);
  Hint(v->bfKeyframes2, 4640);
  Caption(v->bfKeyframes2, 4650);
  Hint(v->tbZoomProzent, 4660);
  Hint(v->bsWeiter, 4670);
  Caption(v->bsWeiter, 4680);
  Hint(v->tfBerechnet, 4690);
  // The keyframe list gets its hint here and, below, up to eight item texts at ids 4720, 4730 and
  // so on up to 4790. A list with fewer items gets only as many texts as it has items.
  Hint(v->cbKeyframes, 4700);
  // The item texts change, the selection stays (and with it the interval).
  for (int i = 0; i < 8 && i < v->cbKeyframes->count(); ++i)
    v->cbKeyframes->setItemText(i, T(4720 + 10 * i));
  Caption(v->Tipp1, 4800);
  Caption(v->Hinweis1, 4810);
  Caption(v->Tipp2, 4820);
  Caption(v->Hinweis2, 4830);
  Caption(v->Tipp3, 4840);
  Caption(v->Hinweis3, 4850);
  if (TFileDialog* d = v->diaSaveVideo) {
    d->Title = T(4860);
    d->Filter = T(4870);
  }
}

// The tool buttons reuse the ids of the menu items they stand for. For example, bbAnzeige shares
// 4150 with Gre1 and bbVideo shares 4090 with SaveVideo, so each hint matches its menu item's
// caption.
void ApplyToolButtonHints(TfmMain* m) {
  Hint(m->bbAbbrechen, 4100);
  Hint(m->bbAnzeige, 4150);
  Hint(m->bbBereich, 4170);
  Hint(m->bbFarbpalette, 4140);
  Hint(m->bbFormel, 4160);
  Hint(m->bbNeuBerechnen, 4130);
  Hint(m->bbVideo, 4090);
  Hint(m->bbBack, 1868);
}

// Every column gets the same four hints, whatever its index.
void ApplyColumnHints(TfmFarbpalette* f) {
  // All 16 columns, shown or not.
  for (int i = 0; i < 16; ++i) {
    Hint(f->NumberLabels[i], 1210);
    Hint(f->ColorShapes[i][0], 1220);
    Hint(f->ColorShapes[i][1], 1230);
    Hint(f->StepsEdits[i], 1240);
  }
}

void ApplySharp(TfmSharp* s) {
  WindowCaption(s, 5010);
  // The window title and the group box share id 5010. The cancel button reuses 2450, the id of the
  // picture-size window's cancel button.
  Caption(s->gbSharp, 5010);
  Caption(s->bsCancel, 2450);
}

}  // namespace

void ApplyLanguage() {
  // Qt's own texts first (its dialogs, key names such as "Strg+Z"), so that the menus
  // measure their shortcut texts in the new language when their captions change below.
  platform::Application::SetQtLanguage(Offset() == 0 ? QStringLiteral("de") : QStringLiteral("en"));
  // Fixed window order; windows that do not exist are skipped.
  if (fmAnzeige) ApplyAnzeige(fmAnzeige);
  if (fmBereich) ApplyBereich(fmBereich);
  if (fmCalcSettings) ApplyCalcSettings(fmCalcSettings);
  if (fmFarbpalette) ApplyPalette(fmFarbpalette);
  if (fmFormel) ApplyFormel(fmFormel);
  if (fmHelp) ApplyHelp(fmHelp);
  if (fmInfo) ApplyInfo(fmInfo);
  if (fmMain) ApplyMain(fmMain);
  if (fmVideo) ApplyVideo(fmVideo);
  // The palette's column hints and value labels are set in a second pass, after all windows'
  // captions.
  if (fmFarbpalette) {
    ApplyColumnHints(fmFarbpalette);
    fmFarbpalette->ApplyValueLabels();
  }
  // The tool-button hints belong to the same second pass as the palette's column hints.
  if (fmMain) ApplyToolButtonHints(fmMain);
  if (fmSharp) ApplySharp(fmSharp);
}
