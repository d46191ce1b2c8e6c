#pragma once
// The block writer (TWriteFileAdm): one per program. Block arrivals run on the
// transport's receiving threads and never touch the disk; they queue a copy of
// the block here and one writer thread applies the queue in order every 20 ms.
// The copies go into one growing buffer, and a block that continues the one
// queued just before it in the same file joins it, so blocks arriving in order
// cost no allocation each and reach the disk in one write per run.
// Each registered temporary file stays open (read/write) until Close, so a
// download costs one open and one close however many blocks it has.
//
// Paths are matched without regard to the case of ASCII letters, as a download's
// temporary file is named. A write for a path that is not registered beeps (the
// hook) and is dropped; a failed write is swallowed (the block stays marked as
// received by its download, and the finished file's digest catches the damage).
//
// Thread ownership: the writer thread (one step below normal priority) is
// started by the constructor and joined by the destructor (queued writes are
// applied first). Every public member may
// be called from any thread.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace corvane::share {

class TWriteFileAdm {
 public:
  struct Hooks {
    std::function<void()> beep;  // a write for a path that is not registered
    // Texts of caught failures ("Error 0033:" and the message); free to discard.
    std::function<void(const std::string& text)> diagnostic;
  };

  static constexpr int kPeriodMs = 20;

  TWriteFileAdm();
  explicit TWriteFileAdm(Hooks hooks);
  ~TWriteFileAdm();
  TWriteFileAdm(const TWriteFileAdm&) = delete;
  TWriteFileAdm& operator=(const TWriteFileAdm&) = delete;

  // Creates the folder and an empty file when missing, opens the file for
  // reading and writing, cuts it to `size` bytes when it is longer and
  // reserves the disk space of `size` bytes (the length stays). A path
  // already registered is not opened again (true). False when the file cannot
  // be created or opened, or the disk has no room for it.
  bool Register(const std::filesystem::path& path, std::uint64_t size);
  bool IsRegistered(const std::filesystem::path& path) const;

  // Queues a copy of `bytes` for `offset` of `path`; returns at once.
  void QueueWrite(const std::filesystem::path& path, std::span<const char> bytes,
                  std::uint64_t offset);

  // Applies every queued write for `path`, then closes the file and forgets
  // it. Nothing happens for a path that is not registered.
  void Close(const std::filesystem::path& path);

  // Applies every queued write now and flushes the open files to the disk, so
  // blocks recorded as received before this call are on the disk after it
  // (call it before saving the download list).
  void Flush();

 private:
  // A run of bytes for one file, kept in the queue's buffer.
  struct Write {
    std::string key;  // the path with ASCII letters lower-cased
    std::uint64_t offset = 0;
    std::size_t start = 0;   // in the buffer
    std::size_t length = 0;
    std::size_t first = 0;   // length of the run's first block: the pattern for a gap
  };
  struct Queue {
    std::vector<Write> writes;
    std::vector<char> bytes;
  };
  struct OpenFile {
    int fd = -1;
    std::uint64_t end = 0;  // current file length, kept so a gap is seen without a stat
  };

  static std::string Key(const std::filesystem::path& path);
  static bool Reserve(int fd, std::uint64_t size);

  void Run(std::stop_token stop);
  // Takes the whole queue; writes of one batch keep their order.
  Queue TakeQueue();
  // Callers hold files_mutex_.
  void Apply(const Queue& queue);
  void WriteAt(OpenFile& file, std::span<const char> bytes, std::size_t first,
               std::uint64_t offset);
  void Report(const std::string& text) const;

  Hooks hooks_;

  std::mutex queue_mutex_;  // guards the three below; held for an append or a swap
  Queue queue_;
  std::string queued_path_;  // the path of the last write queued, as given
  // The buffer the writer thread emptied last, handed back so its capacity is reused.
  std::vector<char> spare_bytes_;

  // Guards files_ and every write to them. The writer thread holds it while it
  // applies a batch, so Close (which also takes it) sees the earlier writes of
  // its path done and applies the later ones itself, in order.
  mutable std::mutex files_mutex_;
  std::unordered_map<std::string, OpenFile> files_;

  std::condition_variable_any wake_;
  std::jthread thread_;  // last: started after every member above exists
};

}  // namespace corvane::share
