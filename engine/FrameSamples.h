#pragma once
// What the frame scan hands to a build of the engine that measures it (compiled with
// QX_FRAME_SAMPLE_LOG): the number of samples it computed and their iterations, once
// when a scan ends, and each sample's point while points are wanted. The measuring
// program defines these; the engine built without the macro makes no such calls.

#include <cstdint>

namespace frame_samples {

bool PointsWanted();
void Keep(long double x, long double y);
void Add(uint64_t samples, uint64_t iterations);

}  // namespace frame_samples
