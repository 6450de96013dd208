// QueryInstalledOptions on an extension context: the query's settings half
// over the context's devmode (mdmOtherSettings, mdmInstalledOptions, the
// reset to the core's standard defaults) on top of the Windows channels.
#pragma once

#include <functional>
#include <string>

#include "settings_services.h"
#include "win_query_channels.h"

namespace options_query {

// What the options page hands the query besides the context.
struct QueryPage {
  HANDLE printer = nullptr;  // the device info block's handle
  std::string printer_name;
  HWND window = nullptr;  // owner of the question box
  HINSTANCE resources = nullptr;  // UIEXTN03's strings
  std::function<void()> refresh_option_lists;
};

class ContextQuery : public WinQueryChannels {
 public:
  ContextQuery(settings::ExtensionContext& context, const QueryPage& page);

  uint32_t OtherSettings() override;
  void SetOtherSettings(uint32_t value) override;
  uint32_t InstalledOptions() override;
  void StoreInstalledOptions(uint32_t value) override;
  void ResetToDefaults() override;
  void RefreshOptionLists() override;

 private:
  settings::ExtensionContext& context_;
  std::function<void()> refresh_;
};

// Non-zero when the query was carried out or nothing had to be done;
// `changed` (may be null) tells whether mdmInstalledOptions changed.
int QueryInstalledOptions(settings::ExtensionContext& context, const QueryPage& page, bool* changed);

}  // namespace options_query
