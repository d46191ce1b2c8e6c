#pragma once
// TXTcpUDP: the one UDP component through which the client exchanges command
// records with the server and with other clients. It numbers every outgoing
// message with a dialog serial (ALSH), splits long payloads into pieces of 1200
// bytes and joins them on arrival, matches replies to waiting requests, lets a
// caller wait for a reply, and raises every incoming message as an event,
// sending back the handler's answer under the same serial. Raw datagrams of
// kinds "1" and "2" pass through untouched to their own events.
//
// Threads: one receive thread copies datagrams into a bounded queue
// (QueueCapacity, 500 unless set; more are dropped and counted); WorkEventThd
// workers, by default one step below normal priority, take them from it
// and raise the events, so handlers run on worker threads, many at a time and in
// no fixed order. With ReceiveOnWorkers set (a server under load) there is no
// queue: the WorkEventThd workers read the socket themselves, a batch of
// datagrams per system call, raise the events of the batch in order and send
// the answers of the whole batch in one system call once it is handled; the
// kernel's receive buffer is then the only queue. With DataOnReceiveThread set, raw datagrams of kind "1" skip
// the queue and OnExecReceiData runs on the receive thread itself: a stream of
// small datagrams then costs no hand-off and no wake-up of a worker each, and
// that handler must neither block nor wait for a reply. Handlers must not touch UI objects, must not call Close, and
// should return promptly: Close waits for them. Sends go out on the calling
// thread (a worker's answer on that worker); a send after Close does nothing.
//
// Replies: a datagram answers a waiting dialog only when it carries the
// dialog's serial AND comes from the IPv4 address and port the request was sent
// to (a host name is resolved once, when the request is made); whoever else
// guesses a serial is an ordinary sender. In client mode a reply that matches
// is delivered to that dialog AND still raised as OnExecAStrCMD like any other
// message; the dispatcher on top tells replies from requests (a serial with our
// own prefix answers one of our dialogs) and must not auto-reply to a reply. In
// table mode (ClientMod false) a matched reply is consumed.
//
// Request and RequestWithRetry block the calling thread for up to about 4.75 s
// (19 s with retries): never call them on the UI thread; run them in a
// background task and continue when it finishes.
//
// Properties and events are set before Open/StartWorkers; everything else may be
// called from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "net/command_record.h"
#include "net/dialog_reply_table.h"
#include "net/dialog_serial.h"
#include "net/dlg_info_group.h"
#include "net/split_assembler.h"
#include "net/udp_dlg_group.h"

namespace corvane::net {

class UdpSocketLoop;

class TXTcpUDP {
 public:
  // An incoming dialog message. Set auto_reply and return_text to answer under
  // the same serial (nothing is sent when return_text stays empty).
  using ExecAStrCMD = std::function<void(const Bytes& alsh, const Bytes& msg,
                                         const TMySocketHandle& binding, bool& auto_reply,
                                         Bytes& return_text)>;
  // An incoming raw datagram, whole (first byte included).
  using ExecData = std::function<void(const Bytes& data, const TMySocketHandle& binding)>;
  // Milliseconds of a monotonic clock: ages of waiting dialogs and of pending
  // split requests are measured with it.
  using MsClock = std::function<std::int64_t()>;

  static constexpr int kDefaultPort = 9000;
  static constexpr int kDefaultWorkers = 50;
  static constexpr int kDefaultWaitReplyMs = 4000;
  static constexpr int kRetries = 4;

  TXTcpUDP();
  explicit TXTcpUDP(MsClock clock);
  ~TXTcpUDP();  // Close
  TXTcpUDP(const TXTcpUDP&) = delete;
  TXTcpUDP& operator=(const TXTcpUDP&) = delete;

  // Local UDP port; after Open, the port in use. 0 binds any free port.
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  // Local address to bind: dotted IPv4 text or a host name; empty (the
  // default) binds every local IPv4 address.
  const std::string& BindAddress() const { return bind_address_; }
  void SetBindAddress(std::string address) { bind_address_ = std::move(address); }
  // When binding fails: try the next port (true) or throw (false).
  bool AutoSearPort() const { return auto_sear_port_; }
  void SetAutoSearPort(bool on) { auto_sear_port_ = on; }
  int WorkEventThd() const { return work_event_thd_; }
  void SetWorkEventThd(int workers) { work_event_thd_ = workers; }
  bool ClientMod() const { return client_mod_; }
  void SetClientMod(bool on);
  // Default time-out of a waiting request; a waiting dialog dies after twice this.
  int WaitReplyTimer() const { return wait_reply_ms_; }
  void SetWaitReplyTimer(int ms) { wait_reply_ms_ = ms; }
  // Received datagrams waiting for a worker; beyond this many new ones are
  // dropped. A busy server raises it to ride out bursts.
  std::size_t QueueCapacity() const { return queue_.Capacity(); }
  void SetQueueCapacity(std::size_t entries) { queue_.SetCapacity(entries); }
  // Workers run one step below normal priority (true, the client's choice, so
  // the interface stays responsive) or at the process's own (a server).
  bool LowerWorkerPriority() const { return lower_worker_priority_; }
  void SetLowerWorkerPriority(bool on) { lower_worker_priority_ = on; }
  // Kind "1" datagrams raised on the receive thread (see Threads above).
  bool DataOnReceiveThread() const { return data_on_receive_thread_; }
  void SetDataOnReceiveThread(bool on) { data_on_receive_thread_ = on; }
  // Workers read the socket themselves (see Threads above); set before Open.
  bool ReceiveOnWorkers() const { return receive_on_workers_; }
  void SetReceiveOnWorkers(bool on) { receive_on_workers_ = on; }

