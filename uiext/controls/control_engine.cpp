/*
 * Drives the dialog's controls from the control table. Each record is initialised from its bound
 * devmode member, service entries are added from the media source, and user commands become stored
 * values. Commits go through CommitWithCheck, which stores the value, asks the rules' conflict
 * check and puts the old value back when the user declines. RefreshPage re-runs each record's init
 * in refresh mode and applies the rules' gray-out, with one more sweep when a rule forced a value.
 * The engine also answers the rules' questions about entry names and list selections. The devmode,
 * the dialog and the services are reached through env_.
 */
#include "control_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "control_access.h"
#include "devmode_layout.h"
#include "edit_text.h"
#include "member_directory.h"
#include "settings_rules.h"
#include "show_items.h"

namespace controls {

namespace {

namespace L = devmode_layout;

// Control ids and codes that get special handling below. They are compared with record ids from
// the control table and with stored member values.
constexpr uint32_t kWatermarkCombo = 1610;
constexpr uint32_t kWatermarkFirstPage = 1620;
constexpr uint32_t kWatermarkBackground = 1621;
constexpr uint32_t kOverlayCombo = 1891;
constexpr uint32_t kOverlayFirstPage = 1880;
constexpr uint32_t kMailBinList = 1220;
constexpr uint32_t kInstallableList = 4003;
constexpr uint32_t kInstalledList = 4007;
constexpr uint32_t kAccessNumber = 5004;
constexpr uint32_t kPassword = 5007;
constexpr uint32_t kAccountCheck = 5002;
constexpr uint32_t kLockJobCheck = 5005;
constexpr uint32_t kUserName = 4010;
constexpr uint32_t kJobPageTab = 5000;
constexpr int32_t kOutBinSorter = 0x45;
constexpr int32_t kFirstPageOn = 1;
constexpr int32_t kManualFeedCode = 7;
constexpr size_t kMaxExtraEntries = 64;

// The sliders whose members hold -50..50 rather than the position.
bool MapsSliderValue(uint32_t id) { return id == 3008 || id == 3011 || id == 3210; }

bool IsPaperCombo(const ControlRecord& record) {
  return std::strcmp(record.name, "ComboPaperSize") == 0 ||
         std::strcmp(record.name, "CBOutPaper") == 0;
}

// Always returns at least one part, so callers may index [0] without checking. "" gives one empty
// part, and "a,,b" gives "a", "" and "b".
std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(',', start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Accepts an optional leading minus followed by digits only, ten characters at most including the
// sign. For example, "-" and "" fail, and "1234567890" passes.
bool IsDecimal(std::string_view text) {
  if (text.empty() || text.size() > 10) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

struct ExtraEntry {
  int32_t code;
  std::string name;
  std::string key;
};

// The entries of an entry-list section between its "MinCode" and
// "MaxCode", in code order. The section's own keys are walked rather than
// every code of the range, which the file may make as wide as it likes.
std::vector<ExtraEntry> ExtraEntries(const settings::IniFile* ini, std::string_view section) {
  std::vector<ExtraEntry> entries;
  if (ini == nullptr) return entries;
  const std::optional<std::string> min_text = ini->Find(section, "MinCode");
  const std::optional<std::string> max_text = ini->Find(section, "MaxCode");
  const std::vector<settings::IniEntry>* lines = ini->Section(section);
  // Without both bounds and the section itself, the list is empty.
  if (!min_text || !max_text || lines == nullptr) return entries;
  const int32_t low = SaturatingAtol(*min_text);
  const int32_t high = SaturatingAtol(*max_text);
  std::map<int32_t, const std::string*> by_code;
  for (const settings::IniEntry& line : *lines) {
    // Keys that are not plain decimals are skipped, as are entries whose value is NON.
    if (!IsDecimal(line.key) || line.value == "NON") continue;
    const int32_t code = SaturatingAtol(line.key);
    if (code < low || code > high) continue;
    by_code.emplace(code, &line.value);  // the first key of a code wins
  }
  for (const auto& [code, value] : by_code) {
    // The map walks codes in ascending order, so the cap of kMaxExtraEntries keeps the lowest
    // codes.
    if (entries.size() == kMaxExtraEntries) break;
    const std::vector<std::string_view> fields = SplitCommas(*value);
    // Field 0 is the shown name and field 13, when present, is the show-item key. A value with
    // fewer than 14 fields gives an empty key.
    entries.push_back({code, std::string(fields[0]),
                       fields.size() > 13 ? std::string(fields[13]) : std::string()});
  }
  return entries;
}

}  // namespace

// Compares the caption with each page's caption text in kPageDialogs order, and the first equal
// text wins. With no text source, or no match, it returns the unknown-page dialog name.
std::string PageDialog(TextSource* texts, std::string_view caption) {
  if (texts != nullptr) {
    for (const auto& page : kPageDialogs) {
      const std::optional<std::string> text = texts->Text(page.caption);
      if (text && *text == caption) return page.dialog;
    }
  }
  return kUnknownPageDialog;
}

// ---- Small helpers ----

// A radio group is there when its group box or any of its buttons is.
bool ControlEngine::Present(const ControlRecord& record) {
  if (env_.surface->HasControl(record.id)) return true;
  for (const RadioItem& item : record.radio_items) {
    if (env_.surface->HasControl(item.button)) return true;
  }
  return false;
}

std::optional<int32_t> ControlEngine::Value(const ControlRecord& record) {
  return ReadRecordValue(env_.context->devmode, record);
}

// Reports only whether the member's stored value changed.
bool ControlEngine::Store(const ControlRecord& record, int32_t value) {
  return StoreRecordValue(env_.context->devmode, record, value).changed;
}

std::optional<std::string> ControlEngine::Text(uint32_t string_id) {
  // String id 0 means no text, so the caller keeps the template's text.
  if (env_.texts == nullptr || string_id == 0) return std::nullopt;
  return env_.texts->Text(string_id);
}

bool ControlEngine::IsItemShown(std::string_view key) {
  // Show rules are judged against the installed-option bits. A devmode without that member counts
  // as having no options installed.
  const uint32_t options =
      env_.context->devmode.Private32(L::kMdmInstalledOptions).value_or(0);
  return controls::IsItemShown(env_.context->services.ini, options, key);
}

// Reads "chars,low,high" from the EditAttribute section under the control's name. For example,
// "8,0,9999,0" drops the trailing 0 and gives 8 chars and 0..9999, while "1,2,3,4" keeps four
// fields and gives nothing. Chars are capped at kEditReadChars.
std::optional<ControlEngine::EditLimits> ControlEngine::ReadEditAttribute(
    std::string_view name) const {
  const settings::IniFile* ini = env_.context->services.ini;
  if (ini == nullptr || name.empty()) return std::nullopt;
  const std::optional<std::string> value = ini->Find("EditAttribute", name);
  if (!value) return std::nullopt;
  std::vector<std::string_view> fields = SplitCommas(*value);
  // A trailing field that reads as 0 is not counted.
  if (fields.size() > 3 && SaturatingAtol(fields.back()) == 0) fields.pop_back();
  if (fields.size() != 3) return std::nullopt;
  const int32_t chars = SaturatingAtol(fields[0]);
  const int32_t low = SaturatingAtol(fields[1]);
  const int32_t high = SaturatingAtol(fields[2]);
  // Limits that contradict themselves are no limits.
  if (chars <= 0 || low > high) return std::nullopt;
  return EditLimits{static_cast<uint32_t>(std::min<int32_t>(chars, kEditReadChars)), low, high};
}

ControlEngine::EditLimits ControlEngine::LimitsOf(const ControlRecord& record) const {
  // Needs record.edit. Valid INI limits replace all three of the record's own limits together;
  // there is no field-by-field mix.
  if (const std::optional<EditLimits> limits = ReadEditAttribute(record.name)) return *limits;
  return {record.edit->max_chars, record.edit->minimum, record.edit->maximum};
}

// Hides the control and each companion it has: the icon, radio buttons, slider labels, spin and
// range label. True tells RefreshPage to skip the record.
bool ControlEngine::HideByShowRule(const ControlRecord& record) {
  if (!HiddenByShowRule(env_.context->services.ini, record.name)) return false;
  DialogSurface& s = *env_.surface;
  s.Show(record.id, false);
  if (record.icon_control != 0) s.Show(record.icon_control, false);
  for (const RadioItem& item : record.radio_items) s.Show(item.button, false);
  if (record.slider != nullptr) {
    for (uint32_t id : {record.slider->value_display, record.slider->min_label,
                        record.slider->max_label}) {
      if (id != 0) s.Show(id, false);
    }
  }
  if (record.edit != nullptr) {
    if (record.edit->spin != 0) s.Show(record.edit->spin, false);
    if (record.edit->range_label != 0) s.Show(record.edit->range_label, false);
  }
  return true;
}

void ControlEngine::SetValueIcon(const ControlRecord& record, std::optional<int32_t> value) {
  // Looks up the icon of the item and of the radio item whose code is the value, and the radio
  // match wins when both exist. No value, no match or an icon of 0 falls back to the record's
  // default icon.
  if (record.icon_control == 0) return;
  uint32_t icon = 0;
  if (value) {
    for (const Item& item : record.items) {
      if (item.code == *value) {
        icon = item.icon;
        break;
      }
    }
    for (const RadioItem& item : record.radio_items) {
      if (item.value == *value) {
        icon = item.icon;
        break;
      }
    }
  }
  if (icon == 0) icon = record.default_icon;
  env_.surface->SetIcon(record.icon_control, icon);
}

// ---- Initialising ----

void ControlEngine::InitPageControls(std::string_view dialog) {
  // Each pass walks the dialog's records of one kind, so all labels are initialised before any
  // combo, and so on in this order. Records absent from the dialog are skipped.
  static constexpr Kind kPasses[] = {Kind::kLabel,    Kind::kCombo, Kind::kList,
                                     Kind::kRadioGroup, Kind::kCheckBox, Kind::kEdit,
                                     Kind::kButton,   Kind::kSlider};
  for (const Kind kind : kPasses) {
    size_t index = 0;
    while (const ControlRecord* record = NextControlRecord(&index, dialog, &kind)) {
      if (Present(*record)) InitRecord(*record, false);
    }
  }
}

// Unlike InitPageControls, records are taken in table order without passes by kind.
void ControlEngine::InitDialogControls(std::string_view dialog) {
  size_t index = 0;
  while (const ControlRecord* record = NextControlRecord(&index, dialog)) {
    if (Present(*record)) InitRecord(*record, false);
  }
}

void ControlEngine::InitRecord(const ControlRecord& record, bool refresh) {
  switch (record.kind) {
    case Kind::kLabel:
      // A refresh only re-enables a label; its text stays as set at first init.
      if (refresh) {
        env_.surface->Enable(record.id, true);
      } else {
        InitLabel(record);
      }
      break;
    // Combos, lists and edits take no refresh flag, so a refresh rebuilds them in full.
    case Kind::kCombo: InitCombo(record); break;
    case Kind::kList: InitList(record); break;
    case Kind::kRadioGroup: InitRadio(record, refresh); break;
    case Kind::kCheckBox: InitCheck(record, refresh); break;
    case Kind::kEdit: InitEdit(record); break;
    case Kind::kButton: InitButton(record, refresh); break;
    case Kind::kSlider: InitSlider(record, refresh); break;
  }
}

void ControlEngine::InitLabel(const ControlRecord& record) {
  if (const std::optional<std::string> text = Text(record.caption)) {
    env_.surface->SetText(record.id, *text);
  }
  env_.surface->Enable(record.id, true);
}

// Items with no text, or whose show key fails, are left out. Item positions in the control
// therefore need not match the record's item order, and selection is matched by item data.
void ControlEngine::AddFixedItems(const ControlRecord& record) {
  for (const Item& item : record.items) {
    const std::optional<std::string> text = Text(item.caption);
    if (text && IsItemShown(item.key)) env_.surface->AddItem(record.id, *text, item.code);
  }
  if (record.extra_list[0] != '\0') {
    for (const ExtraEntry& entry : ExtraEntries(env_.context->services.ini, record.extra_list)) {
      if (IsItemShown(entry.key)) env_.surface->AddItem(record.id, entry.name, entry.code);
    }
  }
}

void ControlEngine::InitCombo(const ControlRecord& record) {
  DialogSurface& s = *env_.surface;
  const std::optional<int32_t> value = Value(record);
  // A control without a readable member stays as the template has it.
  if (!value) return;
  // Redraw stays off while the items are rebuilt and is turned back on after the selection is
  // made.
  s.SetRedraw(record.id, false);
  s.ResetItems(record.id);
  AddFixedItems(record);
  if (record.fill != Fill::kNone) FillFromService(record);
  // Fills may have moved the member (an empty overlay store); read again.
  int32_t current = Value(record).value_or(*value);
  Store(record, current);

  const int count = s.ItemCount(record.id);
  int selected = -1;
  for (int i = 0; i < count; ++i) {
    if (s.ItemData(record.id, i) == current) {
      selected = i;
      break;
    }
  }
  // A code the combo's own item list does not know at all (a devmode from
  // elsewhere, a damaged file) selects nothing and stores nothing until the
  // user chooses: the first entry would be a setting nobody made. A known
  // item that is not offered now (its option is not installed) and a
  // service entry that has gone fall back as below.
  const bool unknown_code =
      record.fill == Fill::kNone && !record.items.empty() &&
      std::none_of(record.items.begin(), record.items.end(),
                   [&](const Item& item) { return item.code == current; });
  // For a paper combo with no match, the entry holding the default paper code is selected, or the
  // first entry if none holds it. In both cases the member is given the default code. Other combos
  // select and store their first entry.
  if (selected < 0 && count > 0 && !unknown_code) {
    selected = 0;
    if (IsPaperCombo(record)) {
      const int32_t wanted = settings::DefaultPaperCode(*env_.context);
      for (int i = 0; i < count; ++i) {
        if (s.ItemData(record.id, i) == wanted) {
          selected = i;
          break;
        }
      }
      current = wanted;
    } else {
      current = s.ItemData(record.id, 0);
    }
    Store(record, current);
  }
  // An empty combo selects nothing and stores nothing.
  if (selected >= 0) s.Select(record.id, selected);
  s.SetRedraw(record.id, true);

  // The watermark's first-page and background boxes, and the overlay's first-page box, are enabled
  // only when an entry past index 0 is selected. With no selection (-1) they are disabled too.
  if (record.id == kWatermarkCombo) {
    s.Enable(kWatermarkFirstPage, selected > 0);
    s.Enable(kWatermarkBackground, selected > 0);
  } else if (record.id == kOverlayCombo) {
    s.Enable(kOverlayFirstPage, selected > 0);
  }
  SetValueIcon(record, current);
  // When the show key fails, the combo and its icon stay visible but are disabled.
  const bool shown = IsItemShown(record.show_key);
  s.Enable(record.id, shown);
  if (record.icon_control != 0) s.Enable(record.icon_control, shown);
}

void ControlEngine::InitList(const ControlRecord& record) {
  DialogSurface& s = *env_.surface;
  const std::optional<int32_t> value = Value(record);
  if (!value) return;
  s.SetRedraw(record.id, false);
  s.ResetItems(record.id);
  AddFixedItems(record);
  if (record.fill != Fill::kNone) FillFromService(record);
  int32_t current = *value;
  Store(record, current);
  const int count = s.ItemCount(record.id);
  int selected = -1;
  for (int i = 0; i < count; ++i) {
    if (s.ItemData(record.id, i) == current) {
      selected = i;
      break;
    }
  }
  // The two installed-option lists never fall back to their first entry. With no match they stay
  // unselected and keep the value as read.
  if (selected < 0 && count > 0 && record.id != kInstallableList && record.id != kInstalledList) {
    selected = 0;
    current = s.ItemData(record.id, 0);
    Store(record, current);
  }
  if (selected >= 0) s.Select(record.id, selected);
  s.SetRedraw(record.id, true);
  SetValueIcon(record, current);
  // The mail-bin list keeps the enable state its fill gave it, which is set only when the output
  // bin is the sorter.
  if (record.id != kMailBinList) {
    s.Enable(record.id, true);
    if (record.icon_control != 0) s.Enable(record.icon_control, true);
  }
}

void ControlEngine::InitRadio(const ControlRecord& record, bool refresh) {
  DialogSurface& s = *env_.surface;
  if (!refresh) {
    if (const std::optional<std::string> text = Text(record.caption)) s.SetText(record.id, *text);
    for (const RadioItem& item : record.radio_items) {
      if (const std::optional<std::string> text = Text(item.caption)) s.SetText(item.button, *text);
    }
  }
  const bool shown = IsItemShown(record.show_key);
  s.Enable(record.id, shown);
  if (record.icon_control != 0) s.Enable(record.icon_control, shown);
  for (const RadioItem& item : record.radio_items) s.Enable(item.button, true);
  const std::optional<int32_t> value = Value(record);
  if (!value || record.radio_items.empty()) return;
  // The last radio item whose value matches is the one checked. With no match, 0 is passed as the
  // button to check.
  uint32_t checked = 0;
  for (const RadioItem& item : record.radio_items) {
    if (item.value == *value) checked = item.button;
  }
  s.CheckRadio(record.radio_items.front().button, record.radio_items.back().button, checked);
  SetValueIcon(record, value);
}

void ControlEngine::InitCheck(const ControlRecord& record, bool refresh) {
  DialogSurface& s = *env_.surface;
  if (!refresh) {
    if (const std::optional<std::string> text = Text(record.caption)) s.SetText(record.id, *text);
  }
  // These two watermark boxes keep the enable state InitCombo gave them from the watermark
  // selection.
  if (record.id != kWatermarkFirstPage && record.id != kWatermarkBackground) {
    s.Enable(record.id, IsItemShown(record.show_key));
  }
  const std::optional<int32_t> value = Value(record);
  if (!value || record.check == nullptr) return;
  Store(record, *value);
  const CheckRecord& check = *record.check;
  // kEquals tests the exact value. Otherwise any shared bit counts: value 0x6 with a checked value
  // of 0x4 shows as checked.
  const bool on = check.test == CheckTest::kEquals
                      ? *value == check.checked_value
                      : (static_cast<uint32_t>(*value) & static_cast<uint32_t>(check.checked_value)) != 0;
  s.SetCheck(record.id, on);
  // Companion controls are shown or hidden to follow the check state.
  if (check.show_when_checked != 0) s.Show(check.show_when_checked, on);
  if (check.show_when_unchecked != 0) s.Show(check.show_when_unchecked, !on);
}

void ControlEngine::InitEdit(const ControlRecord& record) {
  DialogSurface& s = *env_.surface;
  if (record.edit == nullptr) return;
  const EditRecord& edit = *record.edit;
  const EditLimits limits = LimitsOf(record);
  double scale = 1;
  // scale is 10 to the power of the decimals, and the spin works in whole units. For example,
  // limits 50..2000 with 2 decimals give a spin of 0..20, since 0.5 truncates to 0.
  for (uint32_t i = 0; i < edit.decimals; ++i) scale *= 10;
  if (edit.spin != 0) {
    s.SetSpinRange(edit.spin, static_cast<int32_t>(limits.minimum / scale),
                   static_cast<int32_t>(limits.maximum / scale));
  }
  if (edit.range_label != 0) {
    char text[64];
    // The range label shows the stored limits as they are, not divided by scale.
    std::snprintf(text, sizeof text, "[%ld-%ld]", static_cast<long>(limits.minimum),
                  static_cast<long>(limits.maximum));
    s.SetText(edit.range_label, text);
  }
  s.LimitText(record.id, limits.max_chars);
  if (edit.edit_kind != EditKind::kNumeric) return;
  const std::optional<int32_t> value = Value(record);
  if (!value) return;
  char text[32] = "";
  // The access number shows as four digits, with 42 as "0042" and 0 as an empty box. The password
  // works the same way, with -1 as empty. Both return before the enable and store steps below.
  if (record.id == kAccessNumber) {
    if (*value != 0) std::snprintf(text, sizeof text, "%04ld", static_cast<long>(*value));
    s.SetText(record.id, text);
    return;
  }
  if (record.id == kPassword) {
    if (*value != -1) std::snprintf(text, sizeof text, "%04ld", static_cast<long>(*value));
    s.SetText(record.id, text);
    return;
  }
  const bool shown = IsItemShown(record.show_key);
  s.Enable(record.id, shown);
  if (edit.spin != 0) s.Enable(edit.spin, shown);
  Store(record, *value);
  s.SetText(record.id, FormatEditValue(*value, edit.decimals));
}

void ControlEngine::InitButton(const ControlRecord& record, bool refresh) {
  if (!refresh) {
    if (const std::optional<std::string> text = Text(record.caption)) {
      env_.surface->SetText(record.id, *text);
    }
  }
  env_.surface->Enable(record.id, IsItemShown(record.show_key));
}

void ControlEngine::InitSlider(const ControlRecord& record, bool refresh) {
  DialogSurface& s = *env_.surface;
  if (record.slider == nullptr) return;
  const SliderRecord& slider = *record.slider;
  if (!refresh) {
    // The range, tics, page size and end labels are set only at first init; a refresh sets just
    // the enable state and position.
    s.SetSliderRange(record.id, slider.minimum, slider.maximum, slider.tic_frequency,
                     slider.page_size);
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(slider.minimum));
    if (slider.min_label != 0) s.SetText(slider.min_label, text);
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(slider.maximum));
    if (slider.max_label != 0) s.SetText(slider.max_label, text);
  }
  const bool shown = IsItemShown(record.show_key);
  s.Enable(record.id, shown);
  if (slider.value_display != 0) s.Enable(slider.value_display, shown);
  const std::optional<int32_t> value = Value(record);
  if (!value) return;
  Store(record, *value);
  // Three sliders hold -50..50 in their member, and SliderPosition maps that value onto the
  // slider's range. The display shows the position, not the stored value.
  const int32_t position = MapsSliderValue(record.id)
                               ? settings::SliderPosition(*value, slider.minimum, slider.maximum)
                               : *value;
  s.SetSliderPosition(record.id, position);
  if (slider.value_display != 0) s.SetText(slider.value_display, std::to_string(position));
}

// ---- Service fills ----

void ControlEngine::FillFromService(const ControlRecord& record) {
  MediaSource* media = env_.media;
  if (media == nullptr) return;
  DialogSurface& s = *env_.surface;
  const settings::DevmodeView& dm = env_.context->devmode;
  // kind is 7 for an administrator and 3 otherwise. It is passed as given to Papers and
  // Watermarks.
  const uint32_t kind = media->IsAdministrator() ? 7 : 3;
  switch (record.fill) {
    case Fill::kNone: return;
    case Fill::kPapers: {
      const uint32_t other = dm.Private32(L::kMdmOtherSettings).value_or(0);
      const uint32_t locale = LocaleClass(
          env_.user_langid,
          env_.context->services.profile != nullptr
              ? env_.context->services.profile->GetProfileInt("intl", "iCountry", 1)
              : 1,
          (other & L::kOtherAllPaperSizes) != 0);
      const int32_t paper = dm.Public16(L::kAnsiPaperSize).value_or(0);
      const uint32_t output = dm.Private32(L::kMdmOutputPaper).value_or(0);
      for (const PaperEntry& p : media->Papers(kind)) {
        // A paper is offered when it has no locale mask, shares a bit with the locale class, or is
        // the current paper. It is also offered when bit 31 of the output paper is set and its low
        // 15 bits hold the paper's id, so output 0x80000009 keeps paper 9.
        const bool offered = p.locale_mask == 0 || (p.locale_mask & locale) != 0 ||
                             p.id == paper ||
                             ((output & 0x80000000u) && p.id == static_cast<int32_t>(output & 0x7FFF));
        if (offered && IsItemShown(p.key)) s.AddItem(record.id, p.name, p.id);
      }
      return;
    }
    case Fill::kWatermarks:
      for (const NamedEntry& w : media->Watermarks(kind)) s.AddItem(record.id, w.name, w.code);
      return;
    case Fill::kOverlays: {
      const std::vector<NamedEntry> overlays = media->Overlays();
      for (const NamedEntry& o : overlays) s.AddItem(record.id, o.name, o.code);
      // With no overlays, the member is reset to 0. If the combo is still empty, a no-overlay
      // entry with code 0 is added, so the combo has an entry to select. InitCombo re-reads the
      // member after this.
      if (overlays.empty()) {
        settings::WriteMemberByName(dm, "mdmOverlay", 0);
        if (s.ItemCount(record.id) == 0) s.AddItem(record.id, media->NoOverlayText(), 0);
      }
      return;
    }
    case Fill::kMailBins: {
      const uint32_t assigned = dm.Private32(L::kMdmMailBinAssign).value_or(0);
      for (const NamedEntry& bin : media->OutputBins()) {
        // A bin is listed when its code shares a bit with the mail-bin assignment. For example,
        // assigned 0x5 lists bins 0x1 and 0x4 but not 0x2.
        if ((static_cast<uint32_t>(bin.code) & assigned) != 0 && IsItemShown(bin.key)) {
          s.AddItem(record.id, bin.name, bin.code);
        }
      }
      s.Enable(record.id, static_cast<int32_t>(dm.Private32(L::kMdmOutBin).value_or(0)) ==
                              kOutBinSorter);
      return;
    }
    // Tray set 0 feeds the paper-source and first-page combos; tray set 1 feeds the cover and
    // interleave combos.
    case Fill::kPaperSourceSet0:
    case Fill::kFirstPageSet0: FillSources(&record, 0, true); return;
    case Fill::kCoverSourceSet1:
    case Fill::kInterleaveSet1: FillSources(&record, 1, true); return;
  }
}

// Builds a tray set's working bin list. Nameless bins, bins whose show key fails and, while first
// page is on, the manual-feed bin are dropped. record is read only when into_combo is set, so
// RebuildPaperSources passes null.
void ControlEngine::FillSources(const ControlRecord* record, int tray_set, bool into_combo) {
  MediaSource& media = *env_.media;
  const bool first_page_on =
      static_cast<int32_t>(env_.context->devmode.Private32(L::kMdmFirstPage).value_or(0)) ==
      kFirstPageOn;
  std::vector<NamedEntry> kept;
  for (const NamedEntry& bin : media.ModelBins(tray_set)) {
    if (bin.name.empty() || !IsItemShown(bin.key)) continue;
    if (bin.code == kManualFeedCode && first_page_on) continue;
    if (into_combo) env_.surface->AddItem(record->id, bin.name, bin.code);
    kept.push_back(bin);
  }
  // Each fill replaces the working list. Only RebuildPaperSources commits it here.
  media.ReplaceWorkingBins(tray_set, kept);
}

void ControlEngine::RebuildPaperSources(int tray_set) {
  if (env_.media == nullptr) return;
  // The bins are taken before the rebuild. For tray set 0, a default source no longer among the
  // kept bins becomes the old list's first bin; a source of 7 dropped because first page went on
  // is one such case. An empty old list leaves the source as it is.
  const std::vector<NamedEntry> before = env_.media->WorkingBins(tray_set);
  FillSources(nullptr, tray_set, false);
  if (tray_set == 0) {
    const settings::DevmodeView& dm = env_.context->devmode;
    const int32_t source = dm.Public16(L::kAnsiDefaultSource).value_or(0);
    const std::vector<NamedEntry> after = env_.media->WorkingBins(0);
    const bool kept = std::any_of(after.begin(), after.end(),
                                  [&](const NamedEntry& b) { return b.code == source; });
    if (!kept && !before.empty()) {
      settings::WriteMemberByName(dm, "dmDefaultSource", before.front().code);
    }
  }
  env_.media->CommitWorkingBins(tray_set);
}

// ---- Refreshing ----

void ControlEngine::ApplyGrayOut(const ControlRecord& record, bool enabled) {
  // Enables or disables the control together with its spin, radio buttons and slider labels. The
  // icon control is not touched.
  DialogSurface& s = *env_.surface;
  s.Enable(record.id, enabled);
  if (record.edit != nullptr && record.edit->spin != 0) s.Enable(record.edit->spin, enabled);
  for (const RadioItem& item : record.radio_items) s.Enable(item.button, enabled);
  if (record.slider != nullptr) {
    for (uint32_t id : {record.slider->value_display, record.slider->min_label,
                        record.slider->max_label}) {
      if (id != 0) s.Enable(id, enabled);
    }
  }
}

void ControlEngine::RefreshPage(bool changed, std::string_view dialog) {
  // Nothing is refreshed unless something changed.
  if (!changed) return;
  // A sweep re-inits each present, unhidden record and applies its gray-out. When a gray-out
  // forced a value into a member, one more sweep runs, so records refreshed earlier read the
  // forced value. At most two sweeps run.
  for (int sweep = 0; sweep < 2; ++sweep) {
    bool forced = false;
    size_t index = 0;
    while (const ControlRecord* record = NextControlRecord(&index, dialog)) {
      if (!Present(*record) || HideByShowRule(*record)) continue;
      InitRecord(*record, true);
      if (env_.rules == nullptr) continue;
      const GrayOutResult gray = env_.rules->EvaluateGrayOut(*env_.context, *record);
      // kNoRule leaves the enable state the init gave. kClear enables the control, and kGrayed
      // disables it.
      if (gray.state != GrayOut::kNoRule) ApplyGrayOut(*record, gray.state == GrayOut::kClear);
      forced = forced || gray.forced;
    }
    if (!forced) return;
  }
}

// ---- Commands ----

void ControlEngine::ShowUnknownKind() {
  // Reached when a record's kind matches no case of the dispatch switch.
  env_.surface->ShowMessage("Code : 0x7F7F ", "Error", BoxKind::kError);
}

// The result is whether the first store changed the member, even when the rules then put the old
// value back. A record without a readable member commits nothing.
bool ControlEngine::CommitWithCheck(const ControlRecord& record, int32_t value) {
  const std::optional<int32_t> old = Value(record);
  if (!old) return false;
  const bool changed = Store(record, value);
  if (env_.rules != nullptr && !env_.rules->CheckConflicts(*env_.context, record.id)) {
    Store(record, *old);
  }
  return changed;
}

bool ControlEngine::DispatchControlCommand(uint32_t notification, uint32_t control_id) {
  // The owning record may be a radio group whose button sent the command, so control_id and
  // record.id can differ.
  const ControlRecord* found = FindRecordOwning(control_id);
  if (found == nullptr) return false;
  const ControlRecord& record = *found;
  if (!Present(record)) return false;
  DialogSurface& s = *env_.surface;
  switch (record.kind) {
    case Kind::kLabel: return false;
    case Kind::kCombo:
    case Kind::kList: {
      // A combo commits only on end-of-selection OK, and a list only on a selection change. Other
      // notifications store nothing.
      if (notification != (record.kind == Kind::kCombo ? kComboSelEndOk : kListSelChange)) {
        return false;
      }
      const int selected = s.Selection(record.id);
      // An empty list, or none selected: nothing to store.
      if (selected < 0) return false;
      return CommitWithCheck(record, s.ItemData(record.id, selected));
    }
    case Kind::kRadioGroup:
      for (const RadioItem& item : record.radio_items) {
        if (item.button == control_id) return CommitWithCheck(record, item.value);
      }
      return false;
    case Kind::kCheckBox:
      if (notification != kButtonClicked || record.check == nullptr) return false;
      // The stored value is the check record's checked or unchecked value as given, not 0 or 1.
      return CommitWithCheck(record, s.Checked(record.id) ? record.check->checked_value
                                                          : record.check->unchecked_value);
    case Kind::kSlider: {
      if (record.slider == nullptr) return false;
      const int32_t position = s.SliderPosition(record.id);
      // Reverses the slider mapping of InitSlider, so the member again holds -50..50 for those
      // three sliders.
      const int32_t value =
          MapsSliderValue(record.id)
              ? settings::SliderStored(position, record.slider->minimum, record.slider->maximum)
              : position;
      if (record.slider->value_display != 0) {
        s.SetText(record.slider->value_display, std::to_string(position));
      }
      return CommitWithCheck(record, value);
    }
    case Kind::kEdit:
      // Each edit update filters the typed text without storing it. The value is committed only
      // when focus leaves.
      if (notification == kEditUpdate) {
        FilterEditText(record.id);
        return false;
      }
      if (notification != kEditKillFocus) return false;
      return CommitEdit(record);
    case Kind::kButton: return CommitButton(record);
  }
  ShowUnknownKind();
  return false;
}

void ControlEngine::FilterEditText(uint32_t control_id) {
  const ControlRecord* record = FindControlRecord(control_id);
  if (record == nullptr || record->edit == nullptr || !Present(*record)) return;
  const std::string typed = env_.surface->Text(control_id, kEditReadChars);
  EditRecord edit = *record->edit;
  // The filter uses the record's edit rules but the max chars from LimitsOf, so an EditAttribute
  // length applies. It beeps once for each rejection the filter reports.
  edit.max_chars = LimitsOf(*record).max_chars;
  const FilteredText filtered = controls::FilterEditText(*record, edit, typed);
  for (int i = 0; i < filtered.beeps; ++i) env_.surface->Beep();
  if (filtered.rewrite) env_.surface->SetText(control_id, filtered.text);
}

bool ControlEngine::CommitEdit(const ControlRecord& record) {
  DialogSurface& s = *env_.surface;
  const EditRecord& edit = *record.edit;
  const EditLimits limits = LimitsOf(record);
  // Only the user-name box is stored as text. Its text is cut to kPrivUserNameMaxChars and
  // compared with the stored name read up to that length. When they differ, it is written
  // zero-padded over the whole field.
  if (edit.edit_kind == EditKind::kText) {
    if (record.id != kUserName) return false;
    std::string text = s.Text(record.id, kEditReadChars);
    if (text.size() > L::kPrivUserNameMaxChars) text.resize(L::kPrivUserNameMaxChars);
    uint8_t* stored = env_.context->devmode.Private(L::kPrivUserName, L::kPrivUserNameBytes);
    if (stored == nullptr) return false;
    // One byte larger than the field, so the text is null-terminated for the comparison.
    char current[L::kPrivUserNameBytes + 1] = {};
    std::memcpy(current, stored, L::kPrivUserNameBytes);
    current[L::kPrivUserNameMaxChars] = '\0';
    if (text == current) return false;
    std::memset(stored, 0, L::kPrivUserNameBytes);
    std::memcpy(stored, text.data(), text.size());
    return true;
  }
  // The text is filtered again before it is read, so the commit sees what the box shows.
  FilterEditText(record.id);
  const std::string text = s.Text(record.id, kEditReadChars);
  const bool secret = record.id == kAccessNumber || record.id == kPassword;
  // An empty access number or password whose guard box is checked shows a warning, switches to the
  // job page and refocuses the box. It then resets the member to its empty value, 0 or -1. The
  // rules are not consulted on this path.
  if (secret && text.empty()) {
    const uint32_t guard = record.id == kAccessNumber ? kAccountCheck : kLockJobCheck;
    if (s.HasControl(guard) && s.Checked(guard)) {
      const bool access = record.id == kAccessNumber;
      s.ShowMessage(Text(access ? kAccessCodeMissingText : kPasswordMissingText).value_or(""),
                   Text(access ? kAccessCodeErrorCaption : kPasswordErrorCaption).value_or(""),
                   BoxKind::kWarning);
      s.ShowPage(kJobPageTab);
      s.Focus(record.id);
      settings::WriteMemberByName(env_.context->devmode,
                                  record.id == kAccessNumber ? "mdmAccessNumber" : "mdmJobPassword",
                                  record.id == kAccessNumber ? 0 : -1);
      return false;
    }
  }
  // NumericValue parses the text with the decimals and clamps it to the limits. A clamped value
  // makes the result true even when the store changes nothing.
  const NumericCommit commit = NumericValue(text, edit.decimals, limits.minimum, limits.maximum);
  const bool changed = CommitWithCheck(record, commit.value);
  return commit.clamped || changed;
}

bool ControlEngine::CommitButton(const ControlRecord& record) {
  if (record.button == nullptr) return false;
  const ButtonRecord& button = *record.button;
  DialogSurface& s = *env_.surface;
  switch (button.action) {
    case ButtonAction::kOpenDialog:
      if (button.dialog_template[0] != '\0') s.RunDialog(button);
      return false;
    case ButtonAction::kOpenDialogAndReselect: {
      const std::optional<intptr_t> result = s.RunDialog(button);
      // After the dialog, the combo selects the entry whose data equals a non-negative result.
      // Otherwise it keeps its selection or falls back to its first entry. No value is stored, so
      // the result is false.
      if (!result || button.reselect_combo == 0 || !s.HasControl(button.reselect_combo)) {
        return false;
      }
      const uint32_t combo = button.reselect_combo;
      if (*result >= 0) {
        for (int i = 0, n = s.ItemCount(combo); i < n; ++i) {
          if (s.ItemData(combo, i) == *result) {
            s.Select(combo, i);
            break;
          }
        }
      }
      if (s.Selection(combo) < 0 && s.ItemCount(combo) > 0) s.Select(combo, 0);
      return false;
    }
    case ButtonAction::kResetToDefaults:
      return settings::ResetToStandardDefaults(*env_.context);
    case ButtonAction::kMoveListItem: {
      if (button.move == nullptr) return false;
      const uint32_t list = button.move->source_list;
      if (!s.HasControl(list)) return false;
      const int selected = s.Selection(list);
      if (selected < 0) return false;
      const int32_t data = s.ItemData(list, selected);
      const bool set = button.move->operation == MoveOperation::kSetBits;
      // The selected entry's data is the option mask. The rules add or remove it together with its
      // dependences, and a declined conflict check restores the old option bits. The result is
      // true only when the bits end up different from before.
      if (list == kInstallableList || list == kInstalledList) {
        const settings::DevmodeView& dm = env_.context->devmode;
        const std::optional<uint32_t> old = dm.Private32(L::kMdmInstalledOptions);
        if (!old || env_.rules == nullptr) return false;
        if (!env_.rules->ChangeInstalledOption(*env_.context, static_cast<uint32_t>(data), set)) {
          return false;
        }
        if (!env_.rules->CheckConflicts(*env_.context, list)) {
          dm.SetPrivate32(L::kMdmInstalledOptions, *old);
          return false;
        }
        return dm.Private32(L::kMdmInstalledOptions) != old;
      }
      const std::optional<size_t> index = settings::LookupMember(button.move->member);
      if (!index) return false;
      const settings::MemberEntry& member = settings::MemberDirectory()[*index];
      const std::optional<int32_t> current = settings::ReadMember(env_.context->devmode, member);
      if (!current) return false;
      // Other lists set or clear the selected entry's bits in the whole member. For example, bits
      // 0x3 set with 0x4 give 0x7, and cleared with 0x1 give 0x2.
      const uint32_t bits = static_cast<uint32_t>(*current);
      const uint32_t moved = set ? bits | static_cast<uint32_t>(data)
                                 : bits & ~static_cast<uint32_t>(data);
      return settings::WriteSetting(env_.context->devmode, member, static_cast<int32_t>(moved),
                                    settings::kMaskWhole, 0)
          .changed;
    }
  }
  return false;
}

// ---- What the rules ask ----

std::optional<std::string> ControlEngine::ServiceEntryName(const ControlRecord& record,
                                                           int32_t code) {
  // Searches the same media lists the fills use, with the same administrator kind. Tray records
  // look in the working bin lists, so they see the last FillSources.
  if (env_.media == nullptr) return std::nullopt;
  const uint32_t kind = env_.media->IsAdministrator() ? 7 : 3;
  auto find = [code](const std::vector<NamedEntry>& entries) -> std::optional<std::string> {
    for (const NamedEntry& e : entries) {
      if (e.code == code) return e.name;
    }
    return std::nullopt;
  };
  switch (record.fill) {
    case Fill::kNone: return std::nullopt;
    case Fill::kPapers:
      for (const PaperEntry& p : env_.media->Papers(kind)) {
        if (p.id == code) return p.name;
      }
      return std::nullopt;
    case Fill::kWatermarks: return find(env_.media->Watermarks(kind));
    case Fill::kMailBins: return find(env_.media->OutputBins());
    case Fill::kOverlays: return find(env_.media->Overlays());
    case Fill::kPaperSourceSet0:
    case Fill::kFirstPageSet0: return find(env_.media->WorkingBins(0));
    case Fill::kCoverSourceSet1:
    case Fill::kInterleaveSet1: return find(env_.media->WorkingBins(1));
  }
  return std::nullopt;
}

std::optional<std::string> ControlEngine::ExtraListEntryName(const ControlRecord& record,
                                                             int32_t code) {
  // An empty extra-list name means there is no list. The section is re-read on each call.
  if (record.extra_list[0] == '\0') return std::nullopt;
  for (const ExtraEntry& e : ExtraEntries(env_.context->services.ini, record.extra_list)) {
    if (e.code == code) return e.name;
  }
  return std::nullopt;
}

std::optional<int32_t> ControlEngine::SelectedData(uint32_t control_id) {
  // An absent control and no selection both give nothing, as the rules expect.
  if (!env_.surface->HasControl(control_id)) return std::nullopt;
  const int selected = env_.surface->Selection(control_id);
  if (selected < 0) return std::nullopt;
  return env_.surface->ItemData(control_id, selected);
}

}  // namespace controls
