#pragma once
// How many processors this process may keep busy: the ones its affinity mask allows,
// fewer where a cgroup limits its processor time. Thread counts follow this rather than
// the machine's processors, which taskset, a container's CPU set or a CPU quota may
// leave partly out of reach. Plain C++ and Linux calls, for the engine and the video
// layer alike.
#include <string>

namespace cores {

// The processors the calling thread may run on (at least 1).
int AffinityCount();

// The tightest processor quota of the process's cgroups (cgroup v2 cpu.max, v1
// cpu.cfs_quota_us over cpu.cfs_period_us, each level up to the hierarchy's root) in
// whole processors, rounded up; 0 where none is set or none can be read.
int QuotaCount();

// The same from the texts of /proc/self/cgroup and /proc/self/mountinfo, the mount points
// named there being read from the file system (for tests).
int QuotaCount(const std::string& cgroups, const std::string& mountinfo);

// Threads worth starting for work that may fill every processor: the smaller of the two
// above, at least 1.
int Usable();

}  // namespace cores
