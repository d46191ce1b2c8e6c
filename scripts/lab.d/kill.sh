# SIGKILL campaigns: the downloader killed at random moments and inside chosen
# steps, then restarted; the server killed while it registers, relays and takes
# share announcements; the client killed while it writes its share database.
set -euo pipefail
source "$(dirname "$0")/../env.sh"
source "$top/scripts/lab.d/common.sh"
build_debug corvane-cli corvane-server lab_history_writer
work=$lab_root/kill
rm -rf "$work"
mkdir -p "$work"
source "$top/scripts/lab.d/kill_download.sh"
source "$top/scripts/lab.d/kill_phases.sh"
source "$top/scripts/lab.d/kill_server.sh"
source "$top/scripts/lab.d/kill_client.sh"
{
  echo "## Kill -9 campaigns"
  echo
  echo 'Command: `scripts/lab --kills '"$kills"' --aimed-kills '"$aimed_kills"' kill`'
  cat "$work"/download.md "$work"/phases.md "$work"/server.md "$work"/client.md
} | section kill
[[ $download_ok && $phases_ok && $server_ok && $client_ok ]]
