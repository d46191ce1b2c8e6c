// The running client's composition, as the program builds it: every hook of
// the dispatcher, the service threads, the main window and the Options window
// is filled, or waits for a part named below with the reason. A hook nobody
// fills, or one still listed as waiting after something fills it, fails here.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "browser/ui/browser_attachment.h"
#include "client/ui/compose_client.h"
#include "media/ui/media_attachment.h"
#include "app/recording_dialogs.h"
#include "client_folders.h"
#include "support_temp_dir.h"

namespace corvane::client::ui {
namespace {

struct WaitingHook {
  const char* set;
  const char* name;
  const char* reason;
};

constexpr WaitingHook kWaiting[] = {
    {"service event", "keyword_lists_updated",
     "nothing to refresh in the windows: the name filter reads the lists at every check"},
};

const WaitingHook* FindWaiting(const std::string& set, const std::string& name) {
  for (const WaitingHook& waiting : kWaiting)
    if (set == waiting.set && name == waiting.name) return &waiting;
  return nullptr;
}

TEST(CompositionTest, EveryHookIsFilledOrWaitsForANamedPart) {
  corvane::testing::TempDir dir;
  corvane::testing::UseClientFolders(dir.path());
  app::ui::RecordingDialogs dialogs;
  net::ui::TCorvaneClient client(corvane::testing::TestClientSetup(dir.path()), dialogs);
  const ComposedParts parts = ComposeClient(client);
  EXPECT_NE(parts.contacts, nullptr);
  EXPECT_NE(parts.chat, nullptr);
  EXPECT_NE(parts.share, nullptr);
  ASSERT_NE(parts.browser, nullptr);
  client.Open();

  std::set<std::string> seen;
  auto check = [&](const char* set) {
    return [&, set](const char* name, bool is_filled) {
      seen.insert(std::string(set) + "/" + name);
      const WaitingHook* waiting = FindWaiting(set, name);
      if (is_filled) {
        EXPECT_EQ(waiting, nullptr) << set << " " << name << " is filled now: take it off the waiting list";
      } else {
        EXPECT_NE(waiting, nullptr) << set << " " << name << " is never filled by the running client";
      }
    };
  };
  const net::ui::ClientWiring wired = client.Wiring();
  wired.dispatcher_events.ForEachHook(check("dispatcher event"));
  wired.dispatcher_hooks.ForEachHook(check("dispatcher hook"));
  wired.service_events.ForEachHook(check("service event"));
  wired.service_hooks.ForEachHook(check("service hook"));
  wired.main_hooks.ForEachHook(check("main window hook"));
  wired.options_hooks.ForEachHook(check("options hook"));
  parts.browser->SiteHooks().ForEachHook(check("browser site action"));
  parts.media->MenuActions().ForEachHook(check("music menu action"));

  // Every waiting entry names a real hook (a renamed hook cannot hide here).
  for (const WaitingHook& waiting : kWaiting) {
    EXPECT_TRUE(seen.contains(std::string(waiting.set) + "/" + waiting.name)) << waiting.name;
    EXPECT_GT(std::string(waiting.reason).size(), 10u);
  }
}

}  // namespace
}  // namespace corvane::client::ui
