/*
 * Checks the region tables. ProvincesOf gives 35 provinces only for the home country name.
 * CitiesOf returns a province's city list and falls back to the first province's list for any
 * unknown name, including an empty one.
 */
#include "app/region_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::app {
namespace {

TEST(RegionTableTest, HomeCountryListsThirtyFiveProvincesInOrder) {
  const std::vector<std::string> provinces = ProvincesOf("中国");
  // The count and the entries at the front, at index 1, at index 23 and at the back fix the order,
  // so inserting a province breaks these checks.
  ASSERT_EQ(provinces.size(), 35u);
  EXPECT_EQ(provinces.front(), "上海");
  EXPECT_EQ(provinces[1], "江苏");
  EXPECT_EQ(provinces[23], "黑龙江");
  EXPECT_EQ(provinces.back(), "国外");
}

TEST(RegionTableTest, OtherCountryHasNoProvinces) {
  EXPECT_TRUE(ProvincesOf("日本").empty());
  EXPECT_TRUE(ProvincesOf("").empty());
}

TEST(RegionTableTest, CitiesOfTheSameIndex) {
  EXPECT_EQ(CitiesOf("澳门"), (std::vector<std::string>{"澳门"}));
  EXPECT_EQ(CitiesOf("香港"), (std::vector<std::string>{"香港岛", "九龙", "新界", "离岛"}));
  const std::vector<std::string> abroad = CitiesOf("国外");
  ASSERT_EQ(abroad.size(), 14u);
  EXPECT_EQ(abroad.back(), "其他国家");
  EXPECT_EQ(CitiesOf("云南")[4], "德宏/芒市");
  // Every province has a non-empty list without empty entries.
  for (const std::string& province : ProvincesOf("中国")) {
    const std::vector<std::string> cities = CitiesOf(province);
    ASSERT_FALSE(cities.empty()) << province;
    for (const std::string& city : cities) EXPECT_FALSE(city.empty()) << province;
  }
}

TEST(RegionTableTest, UnknownProvinceFallsBackToTheFirstList) {
  const std::vector<std::string> first = CitiesOf("上海");
  // The first list has 19 entries, and the unknown names below must return exactly this list.
  ASSERT_EQ(first.size(), 19u);
  EXPECT_EQ(first.front(), "黄浦区");
  EXPECT_EQ(CitiesOf("Atlantis"), first);
  EXPECT_EQ(CitiesOf(""), first);
}

}  // namespace
}  // namespace corvane::app
