// The journal's digest against the published SHA-256 test vectors.
#include "tables/digest.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Digest, GivesThePublishedSha256Values) {
  struct Case {
    QByteArray input;
    const char* hex;
  };
  // Four inputs: empty, three bytes, a 56-byte message whose padding spills into a second block,
  // and a million 'a' bytes.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // Labels each failure with at most the first 20 input bytes, keeping the million-byte case
    // readable in the output.
    SCOPED_TRACE(c.input.left(20).toStdString());
    EXPECT_EQ(tables::sha256Hex(c.input), QByteArray(c.hex));
  }
}
