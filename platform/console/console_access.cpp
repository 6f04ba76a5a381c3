/*
 * Decides whether the process at the other end of a Unix socket may attach, and words the refusal
 * when it may not. CredentialsOf gives the kernel's account of the peer, ConsoleAccessFor gives
 * the rule, and MayAttach holds one against the other. RefusalFor is meant for the same pair that
 * MayAttach turned down. Nothing is kept between calls.
 */
#include "platform/console/console_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace platform {

// Gives nothing only when the user and primary group cannot be had; supplementary groups that
// cannot be read still leave a result.
std::optional<PeerCredentials> CredentialsOf(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return std::nullopt;
  PeerCredentials peer;
  peer.pid = cred.pid;
  peer.uid = cred.uid;
  peer.gid = cred.gid;
  std::vector<gid_t> groups(64);
  for (;;) {
    socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
      groups.resize(size / sizeof(gid_t));
      peer.groups = std::move(groups);
      break;
    }
    // ERANGE: the size needed is in `size`. Any other failure leaves the
    // supplementary groups out, so only the primary group counts.
    if (errno != ERANGE || size / sizeof(gid_t) <= groups.size()) break;
    // With 4-byte ids a peer in 100 groups fails the first try, 256 bytes being too few, and
    // `size` comes back as 400, so the second has room for 100. The list grows on each retry, so
    // the loop cannot spin on one size.
    groups.resize(size / sizeof(gid_t));
  }
  return peer;
}

// A name that matches no group leaves `group` unset but `group_name` set; RefusalFor words that
// case differently from no name at all.
ConsoleAccess ConsoleAccessFor(const std::string& group_name) {
  ConsoleAccess access;
  access.board_user = ::geteuid();
  access.group_name = group_name;
  if (group_name.empty()) return access;
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrnam_r(group_name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr)
    access.group = found->gr_gid;
  return access;
}

bool MayAttach(const ConsoleAccess& access, const PeerCredentials& peer) {
  if (peer.uid == 0 || peer.uid == access.board_user) return true;
  if (!access.group) return false;
  return peer.gid == *access.group ||
         std::find(peer.groups.begin(), peer.groups.end(), *access.group) != peer.groups.end();
}

std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

std::string RefusalFor(const ConsoleAccess& access, const PeerCredentials& peer,
                       const std::string& board_directory) {
  std::string who = UserName(peer.uid);
  if (who.rfind("uid ", 0) != 0) who = "user " + who + " (uid " + std::to_string(peer.uid) + ")";
  std::vector<std::string> allowed;
  // Left out when the board runs as root, or root would be named twice.
  if (access.board_user != 0) allowed.push_back("its own user " + UserName(access.board_user));
  allowed.push_back("root");
  if (!access.group_name.empty()) allowed.push_back("the members of group " + access.group_name);
  std::string list = allowed.front();
  for (size_t i = 1; i < allowed.size(); ++i)
    list += (i + 1 == allowed.size() ? " and " : ", ") + allowed[i];
  std::string text = who + " may not attach to the console of the board in " + board_directory +
                     ": only " + list + " may";
  if (access.group_name.empty())
    return text + " (CONSGRP in ORBI.CNF names a group whose members may too)";
  if (!access.group) text += " (no group of that name exists here)";
  return text;
}

}  // namespace platform
