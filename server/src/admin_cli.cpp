/*
 * Runs the operator's admin commands against the data folder's SQLite store and turns each one
 * into an exit code. RunAdmin picks a handler by the first word. keygen runs without opening the
 * store; every other command opens it first. Handlers check their words and convert typed text
 * from UTF-8 to GBK. They then either change the store directly (create-account, the ban flag,
 * publish) or append an AdminAction row, which a running server later carries out for online
 * clients. Errors print one line on stderr and return 2 for bad input or 1 when the store refuses.
 */
#include "admin_cli.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>

#include "net/command_record.h"
#include "platform/gbk_codec.h"
#include "session_checks.h"
#include "site_publisher.h"
#include "sqlite_server_store.h"
#include "updater/package_signature.h"

namespace corvane::server {
namespace {

// The three exit codes RunAdmin returns: done, refused by the store, or bad words from the
// operator.
constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kBadInput = 2;

// The system message's font: the interface font, size 9, black, plain.
constexpr const char* kNoticeFont = "宋体";
// The pieces are split by \x01 bytes and written as separate literals because "9", "c" and "0" are
// hex digits that a single escape like "\x019" would swallow.
constexpr const char* kNoticeFontTail = "\x01" "9" "\x01" "clBlack" "\x01" "0000";

int Bad(const std::string& message) {
  std::cerr << "corvane-server admin: " << message << "\n";
  return kBadInput;
}

int Refused(const std::string& message) {
  std::cerr << "corvane-server admin: " << message << "\n";
  return kRefused;
}

// Formats the current local time as "YYYY-MM-DD HH:MM:SS", 19 characters, so the 32-byte buffer
// always fits. localtime_r fills the caller's own tm rather than a shared static one.
std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Reads option/value pairs, and every option needs a value. Since 0 is never parsed from
// --account, an omitted --account passes 0 to Register. The number printed is the one the store
// reports back.
int CreateAccount(const ServerSettings& settings, ServerStore& store,
                  const std::vector<std::string>& args) {
  std::optional<std::string> password;
  std::string nick;
  AccountId account = 0;
  std::int64_t points = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Catches an option with nothing after it. For example, ["--nick"] has size 1, so i + 1 = 1 >=
    // 1.
    if (i + 1 >= args.size()) return Bad(args[i] + " needs a value");
    const std::string& value = args[++i];
    if (args[i - 1] == "--password") {
      password = value;
    } else if (args[i - 1] == "--nick") {
      nick = value;
    } else if (args[i - 1] == "--account") {
      const std::optional<AccountId> parsed = ParseAccount(value);
      if (!parsed) return Bad("--account needs a positive number, not \"" + value + "\"");
      account = *parsed;
    } else if (args[i - 1] == "--points") {
      // Any result below 0 is refused on the next line. 0 is accepted and then adds no points.
      points = net::ParseNumber(value, -1);
      if (points < 0) return Bad("--points needs a number, not \"" + value + "\"");
    } else {
      return Bad("unknown create-account option " + args[i - 1]);
    }
  }
  // Only the password is required; an empty nickname still converts and is stored empty.
  if (!password || password->empty()) return Bad("create-account needs --password P");
  const std::optional<std::string> gbk_password = platform::TryUtf8ToGbk(*password);
  const std::optional<std::string> gbk_nick = platform::TryUtf8ToGbk(nick);
  if (!gbk_password || !gbk_nick) return Bad("the password and nickname must be UTF-8 text");

