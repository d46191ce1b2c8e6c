#pragma once
// The dump command: a datagram of the dialog transport or a bare command record,
// written out field by field for a person reading the protocol.

#include <string>
#include <string_view>

namespace corvane::wire {

enum class DumpAs {
  kGuess,     // a datagram when it reads as one completely, else a bare record
  kRecord,    // always a bare record
  kDatagram,  // always a datagram
};

struct DumpResult {
  std::string text;  // the listing, one line per item
  int exit_code = 0; // 0 shown; 1 cipher check failed; 2 not what was asked for
  std::string error; // plain words for stderr when exit_code is not 0
};

DumpResult Dump(std::string_view input, DumpAs as);

// A value as readable text: GBK turned into UTF-8 when it is valid GBK without
// control characters, else printable ASCII with \xNN escapes; always quoted.
std::string RenderValue(std::string_view value);

}  // namespace corvane::wire
