/*
 * Checks the string ciphers against independent constructions and fixed vectors. Small local
 * helpers hex-encode and hash with Crypto++, so the library's hash and block primitives can be
 * pinned to known answers first. DatagramEncode is then compared with a step-by-step reference
 * built only from those primitives. Further tests cover round trips, the fixed 44-byte overhead,
 * tamper detection, wrong keys and concurrent use of many keys. The hex cipher tests cover its
 * random seed, its mod-255 arithmetic and its cycling key, and InvertBytes is checked as a byte
 * complement that undoes itself.
 */
#include "net/string_ciphers.h"

#include <gtest/gtest.h>

#include <cryptopp/base64.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/ripemd.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/cipher_keys.h"

namespace corvane::net {
namespace {

using namespace std::string_literals;

// Lower-case hex of raw bytes. With pumpAll set to true, StringSource runs the whole pipeline
// before it returns, and it owns and deletes the encoder and sink it is handed.
std::string Hex(std::string_view bytes) {
  std::string out;
  CryptoPP::StringSource(std::string(bytes), true,
                         new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), /*uppercase=*/false));
  return out;
}

// Turns the hex vectors back into raw key and block bytes for the primitive tests.
std::string Unhex(std::string_view hex) {
  std::string out;
  CryptoPP::StringSource(std::string(hex), true,
                         new CryptoPP::HexDecoder(new CryptoPP::StringSink(out)));
  return out;
}

const CryptoPP::byte* AsBytes(const std::string& s) {
  return reinterpret_cast<const CryptoPP::byte*>(s.data());
}

std::string Ripemd256(const std::string& text) {
  // The string is sized to 32 bytes first because CalculateDigest writes the full digest into the
  // buffer it is given.
  std::string digest(32, '\0');
  CryptoPP::RIPEMD256().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                                        AsBytes(text), text.size());
  return digest;
}

// The primitives the datagram cipher stands on, pinned to published vectors so a
// library change in byte order or padding shows up here first.
TEST(CipherPrimitivesTest, Ripemd256KnownAnswers) {
  // Even empty input gives a full 32-byte digest, which is 64 hex characters.
  EXPECT_EQ(Hex(Ripemd256("")), "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d");
  EXPECT_EQ(Hex(Ripemd256("abc")), "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65");
}

TEST(CipherPrimitivesTest, BlowfishIsBigEndianPerBlock) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const std::vector<Case> cases = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
  };
  for (const auto& c : cases) {
    const std::string key = Unhex(c.key);
    const std::string plain = Unhex(c.plain);
    std::string out(8, '\0');
    // A fresh Encryption object is keyed for each case. ProcessBlock transforms exactly one 8-byte
    // block with no chaining or padding, so any change in byte order shows up as different hex.
    CryptoPP::Blowfish::Encryption(AsBytes(key), key.size())
        .ProcessBlock(AsBytes(plain), reinterpret_cast<CryptoPP::byte*>(out.data()));
    EXPECT_EQ(Hex(out), c.cipher) << c.key;
  }
}

