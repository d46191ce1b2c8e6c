// Drives a chat window's history pages the way the window does, so the lab can
// kill it with SIGKILL in the middle of a save:
//   lab_history_writer write FOLDER ACCOUNT FRIEND FIRST
//     prepares the buffer from the last page, then appends messages FIRST,
//     FIRST+1, ... and saves after each one, printing "saved N" once message
//     N is on disk; runs until killed.
//   lab_history_writer check FOLDER ACCOUNT FRIEND LAST
//     reads every page; exit 0 when each one reads and messages 1..LAST
//     appear in order (a message saved but killed before its "saved" line
//     is written again by the next run, so it may appear twice).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "contacts/chat_history_page.h"
#include "contacts/history_store.h"

namespace {

using corvane::contacts::TChatHistoryPage;
using corvane::contacts::THistoryStore;

std::string Message(long n) { return "<p>message " + std::to_string(n) + "</p>"; }

int Write(const THistoryStore& store, long first) {
  const TChatHistoryPage pages(store);
  std::string buffer = pages.Prepare();
  for (long n = first;; ++n) {
    // A longer message now and then fills pages sooner, so page changes get killed too.
    buffer += Message(n) + std::string(static_cast<std::size_t>(n % 7) * 300, 'x');
    if (pages.Save(buffer)) buffer.clear();
    std::printf("saved %ld\n", n);
    std::fflush(stdout);
  }
}

int Check(const THistoryStore& store, long last) {
  const int count = store.PageCount();
  std::string all;
  for (int page = 0; page < count; ++page) {
    const auto body = store.Read(page);
    if (!body) {
      std::printf("page %d does not read\n", page);
      return 1;
    }
    all += *body;
  }
  std::size_t at = 0;
  for (long n = 1; n <= last; ++n) {
    const std::string wanted = Message(n);
    const std::size_t found = all.find(wanted, at);
    if (found == std::string::npos) {
      std::printf("message %ld is missing\n", n);
      return 1;
    }
    at = found + wanted.size();
  }
  std::printf("%d pages, messages 1..%ld in order\n", count, last);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: lab_history_writer write|check FOLDER ACCOUNT FRIEND N\n");
    return 2;
  }
  const std::string verb = argv[1];
  const THistoryStore store(argv[2], argv[3], argv[4]);
  const long n = std::strtol(argv[5], nullptr, 10);
  if (verb == "write") return Write(store, n);
  if (verb == "check") return Check(store, n);
  return 2;
}
