#pragma once
// CliShares: the share index of one corvane-cli run: the account's local
// database under its user folder, the keyword lists of the program folder,
// and the index speaking to the server through the run's data module (sent
// from the address the account is logged in at).

#include <memory>
#include <string>

#include "cli_client.h"
#include "net/keyword_lists.h"
#include "share/client_database.h"
#include "share/share_index.h"

namespace corvane::cli {

class CliShares {
 public:
  // client must be logged in (or at least know its account) and outlive this.
  explicit CliShares(CliClient& client);
  ~CliShares();

  // False (with the reason on stderr) when the database cannot be opened.
  bool Open();
  share::ShareIndex& Index() { return *index_; }

 private:
  CliClient& client_;
  net::KeywordLists keywords_;
  share::ClientDatabase db_;
  std::unique_ptr<share::ShareIndex> index_;
};

}  // namespace corvane::cli
