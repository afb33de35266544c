#pragma once
// Globals of the video unit that the frame computation reads. They are defined in the
// engine library so that the dependency points one way; the video dialog sets them
// before each frame and owns the zoom buffer.

#include <cstdint>

// Region of the frame in work: real part at the left and right edge, imaginary part at
// the top row and at the bottom edge.
extern long double VideoXMin;
extern long double VideoXMax;
extern long double VideoYMin;
extern long double VideoYMax;
// Number of the frame in work (counts down from FrameCount to 1) and the frame count.
extern int32_t FrameNumber;
extern int32_t FrameCount;
// The video's value buffer: (2 * width * SS) x (2 * height * SS) cells, row-major, with
// the encoding of the picture's value buffer; null outside a video run.
extern uint32_t* ZoomBuffer;
