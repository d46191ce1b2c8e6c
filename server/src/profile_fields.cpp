#include "profile_fields.h"

namespace corvane::server {

int Clamp(std::int64_t value, int low, int high, int fallback) {
  return value < low || value > high ? fallback : static_cast<int>(value);
}

void ReadProfileFields(const net::TSocketTransmitParams& c, AccountProfile& p) {
  p.nick = c.Text(99);
  p.email = c.Text(102);
  p.country = c.Text(103);
  p.age = c.Text(104);
  p.sex = c.Text(105);
  p.province = c.Text(101);
  p.city = c.Text(106);
  p.full_name = c.Text(107);
  p.mobile = c.Text(108);
  p.address = c.Text(110);
  p.description = c.Text(111);
  p.add_policy = Clamp(c.Int(112, 1), 0, 2, 1);
}

}  // namespace corvane::server
