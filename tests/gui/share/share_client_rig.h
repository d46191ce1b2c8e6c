#pragma once
// What the share pages' tests share: the real server with two accounts, and
// windowed clients composed as the program composes them, logged in with a
// saved login. Shares can be put into an account's local database before it
// logs in (what `corvane-cli share add` leaves behind).

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>

#include "app/recording_dialogs.h"
#include "app/shared_options.h"
#include "app/ui/main_form.h"
#include "client_folders.h"
#include "integration/server_process.h"
#include "net/cipher_keys.h"
#include "net/ui/corvane_client.h"
#include "share/client_database.h"
#include "share/share_index.h"
#include "client/ui/compose_client.h"
#include "contacts/ui/contacts_attachment.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"
#include "support_temp_dir.h"

namespace corvane::share::ui::testing {

struct RunningClient {
  std::unique_ptr<net::ui::TCorvaneClient> client;
  client::ui::ComposedParts parts;
  ShareIndex& Index() { return parts.share->Index(); }
  TTransferAttachment& Transfers() { return *parts.transfers; }
};

class ShareClientRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    for (const char* account : {"10000", "10001"}) {
      const auto made = server.Admin({"create-account", "--account", account, "--password", "demo"});
      ASSERT_EQ(made.exit_code, 0) << made.err;
    }
  }

  // A windowed client of `account`, logged in and shown.
  void LogIn(RunningClient& running, const std::string& account) {
    const net::ui::ClientSetup setup = corvane::testing::TestClientSetup(dir.path(), "sys" + account);
    running.client = std::make_unique<net::ui::TCorvaneClient>(setup, dialogs);
    running.parts = client::ui::ComposeClient(*running.client);
    corvane::testing::SaveAutoLogin(*running.client, server.MainPort(), account, "demo");
    running.client->Open();
    running.client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.client->MainForm().StartupComplete(); }, 30000));
  }

  std::filesystem::path UserFolder(const std::string& account) const { return dir / "home" / account; }

  // Shares `folder` in the account's local database, as a run of the command
  // line would before the windowed client starts.
  void ShareBeforeLogin(const std::string& account, const std::filesystem::path& folder) {
    ShareBeforeLogin(account, std::vector<std::filesystem::path>{folder});
  }
  void ShareBeforeLogin(const std::string& account, const std::vector<std::filesystem::path>& folders) {
    ClientDatabase db;
    ASSERT_TRUE(db.OpenDatabase(ClientDatabasePath(UserFolder(account)), net::DatabaseKey()));
    ShareIndexHooks hooks;
    hooks.is_blocked_name = [](std::string_view) { return false; };
    ShareServerLink offline{[](const net::Bytes&) {}, [](const net::Bytes&) { return net::Bytes(); }};
    ShareIndex index(db, offline, hooks);
    index.SetDownloadFolder((dir / "downloads").string());
    for (const std::filesystem::path& folder : folders) {
      ASSERT_EQ(index.AddShareFolder(folder.string()), AddFolderResult::kAdded);
      index.WaitIdle();
    }
    // Nothing reached the server: as after a long pause, the next login syncs.
    KeepSyncDate(account, "2000-01-01");
  }

  // The date of the last checksum sync kept on the account's machine.
  void KeepSyncDate(const std::string& account, const std::string& day) {
    app::TSharedOptions(dir / ("sys" + account)).SetLastShareSubmitDay(day);
  }
  std::string KeptSyncDate(const std::string& account) const {
    return app::TSharedOptions(dir / ("sys" + account)).LastShareSubmitDay();
  }

  // `from` adds `to` as a friend (the server's default lets anyone add; the
  // other side may hold `from` already).
  static void MakeFriend(RunningClient& from, const std::string& to) {
    contacts::TFriendRequests& requests = from.parts.contacts->Requests();
    const auto found = requests.Search(to);
    ASSERT_TRUE(found && !found->Rows().empty());
    const contacts::AddOutcome outcome = requests.Add(found->Rows().front(), "");
    ASSERT_TRUE(outcome == contacts::AddOutcome::kAdded || outcome == contacts::AddOutcome::kAlreadyFriend);
  }

  corvane::testing::ServerProcess server;
  corvane::testing::TempDir dir;
  app::ui::RecordingDialogs dialogs;
};

}  // namespace corvane::share::ui::testing
