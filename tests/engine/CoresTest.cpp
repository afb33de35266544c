// Thread counts follow the processors the process may use: the affinity mask of the
// calling thread, and the tightest cgroup CPU quota on the way up to the root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Ahead.h"
#include "CgroupQuota.h"
#include "Cores.h"

namespace {

using testcgroup::WriteText;

// A folder of fixture files, removed at the end.
class Fixture {
 public:
  Fixture() {
    char name[] = "/tmp/qx-cores-XXXXXX";
    root_ = mkdtemp(name) ? name : "";
  }
  ~Fixture() {
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }
  const std::string& root() const { return root_; }
  void Write(const std::string& path, const std::string& text) {
    std::system(("mkdir -p \"$(dirname '" + root_ + path + "')\"").c_str());
    ASSERT_TRUE(WriteText(root_ + path, text)) << path;
  }
  // A mountinfo line for a cgroup hierarchy mounted at the fixture's folder `point`.
  std::string Mount(const std::string& root, const std::string& point, bool v2) const {
    std::string escaped;
    for (char c : root_ + point) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    return "30 25 0:26 " + root + " " + escaped + " rw,nosuid shared:9 - " +
           (v2 ? "cgroup2 cgroup2 rw" : "cgroup cgroup rw,cpu") + "\n";
  }

 private:
  std::string root_;
};

TEST(Cores, QuotaFromTheCgroupFiles) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // below the fixture's v2 or v1 mount
    std::string cgroups;
    int expected;
  };
  const std::vector<Case> cases = {
      {"no limit", {{"/v2/a/cpu.max", "max 100000\n"}}, "0::/a\n", 0},
      {"two processors", {{"/v2/a/cpu.max", "200000 100000\n"}}, "0::/a\n", 2},
      {"one and a half, rounded up", {{"/v2/a/cpu.max", "150000 100000\n"}}, "0::/a\n", 2},
      {"less than one", {{"/v2/a/cpu.max", "20000 100000\n"}}, "0::/a\n", 1},
      {"a parent's limit holds below it",
       {{"/v2/a/cpu.max", "300000 100000\n"}, {"/v2/a/b/c/cpu.max", "max 100000\n"}},
       "0::/a/b/c\n",
       3},
      {"the tightest level wins",
       {{"/v2/a/cpu.max", "400000 50000\n"}, {"/v2/a/b/cpu.max", "250000 100000\n"}},
       "0::/a/b\n",
       3},
      {"a child tighter than its parent",
       {{"/v2/a/cpu.max", "100000 100000\n"}, {"/v2/a/b/cpu.max", "800000 100000\n"}},
       "0::/a/b\n",
       1},
      {"missing files", {}, "0::/a/b\n", 0},
      {"unreadable text", {{"/v2/a/cpu.max", "lots 100000\n"}}, "0::/a\n", 0},
      {"a zero period", {{"/v2/a/cpu.max", "100000 0\n"}}, "0::/a\n", 0},
      {"cgroup v1",
       {{"/v1/a/cpu.cfs_quota_us", "250000\n"}, {"/v1/a/cpu.cfs_period_us", "100000\n"}},
       "4:memory:/x\n3:cpu,cpuacct:/a\n",
       3},
      {"cgroup v1 without a quota",
       {{"/v1/a/cpu.cfs_quota_us", "-1\n"}, {"/v1/a/cpu.cfs_period_us", "100000\n"}},
       "3:cpu,cpuacct:/a\n",
       0},
      {"v1 and v2 together: the tighter",
       {{"/v1/a/cpu.cfs_quota_us", "250000\n"},
        {"/v1/a/cpu.cfs_period_us", "100000\n"},
        {"/v2/b/cpu.max", "400000 100000\n"}},
       "1:cpu:/a\n0::/b\n",
       3},
      {"a controller other than cpu is not read",
       {{"/v1/a/cpu.cfs_quota_us", "100000\n"}, {"/v1/a/cpu.cfs_period_us", "100000\n"}},
       "3:cpuset:/a\n",
       0},
      {"no /proc/self/cgroup", {{"/v2/cpu.max", "100000 100000\n"}}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    for (const auto& [path, text] : c.files) f.Write(path, text);
    const std::string mountinfo = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n" +
                                  f.Mount("/", "/v2", true) + f.Mount("/", "/v1", false);
    EXPECT_EQ(cores::QuotaCount(c.cgroups, mountinfo), c.expected);
  }
}

