/*
 * Defines the video globals: a zero region, zero frame counters and a null zoom buffer.
 */
#include "VideoGlobals.h"

long double VideoXMin = 0;
long double VideoXMax = 0;
long double VideoYMin = 0;
long double VideoYMax = 0;
int32_t FrameNumber = 0;
int32_t FrameCount = 0;
uint32_t* ZoomBuffer = nullptr;
