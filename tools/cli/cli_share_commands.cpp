/*
 * Implements the share and search commands. RunShare checks the verb and word count, and logs in
 * unless it is only listing. It then opens the account's CliShares database, loads the index and
 * waits for it to go idle before acting. At the end it stops the index and goes offline. RunSearch
 * builds one of three search requests from the arguments, sends it through the logged-in client's
 * data module, and prints the parsed results in sorted order. Both return kExitOk or the code
 * passed to Fail.
 */
#include "cli_share_commands.h"

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <iostream>
#include <string>
#include <vector>

#include "app/text_format.h"
#include "cli_client.h"
#include "cli_shares.h"
#include "net/command_record.h"
#include "net/wire_text.h"
#include "share/search_results.h"

namespace corvane::cli {
namespace {

// If absolute() fails, the text is returned as typed, so later messages show the user's own
// spelling. Normalizing makes "/x/../y" and "/y" name the same share folder.
std::string AbsoluteFolder(const std::string& text) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(text, ec);
  return ec ? text : path.lexically_normal().string();
}

int ShareList(share::ShareIndex& index) {
  // The group lock is held for the whole printout, so code that takes the same lock cannot change
  // the folders or their file lists partway through.
  std::lock_guard guard(index.Group().Lock());
  for (const auto& folder : index.Group().Folders()) {
    std::cout << folder->Folder() << "\t" << folder->Count() << " files" << std::endl;
    for (const share::HeldFile& file : folder->Files())
      std::cout << "  " << file.Path() << "\t" << file.Size() << std::endl;
  }
  return kExitOk;
}

}  // namespace

int RunShare(const CliArgs& args) {
  const std::string verb = args.words.empty() ? std::string() : args.words[0];
  const bool with_folder = verb == "add" || verb == "remove";
  // Accepted shapes are add DIR or remove DIR (two words) and list or refresh (exactly one word).
  // Any option is rejected. For example, "share list extra" has two words but list takes no
  // folder, so it fails.
  if (!args.options.empty() || !(with_folder ? args.words.size() == 2
                                             : (args.words.size() == 1 &&
                                                (verb == "list" || verb == "refresh"))))
    return Fail(kExitUsage, "share needs add DIR, remove DIR, list or refresh");
  CliClient client(args);
  if (client.Account().empty()) return Fail(kExitUsage, "share needs an account (--account)");
  // Listing is local; the others tell the server, so they log in first.
  if (verb != "list")
    if (const int code = client.LogInOrExplain(); code != kExitOk) return code;
  CliShares shares(client);
  if (!shares.Open()) return Fail(kExitUsage, "the local database cannot be opened");
  share::ShareIndex& index = shares.Index();
  // The loaded shares must be in place before add, remove or refresh compare against them, or
  // before list prints them.
  index.LoadShares();
  index.WaitIdle();
  int code = kExitOk;
  if (verb == "list") {
    code = ShareList(index);
  } else if (verb == "add") {
    const std::string folder = AbsoluteFolder(args.words[1]);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      code = Fail(kExitUsage, folder + " is not a folder");
    } else {
      switch (index.AddShareFolder(folder)) {
        case share::AddFolderResult::kAdded:
          // The second wait lets the counts printed below include the files scanned from the new
          // folder.
          index.WaitIdle();
          std::cout << "shared " << folder << ": " << index.CountFiles(folder) << " files, "
                    << index.CountMusic() << " music files in all" << std::endl;
          break;
        case share::AddFolderResult::kWholeDrive: code = Fail(kExitUsage, share::kWholeDriveText); break;
        case share::AddFolderResult::kExists: code = Fail(kExitUsage, share::FolderExistsText(folder)); break;
      }
    }
  } else if (verb == "remove") {
    const std::string folder = AbsoluteFolder(args.words[1]);
    if (!index.RemoveShareFolder(folder)) code = Fail(kExitUsage, folder + " is not shared");
    else std::cout << "removed " << folder << std::endl;
  } else {
    // Each shared folder is rescanned in turn, and the total is counted only after all of them.
    for (const std::string& folder : index.Group().FolderPaths()) index.RefreshFolder(folder);
    std::cout << index.CountFiles() << " files shared" << std::endl;
  }
  // The index is stopped before going offline, and only after a login did GoOffline apply.
  index.Stop();
  if (verb != "list") GoOffline(client);
  return code;
}

int RunSearch(const CliArgs& args) {
  // Which search: WORDS (keyword), --account N (one user's files) or
  // --holders NAME SIZE (who holds one file).
  share::SearchKind kind = share::SearchKind::kKeyword;
  std::string text;
  // Each form needs exactly its own option and word count. For example, "search --account 12" with
  // no words is an account search, and "search --holders song.mp3 4096" is a holders search.
  if (args.options.size() == 1 && args.options.contains("account") && args.words.empty()) {
    kind = share::SearchKind::kAccount;
    text = args.options.at("account");
    if (net::ParseNumber(text, -1) <= 0) return Fail(kExitUsage, "search --account needs an account number");
  } else if (args.options.size() == 1 && args.options.contains("holders") && args.words.size() == 1) {
    kind = share::SearchKind::kHolders;
    const std::string& name = args.options.at("holders");
    if (name.empty() || net::ParseNumber(args.words[0], -1) <= 0)
      return Fail(kExitUsage, "search --holders needs NAME and a SIZE in bytes");
    // The name and the size are joined by the '\x03' byte into the request's single text field.
    text = name + '\x03' + args.words[0];
  } else if (args.options.empty() && !args.words.empty()) {
    // Keyword words are joined by single spaces, with no leading space.
    for (const std::string& word : args.words) text += (text.empty() ? "" : " ") + word;
  } else {
    return Fail(kExitUsage, "search needs WORDS, --account N or --holders NAME SIZE");
  }
  CliClient client(args);
  if (const int code = client.LogInOrExplain(); code != kExitOk) return code;
  const net::Bytes record = share::BuildSearchRequest(kind, client.Account(), client.Password(), text);
  const net::Bytes reply =
      client.Dm().ServerRequest(record, kind == share::SearchKind::kKeyword);
  // The run goes offline as soon as the request returns, whether or not a reply came, so every
  // return below has already left the server.
  GoOffline(client);
  // An empty reply is treated as a network failure, while a reply that is present but not ok
  // counts as a refusal; the two get different exit codes.
  if (reply.empty()) return Fail(kExitNetwork, "no answer from the server");
  if (!net::IsReplyOk(reply)) return Fail(kExitRefused, "the server refused the search");
  const std::string result = net::FromWireText(net::TSocketTransmitParams({}, reply).Text(133));
  // One line per holder: name, size, the holder's account; sorted, so a
  // script sees the same lines whatever order the server found them in.
  std::vector<share::TAFile> results = share::ParseSearchReply(kind, result);
  std::sort(results.begin(), results.end(), [](const share::TAFile& a, const share::TAFile& b) {
    return std::tie(a.name, a.size, a.owner_account) < std::tie(b.name, b.size, b.owner_account);
  });
  // Names and accounts come from the server, so both pass through TerminalSafe before printing.
  for (const share::TAFile& file : results)
    std::cout << app::TerminalSafe(file.name) << "\t" << file.size << "\t"
              << app::TerminalSafe(file.owner_account) << "\n";
  std::cout.flush();
  return kExitOk;
}

}  // namespace corvane::cli