// The datagram cipher written out step by step from its description, with the
// library's block primitive only: digest text, chain from E(FF x8), full blocks
// C = E(P ^ F) with F ^= C, a short tail XORed with E(F).
std::string ReferenceDatagramEncode(const std::string& text, const std::string& key_text) {
  std::string digest_text;
  // The final false turns off line breaks. The 32-byte digest becomes 44 Base64 characters (11
  // groups of 4, with one '=' pad). This prefix is the whole 44-byte overhead that the round-trip
  // tests expect.
  CryptoPP::StringSource(Ripemd256(text), true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(digest_text), false));
  std::string m = digest_text + text;
  // The key is the 32-byte digest of the key text, so key text of any length, even one character,
  // gives a 256-bit Blowfish key.
  const std::string key = Ripemd256(key_text);
  CryptoPP::Blowfish::Encryption e(AsBytes(key), key.size());
  CryptoPP::byte f[8];
  const CryptoPP::byte ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The feedback register starts as E(FF x8), not as a random IV. As a result, equal text under an
  // equal key always gives equal output (see EqualInputsGiveEqualOutputs).
  e.ProcessBlock(ones, f);
  std::string out;
  std::size_t at = 0;
  // Only full blocks are handled here. For example, 9 bytes of text give m of 53 bytes: six full
  // blocks (48 bytes) and a 5-byte tail.
  for (; at + 8 <= m.size(); at += 8) {
    CryptoPP::byte in[8], c[8];
    for (int i = 0; i < 8; ++i) in[i] = static_cast<CryptoPP::byte>(m[at + i]) ^ f[i];
    e.ProcessBlock(in, c);
    // The new feedback is the old feedback XORed with the cipher block, not the cipher block
    // alone.
    for (int i = 0; i < 8; ++i) f[i] ^= c[i];
    out.append(reinterpret_cast<const char*>(c), 8);
  }
  CryptoPP::byte k[8];
  // The tail keystream is E(F) after the last full block. Only as many of its bytes are used as
  // the tail has, so the output is exactly as long as m and is never padded.
  e.ProcessBlock(f, k);
  for (std::size_t i = 0; at + i < m.size(); ++i)
    out += static_cast<char>(static_cast<CryptoPP::byte>(m[at + i]) ^ k[i]);
  return out;
}

TEST(DatagramCipherTest, MatchesTheStepByStepConstruction) {
  // The s literals keep the embedded NULs. The lengths exercise several tails: 44+0 gives 5 blocks
  // and 4 bytes, 44+1 gives 5 and 5, and 44+53 = 97 gives 12 blocks and a 1-byte tail.
  for (const std::string& text : {""s, "x"s, "0ALSHALSH0\x10\0\0\0record"s, std::string(53, 'q')})
    EXPECT_EQ(DatagramEncode(text, DatagramKey()), ReferenceDatagramEncode(text, DatagramKey()))
        << text.size();
}

TEST(DatagramCipherTest, RoundTripsEveryTailLength) {
  // The length of m is 44+n. With n = 52 it is 96, an exact multiple of 8 with no tail. With n = 7
  // it is 51, a 3-byte tail. With n = 1213 it is 1257, a 1-byte tail.
  for (std::size_t n : {0, 1, 7, 8, 9, 52, 1200, 1213}) {
    std::string text(n, '\0');
    // This is a varied byte pattern rather than printable text, so bytes above 0x7F go through the
    // cipher too.
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i * 37 + 11);
    const std::string encoded = DatagramEncode(text, DatagramKey());
    EXPECT_EQ(encoded.size(), 44 + n);
    EXPECT_EQ(DatagramDecode(encoded, DatagramKey()), text) << n;
  }
}

TEST(DatagramCipherTest, EqualInputsGiveEqualOutputs) {
  EXPECT_EQ(DatagramEncode("hello", "k"), DatagramEncode("hello", "k"));
  // Changing the key, or changing one byte of the text, must change the output.
  EXPECT_NE(DatagramEncode("hello", "k"), DatagramEncode("hello", "l"));
  EXPECT_NE(DatagramEncode("hello", "k"), DatagramEncode("hellp", "k"));
}

TEST(DatagramCipherTest, FlippingAnyByteFailsTheCheck) {
  // The s suffix is needed: without it the literal would stop at the first NUL.
  const std::string text = "0ALSHALSH0\x0c\0\0\0\x01\0\0\0\x08\0\0\0\x33\0\0\0"s;
  const std::string encoded = DatagramEncode(text, DatagramKey());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // Both the lowest and the highest bit are flipped at every position, covering the digest
    // prefix and the body alike.
    for (unsigned char mask : {0x01, 0x80}) {
      std::string tampered = encoded;
      tampered[i] = static_cast<char>(tampered[i] ^ mask);
      // DatagramDecode reports failure as empty text, which cannot be told apart from a valid
      // empty text. TryDatagramDecode is the form that can (see EmptyTextIsFortyFourBytes).
      EXPECT_EQ(DatagramDecode(tampered, DatagramKey()), "") << "byte " << i;
    }
  }
}

