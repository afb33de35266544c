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

#include "Application.h"
#include "Farbpalette.h"
#include "Hilfe.h"
#include "Info.h"
#include "Main.h"
#include "StringTable.h"

namespace {

int Offset() { return fmMain ? fmMain->LangOffset : 0; }

// Text of the German id in the current language.
QString T(int id) { return LoadStr(id + Offset()); }

void Hint(QWidget* w, int id)
{
    if (w) w->setToolTip(T(id));
}

void Caption(QLabel* w, int id)
{
    if (w) w->setText(T(id));
}
void Caption(QAbstractButton* w, int id)
{
    if (w) w->setText(T(id));
}
void Caption(QGroupBox* w, int id)
{
    if (w) w->setTitle(T(id));
}
void Caption(QAction* a, int id)
{
    if (a) a->setText(T(id));
}
void Caption(QMenu* m, int id)
{
    if (m) m->setTitle(T(id));
}
void WindowCaption(QWidget* w, int id)
{
    if (w) w->setWindowTitle(T(id));
}

void ApplyPalette(TfmFarbpalette* f)
{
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

void ApplyHelp(TfmHelp* h)
{
    WindowCaption(h, 3710);
    Caption(h->gbBildflaeche, 3720);
    Caption(h->bfBildflaeche, 3730);
    Caption(h->gbDatei, 3740);
    Caption(h->bfDatei, 3750);
    Caption(h->gbEinstellungen, 3760);
    Caption(h->bfEinstellungen, 3770);
    Caption(h->hhinweis, 3480);
    Caption(h->link, 3490);
}

// The About box keeps its caption "Info Quirlomatix" in both languages.
void ApplyInfo(TfmInfo* i)
{
    Hint(i->bfInfo, 3810);
    Caption(i->bfWolkengang, 3820);
    Caption(i->bfInfo, 3830);
}

void ApplyMain(TfmMain* m)
{
    WindowCaption(m, 3910);
    Caption(m->rDatei, 3920);
    Caption(m->SaveSettings, 3930);
    Caption(m->LoadSettings, 3940);
    Caption(m->dBspLaden, 3950);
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
    if (TFileDialog* d = m->diaSaveSettings) {
        d->Filter = T(4410);
        d->Title = T(4420);
    }
    if (TFileDialog* d = m->diaLoadSettings) {
        d->Filter = T(4430);
        d->Title = T(4440);
    }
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
    Caption(m->bBack, 1868);
    Caption(m->bForward, 1869);
    Caption(m->bBackEnabled, 1872);
    Caption(m->brOn, 1873);
    Caption(m->brOff, 1874);
    Caption(m->bSchaerfen, 1875);
}

void ApplyToolButtonHints(TfmMain* m)
{
    Hint(m->bbAbbrechen, 4100);
    Hint(m->bbAnzeige, 4150);
    Hint(m->bbBereich, 4170);
    Hint(m->bbFarbpalette, 4140);
    Hint(m->bbFormel, 4160);
    Hint(m->bbNeuBerechnen, 4130);
    Hint(m->bbVideo, 4090);
    Hint(m->bbBack, 1868);
}

void ApplyColumnHints(TfmFarbpalette* f)
{
    // All 16 columns, shown or not.
    for (int i = 0; i < 16; ++i) {
        Hint(f->NumberLabels[i], 1210);
        Hint(f->ColorShapes[i][0], 1220);
        Hint(f->ColorShapes[i][1], 1230);
        Hint(f->StepsEdits[i], 1240);
    }
}

}  // namespace

void ApplyLanguage()
{
    // Qt's own texts first (its dialogs, key names such as "Strg+Z"), so that the menus
    // measure their shortcut texts in the new language when their captions change below.
    platform::Application::SetQtLanguage(Offset() == 0 ? QStringLiteral("de") : QStringLiteral("en"));
    // Window order as at start-up; windows that do not exist are skipped.
    if (fmFarbpalette) ApplyPalette(fmFarbpalette);
    if (fmHelp) ApplyHelp(fmHelp);
    if (fmInfo) ApplyInfo(fmInfo);
    if (fmMain) ApplyMain(fmMain);
    if (fmFarbpalette) {
        ApplyColumnHints(fmFarbpalette);
        fmFarbpalette->ApplyValueLabels();
    }
    if (fmMain) ApplyToolButtonHints(fmMain);
}
