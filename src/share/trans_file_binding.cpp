/*
 * Fills the transfer component's event and seam slots, and the dispatcher's hooks, with lambdas
 * that call the command data module, the contact groups or the component. Every lambda captures
 * its target by reference, so each target must outlive the slot that holds it. BindTransferHooks
 * routes the module's incoming peer dialogs and block datagrams into the component.
 * UnbindTransferHooks replaces both hooks with empty functions so the module stops calling it.
 */
#include "share/trans_file_binding.h"

#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/hex_text_cipher.h"
#include "net/wire_text.h"
#include "share/traversal_records.h"

namespace corvane::share {

void UseTransport(TTCPTransFile::Events& events, net::TClientCommandDM& dm) {
  net::TXTcpUDP& transport = dm.Transport();
  // Arguments are reordered for Request: the timeout moves ahead of the flags, and false is passed
  // in the fourth place on every call.
  events.on_udp_request_dlg = [&transport](const std::string& host, int port,
                                           const std::string& payload, bool wait,
                                           const std::string& alsh, int timeout_ms) {
    return transport.Request(host, port, timeout_ms, false, alsh, wait, payload);
  };
  events.on_udp_send_data = [&transport](const std::string& host, int port,
                                         const std::string& data) {
    transport.SendRaw(host, port, data);
  };
}

void UseServerForHolders(TTCPTransFile::Events& events, net::TClientCommandDM& dm,
                         std::function<std::string()> own_account) {
  // The second string argument is unused; own_account is called on each request, so it reads
  // whichever account is logged in at that moment.
  events.on_get_file_id_info = [&dm, own_account](const std::string& id, const std::string&) {
    const net::HexTextCipher cipher(net::CommandKey());
    net::RecordBuilder record(12);
    // The holders announced the FileID in GBK, as every text travels.
    record.Add(51, cipher.Encipher(own_account()))
        .Add(70, "2")
        .Add(72, net::ToWireText(id))
        .Add(59, "2");
    const net::Bytes reply = dm.ServerRequest(record.View(), true);
    // A failed or non-OK reply gives the component empty text rather than an error.
    if (!net::IsReplyOk(reply)) return std::string();
    net::FieldList fields;
    // The reply's fields start after its first four bytes; only field 133 is read.
    net::SplitFields(std::string_view(reply).substr(4), fields);
    return net::FindFieldText(fields, 133);
  };
  events.on_tell_con_me = [&dm, own_account](const std::string& id, const std::string& send_dir,
                                             std::int64_t holder) {
    // The main endpoint is read on each call, so a change of servers between calls is followed.
    // The own address is sent as empty text, and the account text goes through ParseNumber with 0
    // as the fallback.
    const net::Endpoint server = dm.Servers().Main();
    dm.SendCommand(server.host, server.port,
                   BuildConnectRequest(net::ParseNumber(own_account(), 0), "", dm.Port(), holder,
                                       id, send_dir, dm.Session().NatType()),
                   false);
  };
}

void BindTransferHooks(net::TClientCommandDM& dm, TTCPTransFile& transfer) {
  // The queue is widened before the hooks are set, so the first batch of block datagrams already
  // has room.
  dm.Transport().SetQueueCapacity(kTransferQueueCapacity);
  dm.SetTransferMessageHook([&transfer](const net::Bytes&, const net::Bytes& msg,
                                        net::Bytes& return_text, bool& auto_reply,
                                        const net::TMySocketHandle& sender) {
    const TTCPTransFile::DialogOutcome outcome =
        transfer.HandlePeerDialog(msg, sender.peer_ip, sender.peer_port);
    // auto_reply mirrors handled, and return_text is written only when the component handled the
    // dialog; otherwise it is left as the module passed it.
    auto_reply = outcome.handled;
    if (outcome.handled) return_text = net::IntToBytes4(outcome.reply_code);
  });
  dm.SetTransferDataHook([&transfer](const net::Bytes& data, const net::TMySocketHandle& sender) {
    // The emptiness check comes first so front() is never read on an empty datagram; datagrams of
    // any other first byte are dropped here.
    if (!data.empty() && data.front() == kBlockDatagramKind)
      transfer.HandleBlockDatagram(data, sender.peer_ip, sender.peer_port);
  });
}

void UseContactsForPeers(TTCPTransFile::Events& events, TTCPTransFile::Seams& seams,
                         const contacts::TAllGroups& groups) {
  events.on_get_friend_info = [&groups](std::int64_t account) {
    // A failed lookup returns the default FriendInfo, whose empty ip marks the peer as unknown.
    TTCPTransFile::FriendInfo info;
    if (const auto peer = groups.GetPeerAddress(std::to_string(account))) {
      info.ip = peer->ip;
      info.port = peer->port;
      info.nat_type = peer->nat_type;
      info.same_lan = peer->same_lan;
    }
    return info;
  };
  seams.is_known_peer = [&groups](std::int64_t account, const std::string& host, int port) {
    // The port is narrowed to 16 bits, so a value outside 0..65535 wraps before the comparison.
    return groups.IsKnownPeerAddress(std::to_string(account),
                                     net::TMySocketHandle{host, static_cast<std::uint16_t>(port)});
  };
}

void UseTransferInDispatcher(net::DispatcherHooks& hooks, TTCPTransFile& transfer) {
  hooks.note_traversal_address = [&transfer](const std::string& account, const std::string& ip,
                                             int port) {
    // The dispatcher's account text becomes a number with 0 as the ParseNumber fallback.
    transfer.NoteTraversalAddress(net::ParseNumber(account, 0), ip, port);
  };
  hooks.serve_connect_request = [&transfer](const net::ConnectRequest& request) {
    transfer.ServeConnectRequest(net::ParseNumber(request.requester_account, 0), request.file_id,
                                 request.holder_path, request.requester_port, request.requester_ip,
                                 request.requester_type);
  };
  hooks.expects_traversal_notice = [&transfer](const std::string& account,
                                               const net::TMySocketHandle& from) {
    // Only the sender's IP is compared; its port is not passed on.
    return transfer.ExpectsNoticeFrom(net::ParseNumber(account, 0), from.peer_ip);
  };
}

void UnbindTransferHooks(net::TClientCommandDM& dm) {
  // Empty functions clear both hooks; this must run before the component is destroyed, since the
  // installed lambdas hold a reference to it.
  dm.SetTransferMessageHook({});
  dm.SetTransferDataHook({});
}

}  // namespace corvane::share
