/*
 * Binds the query's settings half to an extension context. The two private members are read and
 * written through the context's devmode, the reset goes to the core's standard defaults, and the
 * refresh calls the page's callback. The int wrapper builds a ContextQuery for a single call and
 * flattens its result into 1 or 0 plus `changed`.
 */
#include "win_installed_options_query.h"

#include "devmode_layout.h"
#include "settings_rules.h"

namespace options_query {

namespace L = devmode_layout;

ContextQuery::ContextQuery(settings::ExtensionContext& context, const QueryPage& page)
    : WinQueryChannels(page.printer, page.printer_name, page.window, page.resources),
      context_(context),
      refresh_(page.refresh_option_lists) {}

// A devmode too short for the members reads as automatic configuration off,
// so nothing is asked and nothing written.
uint32_t ContextQuery::OtherSettings() { return context_.devmode.Private32(L::kMdmOtherSettings).value_or(0); }

void ContextQuery::SetOtherSettings(uint32_t value) { context_.devmode.SetPrivate32(L::kMdmOtherSettings, value); }

// A devmode too short for the member reads as the base option alone.
uint32_t ContextQuery::InstalledOptions() {
  return context_.devmode.Private32(L::kMdmInstalledOptions).value_or(kOptionBase);
}

void ContextQuery::StoreInstalledOptions(uint32_t value) {
  context_.devmode.SetPrivate32(L::kMdmInstalledOptions, value);
}

void ContextQuery::ResetToDefaults() { settings::ResetToStandardDefaults(context_); }

void ContextQuery::RefreshOptionLists() {
  // A page without a callback simply skips the refresh.
  if (refresh_) refresh_();
}

int QueryInstalledOptions(settings::ExtensionContext& context, const QueryPage& page, bool* changed) {
  ContextQuery query(context, page);
  const QueryResult result = QueryInstalledOptions(query);
  if (changed != nullptr) *changed = result.changed;
  return result.done ? 1 : 0;
}

}  // namespace options_query