  // The hash is taken over the GBK bytes of the password, with the same pwhash settings the
  // server's own hasher is built from.
  const PasswordHasher hasher(settings.pwhash);
  NewAccount fresh;
  fresh.account = account;
  fresh.password_hash = hasher.Hash(*gbk_password);
  fresh.profile.nick = *gbk_nick;
  const std::optional<Registration> done = store.Register(fresh);
  // Register returning nothing is reported as an existing account; without --account the message
  // names account 0.
  if (!done) return Refused("account " + std::to_string(account) + " exists already");
  // Points are added only after the account exists, so a failure here leaves the account created
  // without them.
  if (points > 0 && !store.AddPoints(done->account, points)) return Refused("the points could not be stored");
  std::cout << done->account << "\n";
  return kOk;
}

// The flag is set in the store first, so an unknown account is refused before anything is queued.
// The queued row lets a running server act on live sessions.
int Ban(ServerStore& store, const std::vector<std::string>& args, bool banned) {
  const char* word = banned ? "ban" : "unban";
  if (args.size() != 1) return Bad(std::string(word) + " needs one ACCOUNT");
  const std::optional<AccountId> account = ParseAccount(args[0]);
  if (!account) return Bad("not an account number: " + args[0]);
  if (!store.SetBanned(*account, banned)) return Refused("no account " + args[0]);
  store.AddAdminAction(AdminAction{0, word, *account, {}});
  // Appending "ned" to the word prints "banned" or "unbanned".
  std::cout << word << "ned " << *account << "\n";
  return kOk;
}

// Builds all three notice fields here: 86 the local time, 88 the GBK font name plus its tail, and
// 89 the GBK text.
int Notice(ServerStore& store, const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty()) return Bad("notice needs one TEXT");
  const std::optional<std::string> text = platform::TryUtf8ToGbk(args[0]);
  if (!text) return Bad("the notice must be UTF-8 text");
  const std::string font = platform::Utf8ToGbk(kNoticeFont) + kNoticeFontTail;
  const std::string fields =
      net::MakeField(86, LocalTimeText()) + net::MakeField(88, font) + net::MakeField(89, *text);
  store.AddAdminAction(AdminAction{0, "notice", 0, fields});
  std::cout << "notice queued\n";
  return kOk;
}

// --key KEYFILE may appear anywhere. The other words must be exactly a known target name and a
// FILE. A key is accepted only for release, and a runtime_error from publishing becomes a usage
// error.
int Publish(const ServerSettings& settings, ServerStore& store,
            const std::vector<std::string>& args) {
  std::filesystem::path key_file;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--key") {
      words.push_back(args[i]);
    } else if (i + 1 < args.size()) {
      key_file = args[++i];
    } else {
      return Bad("--key needs a value");
    }
  }
  if (words.size() != 2 || !PublishedPath(words[0]))
    return Bad("publish needs version|keywords|radio|radio-old|release FILE [--key KEYFILE]");
  if (!key_file.empty() && words[0] != "release") return Bad("only a release is signed with --key");
  try {
    server::Publish(store, settings.SiteDir(), words[0], words[1], key_file);
  } catch (const std::runtime_error& error) {
    return Bad(error.what());
  }
  // Prints where the file went: the site folder joined with the target's published path.
  std::cout << "published " << (settings.SiteDir() / *PublishedPath(words[0])).string() << "\n";
  return kOk;
}

// The records an operator sends to online clients, by admin word: the code
// and how the fields are made from the words after the options.
struct ClientCommand {
  const char* word;
  std::int32_t code;
  std::size_t words;  // how many words follow
  const char* usage;
};
// words counts the positional words, so check-shares takes none and the other two commands exactly
// two.
constexpr ClientCommand kClientCommands[] = {
    {"ui-command", 30, 2, "ui-command KIND TEXT [--to ACCOUNT]"},
    {"check-shares", 32, 0, "check-shares [--to ACCOUNT]"},
    {"share-file", 33, 2, "share-file SUBFOLDER NAME [--to ACCOUNT]"},
};

