// Fuzz target of the settings model's outside input: any bytes as a devmode
// (ANSI and wide) through the member directory, the rules, the snapshot,
// the blanking of secrets and devmodedump's printing; and as INI text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "devmode_dump.h"
#include "ini_text.h"
#include "member_directory.h"
#include "settings_rules.h"
#include "settings_snapshot.h"

namespace {

void Devmode(const uint8_t* data, size_t size, settings::DevmodeForm form) {
  // A buffer of exactly the input's size, so any read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  settings::ExtensionContext context;
  context.devmode = settings::DevmodeView(bytes.data(), bytes.size(), form);
  for (const settings::MemberEntry& e : settings::MemberDirectory()) {
    if (const auto value = settings::ReadMember(context.devmode, e)) {
      settings::WriteSetting(context.devmode, e, *value ^ 0x80000001, settings::kMaskValue,
                             0x80000000);
    }
  }
  settings::TakeSnapshot(context);
  settings::StartSheet(context);
  settings::NormaliseSettings(context, settings::kCtlDuplexBooklet, false);
  settings::NormaliseSettings(context, 0, true);
  settings::PickDefaultOutputBin(context);
  settings::SyncColorMatching(context);
  settings::SettingsChanged(context);
  settings::RestoreSnapshot(context);
  settings::BlankSecrets(context.devmode);
  devmodedump::DumpDevmode(data, size, form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Devmode(data, size, settings::DevmodeForm::kAnsi);
  Devmode(data, size, settings::DevmodeForm::kWide);
  std::string reason;
  devmodedump::DetectForm(data, size, &reason);

  const settings::IniText ini(std::string_view(reinterpret_cast<const char*>(data), size));
  if (const auto* section = ini.Section("ShowItemAccordingToOption")) {
    for (const settings::IniEntry& e : *section) ini.GetInt("ShowItemAccordingToOption", e.key, 0);
  }
  ini.GetString("KeepSettings", "Count", "0");
  return 0;
}
