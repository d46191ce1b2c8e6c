#pragma once
// The hex string cipher under one key, behind the options' cipher seam.

#include <string>

#include "app/text_cipher.h"

namespace corvane::net {

class HexTextCipher final : public app::TextCipher {
 public:
  explicit HexTextCipher(std::string key) : key_(std::move(key)) {}
  std::string Encipher(std::string_view text) const override;
  std::string Decipher(std::string_view text) const override;

 private:
  std::string key_;
};

}  // namespace corvane::net
