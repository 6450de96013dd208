// The meeting point of the control-table engine and the option rules.
//
// The engine runs the rules at fixed points: the conflict check after every
// commit, the gray-out evaluation for every record on each refresh, and the
// installed-option change of the options page's Add and Remove buttons. It
// reaches them only through RuleHooks. The rules, in turn, ask the engine
// for what only it knows (string texts, the names of service-filled
// entries, the selection of a list) through EngineQueries; control records
// and member values they take from control_record.h and control_access.h.
//
// Portable: no windows.h. Everything runs on the property sheet's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "control_record.h"
#include "settings_services.h"

namespace controls {

// What a gray-out evaluation found for one record.
enum class GrayOut {
  kNoRule,  // no gray-out entry names the record: its refresh state stands
  kClear,   // an entry names it and no condition holds: enabled
  kGrayed,  // a condition holds: disabled (any forced value already stored)
};

struct GrayOutResult {
  GrayOut state = GrayOut::kNoRule;
  bool forced = false;  // a forced value was stored into the record's member
};

// What the engine asks of the rules.
class RuleHooks {
 public:
  virtual ~RuleHooks() = default;
  // The conflict check after the commit of a control; false when the user
  // declined, and the engine then restores the control's previous value.
  virtual bool CheckConflicts(settings::ExtensionContext& context, uint32_t control_id) = 0;
  // The gray-out rules for one record, after its refresh. The engine
  // enables or disables the control and its companions by the result.
  virtual GrayOutResult EvaluateGrayOut(settings::ExtensionContext& context,
                                        const ControlRecord& record) = 0;
  // Adds or removes one installed option (a list entry's code) with its
  // dependences and conflicts; true when mdmInstalledOptions was changed.
  virtual bool ChangeInstalledOption(settings::ExtensionContext& context, uint32_t option_mask,
                                     bool add) = 0;
};

// What the rules ask of the engine.
class EngineQueries {
 public:
  virtual ~EngineQueries() = default;
  // A string resource of the extension (ANSI), nothing when it is missing.
  virtual std::optional<std::string> Text(uint32_t string_id) = 0;
  // The name of a service-filled control's entry with this code: the
  // paper's display name, the paper source's or the output bin's name, the
  // watermark's name, the overlay's name. Nothing when there is none.
  virtual std::optional<std::string> ServiceEntryName(const ControlRecord& record,
                                                      int32_t code) = 0;
  // The name of the extra-list entry with this code (the watermark combo's
  // INI list), nothing when there is none.
  virtual std::optional<std::string> ExtraListEntryName(const ControlRecord& record,
                                                        int32_t code) = 0;
  // The item data of the selected entry of a combo or list on the current
  // dialog, nothing when none is selected or the control is absent.
  virtual std::optional<int32_t> SelectedData(uint32_t control_id) = 0;
  // The show-item rule for a key (an empty key passes).
  virtual bool IsItemShown(std::string_view key) = 0;
  // The paper sources of a tray set (0 or 1) rebuilt after an installed
  // option changed.
  virtual void RebuildPaperSources(int tray_set) = 0;
};

}  // namespace controls