TEST(DatagramCipherTest, RefusesShortInputWrongKeyAndLostBytes) {
  const std::string encoded = DatagramEncode("some text", DatagramKey());
  EXPECT_EQ(DatagramDecode("", DatagramKey()), "");
  // Forty-three bytes is one short of the digest prefix alone.
  EXPECT_EQ(DatagramDecode(encoded.substr(0, 43), DatagramKey()), "");
  // One byte lost at the end, or one extra byte added, must both fail the check.
  EXPECT_EQ(DatagramDecode(encoded.substr(0, encoded.size() - 1), DatagramKey()), "");
  EXPECT_EQ(DatagramDecode(encoded + "x", DatagramKey()), "");
  EXPECT_EQ(DatagramDecode(encoded, "another key"), "");
  EXPECT_FALSE(TryDatagramDecode(encoded, "another key"));
}

TEST(DatagramCipherTest, EmptyTextIsFortyFourBytes) {
  const std::string encoded = DatagramEncode("", DatagramKey());
  EXPECT_EQ(encoded.size(), 44u);
  EXPECT_EQ(DatagramDecode(encoded, DatagramKey()), "");
  // Valid empty text comes back as an engaged optional holding "", while a failure comes back as
  // nullopt.
  EXPECT_EQ(TryDatagramDecode(encoded, DatagramKey()), std::optional<std::string>(""));
  std::string tampered = encoded;
  // For empty text, byte 43 is the last byte of the 44-byte encoding.
  tampered[43] = static_cast<char>(tampered[43] ^ 1);
  EXPECT_FALSE(TryDatagramDecode(tampered, DatagramKey()));
}

