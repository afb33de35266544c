/*
 * Defines the palette globals with their starting values, which the palette window later
 * overwrites.
 */
#include "PaletteGlobals.h"

uint32_t* ColorTable = nullptr;
int16_t TableSize = 0;
int32_t ColorOffset = 0;
int32_t MinIterations = 10;
int32_t PictureFineSteps = 1;
