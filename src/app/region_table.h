#pragma once
// Countries, provinces and cities offered by the registration and profile windows.

#include <string>
#include <vector>

namespace corvane::app {

inline constexpr const char* kHomeCountry = "中国";

// The province list while the country is the home country; empty otherwise.
std::vector<std::string> ProvincesOf(const std::string& country);
// Cities of a province; a province not in the list gives the first province's cities.
std::vector<std::string> CitiesOf(const std::string& province);

}  // namespace corvane::app
