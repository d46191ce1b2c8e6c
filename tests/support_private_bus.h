#pragma once
// One private session bus (a dbus-daemon of the test's own) for the whole test
// process: Qt keeps its first session bus connection for the life of the
// process, so every test of the binary points the bus variable here before
// its client starts.

#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support_child_process.h"
#include "support_temp_dir.h"

namespace corvane::testing {

inline void UsePrivateBus() {
  static TempDir folder;
  static const std::string address = [] {
    const std::filesystem::path socket = folder / "bus";
    SpawnTiedChild({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                    "--address=unix:path=" + socket.string()},
                   ChildStreams::ToLog((folder / "bus.log").string()));
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) QTest::qWait(25);
    return "unix:path=" + socket.string();
  }();
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

}  // namespace corvane::testing
