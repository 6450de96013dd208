// Fuzz target of the control-table engine: any bytes as UIEXTN03.ini (the
// show-item rows, edit attributes and the watermark entry list are read
// from it) and as the texts typed into every edit, over every dialog of
// the real table on a recording surface that holds all its controls.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "control_engine.h"
#include "devmode_fixture.h"
#include "fake_surface.h"
#include "ini_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const settings::IniText ini(text);
  settings_test::DevmodeBytes dm;
  settings_test::FakeWorld world(dm);
  world.context.services.ini = &ini;
  std::set<uint32_t> ids;
  for (const controls::ControlRecord& r : controls::ControlTable()) ids.insert(r.id);
  controls_test::FakeSurface surface(ids);
  controls_test::FakeTexts texts;
  controls_test::FakeMedia media;
  media.papers = {{9, "A4", "A4", 0}, {1, "Letter", "", 0x1}};
  media.model_bins[0] = {{1, "Tray 1", "InstTray2"}, {7, "Manual", ""}};
  controls_test::FakeRules rules;
  controls::EngineEnvironment env;
  env.context = &world.context;
  env.surface = &surface;
  env.media = &media;
  env.texts = &texts;
  env.rules = &rules;
  controls::ControlEngine engine(env);

  // The input also sets the devmode's words and what is typed.
  for (size_t i = 0; i + 4 <= size && i < 0x200; i += 4) {
    dm.Set(0x198 + static_cast<uint32_t>(i % 0x1D0), static_cast<uint32_t>(data[i]) |
                                                         static_cast<uint32_t>(data[i + 1]) << 8 |
                                                         static_cast<uint32_t>(data[i + 2]) << 16 |
                                                         static_cast<uint32_t>(data[i + 3]) << 24);
  }
  const std::string typed(text.substr(0, 80));
  for (const char* dialog : {"DLGTAB0", "DLGTAB1", "DLGTAB2", "DLGTAB3", "DLGTAB4", "DLGTAB02",
                             "DLGTAB00", "DLGTAB01", "ABOUT", "MAILBOX"}) {
    engine.InitPageControls(dialog);
    engine.RefreshPage(true, dialog);
  }
  for (const controls::ControlRecord& r : controls::ControlTable()) {
    if (r.kind == controls::Kind::kEdit) {
      surface[r.id].text = typed;
      engine.DispatchControlCommand(controls::ControlEngine::kEditUpdate, r.id);
      engine.DispatchControlCommand(controls::ControlEngine::kEditKillFocus, r.id);
    } else if (r.kind == controls::Kind::kCombo || r.kind == controls::Kind::kList) {
      const int count = surface.ItemCount(r.id);
      if (count > 0) surface.Select(r.id, static_cast<int>(size % count));
      engine.DispatchControlCommand(r.kind == controls::Kind::kCombo
                                        ? controls::ControlEngine::kComboSelEndOk
                                        : controls::ControlEngine::kListSelChange,
                                    r.id);
    } else if (r.kind != controls::Kind::kButton) {
      engine.DispatchControlCommand(0, r.id);
    }
  }
  engine.RebuildPaperSources(0);
  engine.RebuildPaperSources(1);
  return 0;
}
