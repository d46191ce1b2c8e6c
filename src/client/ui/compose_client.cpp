#include "client/ui/compose_client.h"

#include <memory>

#include "contacts/ui/chat_attachment.h"
#include "contacts/ui/contacts_attachment.h"
#include "media/ui/media_attachment.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"
#include "upload/ui/upload_attachment.h"

namespace corvane::client::ui {

ComposedParts ComposeClient(net::ui::TCorvaneClient& client) {
  auto contacts = std::make_unique<contacts::ui::TContactsAttachment>();
  auto chat = std::make_unique<contacts::ui::TChatAttachment>(*contacts);
  auto share = std::make_unique<share::ui::TShareAttachment>(*contacts);
  auto transfers = std::make_unique<share::ui::TTransferAttachment>(*contacts, *share);
  auto media = std::make_unique<media::ui::TMediaAttachment>(*share, *transfers);
  auto upload = std::make_unique<upload::ui::TUploadAttachment>();
  const ComposedParts parts{contacts.get(), chat.get(), share.get(), transfers.get(), media.get(), upload.get()};
  client.Attach(std::move(contacts));
  client.Attach(std::move(chat));
  client.Attach(std::move(share));
  client.Attach(std::move(transfers));
  client.Attach(std::move(media));
  client.Attach(std::move(upload));
  return parts;
}

}  // namespace corvane::client::ui
