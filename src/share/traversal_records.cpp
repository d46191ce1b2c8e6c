/*
 * Builds each traversal record with RecordBuilder and returns its finished text from Take. Numbers
 * go in through AddNumber; the file ID and send folder go through ToWireText first.
 */
#include "share/traversal_records.h"

#include "net/command_record.h"
#include "net/wire_text.h"

namespace corvane::share {

// The probe carries only its code, with no fields.
std::string BuildProbe() { return net::RecordBuilder(kCodeNatMessage).Take(); }

std::string BuildTraversalNotice(std::int64_t own_account, int own_nat_type) {
  return net::RecordBuilder(kCodeNatMessage)
      .AddNumber(76, own_account)
      .AddNumber(125, own_nat_type)
      .Add(79, kKindTraversalNotice)
      .Take();
}

std::string BuildConnectRequest(std::int64_t own_account, std::string_view own_ip, int own_port,
                                std::int64_t holder, std::string_view file_id,
                                std::string_view send_dir, int own_nat_type) {
  return net::RecordBuilder(kCodeConnectRequest)
      .AddNumber(76, own_account)
      .Add(95, own_ip)
      .AddNumber(96, own_port)
      .AddNumber(77, holder)
      .Add(142, net::ToWireText(file_id))
      .Add(192, net::ToWireText(send_dir))
      .AddNumber(125, own_nat_type)
      .Add(79, kKindConnectTcp)
      .Take();
}

}  // namespace corvane::share
