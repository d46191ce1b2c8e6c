#pragma once
// Every built-in key of the protocol and the local files, in one place. Each is
// a setting: the environment variable named beside it overrides the default, so
// a community can change its keys without rebuilding.

#include <string>

namespace corvane::net {

std::string CommandKey();    // CORVANE_KEY_COMMAND: account/password in commands, the menu upload counter
std::string LoginFileKey();  // CORVANE_KEY_LOGINFILE: saved login, registration counter
std::string KeywordKey();    // CORVANE_KEY_KEYWORDS: keyword list file
std::string RadioKey();      // CORVANE_KEY_RADIO: radio list files
std::string DatagramKey();   // CORVANE_KEY_DATAGRAM: the datagram cipher
std::string DatabaseKey();   // CORVANE_KEY_DATABASE: the local database's password
// CORVANE_KEY_RELEASE: the Ed25519 public key (hex) that the release archive
// and the peers' update package must be signed with.
std::string ReleaseKey();

// The linear map of "ppp://" radio addresses: a character c travels as the
// four digits of c * multiplier + offset. The station lists' issuer uses the
// same two numbers.
int RadioAddressMultiplier();  // CORVANE_RADIO_MULTIPLIER
int RadioAddressOffset();      // CORVANE_RADIO_OFFSET

// The forum login's two maps, shared with the community site that reverses
// them: the account travels as account * multiplier + addend in decimal, the
// site name as digit groups of byte * multiplier + offset.
int ForumAccountMultiplier();  // CORVANE_FORUM_ACCOUNT_MULTIPLIER
int ForumAccountAddend();      // CORVANE_FORUM_ACCOUNT_ADDEND
int ForumNameMultiplier();     // CORVANE_FORUM_NAME_MULTIPLIER
int ForumNameOffset();         // CORVANE_FORUM_NAME_OFFSET

// The cover-song upload account before the login reply names one.
std::string UploadPassword();  // CORVANE_UPLOAD_PASSWORD

}  // namespace corvane::net
