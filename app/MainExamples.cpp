// The twelve built-in example settings of the "Beispiele laden" menu.
#include "Main.h"

void TfmMain::bsp1Click() {}
void TfmMain::bsp2Click() {}
void TfmMain::bsp3Click() {}
void TfmMain::bsp4Click() {}
void TfmMain::bsp5Click() {}
void TfmMain::bsp6Click() {}
void TfmMain::bsp7Click() {}
void TfmMain::bsp8Click() {}
void TfmMain::bsp9Click() {}
void TfmMain::bsp10Click() {}
void TfmMain::bspV1Click() {}
void TfmMain::bspV2Click() {}
