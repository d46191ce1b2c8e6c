/*
 * Builds the share index for one run. Keyword lists come from the program folder when the file is
 * present. The ShareIndex talks to the server through the client's data module: send goes to the
 * main server without waiting, and request returns the server's reply. The index is built on db_
 * in the constructor, but db_ is only opened by Open, which callers check before loading shares.
 */
#include "cli_shares.h"

#include <iostream>

#include "net/cipher_keys.h"
#include "platform/paths.h"

namespace corvane::cli {

CliShares::CliShares(CliClient& client) : client_(client) {
  // Without a readable keyword file, keywords_ keeps its default lists.
  if (const auto lists = net::ReadKeywordFile(platform::ProgramFolder() / net::kKeywordFile))
    keywords_.Set(lists->blocked, lists->exceptions);
  share::ShareServerLink link;
  link.send = [this](const net::Bytes& record) {
    const net::Endpoint main = client_.Dm().Servers().Main();
    client_.Dm().SendCommand(main.host, main.port, record, false);
  };
  link.request = [this](const net::Bytes& record) {
    return client_.Dm().ServerRequest(record, false);
  };
  share::ShareIndexHooks hooks;
  // Names are tested against the blocked lists loaded above.
  hooks.is_blocked_name = [this](std::string_view name) { return keywords_.IsBlockedName(name); };
  hooks.log = [](const std::string& text) { std::cerr << "corvane-cli: " << text << std::endl; };
  index_ = std::make_unique<share::ShareIndex>(db_, std::move(link), std::move(hooks));
  // The index takes the account and password as they are at construction, so the client must
  // already know them.
  index_->SetIdentity({client_.Account(), client_.Password()});
  index_->SetDownloadFolder(client_.Options().DownloadFolder().string());
}

// The index refers to db_, keywords_ and client_ through its hooks and link, so it is destroyed
// first.
CliShares::~CliShares() { index_.reset(); }

bool CliShares::Open() {
  share::DatabaseFailureHooks hooks;
  hooks.show_error = [](const std::string& text, const std::string&) {
    std::cerr << "corvane-cli: " << text << std::endl;
  };
  // The database path comes from the account's user folder, and it is opened with
  // net::DatabaseKey().
  return db_.OpenDatabase(share::ClientDatabasePath(platform::UserFolder(client_.Account())),
                          net::DatabaseKey(), hooks);
}

}  // namespace corvane::cli
