// The records of the control table: how one dialog control of the property
// pages and their detail dialogs is bound to a devmode member, filled,
// hidden, checked and committed.
//
// The table itself is data: control_table.txt, turned into constant arrays
// (control_table.h/.cpp in the build tree) by gen/control_tablegen. Records
// are in dialog order and, within a dialog, its rows then its labels; every
// lookup is linear and the first match wins, so the order is data too.
//
// Portable: no windows.h. Texts are ANSI (code page 936) bytes; ids are the
// dialog control ids and string resource ids of UIEXTN03.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace controls {

enum class Kind : uint32_t {
  kLabel = 0,
  kEdit = 1,
  kCombo = 2,
  kRadioGroup = 3,
  kCheckBox = 4,
  kButton = 6,
  kList = 7,
  kSlider = 9,
};

// Where a service-filled combo or list takes its entries from.
enum class Fill : uint32_t {
  kNone = 0,
  kPapers = 1,
  kWatermarks = 2,
  kMailBins = 3,
  kPaperSourceSet0 = 4,   // ComboPaperSource
  kCoverSourceSet1 = 5,   // ComboCoverSource
  kInterleaveSet1 = 6,    // ComboInterleaveSource
  kFirstPageSet0 = 7,     // Combo1stPageSource
  kOverlays = 8,
};

// An entry of a fixed combo or list item list.
struct Item {
  uint32_t caption;  // string id
  int32_t code;      // the value stored in the member
  uint32_t icon;     // icon resource id, 0 none
  const char* key;   // show-item key
};

struct RadioItem {
  uint32_t button;   // button control id
  uint32_t caption;  // string id
  int32_t value;
  uint32_t icon;
  const char* key;   // show-item key of the button (empty in every item)
};

enum class CheckTest : uint32_t { kEquals = 0, kAnyBit = 1 };

struct CheckRecord {
  CheckTest test;
  int32_t checked_value;
  int32_t unchecked_value;
  uint32_t show_when_checked;    // control id, 0 none
  uint32_t show_when_unchecked;  // control id, 0 none
};

enum class EditKind : uint32_t { kNumeric = 0, kText = 1 };

struct EditRecord {
  EditKind edit_kind;
  const char* charset;  // numeric: the allowed characters; text: the forbidden ones
  uint32_t max_chars;
  int32_t minimum;
  int32_t maximum;
  uint32_t decimals;  // the member holds value x 10^decimals
  uint32_t spin;         // up-down control id, 0 none
  uint32_t range_label;  // label showing "[min-max]", 0 none
};

enum class ButtonAction : uint32_t {
  kOpenDialog = 0,
  kOpenDialogAndReselect = 1,
  kResetToDefaults = 3,
  kMoveListItem = 4,
};

// The dialog procedures a button can open. The DLL maps each to its
// procedure; kNone is the empty record of a button its dialog handles
// itself.
enum class DialogProc : uint32_t {
  kNone = 0,
  kPaperSourceDetails,  // _DLGTAB00
  kOutputDetails,       // _DLGTAB01
  kNupStyle,            // _DLGTAB02
  kWatermarkList,       // _LBPLISTWATER
  kCustomPapers,        // _LBPCUSTOMPAPERS
  kOverlayList,         // _LBPLISTOVERLAY
  kMailbox,             // _MAILBOXR
  kAbout,               // _ABOUTTDQ
};

enum class MoveOperation : uint32_t { kClearBits = 0, kSetBits = 1 };

struct ListMove {
  uint32_t source_list;  // control id
  const char* member;    // member-directory name
  MoveOperation operation;
};

struct ButtonRecord {
  ButtonAction action;
  const char* dialog_template;  // "" for none
  DialogProc procedure;
  const ListMove* move;     // action 4
  uint32_t reselect_combo;  // action 1, 0 none
};

struct SliderRecord {
  int32_t maximum;
  int32_t minimum;
  int32_t tic_frequency;
  int32_t page_size;
  uint32_t value_display;  // control ids, 0 none
  uint32_t min_label;
  uint32_t max_label;
};

struct ControlRecord {
  uint32_t id;
  const char* name;
  const char* dialog;
  Kind kind;
  const char* member;  // member-directory name, "" for none
  const char* show_key;
  const char* conflict_key;
  const char* grayout_key;
  uint32_t caption;       // string id, 0 none
  uint32_t icon_control;  // 0 none
  uint32_t mask_kind;     // settings::kMaskWhole, kMaskBitSet, kMaskValue
  uint32_t mask;
  std::span<const Item> items;
  const char* extra_list;  // INI section of entry-list entries appended to the items
  uint16_t default_icon;
  std::span<const RadioItem> radio_items;
  const CheckRecord* check;
  const EditRecord* edit;
  const ButtonRecord* button;
  uint32_t editor_view;  // read by the entry list editor: 1 edits, 2 others
  const SliderRecord* slider;
  uint32_t help;  // help context id, 0 none
  Fill fill;
};

// Every record, in table order (generated).
std::span<const ControlRecord> ControlTable();

// The first record of a control id, or nullptr.
const ControlRecord* FindControlRecord(uint32_t control_id);
// The first record of a control name, or nullptr (exact comparison).
const ControlRecord* FindControlRecordByName(std::string_view name);
// The next record at or after *index whose dialog equals `dialog` (an empty
// dialog matches every record) and whose kind is `kind` (any kind when
// `kind` is empty); *index then points behind it. nullptr at the end.
const ControlRecord* NextControlRecord(size_t* index, std::string_view dialog,
                                       const Kind* kind = nullptr);
// The record owning a control id: its own id or one of its radio buttons.
const ControlRecord* FindRecordOwning(uint32_t control_id);

// The page dialogs, by the string id of the page caption.
inline constexpr struct {
  uint32_t caption;
  const char* dialog;
} kPageDialogs[] = {
    {1000, "DLGTAB0"}, {2000, "DLGTAB1"}, {3000, "DLGTAB2"}, {4000, "DLGTAB3"}, {5000, "DLGTAB4"},
};
// The dialog of a page whose caption matches none: it has no records.
inline constexpr const char* kUnknownPageDialog = "DLGTAB5";

}  // namespace controls
