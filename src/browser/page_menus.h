#pragma once
// The page menus' choices without windows: which "编码" item a document's
// charset marks and what each item writes, the five "文字大小" steps and their
// zoom factors, and the link list "查看所有链接" writes out.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::browser {

// "编码": 0 "简体中文(GB2312)", 1 "繁体中文(Big5)", 2 "Unicode(UTF-8)".
inline constexpr int kEncodingCount = 3;
// The item a document's charset marks: Big5 and UTF-8 by name (any case),
// everything else GB2312.
int EncodingOfCharset(std::string_view charset);
// The charset an item writes: "gb2312", "big5" or "utf-8".
const char* CharsetOfEncoding(int encoding);

// "文字大小": 0 "最小" to 4 "最大", 2 the normal size.
inline constexpr int kTextSizeCount = 5;
double ZoomOfTextSize(int size);
// The step nearest to a zoom factor.
int TextSizeOfZoom(double zoom);

// The file "查看所有链接" writes in the program folder.
inline constexpr const char* kLinksFileName = "temp.txt";
// Every link one a line.
std::string LinksText(const std::vector<std::string>& links);

}  // namespace corvane::browser
