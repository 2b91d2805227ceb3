#pragma once
// Another account of the machine, for the tests that try what such an
// account could do to a node: hold a lock, plant a link or a socket. The
// tests run as root, so a child process can become that account; where
// they do not, such a test skips (CanActAsOthers).
//
// The child is forked from the test program: what it does before it is
// ready should be plain system calls (open, fcntl, socket, bind), since
// another thread of the test may hold a lock of the C library at the fork.
#include <sys/types.h>

#include <functional>

#include "base/unique_fd.h"

struct Account {
  uid_t uid;
  gid_t gid;  // also its only supplementary group
};

// nobody:nogroup: an account with no right to the game directory but to
// read what others may read.
inline constexpr Account kNobody{65534, 65534};
// nobody as a member of `group`: one of the users the nodes share a group with.
constexpr Account GroupMember(gid_t group) {
  return {65534, group};
}

bool CanActAsOthers();

// A child process that becomes `account`, runs `act`, and then keeps what
// it made (locks, sockets, open files) until this object goes, which kills
// it. `act` returns false when it could not do its part.
class AsAccount {
 public:
  AsAccount(Account account, std::function<bool()> act);
  ~AsAccount();
  AsAccount(const AsAccount&) = delete;
  AsAccount& operator=(const AsAccount&) = delete;

  // True once `act` has done its part; false when it failed, the child
  // died, or it took more than a few seconds.
  bool Ready();

 private:
  pid_t pid_ = -1;
  UniqueFd ready_;  // one byte from the child: '1' done, '0' failed
};

// Runs `act` as `account` in a child and returns its status: act's result,
// or 128 + the signal that ended it, or 255 when the child could not
// become the account.
int RunAs(Account account, const std::function<int()>& act);
