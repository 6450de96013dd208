#include "printer_data_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using printer_data::CutAtComment;
using printer_data::FindEntry;
using printer_data::ParseNumberList;
using printer_data::ReplaceEntry;

std::string Bytes(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(PrinterDataText, TextsEndAtTheirCommentAndALeadingSemicolonIsAbsent) {
  const struct {
    std::string value;
    const char* text;  // nullptr: absent
  } cases[] = {
      {"5;comment\0"s, "5"},
      {"5\0"s, "5"},
      {";comment\0"s, nullptr},
      {";\0"s, nullptr},
      {"\0"s, ""},
      {""s, ""},
      {"a;b;c\0"s, "a"},
      {"abc"s, "abc"},                 // no NUL: ends with the value
      {"ab\0;after the NUL"s, "ab"},   // the text ends at its NUL
  };
  for (const auto& c : cases) {
    const auto text = CutAtComment(c.value);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << c.value;
    } else {
      ASSERT_TRUE(text.has_value()) << c.value;
      EXPECT_EQ(*text, c.text) << c.value;
    }
  }
}

TEST(PrinterDataText, NumberListsRoundTripAndSkipWhatIsNoNumber) {
  const int32_t numbers[] = {128, -1, 130};
  EXPECT_EQ(printer_data::FormatNumberList(numbers, 3), "128,-1,130");
  EXPECT_EQ(printer_data::FormatNumberList(numbers, 0), "");

  const struct {
    std::string text;
    size_t max;
    std::vector<int32_t> numbers;
  } cases[] = {
      {"128,-1,130", 16, {128, -1, 130}},
      {"128,129,130", 2, {128, 129}},  // no more than the caller's array holds
      {"", 16, {}},
      {" 7, +8,9x", 16, {7, 8, 9}},    // as atol reads a field
      {"1,,2,abc,3", 16, {1, 2, 3}},
      {"2147483647,2147483648,-2147483648,-2147483649", 16, {INT32_MAX, INT32_MIN}},
      {"99999999999999999999,4", 16, {4}},
      {"4,5\0,6"s, 16, {4, 5}},
      {"4,5", 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseNumberList(c.text, c.max), c.numbers) << c.text;
  }
}

TEST(PrinterDataText, EntriesAreFoundByTheirNumberAndBoundedByTheValue) {
  const std::string value = "3=Letterhead\0"s "13=Thirteen\0"s "7=Invoice;old\0"s "7=Second\0"s;
  const struct {
    std::string value;
    int32_t number;
    const char* text;  // nullptr: absent
  } cases[] = {
      {value, 3, "Letterhead"},
      {value, 13, "Thirteen"},
      {value, 7, "Invoice"},       // the first entry, ended at its ';'
      {value, 1, nullptr},         // "13=" does not begin with "1="
      {value, 4, nullptr},
      {"", 3, nullptr},
      {"3=abc"s, 3, "abc"},        // a last entry without its NUL
      {"3=x\0" "7"s, 7, nullptr},  // a truncated entry
      {"3=x\0" "7="s, 7, ""},
      {"\0\0" "5=y\0"s, 5, "y"},   // empty entries are passed over
      {"-2=neg\0"s, -2, "neg"},
  };
  for (const auto& c : cases) {
    const auto text = FindEntry(c.value, c.number);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << c.number;
    } else {
      ASSERT_TRUE(text.has_value()) << c.number;
      EXPECT_EQ(*text, c.text) << c.number;
    }
  }
}

TEST(PrinterDataText, ReplacingAnEntryMovesItLastAndKeepsTheOthers) {
  const struct {
    std::string value;
    int32_t number;
    std::string text;
    std::string result;
  } cases[] = {
      {"3=three\0" "7=seven\0"s, 7, "new", "3=three\0" "7=new\0"s},
      {"7=seven\0" "3=three\0"s, 7, "new", "3=three\0" "7=new\0"s},
      {""s, 128, "form1", "128=form1\0"s},
      {"3=three\0"s, 4, "", "3=three\0" "4=\0"s},
      // Every entry of the number goes, so a reader finds the new text.
      {"7=a\0" "3=b\0" "7=c\0"s, 7, "d", "3=b\0" "7=d\0"s},
      // A last entry written without its NUL keeps its text and gets one.
      {"3=three"s, 7, "seven", "3=three\0" "7=seven\0"s},
      {"3=x\0" "7"s, 7, "y", "3=x\0" "7\0" "7=y\0"s},
      {"17=a\0"s, 7, "b", "17=a\0" "7=b\0"s},
      {""s, 1, "cut\0here"s, "1=cut\0"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bytes(ReplaceEntry(c.value, c.number, c.text)), c.result) << c.number;
  }
}

}  // namespace
