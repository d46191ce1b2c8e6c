#include "cli_transfer_link.h"

#include <filesystem>

#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/hex_text_cipher.h"
#include "platform/paths.h"
#include "share/trans_file_binding.h"
#include "share/traversal_records.h"

namespace corvane::cli {

void UseServerForHolders(share::TTCPTransFile::Events& events, CliClient& client) {
  events.on_get_file_id_info = [&client](const std::string& id, const std::string&) {
    const net::HexTextCipher cipher(net::CommandKey());
    net::RecordBuilder record(12);
    record.Add(51, cipher.Encipher(client.Account())).Add(70, "2").Add(72, id).Add(59, "2");
    const net::Bytes reply = client.Dm().ServerRequest(record.View(), true);
    if (!net::IsReplyOk(reply)) return std::string();
    net::FieldList fields;
    net::SplitFields(std::string_view(reply).substr(4), fields);
    return net::FindFieldText(fields, 133);
  };
  // A holder behind a translator is asked, through the server, to send first.
  events.on_tell_con_me = [&client](const std::string& id, const std::string& send_dir,
                                    std::int64_t holder) {
    net::TClientCommandDM& dm = client.Dm();
    const net::Endpoint server = dm.Servers().Main();
    dm.SendCommand(server.host, server.port,
                   share::BuildConnectRequest(net::ParseNumber(client.Account(), 0), "", dm.Port(),
                                              holder, id, send_dir, dm.Session().NatType()),
                   false);
  };
}

std::unique_ptr<net::ClientCommandHandlers> HostTransfer(CliClient& client,
                                                         share::TTCPTransFile& transfer,
                                                         net::DispatcherEvents events) {
  net::DispatcherHooks hooks;
  share::UseTransferInDispatcher(hooks, transfer);
  hooks.apply_nat_type = [&transfer](int nat_type) { transfer.SetOwnNatType(nat_type); };
  auto handlers =
      std::make_unique<net::ClientCommandHandlers>(client.Dm(), std::move(events), hooks);
  share::BindTransferHooks(client.Dm(), transfer);
  return handlers;
}

void ApplyLogin(CliClient& client, share::TTCPTransFile& transfer) {
  transfer.SetOwnAccount(net::ParseNumber(client.Account(), 0));
  transfer.SetOwnNatType(client.Dm().Session().NatType());
  transfer.SetSourceLimit(
      share::TTCPTransFile::SourceLimitFromPoints(client.State().PointsTotal()));
  transfer.SetBandwidth(client.Options().user.max_bandwidth_k);
  transfer.SetUploadChannels(client.Options().user.max_channels);
  const std::filesystem::path work = platform::ProgramFolder() / "work";
  std::filesystem::create_directories(work);
  transfer.SetWorkFolder(work);
  transfer.SetProgramFolder(platform::ProgramFolder());
}

}  // namespace corvane::cli
