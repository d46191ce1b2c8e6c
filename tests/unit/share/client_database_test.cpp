/*
 * Exercises ClientDatabase, the client's enciphered SQLite file, on real files in a temporary
 * folder. OpenDatabase takes a path built by ClientDatabasePath and a key; on first use it creates
 * the folder and the tables, and when opening fails it calls the given hooks to show an error and
 * ask about the driver. Exec and Query bind their values as parameters, Query hands each row to a
 * callback, and Transaction commits only when its callable returns true, including when one is
 * nested in another. Other tests cover long reads against a second connection on the same file,
 * running beside the system SQLite in one process, and a writer killed in the middle of a save.
 */
#include "share/client_database.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/cipher_keys.h"
#include "support_temp_dir.h"

namespace corvane::share {
namespace {

namespace fs = std::filesystem;

// Stays -1 when the query delivers no row, as happens when the table is missing or no database is
// open.
std::int64_t Count(ClientDatabase& db, const std::string& table) {
  std::int64_t count = -1;
  db.Query("select count(*) from " + table, {}, [&](const DbRow& row) { count = DbInt(row[0]); });
  return count;
}

TEST(ClientDatabaseTest, FirstUseCreatesTheFolderTheTablesAndAnEncipheredFile) {
  testing::TempDir dir;
  // ClientDatabasePath appends Data/Client.mdb to the account's folder.
  const fs::path file = ClientDatabasePath(dir / "10001");
  EXPECT_EQ(file, dir / "10001" / "Data" / "Client.mdb");
  ClientDatabase db;
  // The account folder does not exist yet, so opening must create it.
  ASSERT_TRUE(db.OpenDatabase(file, net::DatabaseKey())) << db.LastError();
  for (const char* table :
       {"MsgHistory", "MyShareFile", "MyShareFolder", "RecFileInfo", "SendFileInfo"})
    EXPECT_EQ(Count(db, table), 0) << table;
  // The counter column numbers the rows by itself.
  ASSERT_TRUE(db.Exec("insert into MyShareFolder (FolderName) values (?)", {std::string("/a")}));
  ASSERT_TRUE(db.Exec("insert into MyShareFolder (FolderName) values (?)", {std::string("/b")}));
  std::vector<std::int64_t> ids;
  db.Query("select id from MyShareFolder order by id", {},
           [&](const DbRow& row) { ids.push_back(DbInt(row[0])); });
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));
  db.Close();
  // The closed file holds the plain SQLite header text nowhere, so its contents are enciphered.
  EXPECT_EQ(testing::ReadFileBytes(file).find("SQLite format 3"), std::string::npos);
  // No ".new" file may be left beside the database after Close.
  EXPECT_FALSE(fs::exists(fs::path(file.string() + ".new")));
}

TEST(ClientDatabaseTest, AQuoteInABoundValueIsStoredAndFoundAgain) {
  testing::TempDir dir;
  ClientDatabase db;
  ASSERT_TRUE(db.OpenDatabase(ClientDatabasePath(dir.path()), "pw"));
  // Quotes and an injection-like fragment, stored through a bound parameter instead of the
  // statement text.
  const std::string path = "/music/it's' or '1'='1/Don't Stop.mp3";
  // 5000000000 does not fit in 32 bits, so the size column must keep a 64-bit value.
  ASSERT_TRUE(db.Exec("insert into MyShareFile (FolderName, GUID, FileSize, FileDir, FileType) "
                      "values (?, ?, ?, ?, ?)",
                      {std::string("/music"), std::string("don't stop.mp3\x03" "5"),
                       std::int64_t{5000000000}, path, std::string("MP3")}));
  int found = 0;
  ASSERT_TRUE(db.Query("select FileSize, FileDir from MyShareFile where FileDir = ?", {path},
                       [&](const DbRow& row) {
                         ++found;
                         EXPECT_EQ(DbInt(row[0]), 5000000000);
                         EXPECT_EQ(DbText(row[1]), path);
                       }));
  EXPECT_EQ(found, 1);
  EXPECT_EQ(Count(db, "MyShareFolder"), 0);  // the quote changed no other statement
}