// Schedules are kept per thread for a few keys: more keys than are kept, used
// in turn on several threads at once, still give each key's own results.
TEST(DatagramCipherTest, ManyKeysOnManyThreadsKeepTheirOwnResults) {
  const std::string text = "0ALSHALSH0\x05\0\0\0hello"s;
  std::vector<std::string> keys;
  std::vector<std::string> expected;
  // The expected results are computed on this thread before any worker starts, so the threads only
  // read keys and expected.
  for (int k = 0; k < 7; ++k) {
    keys.push_back("key " + std::to_string(k));
    expected.push_back(ReferenceDatagramEncode(text, keys.back()));
  }
  // The threads count failures in an atomic instead of using EXPECT, and only the main thread
  // asserts.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        // The formula is k = (round·(t+1) + t) mod 7. Each step (1, 2, 3 or 4) is coprime with 7,
        // so every thread cycles through all seven keys, each thread in its own order.
        const std::size_t k = static_cast<std::size_t>(round * (t + 1) + t) % keys.size();
        const std::string encoded = DatagramEncode(text, keys[k]);
        if (encoded != expected[k]) ++wrong;
        if (DatagramDecode(encoded, keys[k]) != text) ++wrong;
        // Decoding with the neighbouring key must fail. A schedule reused for the wrong key would
        // show up here as a success.
        if (TryDatagramDecode(encoded, keys[(k + 1) % keys.size()])) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

bool IsUpperHex(const std::string& text) {
  return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(HexCipherTest, EncipheringTwiceDiffersAndBothDecipher) {
  const std::string text = "10001";
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const std::string hex = HexEncipher(text, CommandKey());
    // The output has one seed byte plus one byte per text byte, two hex digits each. For "10001"
    // that is 2·6 = 12 digits.
    EXPECT_EQ(hex.size(), 2 * (text.size() + 1));
    EXPECT_TRUE(IsUpperHex(hex)) << hex;
    EXPECT_EQ(HexDecipher(hex, CommandKey()), text);
    seen.insert(hex);
  }
  // Eight equal seeds in a row would happen once in 2^56 runs.
  EXPECT_GT(seen.size(), 1u);
}

TEST(HexCipherTest, EveryByteFromOneTo254RoundTrips) {
  std::string text;
  // Bytes 0 and 255 are left out because they encipher alike and do not always come back as sent.
  for (int b = 1; b <= 254; ++b) text += static_cast<char>(b);
  for (const std::string& key : {LoginFileKey(), KeywordKey(), "k"s})
    EXPECT_EQ(HexDecipher(HexEncipher(text, key), key), text) << key;
}

TEST(HexCipherTest, KnownCipherTexts) {
  // seed 0x10, key "K" (0x4B): "a" -> ((0x10 + 0x61) mod 255) ^ 0x4B = 0x3A.
  struct Case {
    const char* hex;
    std::string plain;
  };
  // Each hex string is the seed byte followed by one enciphered byte per plaintext byte, all under
  // key "K".
  const std::vector<Case> cases = {
      {"103A", "a"},
      {"103a", "a"},               // lower-case digits read too
      {"105B", "\xFF"s},           // 255: (0x10 + 255) mod 255 = 0x10 survives
      {"10", ""},                  // the seed alone
      {"FF4B", "\0"s},             // after a chain byte of 255 the sum wraps to 0
  };
  for (const auto& c : cases) EXPECT_EQ(HexDecipher(c.hex, "K"), c.plain) << c.hex;
}

TEST(HexCipherTest, ZeroByteComesBackAs255) {
  // 0 and 255 are equal mod 255 and encipher alike; only after a chain byte of
  // 255 (here: the seed) does the sum wrap to 0 instead.
  for (int i = 0; i < 16; ++i) {
    const std::string hex = HexEncipher("\0"s, "K");
    // The seed is random. Only a seed of FF, about one run in 255, brings "\0" back, so which
    // branch applies varies from run to run.
    EXPECT_EQ(HexDecipher(hex, "K"), hex.substr(0, 2) == "FF" ? "\0"s : "\xFF"s) << hex;
  }
}

TEST(HexCipherTest, KeyPositionsCycle) {
  // Changing key byte 1 of a 7-byte key changes output bytes 1 and 8 only.
  const std::string text = "ABCDEFGHI";
  const std::string key = "Rudwomp";
  std::string other_key = key;
  // Only the lowest bit of key byte 1 is flipped.
  other_key[0] = static_cast<char>(other_key[0] ^ 1);
  const std::string hex = HexEncipher(text, key);
  // The text has 9 bytes and the key has 7, so indices 0 and 7 both use key byte 1. That they
  // alone differ also shows that a wrong key byte does not spread into later bytes.
  const std::string wrong = HexDecipher(hex, other_key);
  ASSERT_EQ(wrong.size(), text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    EXPECT_EQ(wrong[i] != text[i], i == 0 || i == 7) << "byte " << i + 1;
}

TEST(HexCipherTest, BadInputGivesEmptyText) {
  // The inputs are empty input, a non-hex digit, an odd digit count, a space, two letters outside
  // hex, and a dash.
  for (const char* hex : {"", "1G", "103", "10 3A", "zz", "10-3"})
    EXPECT_EQ(HexDecipher(hex, "K"), "") << '"' << hex << '"';
  // An empty key gives empty output both ways. An empty text enciphers to "" rather than to a lone
  // seed, although a lone seed such as "10" deciphers to "".
  EXPECT_EQ(HexDecipher("103A", ""), "");
  EXPECT_EQ(HexEncipher("", "K"), "");
  EXPECT_EQ(HexEncipher("a", ""), "");
}

TEST(InvertBytesTest, ComplementsEveryByteAndIsItsOwnInverse) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string inverted = InvertBytes(all);
  ASSERT_EQ(inverted.size(), 256u);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(static_cast<unsigned char>(inverted[static_cast<std::size_t>(b)]), 255 - b);
  // Complementing twice gives the input back, and empty input stays empty.
  EXPECT_EQ(InvertBytes(inverted), all);
  EXPECT_EQ(InvertBytes(""), "");
}

}  // namespace
}  // namespace corvane::net