  void SetOnExecAStrCMD(ExecAStrCMD handler) { on_exec_astr_cmd_ = std::move(handler); }
  void SetOnExecReceiData(ExecData handler) { on_exec_recei_data_ = std::move(handler); }
  void SetOnExecTransData(ExecData handler) { on_exec_trans_data_ = std::move(handler); }

  // Binds the socket (see BindAddress and AutoSearPort) and starts receiving
  // (with ReceiveOnWorkers, StartWorkers does).
  // Throws std::runtime_error naming the port, or the address when it cannot
  // be resolved, when it cannot bind.
  void Open();
  // Starts WorkEventThd workers (see LowerWorkerPriority), after Open.
  void StartWorkers();
  // Stops receiving, joins the receive thread and every worker, closes the socket.
  void Close();
  bool IsOpen() const;

  void SetSerialPrefix(std::int32_t prefix) { serial_.SetPrefix(prefix); }
  std::int32_t SerialPrefix() const { return serial_.Prefix(); }
  DialogSerialNumber NewSerial() { return serial_.Next(); }

  // Frames payload under alsh (8 bytes), splitting it when longer than 1200
  // bytes, and sends it. Nothing happens when host, port or payload is empty or
  // the socket is closed; send errors are swallowed.
  void SendDialog(std::string_view host, int port, std::string_view payload,
                  std::string_view alsh, bool encipher);
  // Sends bytes as one datagram, unchanged.
  void SendRaw(std::string_view host, int port, std::string_view bytes);

  // Registers a waiting dialog under alsh (8 bytes; a new serial when empty) and
  // sends payload. With wait, blocks until the reply arrives or the wait window
  // closes and returns the reply payload, or empty text on time-out or an empty
  // reply. The window for a time-out T (0: WaitReplyTimer) is 250 ms plus
  // (T div 250 - 1) x 300 ms: 4750 ms for 4000; below 500 ms it is 250 ms. The
  // caller wakes as soon as the reply lands. Without wait returns empty at once
  // (a reply then only reaches OnExecAStrCMD).
  Bytes Request(std::string_view host, int port, int timeout_ms, bool encipher,
                std::string_view alsh, bool wait, std::string_view payload);
  // Up to kRetries waiting Requests under one serial until a non-empty reply.
  // Empty at once when host or port is empty.
  Bytes RequestWithRetry(std::string_view host, int port, bool encipher, std::string_view alsh,
                         std::string_view payload);

  // Datagrams dropped because the receive queue was full.
  std::uint64_t DroppedDatagrams() const { return queue_.Dropped(); }
  std::size_t WaitingDialogs() const;

 private:
  void Received(std::string_view datagram, const TMySocketHandle& sender);
  void WorkerLoop();
  void Process(std::string_view datagram, const TMySocketHandle& binding);
  // Where a request to host and port goes: the host resolved to dotted IPv4.
  // nullopt when it cannot be sent (closed, unknown host, port out of range).
  std::optional<TMySocketHandle> Destination(std::string_view host, int port) const;
  std::int64_t MaxDialogAgeMs() const { return 2 * static_cast<std::int64_t>(wait_reply_ms_); }

  const MsClock clock_;
  const Bytes datagram_key_;

  std::atomic<int> port_ = kDefaultPort;
  std::string bind_address_;
  bool auto_sear_port_ = true;
  int work_event_thd_ = kDefaultWorkers;
  bool client_mod_ = true;
  bool lower_worker_priority_ = true;
  bool data_on_receive_thread_ = false;
  bool receive_on_workers_ = false;
  Bytes receive_scratch_;  // the receive thread's copy of a kind "1" datagram
  std::atomic<int> wait_reply_ms_ = kDefaultWaitReplyMs;

  ExecAStrCMD on_exec_astr_cmd_;
  ExecData on_exec_recei_data_;
  ExecData on_exec_trans_data_;

  DialogSerial serial_;
  DialogReplyTable replies_;
  std::unique_ptr<TUDPDlgGroup> waiting_;
  SplitAssembler splits_;
  TDlgInfoGroup queue_;

  // Writers (Open, Close) hold it exclusively; senders hold it shared for the
  // whole sendto, so Close cannot free the socket under them.
  mutable std::shared_mutex socket_lock_;
  std::unique_ptr<UdpSocketLoop> socket_;
  std::vector<std::thread> workers_;  // started and joined by the owner's thread
};

}  // namespace corvane::net
