/*
 * Keeps texts in a vector sorted by a byte comparison that folds ASCII letters only outside
 * double-byte characters. Add, Merge and Contains rely on that order, and Subtract relies on
 * Contains.
 */
#include "item_list.h"

#include <algorithm>

namespace uninstall {
namespace {

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool Less(const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; }

}  // namespace

// Walks both texts byte by byte, with trail marking the second byte of a double-byte character,
// which is compared unfolded. For "x\x81\x41" against "X\x81\x61", x and X fold equal, 0x81 sets
// trail, and 0x41 < 0x61 gives -1. When one text is a prefix of the other, the shorter sorts
// first.
int CompareNoCase(std::string_view a, std::string_view b) {
  size_t i = 0;
  bool trail = false;  // the byte at i completes a double-byte character
  for (; i < a.size() && i < b.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    const unsigned char fa = trail ? ca : Fold(ca);
    const unsigned char fb = trail ? cb : Fold(cb);
    if (fa != fb) return fa < fb ? -1 : 1;
    // Tracking the lead bytes of a alone is enough. Bytes that compared equal are either identical
    // or ASCII letters, and letters are never lead bytes.
    trail = !trail && IsLeadByte(ca);
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

ItemList::ItemList(std::initializer_list<std::string> items) {
  for (const std::string& item : items) Add(item);
}

// An equal text already present keeps its spelling, and the call still returns true.
bool ItemList::Add(std::string_view text) {
  if (text.size() > kMaxText) return false;
  std::string item(text);
  auto at = std::lower_bound(items_.begin(), items_.end(), item, Less);
  if (at == items_.end() || !EqualNoCase(*at, item)) items_.insert(at, std::move(item));
  return true;
}

void ItemList::Merge(const ItemList& other) {
  std::vector<std::string> merged;
  merged.reserve(items_.size() + other.items_.size());
  auto a = items_.begin();
  auto b = other.items_.begin();
  while (a != items_.end() || b != other.items_.end()) {
    if (b == other.items_.end() || (a != items_.end() && CompareNoCase(*a, *b) < 0)) {
      merged.push_back(*a++);
    } else if (a == items_.end() || CompareNoCase(*b, *a) < 0) {
      merged.push_back(*b++);
    } else {
      merged.push_back(*a++);  // equal: the text already here wins
      ++b;
    }
  }
  items_ = std::move(merged);
}

void ItemList::Subtract(const ItemList& other) {
  std::erase_if(items_, [&](const std::string& item) { return other.Contains(item); });
}

bool ItemList::Contains(std::string_view text) const {
  if (text.size() > kMaxText) return false;
  const std::string key(text);
  return std::binary_search(items_.begin(), items_.end(), key, Less);
}

}  // namespace uninstall
