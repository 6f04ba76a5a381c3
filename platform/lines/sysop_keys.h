// The sysop's SSH keys: a file in OpenSSH's authorized_keys form (one public
// key a line: its type, the key in base64, a comment; blank lines and lines
// beginning with "#" say nothing). A key listed there gets the board's
// console on the SSH listener instead of a call. A line with options before
// the key (from=, command=, restrict, ...) is not used: the board cannot
// honour them, and a key meant to be limited must not get the console.
#pragma once

#include <libssh/libssh.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SysopKeys {
 public:
  // The keys listed in the file; none when there is no file.
  static SysopKeys Read(const std::string& path);
  // The keys listed in a text of that form.
  static SysopKeys Parse(std::string_view text);

  SysopKeys() = default;
  ~SysopKeys();
  SysopKeys(SysopKeys&& other) noexcept;
  SysopKeys& operator=(SysopKeys&& other) noexcept;
  SysopKeys(const SysopKeys&) = delete;
  SysopKeys& operator=(const SysopKeys&) = delete;

  bool Any() const { return !keys_.empty(); }
  size_t Count() const { return keys_.size(); }
  // Whether the public key is one of them.
  bool Lists(ssh_key key) const;

 private:
  void Free();
  std::vector<ssh_key> keys_;
};

}  // namespace platform
