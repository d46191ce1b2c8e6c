#pragma once
// The cipher the options use for the saved login. The server-link library
// provides the real one (hex string cipher); the options only see this seam,
// so they need nothing from the network code.

#include <string>
#include <string_view>

namespace corvane::app {

class TextCipher {
 public:
  virtual ~TextCipher() = default;
  virtual std::string Encipher(std::string_view text) const = 0;
  // Empty when the text is not a valid cipher text.
  virtual std::string Decipher(std::string_view text) const = 0;
};

}  // namespace corvane::app
