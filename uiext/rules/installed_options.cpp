/*
 * Applies the INI's option dependence and conflict rules when installed options are added or
 * removed. ChangeInstalledOption reads the installed-options word and works out the result with
 * Dependences, Conflicts and PropagateOptionDependence. It stores the result directly, or, when
 * the rules changed more than was asked, first shows the presenter the OptionNames lists.
 * ChangeOptionOnPage wraps this for a page list: it resets to standard defaults, applies the
 * list's selection, runs the conflict check and rebuilds paper sources and the output bin.
 */
#include "option_rules.h"

#include <cstdio>
#include <string>
#include <vector>

#include "devmode_layout.h"
#include "ini_text.h"
#include "rule_text.h"
#include "settings_rules.h"

namespace rules {

namespace L = devmode_layout;
using controls::ControlRecord;

namespace {

std::string Decimal(int64_t value) {
  char text[24];
  // 24 bytes hold any long long in decimal, sign and terminator included.
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return text;
}

std::vector<uint32_t> Dependences(const settings::IniFile* ini, uint32_t bit) {
  if (ini == nullptr) return {};
  // The key is the bit number in decimal; an absent entry reads as empty.
  return DependenceGroups(ini->GetString(kSectionOptionDependence, std::to_string(bit), ""));
}

uint32_t Conflicts(const settings::IniFile* ini, uint32_t bit) {
  if (ini == nullptr) return 0;
  return ConflictMask(ini->GetString(kSectionOptionConflict, std::to_string(bit), ""));
}

// Callers pass a nonzero mask; the result is the index of its lowest set bit.
uint32_t LowestBit(uint32_t mask) {
  uint32_t bit = 0;
  while (!(mask >> bit & 1u)) ++bit;
  return bit;
}

}  // namespace

uint32_t PropagateOptionDependence(const settings::IniFile* ini, uint32_t mask,
                                   uint32_t added_bit) {
  const uint32_t start = mask;
  for (uint32_t j = 0; j <= kLastOptionBit; ++j) {
    if (!(start >> j & 1u)) continue;
    bool seen = false;
    for (uint32_t group : Dependences(ini, j)) {
      // If a group is already fully present, bit j's dependence is met and nothing is added.
      // Otherwise the first group containing added_bit is installed whole. Only bits of the
      // starting mask are walked. Example: mask 0x28, added_bit 5, bit 3 with groups 0x06 then
      // 0x30. Group 0x06 is not present and lacks bit 5, but 0x30 has bit 5, giving 0x38.
      if ((group & mask) == group) break;
      seen = seen || (group >> added_bit & 1u);
      if (seen) {
        mask |= group;
        break;
      }
    }
  }
  return mask;
}

bool ChangeInstalledOption(const RuleWorld& world, settings::ExtensionContext& context,
                           uint32_t option_mask, bool add) {
  option_mask &= kOptionBits;
  const std::optional<uint32_t> stored = context.devmode.Private32(L::kMdmInstalledOptions);
  if (option_mask == 0 || !stored) return false;
  const settings::IniFile* ini = context.services.ini;
  // Only the lowest requested bit's dependence and conflict entries are consulted.
  const uint32_t b = LowestBit(option_mask);
  const uint32_t old = *stored;
  uint32_t updated;
  bool dialog = false;
  if (add) {
    updated = old | option_mask;
    const std::vector<uint32_t> groups = Dependences(ini, b);
    bool satisfied = false;
    for (uint32_t group : groups) {
      if ((group & old) == group) {
        updated |= group;
        satisfied = true;
        break;
      }
    }
    // When no group is already met, the first group is installed, each of its bits first clearing
    // the options that conflict with it, and the user is asked.
    if (!satisfied && !groups.empty()) {
      for (uint32_t h = 0; h <= kLastOptionBit; ++h) {
        if (!(groups.front() >> h & 1u)) continue;
        updated &= ~Conflicts(ini, h);
        updated |= 1u << h;
      }
      dialog = true;
    }
    const uint32_t conflicts = Conflicts(ini, b);
    if (conflicts & old) {
      updated &= ~conflicts;
      dialog = true;
    }
    updated = PropagateOptionDependence(ini, updated, b);
  } else {
    updated = old & ~option_mask;
    // Removing an option also removes each installed option that has the removed bit in any of its
    // dependence groups, one level deep.
    for (uint32_t r = 0; r <= kLastOptionBit; ++r) {
      if (!(old >> r & 1u)) continue;
      for (uint32_t group : Dependences(ini, r)) {
        if (group >> b & 1u) {
          updated &= ~(1u << r);
          dialog = true;
          break;
        }
      }
    }
  }
  if (!dialog) {
    // Without a dialog, the stored value is the plain addition or removal, not updated.
    const uint32_t only = add ? (old | option_mask) : (old & ~option_mask);
    context.devmode.SetPrivate32(L::kMdmInstalledOptions, only);
    return only != old;
  }
  // Masks appear as signed 32-bit decimals, so bit 31 alone shows as -2147483648.
  context.conflict_texts = {Decimal(static_cast<int32_t>(old)), "", "", "",
                            Decimal(static_cast<int32_t>(updated))};
  const OptionConflictLists lists{old, updated, OptionNames(world, old),
                                  OptionNames(world, updated)};
  // If the user declines, or there is no presenter, the stored word is left untouched.
  if (world.presenter == nullptr || !world.presenter->ShowOptionConflict(context, lists)) {
    return false;
  }
  context.devmode.SetPrivate32(L::kMdmInstalledOptions, updated);
  return updated != old;
}

std::vector<std::string> OptionNames(const RuleWorld& world, uint32_t mask) {
  std::vector<std::string> names;
  const ControlRecord* installed = RecordById(world, kCtlInstalledOptions);
  const ControlRecord* installable = RecordById(world, kCtlInstallableOptions);
  if (installed == nullptr || world.engine == nullptr) return names;
  const auto first_with = [](const ControlRecord* list, uint32_t bit) -> const controls::Item* {
    if (list == nullptr) return nullptr;
    for (const controls::Item& item : list->items) {
      if (static_cast<uint32_t>(item.code) & bit) return &item;
    }
    return nullptr;
  };
  for (uint32_t b = 0; b <= kLastOptionBit; ++b) {
    const uint32_t bit = 1u << b;
    if (!(mask & bit)) continue;
    // The name: the last of the installed list's first ten entries with the bit.
    const controls::Item* named = nullptr;
    for (size_t i = 0; i < installed->items.size() && i < 10; ++i) {
      if (static_cast<uint32_t>(installed->items[i].code) & bit) named = &installed->items[i];
    }
    if (named == nullptr) continue;
    const controls::Item* offered = first_with(installable, bit);
    const controls::Item* present = first_with(installed, bit);
    // A bit offered by the installable list is skipped when neither that item nor the first
    // installed item with the bit is shown. present cannot be null here, since named was found
    // among the installed items.
    if (offered != nullptr && !world.engine->IsItemShown(offered->key) &&
        !world.engine->IsItemShown(present->key)) {
      continue;
    }
    std::optional<std::string> name = world.engine->Text(named->caption);
    if (name && !name->empty()) names.push_back(std::move(*name));
  }
  return names;
}

bool ChangeOptionOnPage(const RuleWorld& world, settings::ExtensionContext& context,
                        uint32_t source_list, bool add) {
  const std::optional<uint32_t> before = context.devmode.Private32(L::kMdmInstalledOptions);
  settings::ResetToStandardDefaults(context);
  if (world.engine != nullptr) {
    if (const std::optional<int32_t> data = world.engine->SelectedData(source_list)) {
      // The previous word is read after the reset, so a rejected conflict check restores the
      // post-reset value.
      const std::optional<uint32_t> previous = context.devmode.Private32(L::kMdmInstalledOptions);
      ChangeInstalledOption(world, context, static_cast<uint32_t>(*data), add);
      if (!CheckConflicts(world, context, source_list) && previous) {
        context.devmode.SetPrivate32(L::kMdmInstalledOptions, *previous);
      }
    }
    world.engine->RebuildPaperSources(0);
    world.engine->RebuildPaperSources(1);
  }
  settings::PickDefaultOutputBin(context);
  // Compares with the word read before the reset; two absent values compare equal.
  return context.devmode.Private32(L::kMdmInstalledOptions) != before;
}

}  // namespace rules
