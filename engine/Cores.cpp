#include "Cores.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace cores {

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(by, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool HasToken(const std::string& list, const std::string& token) {
  for (const std::string& t : Split(list, ','))
    if (t == token) return true;
  return false;
}

// mountinfo writes a space, tab, newline or backslash in a path as \ and three octal digits.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += char(std::strtol(digits.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

struct Mount {
  std::string root, point, type, options;
};

std::vector<Mount> CgroupMounts(const std::string& mountinfo) {
  std::vector<Mount> mounts;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // ID, parent, device, root, mount point, options, optional fields, "-", type, source,
    // the file system's options.
    const auto dash = std::find(w.begin(), w.end(), "-");
    if (w.size() < 5 || dash == w.end() || w.end() - dash < 4 || dash - w.begin() < 6) continue;
    const std::string& type = dash[1];
    if (type != "cgroup" && type != "cgroup2") continue;
    mounts.push_back({Unescape(w[3]), Unescape(w[4]), type, dash[3]});
  }
  return mounts;
}

bool ParseCount(const std::string& text, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return end != text.c_str() && errno == 0;
}

// Whole processors for quota microseconds in each period, rounded up; 0 for no limit.
int Processors(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return int(std::min<long long>((quota + period - 1) / period, 1 << 20));
}

// cgroup v2: "max 100000" (no limit) or "150000 100000".
int QuotaV2(const std::string& dir) {
  std::istringstream in(ReadFile(dir + "/cpu.max"));
  std::string quota;
  long long period = 0, q = 0;
  if (!(in >> quota >> period) || quota == "max" || !ParseCount(quota, q)) return 0;
  return Processors(q, period);
}

// cgroup v1: a quota of -1 is no limit.
int QuotaV1(const std::string& dir) {
  long long quota = 0, period = 0;
  if (!ParseCount(ReadFile(dir + "/cpu.cfs_quota_us"), quota) ||
      !ParseCount(ReadFile(dir + "/cpu.cfs_period_us"), period))
    return 0;
  return Processors(quota, period);
}

// The tightest limit from the cgroup's folder up to the hierarchy's root: a parent's quota
// holds for all below it.
int Tightest(const Mount& mount, const std::string& path, bool v2) {
  // The cgroup's path is given from the hierarchy's root; the mount shows it from its root.
  std::string rel;
  if (mount.root == "/") {
    rel = path;
  } else if (path == mount.root || path.compare(0, mount.root.size() + 1, mount.root + "/") == 0) {
    rel = path.substr(mount.root.size());
  } else {
    return -1;
  }
  if (rel.find("/..") != std::string::npos) return -1;
  while (!rel.empty() && rel.back() == '/') rel.pop_back();
  int tightest = 0;
  for (;;) {
    const int n = v2 ? QuotaV2(mount.point + rel) : QuotaV1(mount.point + rel);
    if (n > 0 && (tightest == 0 || n < tightest)) tightest = n;
    if (rel.empty()) return tightest;
    rel.erase(rel.rfind('/'));
  }
}

}  // namespace

int AffinityCount() {
  // A set big enough for every processor the kernel knows: the call fails with EINVAL while
  // the set is smaller than the kernel's.
  for (int n = 1024; n <= (1 << 20); n *= 2) {
    cpu_set_t* set = CPU_ALLOC(n);
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(n);
    CPU_ZERO_S(size, set);
    const bool ok = sched_getaffinity(0, size, set) == 0;
    const int count = ok ? CPU_COUNT_S(size, set) : 0;
    const int error = errno;
    CPU_FREE(set);
    if (ok) return std::max(count, 1);
    if (error != EINVAL) break;
  }
  return int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

int QuotaCount(const std::string& cgroups, const std::string& mountinfo) {
  const std::vector<Mount> mounts = CgroupMounts(mountinfo);
  int tightest = 0;
  std::istringstream lines(cgroups);
  std::string line;
  while (std::getline(lines, line)) {
    // "ID:controllers:path"; v2's hierarchy has ID 0 and no controllers named.
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    const bool v2 = controllers.empty();
    if (!v2 && !HasToken(controllers, "cpu")) continue;
    for (const Mount& m : mounts) {
      if (v2 ? m.type != "cgroup2" : m.type != "cgroup" || !HasToken(m.options, "cpu")) continue;
      const int n = Tightest(m, path, v2);
      if (n < 0) continue;
      if (n > 0 && (tightest == 0 || n < tightest)) tightest = n;
      break;
    }
  }
  return tightest;
}

int QuotaCount() {
  return QuotaCount(ReadFile("/proc/self/cgroup"), ReadFile("/proc/self/mountinfo"));
}

int Usable() {
  const int affinity = AffinityCount();
  const int quota = QuotaCount();
  return quota > 0 ? std::min(affinity, quota) : affinity;
}

}  // namespace cores
