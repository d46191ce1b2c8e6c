// Keyword search of the real corvane-server over a large shared-file index,
// against the same query on the raw full-text index, in one run.
//
// Fills the server's shared-file store directly with --files entries (about
// two thirds distinct files, every other one held twice) held by --holders
// accounts, starts the server, logs every holder in (only online holders are
// offered), then for each keyword alternates a search through the server
// (code 12, kind 1, enciphered, one waiting request from a logged-in
// account, reply parsed) with the raw match on the store's file (a reader of
// its own: the first page of FileIDs, as the server asks for it). The same
// request also goes to the server's file service built in this process over
// the same files (the handler alone, without UDP and the scheduling of two
// processes). Prints p50/p95 of the three per keyword and over all.
//
//   load_server_search [--files N] [--holders A] [--queries Q] [--server PATH]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "integration/server_process.h"
#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"
#include "net/xtcp_udp.h"
#include "password_hasher.h"
#include "search_words.h"
#include "share_commands.h"
#include "sqlite_server_store.h"
#include "sqlite_shared_file_store.h"
#include "server_context.h"
#include "session_table.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

struct Options {
  // Defaults used when main gets no matching --files, --holders, --queries or --server pair.
  std::int64_t files = 1'000'000;
  int holders = 50;
  int queries = 200;
  std::string server = CORVANE_SERVER_BINARY;
};

const char* const kArtists[] = {"周杰伦", "王菲", "陈奕迅", "孙燕姿", "林俊杰", "邓丽君", "张学友",
                                "刘德华", "梁静茹", "蔡依林", "五月天", "莫文蔚", "Beyond", "Taylor",
                                "Adele", "Coldplay"};
const char* const kWords[] = {"青花瓷", "月亮", "爱", "晴天", "夜曲", "稻香", "红豆", "心", "雨",
                              "风", "海", "梦", "love", "moon", "night", "rain", "heart", "live",
                              "remix", "版", "现场", "伴奏", "时光", "星空"};

