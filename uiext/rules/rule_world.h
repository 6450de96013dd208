// What the option rules work with: the control table, the engine's answers,
// the dialogs that ask the user, the papers' sizes, and the tables read at
// sheet start. One RuleWorld lives as long as its property sheet; the
// extension context of the page is passed with every call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conflict_hooks.h"
#include "control_access.h"
#include "control_record.h"
#include "settings_services.h"

namespace rules {

class RuleCache;
class GrayOutTable;

// The dialogs of a conflict. Each returns true when the user pressed
// Resolve and false on Cancel (or when the dialog could not be shown).
struct OptionConflictLists {
  uint32_t old_mask = 0;
  uint32_t new_mask = 0;
  std::vector<std::string> old_names;  // the options of each mask, bit order
  std::vector<std::string> new_names;
};

class ConflictPresenter {
 public:
  virtual ~ConflictPresenter() = default;
  // "_CONFLICTS" over the context's five conflict texts.
  virtual bool ShowConflicts(settings::ExtensionContext& context) = 0;
  // "_OPTIONCONFLICT"; the context's texts 1 and 5 carry the masks.
  virtual bool ShowOptionConflict(settings::ExtensionContext& context,
                                  const OptionConflictLists& lists) = 0;
};

// A paper's dimensions: from the core for codes below 512, from the custom
// paper list otherwise.
struct PaperDimensions {
  int32_t width = 0;
  int32_t length = 0;
  uint32_t unit = 0;  // 2: tenths of a millimetre, 4: hundredths of an inch
};

inline constexpr uint32_t kUnitTenthMillimetre = 2;
inline constexpr uint32_t kUnitHundredthInch = 4;

class PaperSizes {
 public:
  virtual ~PaperSizes() = default;
  virtual std::optional<PaperDimensions> Find(int32_t paper_code) = 0;
};

struct RuleWorld {
  std::span<const controls::ControlRecord> table;
  controls::EngineQueries* engine = nullptr;
  ConflictPresenter* presenter = nullptr;
  PaperSizes* papers = nullptr;
  const RuleCache* cache = nullptr;
  const GrayOutTable* grayout = nullptr;
};

// Records by id and by name, first match in table order.
const controls::ControlRecord* RecordById(const RuleWorld& world, uint32_t id);
const controls::ControlRecord* RecordByName(const RuleWorld& world, std::string_view name);

// The record's member, masked by its mask kind; nothing when it has none or
// the devmode lacks it.
inline std::optional<int32_t> ReadValue(const settings::DevmodeView& devmode,
                                        const controls::ControlRecord& record) {
  return controls::ReadRecordValue(devmode, record);
}
// Stores with the record's mask kind and mask; true when it changed.
inline bool StoreValue(const settings::DevmodeView& devmode,
                       const controls::ControlRecord& record, int32_t value) {
  return controls::StoreRecordValue(devmode, record, value).changed;
}

}  // namespace rules
