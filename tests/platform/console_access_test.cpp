// Who may attach to the board's console, decided on the connection's
// credentials, and what a user who may not is told.
#include "platform/console/console_access.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using platform::ConsoleAccess;
using platform::PeerCredentials;

// Covers three steps of letting someone onto the console: the yes or no for a set of credentials,
// the sentence a refused user reads, and the lookups that get real ids. The first test compares
// ids written by hand. The refusal test turns uids into names, so it leans on the system's user
// accounts. The last one asks the kernel about a live socket and the system about group names.
TEST(ConsoleAccess, TheBoardsUserRootAndTheNamedGroupMayAttachAndNobodyElse) {
  const ConsoleAccess with_group{1000, "sysops", 1500};
  const ConsoleAccess without_group{1000, "", std::nullopt};
  // The name is set but has no id, as for a group the system lacks. A peer in 1500 is still
  // refused, so a name alone admits nobody.
  const ConsoleAccess unknown_group{1000, "sysops", std::nullopt};
  struct Case {
    const char* name;
    ConsoleAccess access;
    PeerCredentials peer;
    bool may;
  };
  // Each peer is pid, uid, primary gid, supplementary groups.
  const std::vector<Case> cases = {
      {"the board's own user", without_group, {0, 1000, 1000, {}}, true},
      {"root", without_group, {0, 0, 0, {}}, true},
      {"another user", without_group, {0, 1001, 1001, {}}, false},
      {"a member by a supplementary group", with_group, {0, 1001, 1001, {27, 1500}}, true},
      {"a member by the primary group", with_group, {0, 1001, 1500, {}}, true},
      {"no member", with_group, {0, 1001, 1001, {27, 100}}, false},
      {"a group the system does not know", unknown_group, {0, 1001, 1001, {1500}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::MayAttach(c.access, c.peer), c.may);
  }
}

TEST(ConsoleAccess, TheRefusalSaysWhoMayAttach) {
  // Users every Debian system has: root 0, daemon 1, nobody 65534.
  struct Case {
    const char* name;
    ConsoleAccess access;
    uid_t peer;
    std::string refusal;
  };
  // The part every refusal shares; a case adds who was refused before it and who may attach after
  // it.
  const std::string board = " may not attach to the console of the board in /srv/bbs: only ";
  const std::vector<Case> cases = {
      {"no group named",
       {1, "", std::nullopt},
       65534,
       "user nobody (uid 65534)" + board +
           "its own user daemon and root may (CONSGRP in ORBI.CNF names a group whose members "
           "may too)"},
      {"a group named",
       {1, "sysops", 1500},
       65534,
       "user nobody (uid 65534)" + board +
           "its own user daemon, root and the members of group "
           "sysops may"},
      {"a board run by root, a group unknown",
       {0, "sysops", std::nullopt},
       65534,
       "user nobody (uid 65534)" + board +
           "root and the members of group sysops may (no group of that name exists here)"},
      {"a user without a name",
       {1, "", std::nullopt},
       4000123,
       "uid 4000123" + board +
           "its own user daemon and root may (CONSGRP in ORBI.CNF names a group whose members "
           "may too)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole sentence is compared, so any change of wording in RefusalFor must be made here
    // too.
    EXPECT_EQ(platform::RefusalFor(c.access, PeerCredentials{0, c.peer, c.peer, {}}, "/srv/bbs"),
              c.refusal);
  }
}

// The kernel's word for the process at the other end, its groups included.
TEST(ConsoleAccess, TheCredentialsAreTheConnectingProcesss) {
  // Both ends belong to this process, so the peer's credentials must equal its own.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const std::optional<PeerCredentials> peer = platform::CredentialsOf(pair[0]);
  ASSERT_TRUE(peer.has_value());
  EXPECT_EQ(peer->pid, getpid());
  EXPECT_EQ(peer->uid, geteuid());
  EXPECT_EQ(peer->gid, getegid());
  // A size of 0 makes getgroups return the count without writing; the second call fills the vector
  // and its result trims it.
  std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)));
  groups.resize(static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
  EXPECT_EQ(peer->groups, groups);
  close(pair[0]);
  close(pair[1]);
  // An empty name means no group, and the board's user is the effective uid of the calling
  // process.
  const ConsoleAccess none = platform::ConsoleAccessFor("");
  EXPECT_EQ(none.board_user, geteuid());
  EXPECT_FALSE(none.group.has_value());
  // Gid 0 is a real group here, so it must stay distinct from an empty optional.
  EXPECT_EQ(platform::ConsoleAccessFor("root").group, std::optional<gid_t>(0));
  EXPECT_FALSE(platform::ConsoleAccessFor("no-such-group-here").group.has_value());
}

}  // namespace
