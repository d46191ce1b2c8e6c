#pragma once
// Texts cross into and out of command records here: in memory UTF-8, on the
// wire GBK (written as GB18030). A text that does not convert travels as its
// bytes unchanged, so nothing typed is ever lost.

#include <string>
#include <string_view>

namespace corvane::net {

std::string ToWireText(std::string_view utf8);
std::string FromWireText(std::string_view gbk);

}  // namespace corvane::net
