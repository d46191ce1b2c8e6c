#pragma once
// Stands in for the hex cipher behind the options' cipher seam: reversible, and
// visibly not the clear text, so a test can check a secret never lands in clear.

#include <string>
#include <string_view>

#include "app/text_cipher.h"

namespace corvane::testing {

class ReversingCipher : public app::TextCipher {
 public:
  std::string Encipher(std::string_view text) const override {
    return text.empty() ? std::string() : "~" + std::string(text.rbegin(), text.rend());
  }
  std::string Decipher(std::string_view text) const override {
    if (text.size() < 2 || text[0] != '~') return {};
    return std::string(text.rbegin(), text.rend() - 1);
  }
};

}  // namespace corvane::testing
