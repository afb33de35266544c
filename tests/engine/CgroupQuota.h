#pragma once
// A cgroup with a CPU quota for a test's child process: a child of this process's own
// cgroup in the hierarchy that has the cpu controller (v2 or v1). Needs root and a
// writable hierarchy; where either is missing the caller skips.
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace testcgroup {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.close();
  return bool(out);
}

// The new cgroup's folder, limited to quota microseconds in each period; empty, with the
// reason in `why`, where none can be made.
inline std::string MakeWithQuota(long quota, long period, std::string& why) {
  const std::string cgroups = ReadText("/proc/self/cgroup");
  std::istringstream mounts(ReadText("/proc/self/mountinfo"));
  std::string dir;
  bool v2 = false;
  for (std::string line; std::getline(mounts, line) && dir.empty();) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    const auto dash = std::find(w.begin(), w.end(), "-");
    if (w.size() < 5 || w[3] != "/" || w.end() - dash < 4) continue;
    std::istringstream lines(cgroups);
    for (std::string c; std::getline(lines, c);) {
      const size_t first = c.find(':'), last = c.rfind(':');
      if (first == last) continue;
      const std::string controllers = c.substr(first + 1, last - first - 1);
      const std::string path = c.substr(last + 1);
      if (dash[1] == "cgroup2" && controllers.empty() &&
          ReadText(w[4] + path + "/cgroup.subtree_control").find("cpu") != std::string::npos) {
        dir = w[4] + path, v2 = true;
      } else if (dash[1] == "cgroup" && ("," + dash[3] + ",").find(",cpu,") != std::string::npos &&
                 ("," + controllers + ",").find(",cpu,") != std::string::npos) {
        dir = w[4] + path;
      }
    }
  }
  if (dir.empty()) {
    why = "no cgroup hierarchy with the cpu controller";
    return {};
  }
  dir += "/qx-test-" + std::to_string(getpid());
  if (mkdir(dir.c_str(), 0755) != 0) {
    why = "cannot make a cgroup: errno " + std::to_string(errno);
    return {};
  }
  const bool limited =
      v2 ? WriteText(dir + "/cpu.max", std::to_string(quota) + " " + std::to_string(period))
         : WriteText(dir + "/cpu.cfs_period_us", std::to_string(period)) &&
               WriteText(dir + "/cpu.cfs_quota_us", std::to_string(quota));
  if (!limited) {
    rmdir(dir.c_str());
    why = "cannot set a quota";
    return {};
  }
  return dir;
}

// Moves the calling process into the cgroup.
inline bool Join(const std::string& dir) {
  return WriteText(dir + "/cgroup.procs", std::to_string(getpid()));
}

}  // namespace testcgroup