TEST(ClientDatabaseTest, AWrongPasswordFailsAndAsksAboutTheDriver) {
  testing::TempDir dir;
  const fs::path file = ClientDatabasePath(dir.path());
  {
    ClientDatabase db;
    ASSERT_TRUE(db.OpenDatabase(file, "right"));
  }
  // Whether the user answers yes to the driver question, and how many times the driver page should
  // then be opened.
  struct Case {
    bool answer;
    int opened;
  };
  for (const Case c : {Case{true, 1}, Case{false, 0}}) {
    std::string error_text, error_title, question, opened_path;
    int opened = 0;
    DatabaseFailureHooks hooks;
    hooks.show_error = [&](const std::string& text, const std::string& title) {
      error_text = text;
      error_title = title;
    };
    hooks.ask = [&](const std::string& q, const std::string& title) {
      question = q;
      EXPECT_EQ(title, kDbDriverTitle);
      return c.answer;
    };
    hooks.open_site_path = [&](const std::string& path) {
      ++opened;
      opened_path = path;
    };
    ClientDatabase db;
    // The wrong key fails to open; the question is asked in both cases, but the page opens only
    // after a yes.
    EXPECT_FALSE(db.OpenDatabase(file, "wrong", hooks));
    EXPECT_EQ(error_text.rfind(kDbErrorPrefix, 0), 0u);
    EXPECT_EQ(error_title, kDbErrorTitle);
    EXPECT_EQ(question, kDbDriverQuestion);
    EXPECT_EQ(opened, c.opened);
    if (c.opened) {
      EXPECT_EQ(opened_path, kDbDriverPath);
    }
    // Without a database every statement fails and reads as empty.
    EXPECT_FALSE(db.Exec("insert into MyShareFolder (FolderName) values (?)", {std::string("/x")}));
    EXPECT_EQ(Count(db, "MyShareFolder"), -1);
  }
}

TEST(ClientDatabaseTest, AnExistingFileWithoutATableIsNotRepaired) {
  testing::TempDir dir;
  const fs::path file = ClientDatabasePath(dir.path());
  {
    ClientDatabase db;
    ASSERT_TRUE(db.OpenDatabase(file, "pw"));
    // Exec drops one table, so the file exists but lacks it when it is next opened.
    ASSERT_TRUE(db.Exec("drop table MyShareFile"));
  }
  ClientDatabase db;
  ASSERT_TRUE(db.OpenDatabase(file, "pw"));
  // Reopening does not create the missing table again, and the other tables are still there.
  EXPECT_EQ(Count(db, "MyShareFile"), -1);
  EXPECT_EQ(Count(db, "MyShareFolder"), 0);
}

