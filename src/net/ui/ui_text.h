#pragma once
// UTF-8 texts of the engines (account_texts.h and the like) as Qt strings.

#include <QString>
#include <string_view>

namespace corvane::net::ui {

inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace corvane::net::ui
