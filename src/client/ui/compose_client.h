#pragma once
// The windowed client as the program runs it: every subsystem's windows
// attached to one client, in the order they depend on each other. The entry
// point and the composition check both build it here, so what is checked is
// what runs.

#include "net/ui/corvane_client.h"

namespace corvane::contacts::ui {
class TChatAttachment;
class TContactsAttachment;
}  // namespace corvane::contacts::ui

namespace corvane::share::ui {
class TShareAttachment;
class TTransferAttachment;
}  // namespace corvane::share::ui

namespace corvane::sendfile::ui {
class TSendFileAttachment;
}

namespace corvane::media::ui {
class TMediaAttachment;
}

namespace corvane::upload::ui {
class TUploadAttachment;
}

namespace corvane::browser::ui {
class TBrowserAttachment;
}

namespace corvane::client::ui {

// The attached parts; the client owns them.
struct ComposedParts {
  contacts::ui::TContactsAttachment* contacts = nullptr;
  contacts::ui::TChatAttachment* chat = nullptr;
  share::ui::TShareAttachment* share = nullptr;
  share::ui::TTransferAttachment* transfers = nullptr;
  sendfile::ui::TSendFileAttachment* send_file = nullptr;
  media::ui::TMediaAttachment* media = nullptr;
  upload::ui::TUploadAttachment* upload = nullptr;
  browser::ui::TBrowserAttachment* browser = nullptr;
};

// Attaches every part to `client`; call before client.Open().
ComposedParts ComposeClient(net::ui::TCorvaneClient& client);

}  // namespace corvane::client::ui