TEST(ClientDatabaseTest, ATransactionCommitsWholeOrNotAtAll) {
  testing::TempDir dir;
  ClientDatabase db;
  ASSERT_TRUE(db.OpenDatabase(ClientDatabasePath(dir.path()), "pw"));
  auto insert = [&](const char* name) {
    return db.Exec("insert into MyShareFolder (FolderName) values (?)", {std::string(name)});
  };
  // The callable returns false, so both inserts are rolled back.
  EXPECT_FALSE(db.Transaction([&] { return insert("/a") && insert("/b") && false; }));
  EXPECT_EQ(Count(db, "MyShareFolder"), 0);
  // An exception from the callable leaves Transaction and still rolls back the insert made before
  // it.
  EXPECT_THROW(db.Transaction([&]() -> bool {
    insert("/c");
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(Count(db, "MyShareFolder"), 0);
  // A Transaction nested inside another commits together with the outer one, giving two rows.
  EXPECT_TRUE(db.Transaction([&] { return insert("/a") && db.Transaction([&] { return insert("/b"); }); }));
  EXPECT_EQ(Count(db, "MyShareFolder"), 2);
}

// Reads of a file larger than what one read takes ahead see every change:
// the connection's own updates and those another connection commits between
// two passes, in every part of the file.
TEST(ClientDatabaseTest, PassesOverABigTableSeeEveryLaterWrite) {
  testing::TempDir dir;
  const fs::path file = ClientDatabasePath(dir.path());
  ClientDatabase reader;
  // A second connection on the same file, whose commits the reader must see.
  ClientDatabase writer;
  ASSERT_TRUE(reader.OpenDatabase(file, "pw"));
  ASSERT_TRUE(writer.OpenDatabase(file, "pw"));
  constexpr std::int64_t kRows = 4000;  // some 600 KB: several reads ahead
  // All 4000 inserts commit as one transaction, and a failed insert returns false so the whole
  // batch rolls back.
  ASSERT_TRUE(reader.Transaction([&] {
    for (std::int64_t i = 0; i < kRows; ++i)
      if (!reader.Exec("insert into MyShareFile (FolderName, GUID, FileSize, FileDir, FileType) "
                       "values (?, ?, ?, ?, ?)",
                       {std::string("/music"), "song " + std::to_string(i), i,
                        "/music/a folder name of some length/song " + std::to_string(i) + ".mp3",
                        std::string("MP3")}))
        return false;
    return true;
  }));
  // Every row's size, in row order, as one pass reads them.
  auto sizes = [](ClientDatabase& db) {
    std::vector<std::int64_t> read;
    // QueryColumns reads values by column index through DbColumns.
    EXPECT_TRUE(db.QueryColumns("select FileSize from MyShareFile order by id", {},
                                [&](const DbColumns& row) { read.push_back(row.Int(0)); }));
    return read;
  };
  auto each = [](std::int64_t plus) {
    std::vector<std::int64_t> want;
    for (std::int64_t i = 0; i < kRows; ++i) want.push_back(i + plus);
    return want;
  };
  EXPECT_EQ(sizes(reader), each(0));
  // The writer's commit must show up in the reader's next pass, with every size one higher.
  ASSERT_TRUE(writer.Exec("update MyShareFile set FileSize = FileSize + 1"));
  EXPECT_EQ(sizes(reader), each(1));
  // After the reader's own update, both connections see each size two higher.
  ASSERT_TRUE(reader.Exec("update MyShareFile set FileSize = FileSize + 1"));
  EXPECT_EQ(sizes(reader), each(2));
  EXPECT_EQ(sizes(writer), each(2));
  // Deleting by id removes the upper half, so the reader's next pass holds only the first 2000
  // sizes.
  ASSERT_TRUE(writer.Exec("delete from MyShareFile where id > ?", {kRows / 2}));
  std::vector<std::int64_t> kept = each(2);
  kept.resize(kRows / 2);
  EXPECT_EQ(sizes(reader), kept);
}

// The system SQLite loaded into the same process (as WebEngine's NSS does)
// keeps its own symbols: each library opens its own kind of file.
TEST(ClientDatabaseTest, WorksBesideTheSystemSqliteInOneProcess) {
  // RTLD_GLOBAL puts the system library's symbols into the global namespace that later lookups
  // search.
  void* system = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(system, nullptr) << dlerror();
  using OpenFn = int (*)(const char*, void**);
  using ExecFn = int (*)(void*, const char*, void*, void*, char**);
  using CloseFn = int (*)(void*);
  auto open = reinterpret_cast<OpenFn>(dlsym(system, "sqlite3_open"));
  auto exec = reinterpret_cast<ExecFn>(dlsym(system, "sqlite3_exec"));
  auto close = reinterpret_cast<CloseFn>(dlsym(system, "sqlite3_close"));
  ASSERT_TRUE(open && exec && close);
  // No SQLCipher entry point is visible under a plain SQLite name.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "sqlite3_key"), nullptr);

  testing::TempDir dir;
  ClientDatabase ours;
  ASSERT_TRUE(ours.OpenDatabase(ClientDatabasePath(dir.path()), "pw"));
  void* plain = nullptr;
  // The system library writes its own plain file while ours is open.
  ASSERT_EQ(open((dir / "plain.db").c_str(), &plain), 0);
  ASSERT_EQ(exec(plain, "create table t (x int); insert into t values (1)", nullptr, nullptr,
                 nullptr),
            0);
  ASSERT_TRUE(ours.Exec("insert into MyShareFolder (FolderName) values (?)", {std::string("/a")}));
  close(plain);
  ours.Close();
  // The plain file starts with the standard header while ours holds it nowhere, so each library
  // wrote its own format.
  EXPECT_EQ(testing::ReadFileBytes(dir / "plain.db").rfind("SQLite format 3", 0), 0u);
  EXPECT_EQ(testing::ReadFileBytes(ClientDatabasePath(dir.path())).find("SQLite format 3"),
            std::string::npos);
  // Reopening finds the row that was written beside the system library.
  ASSERT_TRUE(ours.OpenDatabase(ClientDatabasePath(dir.path()), "pw"));
  EXPECT_EQ(Count(ours, "MyShareFolder"), 1);
  dlclose(system);
}

// A writer killed at random moments inside its transactions of 100 rows never
// leaves a file that fails to open or holds part of a transaction.
TEST(ClientDatabaseTest, KillDuringSavesLeavesWholeTransactions) {
  testing::TempDir dir;
  const fs::path file = ClientDatabasePath(dir.path());
  // Six rounds, each killing a new writer 70 ms later than the last, starting at 150 ms.
  for (int round = 0; round < 6; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ClientDatabase db;
      // Exit code 3 marks a failed open, which the parent sees as a normal exit rather than a
      // signal.
      if (!db.OpenDatabase(file, "pw")) _exit(3);
      // Commits 100-row transactions without end until it is killed.
      for (;;) {
        db.Transaction([&] {
          for (int i = 0; i < 100; ++i)
            db.Exec("insert into MyShareFile (FolderName, FileDir) values (?, ?)",
                    {std::string("/f"), std::string(200, 'x')});
          return true;
        });
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + 70 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer could not open the file";
    ClientDatabase db;
    ASSERT_TRUE(db.OpenDatabase(file, "pw")) << db.LastError();
    std::string check;
    // integrity_check returns the single row "ok" for a sound file.
    db.Query("pragma integrity_check", {}, [&](const DbRow& row) { check = DbText(row[0]); });
    EXPECT_EQ(check, "ok");
    // Every committed transaction adds exactly 100 rows, so a count that is not a multiple of 100
    // would mean a partly saved transaction.
    EXPECT_EQ(Count(db, "MyShareFile") % 100, 0);
  }
}

}  // namespace
}  // namespace corvane::share