// Queues code 30, 32 or 33 for one online account (--to) or for everyone
// online; the running server sends it within a second.
int SendToClients(ServerStore& store, const ClientCommand& command,
                  const std::vector<std::string>& args) {
  // --to may appear anywhere and the last one wins; to stays 0 to mean everyone online.
  std::vector<std::string> words;
  AccountId to = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--to") {
      words.push_back(args[i]);
      continue;
    }
    // A trailing --to, or one followed by anything ParseAccount rejects, is a usage error.
    const std::optional<AccountId> account = i + 1 < args.size() ? ParseAccount(args[++i]) : std::nullopt;
    if (!account) return Bad("--to needs an account number");
    to = *account;
  }
  if (words.size() != command.words) return Bad(std::string("usage: ") + command.usage);
  std::vector<std::string> wire;
  for (const std::string& word : words) {
    const std::optional<std::string> text = platform::TryUtf8ToGbk(word);
    if (!text) return Bad("the words must be UTF-8 text");
    wire.push_back(*text);
  }
  std::string fields;
  if (command.code == 30) {
    // KIND is checked as a number 0..1000 but sent as typed. "0" is handled separately because it
    // never comes out of ParseAccount. For example, "1001" parses and is then refused by the
    // bound.
    const std::optional<AccountId> kind = words[0] == "0" ? AccountId{0} : ParseAccount(words[0]);
    if (!kind || *kind > 1000) return Bad("KIND must be a number 0..1000");
    // Field 59 takes the original ASCII word, field 72 the GBK text.
    fields = net::MakeField(59, words[0]) + net::MakeField(72, wire[1]);
  } else if (command.code == 33) {
    if (wire[1].empty()) return Bad("share-file needs a NAME");
    // After 79 "0", the NAME goes to field 153 and the SUBFOLDER to field 51. check-shares leaves
    // the fields empty.
    fields = net::MakeField(79, "0") + net::MakeField(153, wire[1]) + net::MakeField(51, wire[0]);
  }
  // Only a named account is checked against the store's session rows; a broadcast is queued even
  // when nobody is online.
  if (to != 0) {
    const std::vector<SessionRow> online = store.Sessions();
    if (std::none_of(online.begin(), online.end(), [to](const SessionRow& row) { return row.account == to; }))
      return Refused("account " + std::to_string(to) + " is not online");
  }
  store.AddAdminAction(AdminAction{0, command.word, to, fields});
  std::cout << command.word << " queued for " << (to ? std::to_string(to) : "everyone online") << "\n";
  return kOk;
}

// Makes the key pair releases are signed with: the secret half into a new
// owner-only file, the public half (what clients trust) on stdout.
int Keygen(const std::vector<std::string>& args) {
  // Writing the secret file refuses a path that already exists; only the public hex reaches
  // stdout.
  if (args.size() != 1) return Bad("keygen needs one KEYFILE");
  const updater::SigningKeys keys = updater::NewSigningKeys();
  if (!updater::WriteSecretKeyFile(args[0], keys))
    return Refused("cannot create " + args[0] + " (it must not exist yet)");
  std::cout << keys.public_hex << "\n";
  return kOk;
}

}  // namespace

// Runs one admin command; words[0] names it and the rest are its arguments.
int RunAdmin(const ServerSettings& settings, const std::vector<std::string>& words) {
  if (words.empty()) return Bad("admin needs a command");
  const std::string& command = words[0];
  const std::vector<std::string> args(words.begin() + 1, words.end());
  try {
    // keygen is handled before the data folder is created or the store opened, so it needs
    // neither.
    if (command == "keygen") return Keygen(args);
    std::error_code ec;
    // Errors go to ec instead of throwing and are not checked here.
    std::filesystem::create_directories(settings.data_dir, ec);
    SqliteServerStore store(settings.StoreFile());
    if (command == "create-account") return CreateAccount(settings, store, args);
    if (command == "online") {
      if (!args.empty()) return Bad("online takes no arguments");
      for (const SessionRow& row : store.Sessions()) std::cout << row.account << "\n";
      return kOk;
    }
    if (command == "ban") return Ban(store, args, true);
    if (command == "unban") return Ban(store, args, false);
    if (command == "notice") return Notice(store, args);
    if (command == "maintenance") {
      if (!args.empty()) return Bad("maintenance takes no arguments");
      store.AddAdminAction(AdminAction{0, "maintenance", 0, {}});
      std::cout << "maintenance notice queued\n";
      return kOk;
    }
    if (command == "publish") return Publish(settings, store, args);
    // The client-command table is searched last, after every fixed command word.
    for (const ClientCommand& client_command : kClientCommands)
      if (command == client_command.word) return SendToClients(store, client_command, args);
    return Bad("unknown admin command \"" + command + "\"");
  } catch (const std::exception& error) {
    return Bad(error.what());
  }
}

}  // namespace corvane::server
