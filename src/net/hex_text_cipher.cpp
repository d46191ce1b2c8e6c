/*
 * Both methods pass the text and the stored key to the free hex cipher functions, so the object
 * only carries the key.
 */
#include "net/hex_text_cipher.h"

#include "net/string_ciphers.h"

namespace corvane::net {

std::string HexTextCipher::Encipher(std::string_view text) const { return HexEncipher(text, key_); }

std::string HexTextCipher::Decipher(std::string_view text) const { return HexDecipher(text, key_); }

}  // namespace corvane::net
