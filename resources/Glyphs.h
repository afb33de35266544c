#pragma once
// Menu images of the commands whose image follows their enabled state.
#include <QImage>
#include <QString>

// The menu image called name: "RES_" plus a word for the enabled look (RES_SAVE, RES_BACK, ...)
// and the same name with a trailing "G" for the greyed look (RES_SAVEG, ...).
// Returns a new 16 x 16 image in Format_ARGB32 drawn from the 16 standard colours; white is the
// transparent colour, so its pixels come back with alpha 0 and every other pixel is opaque.
// An unknown name gives a null image.
QImage LoadGlyph(const QString& name);
