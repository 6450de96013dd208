// Fuzz target of the option rules' text: any bytes as UIEXTN03.ini, whose
// rule sections then drive the conflict check, the gray-out table, extra
// conditions and option changes over a small control table. The dialogs
// answer Resolve and Cancel in turn, so nested resolutions are walked too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rules_fixture.h"

namespace {

struct AlternatingPresenter : rules::ConflictPresenter {
  bool ShowConflicts(settings::ExtensionContext&) override { return ++shown % 2 == 1; }
  bool ShowOptionConflict(settings::ExtensionContext&, const rules::OptionConflictLists&) override {
    return ++shown % 2 == 1;
  }
  int shown = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)rules::ParseConflictRule(text);
  (void)rules::DependenceGroups(text);

  const settings::IniText ini(text);
  settings_test::DevmodeBytes dm;
  dm.Set(devmode_layout::kMdmInstalledOptions, size > 0 ? data[0] * 0x10101u : 0);
  dm.Set(devmode_layout::kMdmNup, size > 1 ? data[1] % 17 : 0);
  dm.Set(devmode_layout::kMdmDuplexMode, size > 2 ? data[2] % 6 : 1);
  settings_test::FakeWorld world(dm);
  world.context.services.ini = &ini;
  rules_test::FakeEngine engine;
  engine.selected[4003] = 0x80;
  engine.selected[4007] = 0x4;
  AlternatingPresenter presenter;
  rules_test::FakePapers papers;
  rules::SheetRules sheet(&ini, rules_test::Table(), &engine, &presenter, &papers);
  for (const controls::ControlRecord& record : rules_test::Table()) {
    sheet.CheckConflicts(world.context, record.id);
    sheet.EvaluateGrayOut(world.context, record);
    rules::GrayOutByName(sheet.world(), record.name, "", 1);
  }
  for (int key = 0; key < 4; ++key) {
    rules::EvaluateExtraCondition(sheet.world(), world.context, std::to_string(key));
    rules::EvaluateExtraCondition(sheet.world(), world.context, std::to_string(1000 + key));
  }
  for (uint32_t bit : {2u, 7u, 19u, 24u}) {
    sheet.ChangeInstalledOption(world.context, 1u << bit, true);
    sheet.ChangeInstalledOption(world.context, 1u << bit, false);
  }
  rules::ChangeOptionOnPage(sheet.world(), world.context, 4003, true);
  return 0;
}
