#pragma once
// The receive queue between the socket's receive thread and the worker threads.
// The receive thread only appends a copy of each datagram; when the queue already
// holds Capacity() entries the datagram is dropped and counted. Workers block in
// Pop until an entry arrives or the queue is stopped. Thread-safe (the
// receive-queue lock).
//
// Waking: a worker that finds entries takes them one after another without
// sleeping. Push wakes a sleeping worker only for an entry that no worker
// already woken is on its way to take, so a burst never wakes more workers than
// it brought entries, and no entry ever waits while a worker sleeps (a handler
// that blocks, even on a reply that comes through this queue, cannot stall it).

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
  static constexpr std::size_t kDefaultCapacity = 500;

  explicit TDlgInfoGroup(std::size_t capacity = kDefaultCapacity);

  // At least 1; entries already queued beyond a lowered capacity stay.
  void SetCapacity(std::size_t capacity);
  std::size_t Capacity() const;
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
  std::size_t capacity_;
  bool stopped_ = false;
  std::uint64_t dropped_ = 0;
  // Workers inside Pop's wait: sleeping_ not yet woken, plus woken_ that Push
  // woke and that have not yet come out of the wait. A wake-up Push did not
  // cause (spurious, or Stop's) is taken from sleeping_ when woken_ is 0.
  std::size_t sleeping_ = 0;
  std::size_t woken_ = 0;
};

}  // namespace corvane::net
