// The option rules of one property sheet, as the control-table engine
// reaches them: the rule cache and the gray-out table read when the sheet
// starts, and the world the rules ask.
#pragma once

#include <span>

#include "conflict_hooks.h"
#include "grayout.h"
#include "option_rules.h"
#include "rule_cache.h"
#include "rule_world.h"

namespace rules {

class SheetRules : public controls::RuleHooks {
 public:
  // Reads "ShowItemAccordingToOption" and "ConflictConditions" into the
  // cache and parses the gray-out table. A null file holds no rules.
  SheetRules(const settings::IniFile* ini, std::span<const controls::ControlRecord> table,
             controls::EngineQueries* engine, ConflictPresenter* presenter, PaperSizes* papers);
  SheetRules(const SheetRules&) = delete;
  SheetRules& operator=(const SheetRules&) = delete;

  const RuleWorld& world() const { return world_; }

  bool CheckConflicts(settings::ExtensionContext& context, uint32_t control_id) override;
  controls::GrayOutResult EvaluateGrayOut(settings::ExtensionContext& context,
                                          const controls::ControlRecord& record) override;
  bool ChangeInstalledOption(settings::ExtensionContext& context, uint32_t option_mask,
                             bool add) override;

 private:
  RuleCache cache_;
  GrayOutTable grayout_;
  RuleWorld world_;
};

}  // namespace rules
