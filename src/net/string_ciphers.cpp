#include "net/string_ciphers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include <cryptopp/base64.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/filters.h>
#include <cryptopp/ripemd.h>

namespace corvane::net {
namespace {

constexpr std::size_t kDigestTextSize = 44;  // Base64 of a 32-byte digest, "=" padded
constexpr std::size_t kBlock = CryptoPP::Blowfish::BLOCKSIZE;  // 8
constexpr char kHexDigits[] = "0123456789ABCDEF";

using Block = std::array<CryptoPP::byte, kBlock>;

const CryptoPP::byte* AsBytes(std::string_view text) {
  return reinterpret_cast<const CryptoPP::byte*>(text.data());
}

std::string Ripemd256(std::string_view text) {
  std::string digest(CryptoPP::RIPEMD256::DIGESTSIZE, '\0');
  CryptoPP::RIPEMD256().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                                        AsBytes(text), text.size());
  return digest;
}

std::string DigestText(std::string_view text) {
  const std::string digest = Ripemd256(text);
  std::string encoded;
  CryptoPP::StringSource source(digest, true,
                                new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded),
                                                            /*insertLineBreaks=*/false));
  return encoded;
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

void AppendHex(std::string& out, int value) {
  out += kHexDigits[(value >> 4) & 0xF];
  out += kHexDigits[value & 0xF];
}

// The Blowfish key schedule of one key text in both directions, with the
// chain's starting block E(eight 0xFF bytes). Keying costs more than enciphering
// a datagram, so each thread keeps the schedules of the last few keys it used
// (kCachedKeys). Thread-local, so a schedule is never shared between threads.
struct KeySchedule {
  explicit KeySchedule(std::string_view key_text) : key(key_text) {
    const std::string key_bytes = Ripemd256(key);
    encryption.SetKey(AsBytes(key_bytes), key_bytes.size());
    decryption.SetKey(AsBytes(key_bytes), key_bytes.size());
    Block ones;
    ones.fill(0xFF);
    encryption.ProcessBlock(ones.data(), start.data());
  }

  std::string key;
  CryptoPP::Blowfish::Encryption encryption;
  CryptoPP::Blowfish::Decryption decryption;
  Block start{};
};

constexpr std::size_t kCachedKeys = 4;

// Valid until this thread's next call (which may replace the entry).
const KeySchedule& ScheduleFor(std::string_view key) {
  thread_local std::array<std::unique_ptr<KeySchedule>, kCachedKeys> cache;
  thread_local std::size_t next_victim = 0;
  for (const auto& entry : cache)
    if (entry && entry->key == key) return *entry;
  std::unique_ptr<KeySchedule>& slot = cache[next_victim];
  next_victim = (next_victim + 1) % kCachedKeys;
  slot = std::make_unique<KeySchedule>(key);
  return *slot;
}

// The feedback mode both directions share: the key is the digest of the key text,
// the chain starts from the encryption of eight 0xFF bytes, and every cipher block
// is folded into the chain by XOR. A final short block is XORed with E(chain).
class DatagramChain {
 public:
  DatagramChain(const KeySchedule& schedule, bool encode)
      : schedule_(schedule), encode_(encode), feedback_(schedule.start) {}

  // Transforms `text` in place in the direction given at construction.
  void Run(std::string& text) {
    auto* bytes = reinterpret_cast<CryptoPP::byte*>(text.data());
    const std::size_t full = text.size() / kBlock * kBlock;
    Block in;
    Block out;
    for (std::size_t at = 0; at < full; at += kBlock) {
      CryptoPP::byte* block = bytes + at;
      if (encode_) {
        for (std::size_t i = 0; i < kBlock; ++i) in[i] = block[i] ^ feedback_[i];
        schedule_.encryption.ProcessBlock(in.data(), out.data());
        for (std::size_t i = 0; i < kBlock; ++i) feedback_[i] ^= out[i];
      } else {
        schedule_.decryption.ProcessBlock(block, out.data());
        for (std::size_t i = 0; i < kBlock; ++i) {
          out[i] ^= feedback_[i];
          feedback_[i] ^= block[i];
        }
      }
      std::copy(out.begin(), out.end(), block);
    }
    if (full < text.size()) {
      schedule_.encryption.ProcessBlock(feedback_.data(), out.data());
      for (std::size_t i = full; i < text.size(); ++i) bytes[i] ^= out[i - full];
    }
  }

 private:
  const KeySchedule& schedule_;
  bool encode_;
  Block feedback_;
};

}  // namespace

std::string HexEncipher(std::string_view text, std::string_view key) {
  if (text.empty() || key.empty()) return {};
  std::random_device device;  // a fresh seed per call: equal texts encipher differently
  int chain = std::uniform_int_distribution<int>(0, 255)(device);
  std::string out;
  out.reserve(2 * (text.size() + 1));
  AppendHex(out, chain);
  for (std::size_t j = 0; j < text.size(); ++j) {
    const int plain = static_cast<unsigned char>(text[j]);
    const int key_byte = static_cast<unsigned char>(key[j % key.size()]);
    chain = ((chain + plain) % 255) ^ key_byte;
    AppendHex(out, chain);
  }
  return out;
}

std::string HexDecipher(std::string_view hex, std::string_view key) {
  if (hex.empty() || key.empty() || hex.size() % 2 != 0) return {};
  std::string out;
  out.reserve(hex.size() / 2);
  int chain = 0;
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    const int high = HexValue(hex[at]);
    const int low = HexValue(hex[at + 1]);
    if (high < 0 || low < 0) return {};
    const int cipher = high * 16 + low;
    if (at > 0) {
      const int key_byte = static_cast<unsigned char>(key[(at / 2 - 1) % key.size()]);
      const int mixed = cipher ^ key_byte;
      // Sums were taken mod 255, so 0 and 255 both come back as one of them.
      const int plain = chain < mixed ? mixed - chain : mixed - chain + 255;
      out += static_cast<char>(plain);
    }
    chain = cipher;
  }
  return out;
}

std::string DatagramEncode(std::string_view text, std::string_view key) {
  std::string message = DigestText(text);
  message.append(text);
  DatagramChain(ScheduleFor(key), /*encode=*/true).Run(message);
  return message;
}

std::optional<std::string> TryDatagramDecode(std::string_view bytes, std::string_view key) {
  if (bytes.size() < kDigestTextSize) return std::nullopt;
  std::string message(bytes);
  DatagramChain(ScheduleFor(key), /*encode=*/false).Run(message);
  std::string body = message.substr(kDigestTextSize);
  if (message.compare(0, kDigestTextSize, DigestText(body)) != 0) return std::nullopt;
  return body;
}

std::string DatagramDecode(std::string_view bytes, std::string_view key) {
  return TryDatagramDecode(bytes, key).value_or(std::string());
}

std::string InvertBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(~static_cast<unsigned char>(c));
  return out;
}

}  // namespace corvane::net
