// The control-table engine's surface over a real dialog: every call is a
// message to a child control of the page or detail dialog, texts in ANSI.
// Strings and icons come from the extension's module.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>

#include "dialog_surface.h"
#include "media_source.h"

namespace controls {

// The dialog procedures the buttons open, by the id their record names.
// A procedure missing from the map is a dialog that cannot be created.
using DialogProcedures = std::map<DialogProc, DLGPROC>;

class WinDialogSurface : public DialogSurface {
 public:
  // `dialog` is the page or detail dialog; `module` holds the strings,
  // icons and button templates; `parameter` goes to the opened dialogs.
  WinDialogSurface(HWND dialog, HMODULE module, DialogProcedures procedures, LPARAM parameter)
      : dialog_(dialog), module_(module), procedures_(std::move(procedures)), parameter_(parameter) {}

  bool HasControl(uint32_t id) override;
  void SetText(uint32_t id, const std::string& text) override;
  std::string Text(uint32_t id, size_t max_chars) override;
  void Enable(uint32_t id, bool enabled) override;
  void Show(uint32_t id, bool shown) override;
  void SetRedraw(uint32_t id, bool on) override;
  void Focus(uint32_t id) override;
  void LimitText(uint32_t id, uint32_t max_chars) override;
  void ResetItems(uint32_t id) override;
  void AddItem(uint32_t id, const std::string& text, int32_t data) override;
  int ItemCount(uint32_t id) override;
  int32_t ItemData(uint32_t id, int index) override;
  int Selection(uint32_t id) override;
  void Select(uint32_t id, int index) override;
  void SetCheck(uint32_t id, bool checked) override;
  bool Checked(uint32_t id) override;
  void CheckRadio(uint32_t first, uint32_t last, uint32_t checked) override;
  void SetSliderRange(uint32_t id, int32_t minimum, int32_t maximum, int32_t tic,
                      int32_t page) override;
  void SetSliderPosition(uint32_t id, int32_t position) override;
  int32_t SliderPosition(uint32_t id) override;
  void SetSpinRange(uint32_t id, int32_t low, int32_t high) override;
  void SetIcon(uint32_t id, uint32_t icon) override;
  void Beep() override;
  void ShowMessage(const std::string& text, const std::string& caption, BoxKind kind) override;
  void ShowPage(uint32_t tab_string_id) override;
  std::optional<intptr_t> RunDialog(const ButtonRecord& button) override;

 private:
  HWND Child(uint32_t id) const { return GetDlgItem(dialog_, static_cast<int>(id)); }
  bool IsCombo(HWND control) const;

  HWND dialog_;
  HMODULE module_;
  DialogProcedures procedures_;
  LPARAM parameter_;
};

// The extension's string table, ANSI.
class ModuleTexts : public TextSource {
 public:
  explicit ModuleTexts(HMODULE module) : module_(module) {}
  std::optional<std::string> Text(uint32_t string_id) override;

 private:
  HMODULE module_;
};

}  // namespace controls
