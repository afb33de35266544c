// Acting as a user who may not write the test's folders, for as long as the object lives.
// Root may write any folder, so a test running as root acts as nobody meanwhile; the saved
// user id stays root's, so that it can return. The C library changes every thread of the
// process alike.
#pragma once

#include <cstdlib>
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

class OtherUser {
 public:
  // Whether the test acts as nobody (it runs as root), and the user it acts as.
  static bool IsNobody() { return ::geteuid() == 0; }
  static uid_t Uid() { return IsNobody() ? kNobody : ::geteuid(); }
  static gid_t Gid() { return IsNobody() ? kNobody : ::getegid(); }

  OtherUser() {
    if (!IsNobody()) {
      ok_ = true;
      return;
    }
    switched_ = true;
    ::getresuid(&uid_[0], &uid_[1], &uid_[2]);
    ::getresgid(&gid_[0], &gid_[1], &gid_[2]);
    const int count = ::getgroups(0, nullptr);
    groups_.resize(size_t(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups_.data()) != count) groups_.clear();
    ok_ = ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, gid_[2]) == 0 &&
          ::setresuid(kNobody, kNobody, uid_[2]) == 0;
  }
  ~OtherUser() {
    if (!switched_) return;
    // A test program that stayed nobody would run every later test wrongly.
    if (::setresuid(uid_[0], uid_[1], uid_[2]) != 0 ||
        ::setresgid(gid_[0], gid_[1], gid_[2]) != 0 ||
        ::setgroups(groups_.size(), groups_.data()) != 0)
      std::abort();
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;
  bool ok() const { return ok_; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool switched_ = false;
  bool ok_ = false;
  uid_t uid_[3] = {};
  gid_t gid_[3] = {};
  std::vector<gid_t> groups_;
};
