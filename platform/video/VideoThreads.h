#pragma once
// Threads for a run's work that may fill every processor (decoders, bands of rows): as many
// as the process may keep busy (cores::Usable). FFmpeg's own counts (a codec's
// thread_count 0) are set to the same number, as FFmpeg counts the affinity mask but
// not a cgroup's quota.
int VideoThreads();
