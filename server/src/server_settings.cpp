/*
 * ParseCommandLine turns the arguments into ServerSettings. It starts from the struct's defaults
 * plus a data folder and a worker count taken from the environment and the machine. Numeric
 * options pass through Number, which throws UsageError with a sentence for the user. The word
 * "admin" ends global parsing: after it only the shared options are read, and the rest goes to
 * admin_words untouched. SilenceMs derives the offline limit from the heartbeat period.
 */
#include "server_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace corvane::server {
namespace {

// The defaults and ranges in this text must be changed together with ServerSettings and the bounds
// passed to Number in ParseCommandLine.
constexpr const char* kUsage =
    "usage: corvane-server [OPTIONS]                 run the community server\n"
    "       corvane-server [OPTIONS] admin [--data DIR] COMMAND ...\n"
    "\n"
    "options:\n"
    "  --data DIR            data folder (default $CORVANE_SERVER_DATA, else ./corvane-data)\n"
    "  --host ADDR           address both UDP endpoints and the HTTP site bind\n"
    "                        (default 0.0.0.0: every address)\n"
    "  --main-port N         main endpoint UDP port (default 6600; 0 picks a free one)\n"
    "  --message-port N      message endpoint UDP port (default 6601; clients expect main+1)\n"
    "  --probe-port N        UDP port the translator probes go out from (default 0: any)\n"
    "  --http-port N         HTTP site port (default 8080; 0 picks a free one)\n"
    "  --message-host ADDR   message endpoint host told to clients at login (default:\n"
    "                        this machine's address on the route toward each client)\n"
    "  --heartbeat-ms N      heartbeat period of NAT types 1-3 (default 60000; the others\n"
    "                        beat at twice this); three silent periods mean offline\n"
    "  --points-period-ms N  online time that earns 5 points (default 3600000)\n"
    "  --pwhash-ops N        Argon2id passes (default: libsodium's interactive level)\n"
    "  --pwhash-mem BYTES    Argon2id memory (default: libsodium's interactive level)\n"
    "  --rate N              requests per second per sender address (default 200)\n"
    "  --burst N             burst of that limit (default 400)\n"
    "  --workers N           transport workers at the main endpoint (default: one per\n"
    "                        core, at least 2)\n"
    "  --hash-threads N      threads for password hashing (default 2)\n"
    "  --relay-wait-ms N     wait for a relayed record's confirmation (default 3000)\n"
    "  --queue-limit N       queued records kept per account (default 200)\n"
    "  --upload-host HOST    cover-song upload host told at login\n"
    "  --upload-password P   cover-song upload password told at login\n"
    "  --help, --version\n"
    "\n"
    "admin commands (they work on the data folder; a running server carries out\n"
    "what must reach online clients within about a second):\n"
    "  create-account --password P [--nick N] [--account N] [--points N]   prints the account\n"
    "  online                        accounts online, one a line\n"
    "  ban ACCOUNT | unban ACCOUNT\n"
    "  notice TEXT                   system message to everyone online and at login\n"
    "  maintenance                   maintenance notice to everyone online\n"
    "  ui-command KIND TEXT [--to ACCOUNT]   a user-interface command (code 30) to one\n"
    "                                online account or to everyone online\n"
    "  check-shares [--to ACCOUNT]   ask online clients to check their share list\n"
    "                                with the server (code 32)\n"
    "  share-file SUBFOLDER NAME [--to ACCOUNT]   ask online clients to share the file\n"
    "                                NAME in SUBFOLDER of their second shared folder (33)\n"
    "  publish version|keywords|radio|radio-old FILE\n"
    "  publish release FILE --key KEYFILE   signs the release archive with the key\n"
    "  keygen KEYFILE                makes a release signing key: the secret half into\n"
    "                                KEYFILE (a new file), the public half on stdout\n"
    "\n"
    "exit codes: 0 done, 1 refused, 2 usage error or bad input, 3 network failure\n";

std::int64_t Number(std::string_view option, std::string_view text, std::int64_t min,
                    std::int64_t max) {
  std::int64_t value = 0;
  // from_chars accepts decimal digits with an optional minus sign, but no leading blank or plus.
  // Requiring end to reach the end of the text rejects trailing characters. Example: "--rate 0"
  // throws "--rate needs a number from 1 to 10000000, not "0"", and "12k" fails the same way.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
    throw UsageError(std::string(option) + " needs a number from " + std::to_string(min) +
                     " to " + std::to_string(max) + ", not \"" + std::string(text) + "\"");
  return value;
}

std::filesystem::path DefaultDataDir() {
  // An empty variable counts as unset; the relative fallback is resolved against the working
  // directory.
  const char* env = std::getenv("CORVANE_SERVER_DATA");
  return env && *env ? std::filesystem::path(env) : std::filesystem::path("corvane-data");
}

// The main endpoint's workers: one per core, at least two. Their work is
// almost all computing, so more would only take turns waking up, each with a
// smaller batch of datagrams per system call.
int DefaultWorkers() {
  // hardware_concurrency may report 0 when it cannot tell, which the clamp turns into 2; the upper
  // bound matches the --workers maximum.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 256u));
}

}  // namespace