// kArtists has 16 entries and kWords has 24. Key k picks artist k%16, first word (k/16)%24 and
// second word (k/384)%24, then appends k. For k=17 that is kArtists[1] "-" kWords[1] kWords[0] "
// 17.mp3". Because k is appended, every name is distinct.
std::string NameOf(std::int64_t k) {
  const std::size_t artists = std::size(kArtists), words = std::size(kWords);
  return std::string(kArtists[k % artists]) + "-" + kWords[(k / artists) % words] +
         kWords[(k / artists / words) % words] + " " + std::to_string(k) + ".mp3";
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The vector is taken by value, so sorting leaves the caller's samples untouched. The index is
// floor(p*n), capped at n-1: for n=200, p=0.95 picks element 190 and p=0.5 picks element 100. An
// empty vector yields 0.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Each even k goes to two holders and each odd k to one, so about three entries come from every
// two distinct files. For --files 1,000,000 this gives distinct=666,666 and 333,333×2 + 333,333 =
// 999,999 entries. With one holder, both copies of an even k go to the same account.
void Fill(const std::filesystem::path& file, const Options& o, const std::vector<std::int64_t>& accounts) {
  server::SqliteSharedFileStore store(file);
  const std::int64_t distinct = o.files * 2 / 3;
  std::vector<std::vector<server::SharedFile>> batches(accounts.size());
  std::int64_t entries = 0;
  // Each holder's batch is added to the store and cleared, which keeps memory to at most 10,000
  // pending files per holder.
  const auto flush = [&](std::size_t a) {
    store.Add(accounts[a], batches[a], SIZE_MAX);
    batches[a].clear();
  };
  for (std::int64_t k = 0; k < distinct && entries < o.files; ++k) {
    server::SharedFile f;
    f.name = net::ToWireText(NameOf(k));
    f.name_lower = server::LowerWire(f.name);
    // Sizes run from 1,000,000 to 9,999,999. For example, k=5 gives 1,000,005.
    f.size = 1'000'000 + k % 9'000'000;
    // The id is the lowered name, a '\x03' separator, then the size in decimal. Distinct names
    // make distinct ids.
    f.file_id = f.name_lower + '\x03' + std::to_string(f.size);
    // The first holder is chosen round-robin by k, and the second holder of an even k is the next
    // account.
    const std::size_t first = static_cast<std::size_t>(k) % accounts.size();
    for (std::size_t a : {first, (first + 1) % accounts.size()}) {
      batches[a].push_back(f);
      ++entries;
      if (batches[a].size() >= 10000) flush(a);
      // Odd k stops after one holder. Reaching --files stops both the inner loop and the outer
      // loop.
      if (k % 2 != 0 || entries >= o.files) break;
    }
  }
  // Every holder is flushed, including ones whose batch is empty.
  for (std::size_t a = 0; a < accounts.size(); ++a) flush(a);
  std::printf("indexed entries    %lld\n", static_cast<long long>(store.Count()));
}

// The server's file service in this process, over the same store files, with
// every holder online: what a keyword request costs the server without the
// network and the scheduler between two processes.
class InProcessService {
 public:
  // The initializer list relies on the order of declaration: settings_ comes before hasher_, which
  // reads settings_.pwhash, the three transports come before pushes_, and ctx_ comes after every
  // member it references. Both clocks return 0.
  InProcessService(const std::filesystem::path& data, const std::vector<std::int64_t>& accounts)
      : store_(data / "corvane-server.db"),
        files_(data / "corvane-shares.db"),
        hasher_(settings_.pwhash),
        pushes_(main_, message_, probe_, [] { return std::int64_t{0}; }),
        ctx_{settings_, store_, sessions_, hasher_, pushes_, codes_, [] { return std::int64_t{0}; },
             [] { return std::int64_t{0}; }},
        service_(ctx_, files_) {
    for (std::size_t i = 0; i < accounts.size(); ++i) {
      server::Session session;
      session.row.account = accounts[i];
      session.row.ip = "127.0.0.1";
      session.row.port = 20000 + static_cast<int>(i);
      session.password_proof = hasher_.SessionProof("pw");
      sessions_.Put(session);
    }
    // The sender matches holder 0's session at port 20000, the account the request names in field
    // 51.
    sender_.peer_ip = "127.0.0.1";
    sender_.peer_port = 20000;
  }
  // The reply to one request from the first holder.
  net::Bytes Ask(const net::Bytes& record) {
    const net::TSocketTransmitParams command({}, record);
    // The request is handed straight to FileService as a main-endpoint request with time 0, with
    // no UDP in between.
    return service_.FileService({server::Endpoint::kMain, command, sender_, "127.0.0.1:20000", 0});
  }

 private:
  server::ServerSettings settings_;
  server::SqliteServerStore store_;
  server::SqliteSharedFileStore files_;
  server::SessionTable sessions_;
  server::PasswordHasher hasher_;
  net::TXTcpUDP main_, message_, probe_;
  server::PushSender pushes_;
  server::VerificationCodes codes_;
  server::ServerContext ctx_;
  server::ShareCommands service_;
  net::TMySocketHandle sender_;
};

// A logged-in account on its own UDP port.
std::unique_ptr<net::TXTcpUDP> LogIn(std::int64_t account, int main_port) {
  auto transport = std::make_unique<net::TXTcpUDP>();
  // Port 0 leaves the choice of port to the system; the login then reports the port actually bound
  // as field 54.
  transport->SetPort(0);
  transport->SetWorkEventThd(1);
  // Every command the server pushes to this account is answered with OK.
  transport->SetOnExecAStrCMD([](const net::Bytes&, const net::Bytes&, const net::TMySocketHandle&,
                                 bool& auto_reply, net::Bytes& text) {
    auto_reply = true;
    text = net::RecordBuilder(net::kReplyOk).Take();
  });
  transport->Open();
  transport->StartWorkers();
  const std::string key = net::CommandKey();
  // Fields 51 and 52 carry the account and the password hex-enciphered with the command key. Field
  // 194 "0" keeps the server from starting NAT detection for this login.
  const net::Bytes login = net::RecordBuilder(1)
                               .Add(51, net::HexEncipher(std::to_string(account), key))
                               .Add(52, net::HexEncipher("pw", key))
                               .Add(53, "127.0.0.1").Add(125, "0")
                               .AddNumber(54, transport->Port())
                               .Add(55, "1").Add(194, "0").Add(90, "1002").Take();
  // The request waits up to 5000 ms. Any reply other than OK yields nullptr, and main then exits
  // with 3.
  if (!net::IsReplyOk(transport->Request("127.0.0.1", main_port, 5000, true, {}, true, login)))
    return nullptr;
  transport->SetSerialPrefix(static_cast<std::int32_t>(account));
  return transport;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Options come in flag/value pairs. A lone trailing argument is ignored, an unknown flag prints
  // usage and exits with 2, and a non-numeric count makes stoll or stoi throw.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string word = argv[i];
    if (word == "--files") o.files = std::stoll(argv[i + 1]);
    else if (word == "--holders") o.holders = std::stoi(argv[i + 1]);
    else if (word == "--queries") o.queries = std::stoi(argv[i + 1]);
    else if (word == "--server") o.server = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: load_server_search [--files N] [--holders A] [--queries Q] [--server PATH]\n");
      return 2;
    }
  }
  corvane::testing::ServerProcess server({"--rate", "100000", "--burst", "100000"}, o.server);
  std::vector<std::int64_t> accounts;
  {
    server::SqliteServerStore store(server.DataDir() / "corvane-server.db");
    const server::PasswordHasher hasher(server::PwhashCost{1, 8192});
    for (int i = 0; i < o.holders; ++i) {
      server::NewAccount account;
      account.password_hash = hasher.Hash("pw");
      account.profile.nick = "bench";
      accounts.push_back(store.Register(account)->account);
    }
  }
  const auto fill_start = Clock::now();
  // The share store is filled before Start, so the server opens an already filled index.
  Fill(server.DataDir() / "corvane-shares.db", o, accounts);
  std::printf("filled in          %.1f s\n", Ms(Clock::now() - fill_start) / 1000);
  if (!server.Start()) {
    std::fprintf(stderr, "load_server_search: the server did not start\n");
    return 3;
  }
  std::vector<std::unique_ptr<net::TXTcpUDP>> online;
  for (std::int64_t account : accounts) {
    online.push_back(LogIn(account, server.MainPort()));
    if (!online.back()) {
      std::fprintf(stderr, "load_server_search: account %lld did not log in\n", static_cast<long long>(account));
      return 3;
    }
  }
  // Holder 0 does all the searching. Its enciphered account is computed once, outside the timed
  // loop.
  net::TXTcpUDP& searcher = *online.front();
  const std::string searcher_account = net::HexEncipher(std::to_string(accounts.front()), net::CommandKey());

  sqlite3* raw = nullptr;
  // A separate read-only connection to the same share file gives the raw baseline its own reader.
  if (sqlite3_open_v2((server.DataDir() / "corvane-shares.db").c_str(), &raw, SQLITE_OPEN_READONLY,
                      nullptr) != SQLITE_OK)
    return 3;
  sqlite3_stmt* match = nullptr;
  // The full-text table search_words is joined to search_files on rowid, and the number of matches
  // returned is bound as the second parameter.
  sqlite3_prepare_v2(raw,
                     "SELECT f.file_id FROM search_words JOIN search_files f ON f.id = search_words.rowid "
                     "WHERE search_words MATCH ? LIMIT ?",
                     -1, &match, nullptr);

  const char* const keywords[] = {"青花", "爱", "周杰伦-晴天", "moon", "love night", "现场版", "12345",
                                  "梁静茹-雨心"};
  // The in-process service is built only after the fill, so it reads the same indexed files as the
  // server.
  InProcessService in_process(server.DataDir(), accounts);
  std::vector<double> all_server, all_handler, all_raw;
  std::printf("%-14s %7s %8s %8s %8s %8s %8s %8s\n", "keyword", "results", "srv p50", "srv p95",
              "hdl p50", "hdl p95", "raw p50", "raw p95");
  for (const char* keyword : keywords) {
    const std::string wire = net::ToWireText(keyword);
    // The MATCH expression is derived the way the keyword is lowered in wire text, turned back
    // into text, then passed through MatchExpression.
    const std::string expression = server::MatchExpression(net::FromWireText(server::LowerWire(wire)));
    // The request is built once per keyword, and the same bytes go to both the server and the
    // in-process handler. Field 52 here is the plain "pw", not enciphered.
    const net::Bytes request = net::RecordBuilder(12)
                                   .Add(51, searcher_account).Add(52, "pw").Add(69, "100")
                                   .Add(70, "2").Add(72, wire).Add(59, "1").Add(73, "5").Take();
    std::vector<double> server_ms, handler_ms, raw_ms;
    std::size_t results = 0;
    for (int q = 0; q < o.queries; ++q) {
      auto start = Clock::now();
      // The server's time includes reading field 133 from the reply.
      const net::Bytes reply = searcher.Request("127.0.0.1", server.MainPort(), 5000, true, {}, true, request);
      const std::string found = net::TSocketTransmitParams({}, reply).Text(133);
      server_ms.push_back(Ms(Clock::now() - start));
      // Validity is checked after the timing, so a failed reply is still recorded before the exit.
      if (!net::IsReplyOk(reply)) {
        std::fprintf(stderr, "load_server_search: no answer to \"%s\"\n", keyword);
        return 3;
      }
      // The result count is the number of tab characters in field 133, the same measure the
      // handler's answer is compared by.
      results = static_cast<std::size_t>(std::count(found.begin(), found.end(), '\t'));

      start = Clock::now();
      const net::Bytes answer = in_process.Ask(request);
      handler_ms.push_back(Ms(Clock::now() - start));
      const std::string handled = net::TSocketTransmitParams({}, answer).Text(133);
      // Only the counts of tabs are compared, not the listed files.
      if (std::count(handled.begin(), handled.end(), '\t') != std::count(found.begin(), found.end(), '\t')) {
        std::fprintf(stderr, "load_server_search: the two answers to \"%s\" differ\n", keyword);
        return 3;
      }

      start = Clock::now();
      // The statement is reset before new values are bound. SQLITE_TRANSIENT makes SQLite copy the
      // expression.
      sqlite3_reset(match);
      sqlite3_bind_text(match, 1, expression.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(match, 2, static_cast<sqlite3_int64>(server::ShareCommands::kMaxResults));
      std::vector<std::string> ids;
      // Ids are read as blobs with their byte length, so the '\x03' separator survives, and
      // building the vector counts toward the raw time.
      while (sqlite3_step(match) == SQLITE_ROW)
        ids.emplace_back(static_cast<const char*>(sqlite3_column_blob(match, 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(match, 0)));
      raw_ms.push_back(Ms(Clock::now() - start));
    }
    std::printf("%-14s %7zu %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f\n", keyword, results,
                Percentile(server_ms, 0.5), Percentile(server_ms, 0.95), Percentile(handler_ms, 0.5),
                Percentile(handler_ms, 0.95), Percentile(raw_ms, 0.5), Percentile(raw_ms, 0.95));
    // Every sample is pooled, so the "all" row weights each keyword by its --queries samples.
    all_server.insert(all_server.end(), server_ms.begin(), server_ms.end());
    all_handler.insert(all_handler.end(), handler_ms.begin(), handler_ms.end());
    all_raw.insert(all_raw.end(), raw_ms.begin(), raw_ms.end());
  }
  std::printf("%-14s %7s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f\n", "all", "", Percentile(all_server, 0.5),
              Percentile(all_server, 0.95), Percentile(all_handler, 0.5), Percentile(all_handler, 0.95),
              Percentile(all_raw, 0.5), Percentile(all_raw, 0.95));
  // These are differences between two p95 values, not the p95 of the per-query differences.
  std::printf("p95 over the raw query: through the server %.3f ms, its handler %.3f ms\n",
              Percentile(all_server, 0.95) - Percentile(all_raw, 0.95),
              Percentile(all_handler, 0.95) - Percentile(all_raw, 0.95));
  // The statement is finalized before the connection that owns it is closed.
  sqlite3_finalize(match);
  sqlite3_close(raw);
  return 0;
}
