#pragma once
// TClientCommandDM: the command data module. It owns the client's UDP dialog
// transport and gives the rest of the program one set of request operations
// (where a request goes, with or without waiting, retries). Every incoming
// dialog message passes through it: peer transfer messages (codes 28, 35, 36,
// 37) and raw data datagrams go to the transfer component's hooks, everything
// else to DispatchCommand, which looks the code up in a table of handlers that
// the owning subsystems register, and turns the handler's result into the
// reply record (144 or 145 followed by the handler's fields).
//
// Threads: handlers and hooks run on the transport's worker threads, up to
// WorkEventThd at a time, in no fixed order. Handlers, hooks, endpoints and
// session values may be set and changed from any thread at any time.
//
// Blocking: every request operation that waits (DirectRequest with wait,
// ServerRequest*, UserRequest*) blocks the calling thread for up to about
// 4.75 s per attempt (19 s with retries). Never call them on the UI thread: the
// UI layer runs them in a background task and continues when it finishes.

#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "net/client_session.h"
#include "net/command_record.h"
#include "net/peer_address.h"
#include "net/server_endpoints.h"
#include "net/xtcp_udp.h"

namespace corvane::net {

struct ClientCommandConfig {
  int local_port = TXTcpUDP::kDefaultPort;  // the local port setting; 0 binds any free port
  std::string server_option;                // "CVServer1": host or host:port
  int workers = TXTcpUDP::kDefaultWorkers;
  int wait_reply_ms = TXTcpUDP::kDefaultWaitReplyMs;
};

// What DispatchCommand decided: whether to answer, and the answer.
struct DispatchOutcome {
  bool auto_reply = true;
  Bytes reply;  // 144 or 145 as 4 bytes, then the handler's fields
};

class TClientCommandDM {
 public:
  // Runs one command; true answers 144, false 145. It may add reply fields to
  // command.reply and clear command.auto_reply to send no answer. Throwing
  // answers 145.
  using Handler = std::function<bool(TSocketTransmitParams& command)>;
  // A peer transfer message (codes 28, 35, 36, 37); the hook answers by setting
  // auto_reply and return_text, like a transport event.
  using TransferMessageHook =
      std::function<void(const Bytes& alsh, const Bytes& msg, Bytes& return_text, bool& auto_reply,
                         const TMySocketHandle& sender)>;
  // A raw data datagram (kind "1"), whole. Runs on the transport's receive
  // thread: it must return promptly and never wait for a reply.
  using TransferDataHook = std::function<void(const Bytes& data, const TMySocketHandle& sender)>;

  // Relay through the message server: code 20 with the inner record.
  static constexpr std::int32_t kRelayCode = 20;
  static constexpr std::int32_t kRelayFromTag = 82;
  static constexpr std::int32_t kRelayToTag = 83;
  static constexpr std::int32_t kRelayRecordTag = 84;

  explicit TClientCommandDM(ClientCommandConfig config);
  ~TClientCommandDM();  // Close
  TClientCommandDM(const TClientCommandDM&) = delete;
  TClientCommandDM& operator=(const TClientCommandDM&) = delete;

  // Binds the socket on the configured port or the next free one above it and
  // starts the workers. Throws std::runtime_error when no port can be bound.
  void Open();
  // Stops receiving and waits for running handlers.
  void Close();
  // The port in use after Open (to write back to the local port setting).
  int Port() const { return transport_.Port(); }

  TXTcpUDP& Transport() { return transport_; }
  ServerEndpoints& Servers() { return servers_; }
  ClientSession& Session() { return session_; }

  // Sets the own account and makes it the prefix of every later serial, so
  // replies to our dialogs can be told from other commands.
  void SetOwnAccount(std::string_view account);

  // One handler per code; a later registration replaces the earlier one.
  void RegisterHandler(std::int32_t code, Handler handler);
  void UnregisterHandler(std::int32_t code);
  // Unset hooks mean: transfer messages get no answer, data datagrams are dropped.
  void SetTransferMessageHook(TransferMessageHook hook);
  void SetTransferDataHook(TransferDataHook hook);

  // --- Request operations (see Blocking above) ---

  // Sends without waiting; the dialog is registered, so a reply still reaches
  // the dispatcher, where its status code finds no handler.
  void SendCommand(std::string_view host, int port, std::string_view record, bool encipher);
  // One request; timeout_ms 0 is the default time-out, an empty alsh takes a
  // new serial. Returns the reply, or empty without wait or on time-out.
  Bytes DirectRequest(std::string_view host, int port, std::string_view record, int timeout_ms,
                      bool encipher, std::string_view alsh, bool wait);
  // To the main server, up to 4 attempts under one serial.
  Bytes ServerRequest(std::string_view record, bool encipher);
  bool ServerRequestOk(std::string_view record, bool encipher);
  // One request to the main server. With a reply: its 4 raw status bytes,
  // then its field bodies. Empty when no reply came (always without wait).
  FieldList ServerRequestList(std::string_view record, bool wait, bool encipher);
  // To one user: the server record waits for the main server; a direct user
  // waits for its public address; anyone else gets the record relayed through
  // the message server (code 20: 82 own account, 83 the user's account, 84 the
  // record), unenciphered and without waiting, so the reply is empty.
  Bytes UserRequest(const PeerAddress& user, std::string_view record, std::string_view alsh,
                    bool encipher);
  // UserRequest up to 4 times under one serial, stopping at the first reply or
  // when the program is ending. A relayed record is sent once: the relay gives
  // no reply to wait for, and sending it again would deliver it again.
  Bytes UserRequestWithRetry(const PeerAddress& user, std::string_view record, bool encipher);
  bool UserRequestOk(const PeerAddress& user, std::string_view record, bool encipher);

  // --- Incoming commands ---

  // Runs one received command. binding is the sender; none for a command
  // delivered inside a heartbeat reply. Before login every command is answered
  // 145 and no handler runs. A sender that may not issue the command (see
  // command_source_rule.h) gets no answer and causes nothing. A code without a
  // handler gets no answer.
  DispatchOutcome DispatchCommand(std::string_view alsh, std::string_view msg,
                                  const std::optional<TMySocketHandle>& binding);
  // Commands queued at the server, as the heartbeat reply's tag 122 carries
  // them: a run of fields, each body a command record (its tag the code, its
  // value the fields). Each is dispatched in order with no sender; answers are
  // discarded. Called by the heartbeat thread.
  void DispatchQueued(std::string_view queued);

 private:
  void OnExecAStrCMD(const Bytes& alsh, const Bytes& msg, const TMySocketHandle& binding,
                     bool& auto_reply, Bytes& return_text);
  void OnExecReceiData(const Bytes& data, const TMySocketHandle& binding);
  bool IsAnswerToOurAnswer(const TSocketTransmitParams& command) const;

  TXTcpUDP transport_;
  ServerEndpoints servers_;
  ClientSession session_;

  mutable std::shared_mutex table_lock_;  // handlers_ and both hooks
  std::unordered_map<std::int32_t, Handler> handlers_;
  TransferMessageHook transfer_message_hook_;
  TransferDataHook transfer_data_hook_;
};

}  // namespace corvane::net
