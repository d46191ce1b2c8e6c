#pragma once
// The command line of corvane-cli: global options, the command word, then the
// command's own words and "--name value" options.
//   corvane-cli [--home DIR] [--server HOST[:PORT]] [--account A] [--password P]
//               COMMAND [ARGS...] [--option VALUE...]

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::cli {

struct CliArgs {
  std::optional<std::string> home;
  std::optional<std::string> server;
  std::optional<std::string> account;
  std::optional<std::string> password;
  std::string command;
  std::vector<std::string> words;               // the command's plain words
  std::map<std::string, std::string> options;   // the command's options, without "--"
  // The same options in order, repeated ones included (get --source ...).
  std::vector<std::pair<std::string, std::string>> option_list;
};

// The parsed line, or nullopt with `error` set to a sentence.
std::optional<CliArgs> ParseCliArgs(const std::vector<std::string>& argv, std::string& error);

}  // namespace corvane::cli