// In a container the hierarchy's mount shows the cgroup's own folder as its root, and a mount
// point may hold a space.
TEST(Cores, QuotaBelowAMountOfPartOfTheHierarchy) {
  Fixture f;
  f.Write("/with space/cpu.max", "300000 100000\n");
  f.Write("/with space/job/cpu.max", "max 100000\n");
  const std::string mountinfo = f.Mount("/docker/abc", "/with space", true);
  EXPECT_EQ(cores::QuotaCount("0::/docker/abc/job\n", mountinfo), 3);
  EXPECT_EQ(cores::QuotaCount("0::/docker/abc\n", mountinfo), 3);
  // A cgroup outside what is mounted cannot be read.
  EXPECT_EQ(cores::QuotaCount("0::/elsewhere\n", mountinfo), 0);
  // Without a mount of the hierarchy nothing is read.
  EXPECT_EQ(cores::QuotaCount("0::/docker/abc\n", f.Mount("/docker/abc", "/with space", false)), 0);
}

std::vector<int> AllowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  return cpus;
}

// Runs f on a thread of its own whose affinity is the first `count` allowed processors.
template <typename F>
void OnProcessors(size_t count, F f) {
  std::thread t([&] {
    const std::vector<int> cpus = AllowedProcessors();
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0) << errno;
    f();
  });
  t.join();
}

// The engine's workers too, QX_THREADS aside, which still says how many threads to use.
TEST(Cores, CountFollowsTheAffinityMask) {
  const size_t all = AllowedProcessors().size();
  if (all < 3) GTEST_SKIP() << "needs three processors";
  const int quota = cores::QuotaCount();
  const auto expected = [&](int n) { return quota > 0 ? std::min(n, quota) : n; };
  const char* threads = std::getenv("QX_THREADS");
  const std::string saved = threads ? threads : "";
  unsetenv("QX_THREADS");
  for (size_t n : {size_t(1), size_t(2), all - 1}) {
    SCOPED_TRACE(n);
    OnProcessors(n, [&] {
      EXPECT_EQ(cores::AffinityCount(), int(n));
      EXPECT_EQ(cores::Usable(), expected(int(n)));
      ahead::ResetOptions();
      EXPECT_EQ(ahead::CurrentOptions().workers, expected(int(n)) - 1);
    });
  }
  setenv("QX_THREADS", "5", 1);
  OnProcessors(2, [] {
    ahead::ResetOptions();
    EXPECT_EQ(ahead::CurrentOptions().workers, 4);
  });
  if (threads)
    setenv("QX_THREADS", saved.c_str(), 1);
  else
    unsetenv("QX_THREADS");
  ahead::ResetOptions();
  EXPECT_EQ(cores::AffinityCount(), int(all));
}

// Where a cgroup can be made here (as root, with the cpu controller), a forked child moved
// into one with a quota of 1.5 processors counts 2, the engine's workers included.
TEST(Cores, CountFollowsARealCgroupQuota) {
  if (AllowedProcessors().size() < 3) GTEST_SKIP() << "needs three processors";
  std::string why;
  const std::string dir = testcgroup::MakeWithQuota(150000, 100000, why);
  if (dir.empty()) GTEST_SKIP() << why;
  const int outside = cores::QuotaCount();
  const char* threads = std::getenv("QX_THREADS");
  const pid_t child = fork();
  if (child == 0) {
    unsetenv("QX_THREADS");
    if (!testcgroup::Join(dir)) _exit(3);
    ahead::ResetOptions();
    _exit(cores::QuotaCount() == 2 && cores::Usable() == 2 && ahead::CurrentOptions().workers == 1
              ? 0
              : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  rmdir(dir.c_str());
  if (threads) setenv("QX_THREADS", threads, 1);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a wrong count, 3: could not join the cgroup";
  EXPECT_EQ(cores::QuotaCount(), outside);
}

}  // namespace
