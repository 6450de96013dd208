// Sorted, duplicate-free lists of texts, compared without regard to case.
//
// Texts are ANSI in code page 936: a lead byte (0x81-0xFE) and the byte that
// follows it form one character, and only single-byte ASCII letters fold, so
// a trail byte that happens to be a letter never makes two different
// characters compare equal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

// Longest text an item or a component name may have, in bytes.
inline constexpr size_t kMaxText = 259;

// <0, 0 or >0 like strcmp, ignoring ASCII case outside double-byte characters.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);
// Whether the first bytes of `text` equal `prefix`, as EqualNoCase compares.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

class ItemList {
 public:
  ItemList() = default;
  ItemList(std::initializer_list<std::string> items);

  // Adds a text unless an equal one is there. A text longer than kMaxText
  // bytes is refused (false): cut short, a path could name its parent.
  bool Add(std::string_view text);
  void Merge(const ItemList& other);
  // Removes every text that `other` holds.
  void Subtract(const ItemList& other);
  bool Contains(std::string_view text) const;

  const std::vector<std::string>& items() const { return items_; }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }

 private:
  std::vector<std::string> items_;  // sorted by CompareNoCase
};

}  // namespace uninstall
