/*
 * Turns the given words into CliArgs in two phases. First, leading "--name value" pairs set the
 * four global options. The first word that does not start with "--" becomes the command. After it,
 * each word is either a plain word or the name of a "--name value" option. Such an option is
 * stored both in a map, where the last value for a repeated name wins, and in an ordered list that
 * keeps every pair. An unknown global option, an option with no value after it, or a missing
 * command returns nullopt with error set to a sentence.
 */
#include "cli_args.h"

namespace corvane::cli {

std::optional<CliArgs> ParseCliArgs(const std::vector<std::string>& argv, std::string& error) {
  CliArgs args;
  std::size_t i = 0;
  // Steps by two because each global option takes the next word as its value, even when that word
  // itself starts with "--". For example, "--home --server x" sets home to "--server", and "x"
  // then becomes the command.
  for (; i < argv.size() && argv[i].starts_with("--"); i += 2) {
    const std::string& name = argv[i];
    if (i + 1 >= argv.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    const std::string& value = argv[i + 1];
    if (name == "--home") args.home = value;
    else if (name == "--server") args.server = value;
    else if (name == "--account") args.account = value;
    else if (name == "--password") args.password = value;
    else {
      error = "unknown option " + name;
      return std::nullopt;
    }
  }
  // This is reached when the words are empty, or when they hold only global options and their
  // values, leaving no command word.
  if (i >= argv.size()) {
    error = "no command given";
    return std::nullopt;
  }
  args.command = argv[i++];
  for (; i < argv.size(); ++i) {
    if (!argv[i].starts_with("--")) {
      args.words.push_back(argv[i]);
      continue;
    }
    if (i + 1 >= argv.size()) {
      error = argv[i] + " needs a value";
      return std::nullopt;
    }
    // The substr(2) drops the leading dashes. Repeating "--source a --source b" leaves
    // options["source"] as "b", while option_list holds both pairs in order.
    args.options[argv[i].substr(2)] = argv[i + 1];
    args.option_list.emplace_back(argv[i].substr(2), argv[i + 1]);
    ++i;
  }
  return args;
}

}  // namespace corvane::cli
