/*
 * Turns a text of public keys into libssh key handles and answers whether a given key is among
 * them. Parse makes the handles, the object holding them frees them, and a move hands them over,
 * so that each handle keeps a single owner.
 */
#include "platform/lines/sysop_keys.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace platform {
namespace {

// The words of a line, separated by blanks or tabs.
std::vector<std::string> WordsOf(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  std::istringstream in{std::string(line)};
  while (in >> word)
    words.push_back(word);
  return words;
}

}  // namespace

SysopKeys SysopKeys::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

SysopKeys SysopKeys::Parse(std::string_view text) {
  SysopKeys keys;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // A last line without a newline has end equal to the size, so end + 1 would reach past the
    // text.
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::vector<std::string> words = WordsOf(line);
    if (words.size() < 2 || words[0].starts_with('#')) continue;
    // A line that begins with options has no key type as its first word, so it is passed over
    // here.
    const enum ssh_keytypes_e type = ssh_key_type_from_name(words[0].c_str());
    if (type == SSH_KEYTYPE_UNKNOWN) continue;
    ssh_key key = nullptr;
    if (ssh_pki_import_pubkey_base64(words[1].c_str(), type, &key) == SSH_OK)
      keys.keys_.push_back(key);
  }
  return keys;
}

SysopKeys::~SysopKeys() {
  Free();
}

SysopKeys::SysopKeys(SysopKeys&& other) noexcept : keys_(std::move(other.keys_)) {
  other.keys_.clear();
}

SysopKeys& SysopKeys::operator=(SysopKeys&& other) noexcept {
  if (this != &other) {
    // The handles held so far are freed first, because the vector's assignment would drop the
    // pointers without freeing the keys.
    Free();
    keys_ = std::move(other.keys_);
    other.keys_.clear();
  }
  return *this;
}

void SysopKeys::Free() {
  for (ssh_key key : keys_)
    ssh_key_free(key);
  keys_.clear();
}

bool SysopKeys::Lists(ssh_key key) const {
  if (key == nullptr) return false;
  for (ssh_key listed : keys_)
    if (ssh_key_cmp(listed, key, SSH_KEY_CMP_PUBLIC) == 0) return true;
  return false;
}

}  // namespace platform