std::int64_t ServerSettings::SilenceMs(int nat_type) const {
  // Example: with the default 60000 ms, NAT types 1-3 go offline after 180000 ms of silence, and
  // every other type, 0 included, after 360000 ms.
  const bool translated = nat_type >= 1 && nat_type <= 3;
  return 3 * (translated ? heartbeat_ms : 2 * heartbeat_ms);
}

const char* UsageText() { return kUsage; }

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  ServerSettings& s = line.settings;
  // Defaults that depend on the environment or the machine are filled in before parsing, so an
  // option read later overrides them.
  s.data_dir = DefaultDataDir();
  s.workers = DefaultWorkers();
  // argv[0], the program name, is skipped; admin_words later copies the words it keeps into
  // strings.
  std::vector<std::string_view> words(argv + 1, argv + argc);
  std::size_t i = 0;
  // value advances i to the option's argument, so the loop's ++i then moves past both words; an
  // option that is the last word throws.
  auto value = [&](std::string_view option) -> std::string_view {
    if (i + 1 >= words.size()) throw UsageError(std::string(option) + " needs a value");
    return words[++i];
  };
  // Options that may stand before the command word and, for admin, after it.
  auto shared_option = [&](std::string_view word) {
    if (word == "--data") {
      s.data_dir = std::filesystem::path(std::string(value(word)));
    } else if (word == "--pwhash-ops") {
      // Passes are limited to 1 << 20, that is 1048576, and memory to between 8192 bytes and 2^32
      // bytes.
      s.pwhash.ops = static_cast<std::uint64_t>(Number(word, value(word), 1, 1 << 20));
    } else if (word == "--pwhash-mem") {
      s.pwhash.mem = static_cast<std::size_t>(Number(word, value(word), 8192, std::int64_t{1} << 32));
    } else {
      return false;
    }
    return true;
  };
  // Options are read in order, and a repeated option keeps its last value. --help and --version
  // only set flags, so a bad word after them still throws.
  for (; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (shared_option(word)) continue;
    if (word == "--help" || word == "-h") {
      line.help = true;
    } else if (word == "--version") {
      line.version = true;
    } else if (word == "--host") {
      s.host = std::string(value(word));
    } else if (word == "--main-port") {
      s.main_port = static_cast<int>(Number(word, value(word), 0, 65535));
    } else if (word == "--message-port") {
      s.message_port = static_cast<int>(Number(word, value(word), 0, 65535));
    } else if (word == "--probe-port") {
      s.probe_port = static_cast<int>(Number(word, value(word), 0, 65535));
    } else if (word == "--http-port") {
      s.http_port = static_cast<int>(Number(word, value(word), 0, 65535));
    } else if (word == "--message-host") {
      s.message_host = std::string(value(word));
    } else if (word == "--heartbeat-ms") {
      s.heartbeat_ms = Number(word, value(word), 100, 3'600'000);
    } else if (word == "--points-period-ms") {
      s.points_period_ms = Number(word, value(word), 100, 86'400'000);
    } else if (word == "--rate") {
      // Rate and burst are whole numbers on the command line, though they are stored as doubles.
      s.rate = static_cast<double>(Number(word, value(word), 1, 10'000'000));
    } else if (word == "--burst") {
      s.burst = static_cast<double>(Number(word, value(word), 1, 10'000'000));
    } else if (word == "--workers") {
      // Each range here keeps the value within int before the cast.
      s.workers = static_cast<int>(Number(word, value(word), 1, 256));
    } else if (word == "--hash-threads") {
      s.hash_threads = static_cast<int>(Number(word, value(word), 1, 64));
    } else if (word == "--relay-wait-ms") {
      s.relay_wait_ms = static_cast<int>(Number(word, value(word), 50, 60'000));
    } else if (word == "--queue-limit") {
      // Only the record count of the queue bounds can be set here; the per-account and per-sender
      // byte bounds keep their QueueLimits defaults.
      s.queue.records = static_cast<int>(Number(word, value(word), 1, 100'000));
    } else if (word == "--upload-host") {
      s.upload_host = std::string(value(word));
    } else if (word == "--upload-password") {
      s.upload_password = std::string(value(word));
    } else if (word == "admin") {
      line.admin = true;
      // After "admin", only the shared options may come before the command word. The first word
      // not starting with "--" is the command, and it and every later word, including the
      // command's own options such as --password, go to admin_words.
      for (++i; i < words.size() && words[i].starts_with("--"); ++i)
        if (!shared_option(words[i]))
          throw UsageError("unknown admin option " + std::string(words[i]));
      if (i >= words.size()) throw UsageError("admin needs a command");
      line.admin_words.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
      // Example: "--main-port 7000 admin --data d ban 12345" gives main_port 7000, data_dir d and
      // admin_words "ban", "12345". "admin --host x ban 1" throws, because --host is not a shared
      // option.
      break;
    } else {
      // Anything else, including a bare command word other than admin, is refused.
      throw UsageError("unknown option or command \"" + std::string(word) + "\"");
    }
  }
  // A command line with no words returns the defaults, with help, version and admin all false.
  return line;
}

}  // namespace corvane::server
