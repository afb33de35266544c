// The counted engine's hooks (engine/FrameSamples.h), writing into the frame
// benchmark's record.
#include "FrameSampleLog.h"

#include "FrameSamples.h"

FrameSampleLogData FrameSamples;

namespace frame_samples {

bool PointsWanted() { return FrameSamples.keepPoints; }
void Keep(long double x, long double y) { FrameSamples.Keep(x, y); }
void Add(uint64_t samples, uint64_t iterations) { FrameSamples.Add(samples, iterations); }

}  // namespace frame_samples
