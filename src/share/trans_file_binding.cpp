#include "share/trans_file_binding.h"

namespace corvane::share {

void UseTransport(TTCPTransFile::Events& events, net::TClientCommandDM& dm) {
  net::TXTcpUDP& transport = dm.Transport();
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

void BindTransferHooks(net::TClientCommandDM& dm, TTCPTransFile& transfer) {
  dm.Transport().SetQueueCapacity(kTransferQueueCapacity);
  dm.SetTransferMessageHook([&transfer](const net::Bytes&, const net::Bytes& msg,
                                        net::Bytes& return_text, bool& auto_reply,
                                        const net::TMySocketHandle& sender) {
    const TTCPTransFile::DialogOutcome outcome =
        transfer.HandlePeerDialog(msg, sender.peer_ip, sender.peer_port);
    auto_reply = outcome.handled;
    if (outcome.handled) return_text = net::IntToBytes4(outcome.reply_code);
  });
  dm.SetTransferDataHook([&transfer](const net::Bytes& data, const net::TMySocketHandle& sender) {
    if (!data.empty() && data.front() == kBlockDatagramKind)
      transfer.HandleBlockDatagram(data, sender.peer_ip, sender.peer_port);
  });
}

void UseContactsForPeers(TTCPTransFile::Events& events, TTCPTransFile::Seams& seams,
                         const contacts::TAllGroups& groups) {
  events.on_get_friend_info = [&groups](std::int64_t account) {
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
    return groups.IsKnownPeerAddress(std::to_string(account),
                                     net::TMySocketHandle{host, static_cast<std::uint16_t>(port)});
  };
}

void UseTransferInDispatcher(net::DispatcherHooks& hooks, TTCPTransFile& transfer) {
  hooks.note_traversal_address = [&transfer](const std::string& account, const std::string& ip,
                                             int port) {
    transfer.NoteTraversalAddress(net::ParseNumber(account, 0), ip, port);
  };
  hooks.serve_connect_request = [&transfer](const net::ConnectRequest& request) {
    transfer.ServeConnectRequest(net::ParseNumber(request.requester_account, 0), request.file_id,
                                 request.holder_path, request.requester_port, request.requester_ip,
                                 request.requester_type);
  };
  hooks.expects_traversal_notice = [&transfer](const std::string& account,
                                               const net::TMySocketHandle& from) {
    return transfer.ExpectsNoticeFrom(net::ParseNumber(account, 0), from.peer_ip);
  };
}

void UnbindTransferHooks(net::TClientCommandDM& dm) {
  dm.SetTransferMessageHook({});
  dm.SetTransferDataHook({});
}

}  // namespace corvane::share
