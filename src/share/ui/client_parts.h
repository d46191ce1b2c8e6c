#pragma once
// The windowed client's parts, attached in their order: the contact list,
// chat, the share index and the transfers with their pages. The entry point
// and the GUI tests compose the client with this one function.

#include "net/ui/corvane_client.h"

namespace corvane::contacts::ui {
class TContactsAttachment;
class TChatAttachment;
}  // namespace corvane::contacts::ui

namespace corvane::share::ui {

class TShareAttachment;
class TTransferAttachment;

// The attached parts; the client owns them.
struct ClientParts {
  contacts::ui::TContactsAttachment* contacts = nullptr;
  contacts::ui::TChatAttachment* chat = nullptr;
  TShareAttachment* shares = nullptr;
  TTransferAttachment* transfers = nullptr;
};

// Call before client.Open().
ClientParts AttachClientParts(net::ui::TCorvaneClient& client);

}  // namespace corvane::share::ui
