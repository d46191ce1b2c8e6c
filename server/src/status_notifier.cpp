/*
 * Builds one status record from the session and sends it to each watcher of the account that has a
 * current session, at that session's address. Watchers without a session are skipped.
 */
#include "status_notifier.h"

namespace corvane::server {

void NotifyWatchers(ServerContext& ctx, const Session& session) {
  const SessionRow& row = session.row;
  const std::vector<AccountId> watchers = ctx.store.Watchers(row.account);
  // No record is built when nobody watches.
  if (watchers.empty()) return;
  net::RecordBuilder push(2);
  push.AddNumber(51, row.account)
      .AddNumber(55, row.status)
      .Add(126, row.ip)
      .AddNumber(127, row.port)
      .Add(98, session.profile_no)
      .Add(128, row.local_ip)
      .AddNumber(129, row.local_port)
      .Add(99, session.nick)
      .AddNumber(125, row.nat_type);
  for (AccountId watcher : watchers) {
    const std::optional<Session> online = ctx.sessions.Get(watcher);
    if (online) ctx.pushes.Send(Endpoint::kMain, online->row.ip, online->row.port, push.View());
  }
}

}  // namespace corvane::server
