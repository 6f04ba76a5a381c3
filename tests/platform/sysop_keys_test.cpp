// The sysop's key file in OpenSSH's authorized_keys form: the keys it lists
// get the console; comments, blank lines, keys of other types and lines with
// options the board cannot honour list nothing.
#include "platform/lines/sysop_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/harness/temp_dir.h"

namespace {

// A new key pair and its public key's line.
struct Key {
  explicit Key(enum ssh_keytypes_e type, int bits = 0) {
    EXPECT_EQ(ssh_pki_generate(type, bits, &key), SSH_OK);
    char* text = nullptr;
    EXPECT_EQ(ssh_pki_export_pubkey_base64(key, &text), SSH_OK);
    line = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + text;
    ssh_string_free_char(text);
  }
  ~Key() { ssh_key_free(key); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  ssh_key key = nullptr;
  std::string line;
};

TEST(SysopKeys, TheFileListsItsKeysAndNothingElse) {
  const Key sysop(SSH_KEYTYPE_ED25519);
  const Key second(SSH_KEYTYPE_ECDSA_P256);
  const Key limited(SSH_KEYTYPE_ED25519);
  const Key caller(SSH_KEYTYPE_ED25519);
  const std::string text =
      "# the sysop at home\n"
      "\n" +
      sysop.line + " sysop@home\r\n" + "   \t" + second.line + "\n" + "from=\"10.0.0.0/8\" " +
      limited.line + " limited@work\n" + "ssh-ed25519 not-base64 broken\n" + "no-such-type AAAA\n";
  const platform::SysopKeys keys = platform::SysopKeys::Parse(text);
  EXPECT_EQ(keys.Count(), 2u);
  EXPECT_TRUE(keys.Lists(sysop.key));
  EXPECT_TRUE(keys.Lists(second.key));
  EXPECT_FALSE(keys.Lists(limited.key));
  EXPECT_FALSE(keys.Lists(caller.key));
  EXPECT_FALSE(keys.Lists(nullptr));

  TempDir dir;
  dir.Write("SYSOPKEY.LST", text);
  EXPECT_EQ(platform::SysopKeys::Read(dir.File("SYSOPKEY.LST")).Count(), 2u);
  const platform::SysopKeys none = platform::SysopKeys::Read(dir.File("MISSING.LST"));
  EXPECT_FALSE(none.Any());
  EXPECT_FALSE(none.Lists(sysop.key));
}

}  // namespace
