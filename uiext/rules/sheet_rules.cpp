/*
 * Builds one sheet's rule state and passes each engine hook to the free rule functions, together
 * with the world assembled here.
 */
#include "sheet_rules.h"

namespace rules {

SheetRules::SheetRules(const settings::IniFile* ini,
                       std::span<const controls::ControlRecord> table,
                       controls::EngineQueries* engine, ConflictPresenter* presenter,
                       PaperSizes* papers) {
  // Failed loads are ignored, so a missing section simply makes its lookups find nothing. Without
  // a file, the cache and gray-out table stay empty.
  if (ini != nullptr) {
    cache_.Load(*ini, kSectionShowItem);
    cache_.Load(*ini, kSectionConflicts);
    grayout_ = LoadGrayOutRules(*ini);
  }
  // The world points into this object's own cache_ and grayout_, which is why copying is deleted:
  // a copy's world would still point into the original.
  world_ = {table, engine, presenter, papers, &cache_, &grayout_};
}

bool SheetRules::CheckConflicts(settings::ExtensionContext& context, uint32_t control_id) {
  return rules::CheckConflicts(world_, context, control_id);
}

controls::GrayOutResult SheetRules::EvaluateGrayOut(settings::ExtensionContext& context,
                                                    const controls::ControlRecord& record) {
  return rules::EvaluateGrayOut(world_, context, record);
}

bool SheetRules::ChangeInstalledOption(settings::ExtensionContext& context, uint32_t option_mask,
                                       bool add) {
  return rules::ChangeInstalledOption(world_, context, option_mask, add);
}

}  // namespace rules
