// What the settings model asks of the world around it, and the extension
// context that carries it.
//
// Every outside effect goes through one of these small interfaces, so that
// the rules run the same over the driver core and printer data under
// Windows and over fakes in tests. A null interface means "not available":
// the step that needs it is skipped, as when the service is missing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devmode_view.h"

namespace settings {

struct ExtensionContext;
class IniFile;  // ini_text.h

// Kinds of the core's printer key lookup (selector 2).
enum class KeyKind : uint32_t { kFlag = 0, kNumber = 1, kText = 2, kNumberList = 3 };

// The device-module core's printer key lookup. Returns non-zero when the
// key exists (the buffer is then filled, at most size bytes); for the
// number-list kind the result is the count of numbers.
class PrinterKeys {
 public:
  virtual ~PrinterKeys() = default;
  virtual uint32_t GetPrinterKeyValue(const char* key, KeyKind kind, uint8_t* buffer,
                                      uint32_t size) = 0;
};

// The core's standard defaults: fills the public and private parts of the
// devmode in place. False when the core fails.
class StandardDefaults {
 public:
  virtual ~StandardDefaults() = default;
  virtual bool GetStdDefaults(uint8_t* devmode, size_t size) = 0;
};

// One entry of the core's resolution list: dots per inch across and down.
struct Resolution {
  int32_t x_dpi;
  int32_t y_dpi;
};

class ResolutionList {
 public:
  virtual ~ResolutionList() = default;
  virtual std::vector<Resolution> GetResolutionList() = 0;
};

// The user profile (WIN.INI "intl" and the like).
class UserProfile {
 public:
  virtual ~UserProfile() = default;
  virtual int32_t GetProfileInt(const char* section, const char* key, int32_t default_value) = 0;
};

// The printer data store's overlay lookup: the file path of a form overlay
// by its ID, false when there is none.
class OverlayStore {
 public:
  virtual ~OverlayStore() = default;
  virtual bool LookupOverlayPath(uint32_t overlay_id, std::string* path) = 0;
};

// The halftone service: the halftone selection (sets Dither, nGrayBits and
// CellSize from the halftone list and installs the threshold tables) and the
// threshold-table writing alone.
class HalftoneService {
 public:
  virtual ~HalftoneService() = default;
  virtual void SelectHalftone(ExtensionContext& context) = 0;
  virtual void WriteThresholdTables(ExtensionContext& context) = 0;
};

// What the model needs of a control-table record: its member's directory
// name (empty for none), its mask kind and mask.
struct ControlBinding {
  std::string_view member;
  uint32_t mask_kind;
  uint32_t mask;
};

class ControlTable {
 public:
  virtual ~ControlTable() = default;
  // The record of a control, or nullptr when the control has none.
  virtual const ControlBinding* FindControl(uint32_t control_id) const = 0;
};

// The show-item rule of the control-table engine: whether an item or
// control with this key is offered under the installed options.
class ShowItemRule {
 public:
  virtual ~ShowItemRule() = default;
  virtual bool IsItemShown(std::string_view key) = 0;
};

struct Services {
  PrinterKeys* keys = nullptr;
  StandardDefaults* defaults = nullptr;
  ResolutionList* resolutions = nullptr;
  UserProfile* profile = nullptr;
  OverlayStore* overlays = nullptr;
  HalftoneService* halftone = nullptr;
  const ControlTable* controls = nullptr;
  ShowItemRule* show_items = nullptr;
  const IniFile* ini = nullptr;  // UIEXTN03.ini of the sheet
};

// A page's copy of the settings it may have to put back on Cancel. Each
// region of the devmode is kept with whether the devmode held it.
struct Snapshot {
  bool taken = false;
  std::vector<uint8_t> bytes;
  std::vector<bool> present;
  std::string overlay_path;
};

// The per-page working record of the settings extension: the devmode it
// edits in place (owned by the UI core), the services, the page's snapshot,
// the overlay path of the current overlay and the INI path of the sheet
// (FixIniPath), and the texts of the conflict dialog being shown: trigger
// name, trigger value, target name, target's current and new value (the
// option conflict dialog carries the old and new option masks in the first
// and the fifth).
struct ExtensionContext {
  DevmodeView devmode;
  Services services;
  Snapshot snapshot;
  std::string overlay_path;
  std::string ini_path;
  std::array<std::string, 5> conflict_texts;
};

}  // namespace settings
