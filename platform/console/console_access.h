// Who may attach to the board's console: the board's own user, root, and the
// members of one group the sysop names (CONSGRP in ORBI.CNF). Decided on the
// credentials the kernel gives for the connection (SO_PEERCRED and
// SO_PEERGROUPS: the connecting process's user, group and supplementary
// groups), never on file modes alone, so the refusal can say why.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary
};

// The credentials of the process at the other end of a Unix socket.
std::optional<PeerCredentials> CredentialsOf(int fd);

struct ConsoleAccess {
  uid_t board_user = 0;
  // The group named to attach too; empty for none.
  std::string group_name;
  // Its number, when a group of that name exists.
  std::optional<gid_t> group;
};

// The rule for this process: its own user, and the group of that name.
ConsoleAccess ConsoleAccessFor(const std::string& group_name);

bool MayAttach(const ConsoleAccess& access, const PeerCredentials& peer);

// The refusal a user who may not attach is given ("user bob (uid 1001) may
// not attach to the console of the board in /srv/bbs: only its own user
// alice, root and the members of group sysops may"), naming users and groups
// by name where the system knows them.
std::string RefusalFor(const ConsoleAccess& access, const PeerCredentials& peer,
                       const std::string& board_directory);

// A user's name, or "uid N" when the system knows none.
std::string UserName(uid_t uid);

}  // namespace platform
