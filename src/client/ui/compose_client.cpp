#include "client/ui/compose_client.h"

#include <memory>

#include "contacts/ui/chat_attachment.h"
#include "contacts/ui/contacts_attachment.h"
#include "media/ui/media_attachment.h"
#include "sendfile/ui/send_file_attachment.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::client::ui {

ComposedParts ComposeClient(net::ui::TCorvaneClient& client) {
  auto contacts = std::make_unique<contacts::ui::TContactsAttachment>();
  auto chat = std::make_unique<contacts::ui::TChatAttachment>(*contacts);
  auto share = std::make_unique<share::ui::TShareAttachment>(*contacts);
  auto transfers = std::make_unique<share::ui::TTransferAttachment>(*contacts, *share);
  auto send_file = std::make_unique<sendfile::ui::TSendFileAttachment>(*contacts, *transfers);
  auto media = std::make_unique<media::ui::TMediaAttachment>(*share);
  const ComposedParts parts{contacts.get(), chat.get(), share.get(), transfers.get(), send_file.get(), media.get()};
  client.Attach(std::move(contacts));
  client.Attach(std::move(chat));
  client.Attach(std::move(share));
  client.Attach(std::move(transfers));
  client.Attach(std::move(send_file));
  client.Attach(std::move(media));
  return parts;
}

}  // namespace corvane::client::ui
