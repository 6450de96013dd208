// The dialog a control-table engine works on: what it does to controls, by
// id. In the DLL each call is a window message to a child of the page
// (win_dialog_surface); tests use a recording fake. Texts are ANSI (code
// page 936).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "control_record.h"

namespace controls {

enum class BoxKind { kError, kWarning };

class DialogSurface {
 public:
  virtual ~DialogSurface() = default;
  // Whether the dialog has a child with this id: records whose control is
  // missing from the template are skipped.
  virtual bool HasControl(uint32_t id) = 0;

  virtual void SetText(uint32_t id, const std::string& text) = 0;
  // At most max_chars characters of the control's text.
  virtual std::string Text(uint32_t id, size_t max_chars) = 0;
  virtual void Enable(uint32_t id, bool enabled) = 0;
  virtual void Show(uint32_t id, bool shown) = 0;
  virtual void SetRedraw(uint32_t id, bool on) = 0;
  virtual void Focus(uint32_t id) = 0;
  virtual void LimitText(uint32_t id, uint32_t max_chars) = 0;

  // Combo boxes and list boxes alike (the surface knows which it is).
  virtual void ResetItems(uint32_t id) = 0;
  virtual void AddItem(uint32_t id, const std::string& text, int32_t data) = 0;
  virtual int ItemCount(uint32_t id) = 0;
  virtual int32_t ItemData(uint32_t id, int index) = 0;
  virtual int Selection(uint32_t id) = 0;  // -1 when nothing is selected
  virtual void Select(uint32_t id, int index) = 0;

  virtual void SetCheck(uint32_t id, bool checked) = 0;
  virtual bool Checked(uint32_t id) = 0;
  virtual void CheckRadio(uint32_t first, uint32_t last, uint32_t checked) = 0;

  virtual void SetSliderRange(uint32_t id, int32_t minimum, int32_t maximum, int32_t tic,
                              int32_t page) = 0;
  virtual void SetSliderPosition(uint32_t id, int32_t position) = 0;
  virtual int32_t SliderPosition(uint32_t id) = 0;
  virtual void SetSpinRange(uint32_t id, int32_t low, int32_t high) = 0;
  // Shows an icon resource in a static icon control; 0, or an id without
  // an icon resource, clears it.
  virtual void SetIcon(uint32_t id, uint32_t icon) = 0;

  virtual void Beep() = 0;
  virtual void ShowMessage(const std::string& text, const std::string& caption, BoxKind kind) = 0;
  // Switches the property sheet to the page whose tab text is this string.
  virtual void ShowPage(uint32_t tab_string_id) = 0;
  // Runs a button's dialog modally over the page's parent with the
  // extension context; its result, or nothing when it cannot be created.
  virtual std::optional<intptr_t> RunDialog(const ButtonRecord& button) = 0;
};

}  // namespace controls
