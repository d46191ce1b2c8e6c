/*
 * Creates the four attachments, hands them to the client and returns pointers to them.
 */
#include "share/ui/client_parts.h"

#include <memory>

#include "contacts/ui/chat_attachment.h"
#include "contacts/ui/contacts_attachment.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"

namespace corvane::share::ui {

ClientParts AttachClientParts(net::ui::TCorvaneClient& client) {
  auto contacts = std::make_unique<contacts::ui::TContactsAttachment>();
  // The contact list is built first because chat, shares and transfers take references to it;
  // transfers also needs shares.
  auto chat = std::make_unique<contacts::ui::TChatAttachment>(*contacts);
  auto shares = std::make_unique<TShareAttachment>(*contacts);
  auto transfers = std::make_unique<TTransferAttachment>(*contacts, *shares);
  // The pointers are taken before the unique_ptrs move into the client, and they stay valid only
  // as long as the client owns the parts.
  const ClientParts parts{contacts.get(), chat.get(), shares.get(), transfers.get()};
  client.Attach(std::move(contacts));
  client.Attach(std::move(chat));
  client.Attach(std::move(shares));
  client.Attach(std::move(transfers));
  return parts;
}

}  // namespace corvane::share::ui
