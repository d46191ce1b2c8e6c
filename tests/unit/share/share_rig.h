#pragma once
// A share index over a real local database in a temporary folder, whose
// server link records every record sent (and answers requests from a script),
// whose pauses are recorded instead of slept, and whose blocked words are
// "禁" with the exception "许".

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/command_record.h"
#include "net/wire_text.h"
#include "share/client_database.h"
#include "share/share_index.h"
#include "support_temp_dir.h"

namespace corvane::share::testing {

using ::corvane::testing::TempDir;
using ::corvane::testing::WriteFileBytes;

struct SentRecord {
  std::int32_t code = 0;
  net::FieldList fields;
  std::string Text(std::int32_t tag) const { return net::FindFieldText(fields, tag); }
};

class ShareRig {
 public:
  ShareRig() { Open(); }
  ~ShareRig() { Close(); }

  void Open() {
    ASSERT_TRUE(db.OpenDatabase(ClientDatabasePath(dir / "user"), "pw"));
    ShareServerLink link;
    link.send = [this](const net::Bytes& record) { Note(record); };
    link.request = [this](const net::Bytes& record) {
      Note(record);
      std::lock_guard guard(lock);
      return request_reply;
    };
    ShareIndexHooks hooks;
    hooks.is_blocked_name = [](std::string_view name) {
      return name.find("禁") != std::string_view::npos && name.find("许") == std::string_view::npos;
    };
    hooks.log = [this](const std::string& text) {
      std::lock_guard guard(lock);
      logs.push_back(text);
    };
    hooks.sleep = [this](std::chrono::milliseconds pause, std::stop_token) {
      std::lock_guard guard(lock);
      pauses.push_back(pause);
    };
    index = std::make_unique<ShareIndex>(db, link, hooks);
    index->SetIdentity({"10001", "secret"});
    index->SetDownloadFolder((dir / "down").string());
  }

  void Close() {
    index.reset();
    db.Close();
  }

  void Note(const net::Bytes& record) {
    SentRecord sent;
    sent.code = net::BytesToInt4(record);
    net::SplitFields(std::string_view(record).substr(4), sent.fields);
    std::lock_guard guard(lock);
    records.push_back(std::move(sent));
  }

  // Records of code 12 with this operation (tag 70), or of another code.
  std::vector<SentRecord> Sent(std::int32_t code, const std::string& operation = {}) {
    std::lock_guard guard(lock);
    std::vector<SentRecord> found;
    for (const SentRecord& r : records)
      if (r.code == code && (operation.empty() || r.Text(70) == operation)) found.push_back(r);
    return found;
  }
  // Every entry's FileID (UTF-8) in records of code 12 with the operation.
  std::vector<std::string> EntryIds(const std::string& operation) {
    std::vector<std::string> ids;
    for (const SentRecord& r : Sent(12, operation)) {
      const std::string batch = r.Text(71);
      std::size_t start = 0;
      for (std::size_t tab; (tab = batch.find('\t', start)) != std::string::npos; start = tab + 1) {
        const std::string entry = batch.substr(start, tab - start);
        ids.push_back(net::FromWireText(entry.substr(0, entry.find('\x01'))));
      }
    }
    return ids;
  }
  void ClearSent() {
    std::lock_guard guard(lock);
    records.clear();
    pauses.clear();
  }

  std::string Song(const std::string& relative, std::size_t size = 1000) {
    const auto path = dir / relative;
    WriteFileBytes(path, std::string(size, 's'));
    return path.string();
  }

  // Adds the folder and waits for its scan, announcement and save.
  void Share(const std::string& folder) {
    ASSERT_EQ(index->AddShareFolder(folder), AddFolderResult::kAdded);
    index->WaitIdle();
  }

  TempDir dir;
  ClientDatabase db;
  std::unique_ptr<ShareIndex> index;
  std::mutex lock;
  std::vector<SentRecord> records;
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<std::string> logs;
  net::Bytes request_reply;
};

}  // namespace corvane::share::testing
