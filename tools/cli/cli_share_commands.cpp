#include "cli_share_commands.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/text_format.h"
#include "cli_client.h"
#include "cli_shares.h"
#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"

namespace corvane::cli {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

std::string AbsoluteFolder(const std::string& text) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(text, ec);
  return ec ? text : path.lexically_normal().string();
}

int ShareList(share::ShareIndex& index) {
  std::lock_guard guard(index.Group().Lock());
  for (const auto& folder : index.Group().Folders()) {
    std::cout << folder->Folder() << "\t" << folder->Count() << " files" << std::endl;
    for (const share::TAFile& file : folder->Files())
      std::cout << "  " << file.path << "\t" << file.size << std::endl;
  }
  return kExitOk;
}

}  // namespace

int RunShare(const CliArgs& args) {
  const std::string verb = args.words.empty() ? std::string() : args.words[0];
  const bool with_folder = verb == "add" || verb == "remove";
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
    for (const std::string& folder : index.Group().FolderPaths()) index.RefreshFolder(folder);
    std::cout << index.CountFiles() << " files shared" << std::endl;
  }
  index.Stop();
  if (verb != "list") GoOffline(client);
  return code;
}

int RunSearch(const CliArgs& args) {
  if (args.words.empty() || !args.options.empty()) return Fail(kExitUsage, "search needs words");
  std::string words;
  for (const std::string& word : args.words) words += (words.empty() ? "" : " ") + word;
  CliClient client(args);
  if (const int code = client.LogInOrExplain(); code != kExitOk) return code;
  const net::Bytes record =
      net::RecordBuilder(12)
          .Add(51, net::HexEncipher(client.Account(), net::CommandKey()))
          .Add(52, client.Password())
          .Add(69, "100")
          .Add(70, "2")
          .Add(72, net::ToWireText(words))
          .Add(59, "1")
          .Add(73, "5")
          .Take();
  const net::Bytes reply = client.Dm().ServerRequest(record, true);
  GoOffline(client);
  if (reply.empty()) return Fail(kExitNetwork, "no answer from the server");
  if (!net::IsReplyOk(reply)) return Fail(kExitRefused, "the server refused the search");
  // Entries: name 0x01 size 0x01 count, then holders "ip 0x02 port 0x02 nat 0x02 account".
  const std::string result = net::FromWireText(net::TSocketTransmitParams({}, reply).Text(133));
  for (const std::string& entry : Split(result, '\t')) {
    const std::vector<std::string> parts = Split(entry, '\x01');
    if (parts.size() < 4) continue;
    for (std::size_t i = 3; i < parts.size(); ++i) {
      const std::vector<std::string> holder = Split(parts[i], '\x02');
      if (holder.size() == 4)
        std::cout << app::TerminalSafe(parts[0]) << "\t" << app::TerminalSafe(parts[1]) << "\t"
                  << app::TerminalSafe(holder[3]) << "\n";
    }
  }
  std::cout.flush();
  return kExitOk;
}

}  // namespace corvane::cli
