#pragma once
// The receive queue between the socket's receive thread and the worker threads.
// The receive thread only appends a copy of each datagram; when the queue already
// holds kCapacity entries the datagram is dropped and counted. Workers block in
// Pop until an entry arrives or the queue is stopped. Thread-safe (the
// receive-queue lock).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "net/command_record.h"

namespace corvane::net {

struct TADlgInfo {
  Bytes data;  // the whole datagram
  TMySocketHandle binding;
};

class TDlgInfoGroup {
 public:
  static constexpr std::size_t kCapacity = 500;

  // False when the datagram was dropped (queue full or stopped).
  bool Push(TADlgInfo info);
  // The oldest entry; nullopt once Stop was called.
  std::optional<TADlgInfo> Pop();
  // Wakes every Pop with nullopt and discards the entries left.
  void Stop();
  // Accepts entries again after Stop.
  void Restart();
  std::uint64_t Dropped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<TADlgInfo> entries_;
  bool stopped_ = false;
  std::uint64_t dropped_ = 0;
};

}  // namespace corvane::net
