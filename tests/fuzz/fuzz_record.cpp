// Command records from the network: splitting, the indexed view and lookups must
// take any bytes without crashing, and the two lookups must agree on what they find.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/command_record.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::net;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  FieldList kept;
  SplitFields(bytes, kept, /*keep_empty=*/true, /*pad_count=*/3);
  Check(kept.size() >= 3);
  std::size_t total = 0;
  for (const Bytes& body : kept) total += body.size();
  Check(total <= size);  // bodies are slices of the input, never more

  FieldList values;
  SplitValues(bytes, values, 5);
  Check(values.size() >= 5);

  const std::string_view record = bytes.size() > 8 ? bytes.substr(8) : std::string_view();
  const TSocketTransmitParams params(bytes.substr(0, std::min<std::size_t>(8, size)), record);
  const FieldList& fields = params.Fields();
  for (std::int32_t tag = 0; tag < kIndexedTags; ++tag) {
    Bytes first;
    const bool found = FindField(fields, tag, first);
    Check(found == params.Has(tag));
    if (!found) continue;
    // The index holds the last body with the tag, FindField the first.
    Bytes last;
    for (const Bytes& body : fields)
      if (body.size() >= 4 && FieldTag(body) == tag) last = Bytes(FieldValue(body));
    Check(params.Text(tag) == last);
    Check(FindFieldText(fields, tag) == first);
    params.Int(tag, 0);
  }

  FieldList removable = fields;
  Bytes value;
  const std::size_t before = removable.size();
  const std::int32_t tag = FieldTag(bytes);
  if (FindField(removable, tag, value, /*remove=*/true)) Check(removable.size() == before - 1);
  FindFieldInBuffer(record, tag, value);
  IsReplyOk(bytes);
  ParseNumber(bytes, 0);
  return 0;
}
