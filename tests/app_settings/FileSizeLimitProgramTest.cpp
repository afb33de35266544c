// The program itself started under a file-size limit: the end of its start-up writes the
// history's settings file, which then fails. The program must not be ended by the limit
// in the middle of that write (leaving its temporary file behind) but report the failure.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The names that inotify reports for one read, with their event masks.
std::vector<std::pair<std::string, uint32_t>> ReadEvents(int fd) {
  std::vector<std::pair<std::string, uint32_t>> out;
  alignas(inotify_event) char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  for (ssize_t at = 0; n > 0 && at < n;) {
    const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
    out.emplace_back(e->len ? std::string(e->name) : std::string(), e->mask);
    at += ssize_t(sizeof(inotify_event) + e->len);
  }
  return out;
}

}  // namespace

TEST(ProgramUnderFileSizeLimit, AFailedWriteIsReportedNotFatal) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  // The program's private folder, made here so that it can be watched from the start.
  const QByteArray base = QFile::encodeName(tmp.path());
  const QByteArray own = base + "/quirlomatix-" + QByteArray::number(uint(::getuid()));
  ASSERT_EQ(::mkdir(own.constData(), 0700), 0);
  const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(events, 0);
  ASSERT_GE(::inotify_add_watch(events, own.constData(), IN_CREATE), 0);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("TMPDIR=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
        v.rfind("XDG_RUNTIME_DIR=", 0) != 0)
      env.push_back(v);
  }
  env.push_back("TMPDIR=" + base.toStdString());
  env.push_back("XDG_RUNTIME_DIR=" + base.toStdString());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  char program[] = QX_PROGRAM;
  char noSplash[] = "/NOSPLASH";
  char* argv[] = {program, noSplash, nullptr};

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The settings file takes more than 300 bytes; the program's chatter goes nowhere.
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execve(program, argv, envp.data());
    ::_exit(127);
  }

  // Wait for the history's folder, then for the temporary file of its settings file to
  // be removed again, or for the program's end.
  QByteArray history;
  bool tempRemoved = false;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!tempRemoved && std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    pollfd p{events, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    for (const auto& [name, mask] : ReadEvents(events)) {
      if (history.isEmpty() && (mask & IN_ISDIR) && name.rfind("fra_", 0) == 0) {
        history = own + "/" + QByteArray::fromStdString(name);
        ASSERT_GE(::inotify_add_watch(events, history.constData(), IN_DELETE), 0);
      } else if ((mask & IN_DELETE) && name.rfind(".tmp.fra.", 0) == 0) {
        tempRemoved = true;
      }
    }
  }
  if (!ended) {
    // Still running, with its failure message on the screen.
    ended = ::waitpid(child, &status, WNOHANG) == child;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ::close(events);

  EXPECT_FALSE(ended && WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_FALSE(ended) << "ended with status " << status;
  EXPECT_TRUE(tempRemoved) << "the settings file's temporary file was never removed";
  ASSERT_FALSE(history.isEmpty());
  // No temporary file is left, and no empty settings file either.
  EXPECT_EQ(QDir(QFile::decodeName(history)).entryList(QDir::Files | QDir::Hidden), QStringList());
}
