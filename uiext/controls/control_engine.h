// The control-table engine: fills, hides, refreshes and commits the
// controls of a page or detail dialog by their records, with no
// per-control code.
//
// One engine serves one dialog at a time, over the page's extension
// context, a surface for the dialog's controls, the media lists, the
// extension's strings and the option rules. It holds nothing between
// calls besides those references; the INI rules are read at every
// evaluation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conflict_hooks.h"
#include "control_record.h"
#include "dialog_surface.h"
#include "media_source.h"
#include "settings_services.h"

namespace controls {

// The strings of the warnings about an empty access code or password.
inline constexpr uint32_t kAccessCodeMissingText = 9600;   // "请输入四位数的接入码。"
inline constexpr uint32_t kAccessCodeErrorCaption = 9601;  // "接入码错误"
inline constexpr uint32_t kPasswordMissingText = 9602;     // "请输入四位数的密码。"
inline constexpr uint32_t kPasswordErrorCaption = 9603;    // "密码错误"

struct EngineEnvironment {
  settings::ExtensionContext* context = nullptr;
  DialogSurface* surface = nullptr;
  MediaSource* media = nullptr;  // null: service fills add nothing
  TextSource* texts = nullptr;   // null: no captions
  RuleHooks* rules = nullptr;    // null: no conflicts, no gray-out
  uint16_t user_langid = 0x0804;
};

// The dialog name of a page by its caption (ANSI), "DLGTAB5" for none.
std::string PageDialog(TextSource* texts, std::string_view caption);

class ControlEngine : public EngineQueries {
 public:
  explicit ControlEngine(const EngineEnvironment& environment) : env_(environment) {}
  // The rules ask the engine in turn, so they may come after it.
  void set_rules(RuleHooks* rules) { env_.rules = rules; }

  // Every control of a page in the nine passes (labels, combos, lists,
  // radio groups, check boxes, edits, buttons, sliders).
  void InitPageControls(std::string_view dialog);
  // One pass in table order, for detail dialogs.
  void InitDialogControls(std::string_view dialog);
  // Hiding, values and gray-out again for every control of the dialog,
  // when changed; at most two sweeps.
  void RefreshPage(bool changed, std::string_view dialog);
  // One notification of a table control; true when something changed.
  bool DispatchControlCommand(uint32_t notification, uint32_t control_id);
  void FilterEditText(uint32_t control_id);
  bool HideByShowRule(const ControlRecord& record);
  void FillFromService(const ControlRecord& record);

  // The "EditAttribute" limits of a control: maximum characters, minimum,
  // maximum.
  struct EditLimits {
    uint32_t max_chars;
    int32_t minimum;
    int32_t maximum;
  };
  std::optional<EditLimits> ReadEditAttribute(std::string_view name) const;

  // EngineQueries
  std::optional<std::string> Text(uint32_t string_id) override;
  std::optional<std::string> ServiceEntryName(const ControlRecord& record, int32_t code) override;
  std::optional<std::string> ExtraListEntryName(const ControlRecord& record,
                                                int32_t code) override;
  std::optional<int32_t> SelectedData(uint32_t control_id) override;
  bool IsItemShown(std::string_view key) override;
  void RebuildPaperSources(int tray_set) override;

  // Notification codes the dispatcher filters on.
  static constexpr uint32_t kComboSelEndOk = 9;
  static constexpr uint32_t kListSelChange = 1;
  static constexpr uint32_t kEditKillFocus = 0x200;
  static constexpr uint32_t kEditUpdate = 0x400;
  static constexpr uint32_t kButtonClicked = 0;

 private:
  bool Present(const ControlRecord& record);
  std::optional<int32_t> Value(const ControlRecord& record);
  bool Store(const ControlRecord& record, int32_t value);
  void InitRecord(const ControlRecord& record, bool refresh);
  void InitLabel(const ControlRecord& record);
  void InitCombo(const ControlRecord& record);
  void InitList(const ControlRecord& record);
  void InitRadio(const ControlRecord& record, bool refresh);
  void InitCheck(const ControlRecord& record, bool refresh);
  void InitEdit(const ControlRecord& record);
  void InitButton(const ControlRecord& record, bool refresh);
  void InitSlider(const ControlRecord& record, bool refresh);
  void AddFixedItems(const ControlRecord& record);
  void SetValueIcon(const ControlRecord& record, std::optional<int32_t> value);
  void ApplyGrayOut(const ControlRecord& record, bool enabled);
  void FillSources(const ControlRecord* record, int tray_set, bool into_combo);
  EditLimits LimitsOf(const ControlRecord& record) const;

  bool CommitWithCheck(const ControlRecord& record, int32_t value);
  bool CommitEdit(const ControlRecord& record);
  bool CommitButton(const ControlRecord& record);
  void ShowUnknownKind();

  EngineEnvironment env_;
};

}  // namespace controls
