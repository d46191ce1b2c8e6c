/*
 * Serves a friend's browse of the own shares and the server's sync request through the command
 * data module, and routes the server's named-file event into the share index. OnBrowse decides
 * whether the requester is believed, then answers with either the folder tree or one folder's
 * listing. Field 133 is placed in front of any other reply fields. The handlers hold references to
 * the module, the contact groups and the index.
 */
#include "share/share_command_handlers.h"

#include "net/command_source_rule.h"
#include "net/wire_text.h"
#include "share/folder_tree_text.h"

namespace corvane::share {
namespace {

// True when `folder` is `shared` or lies below it.
bool WithinFolder(const std::string& folder, const std::string& shared) {
  // The '/' check stops a sibling with a longer name from matching: "/a/music2" is not within
  // "/a/music", but "/a/music/x" is.
  return folder == shared ||
         (folder.size() > shared.size() && folder.compare(0, shared.size(), shared) == 0 &&
          (shared.back() == '/' || folder[shared.size()] == '/'));
}

}  // namespace

std::string FolderListingText(const TFilesGroup& group, const std::string& folder,
                              int& file_count) {
  file_count = 0;
  // The group lock is held for the whole walk, so the folder list and files cannot change while
  // the text is built.
  std::lock_guard guard(group.Lock());
  for (const auto& shared : group.Folders()) {
    // The first shared folder that contains the requested folder answers; later ones are not
    // looked at.
    if (!WithinFolder(folder, shared->Folder())) continue;
    std::string text;
    const std::string prefix = folder + "/";
    for (const HeldFile& file : shared->Files()) {
      const std::string_view path = file.Path();
      // Keeps only files directly in the folder: the path must be longer than "folder/", start
      // with it and have no further '/' after it.
      if (path.size() <= prefix.size() || !path.starts_with(prefix) ||
          path.find('/', prefix.size()) != std::string_view::npos)
        continue;
      text.append(file.Name()).append(1, '\x01').append(std::to_string(file.Size())).append(1, '\t');
    }
    if (folder == shared->Folder()) file_count = static_cast<int>(shared->Count());
    return text;
  }
  return {};
}

void ShareServerNamedFiles(net::DispatcherEvents& events, ShareIndex& index,
                           std::function<void(ServerFileCounts)> counted) {
  events.share_file = [&index, counted = std::move(counted)](const std::string& name,
                                                            const std::string& subfolder) {
    // Both names arrive as wire text and are converted before the index checks them.
    index.AddServerNamedFile(net::FromWireText(name), net::FromWireText(subfolder));
    if (counted) counted(index.ServerFiles());
  };
}

ShareCommandHandlers::ShareCommandHandlers(net::TClientCommandDM& dm, contacts::TAllGroups& groups,
                                           ShareIndex& index)
    : dm_(dm), groups_(groups), index_(index) {
  dm_.RegisterHandler(kBrowseCode, [this](net::TSocketTransmitParams& c) { return OnBrowse(c); });
  dm_.RegisterHandler(kSyncRequestCode,
                      [this](net::TSocketTransmitParams& c) { return OnSyncRequest(c); });
}

ShareCommandHandlers::~ShareCommandHandlers() {
  dm_.UnregisterHandler(kBrowseCode);
  dm_.UnregisterHandler(kSyncRequestCode);
}

bool ShareCommandHandlers::OnBrowse(net::TSocketTransmitParams& command) {
  const std::string account = command.Text(51);
  const bool believed = net::CameThroughServer(command, dm_.Servers()) ||
                        groups_.IsKnownPeerAddress(account, command.sender);
  // An unbelieved, stranger or blacklisted requester still returns true, so the command counts as
  // handled, but no fields are added to the reply here.
  if (!believed || groups_.IsStrangerOrBlocked(account)) return true;
  std::string text;
  // Field 74 "1" asks for the folder tree; anything else asks for the listing of the folder in
  // field 75.
  if (command.Text(74) == "1") {
    const std::string default_folder = index_.DefaultShareFolder();
    // The download folder is the default share folder cut at its last '/'.
    const std::string download_folder = default_folder.substr(0, default_folder.rfind('/'));
    text = FolderTreeText(ShareTreeNodes(index_.Group().FolderPaths(), default_folder),
                          download_folder);
  } else {
    int file_count = 0;
    text = FolderListingText(index_.Group(), net::FromWireText(command.Text(75)), file_count);
    command.reply += net::MakeField(132, std::int64_t{file_count});
  }
  // Field 133 is prepended, so it comes before a listing's field 132.
  command.reply = net::MakeField(133, net::ToWireText(text)) + command.reply;
  return true;
}

bool ShareCommandHandlers::OnSyncRequest(net::TSocketTransmitParams&) {
  index_.StartSync();
  return true;
}

}  // namespace corvane::share
