#pragma once
// Globals of the palette unit that the engine reads and writes. They are defined in
// the engine library so that the dependency points one way; the palette window
// fills them.

#include <cstdint>

// The colour table (0x00BBGGRR), TableSize entries; owned and rebuilt by the palette window.
extern uint32_t* ColorTable;
extern int16_t TableSize;
// A value v shows ColorTable[(v + ColorOffset - 1) mod TableSize].
extern int32_t ColorOffset;
// Smallest iteration count of the last picture (written by the picture computation).
extern int32_t MinIterations;
// Fine steps with which the picture on screen was computed.
extern int32_t PictureFineSteps;
