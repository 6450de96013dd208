// The settings model's rules: reading a control's setting, deriving the
// core-area and public members from the extension's members, normalising
// dependent members, the default output bin and paper, the standard
// defaults, the sheet start and the blanking of secrets.
//
// All of it works on the context's devmode in place and does nothing on a
// devmode too short for the members a rule touches (HoldsSettings): such a
// devmode is reported, never read past its end.
#pragma once

#include <cstdint>

#include "devmode_view.h"
#include "settings_services.h"

namespace settings {

// Control ids whose changes the rules react to.
inline constexpr uint32_t kCtlCoverSource = 1187;
inline constexpr uint32_t kCtlNup = 1410;
inline constexpr uint32_t kCtlDuplexBooklet = 1510;
inline constexpr uint32_t kCtlOverlay = 1891;
inline constexpr uint32_t kCtlOutputSize = 2005;
inline constexpr uint32_t kCtlOutputPaper = 2006;
inline constexpr uint32_t kCtlFitToPaper = 2007;
inline constexpr uint32_t kCtlScaling = 2009;
inline constexpr uint32_t kCtlResolution = 3003;
inline constexpr uint32_t kCtlHalftone = 3005;
inline constexpr uint32_t kCtlInstallableOptions = 4003;
inline constexpr uint32_t kCtlAddOption = 4004;
inline constexpr uint32_t kCtlRemoveOption = 4005;
inline constexpr uint32_t kCtlInstalledOptions = 4007;
inline constexpr uint32_t kCtlAccountCheck = 5002;
inline constexpr uint32_t kCtlLockJob = 5005;
inline constexpr uint32_t kCtlPassword = 5007;
inline constexpr uint32_t kCtlDensity = 5012;

// True when the devmode holds every member the rules read and write: the
// public part through dmTTOption and the extension area through mdmOffsetY.
bool HoldsSettings(const DevmodeView& devmode);

struct ControlSetting {
  bool found = false;
  int32_t value = 0;
};

// The value of the member bound to a control, masked by its record when the
// mask kind is 1 or 2. Not found when the control has no record, its member
// name is empty or unknown, or the devmode is too short for the member; an
// unsupported width kind is found with value 0.
ControlSetting ReadControlSetting(const ExtensionContext& context, uint32_t control_id);

// Derives the core-area and public members after a change of the control,
// or all of them when full is set. False (and nothing changed) on a devmode
// too short for the settings.
bool SyncCoreFields(ExtensionContext& context, uint32_t control_id, bool full);

// Keeps the distribution numbering and the job password consistent, then
// SyncCoreFields with the same arguments.
bool NormaliseSettings(ExtensionContext& context, uint32_t control_id, bool full);

// Moves mdmOutBin to a bin the installed options offer when the current one
// is not offered.
void PickDefaultOutputBin(ExtensionContext& context);

// Asks the core for its standard defaults, keeping the installed options and
// the mailbox assignment and marking a colour job. Returns the core's
// result; on failure the devmode keeps whatever the core left in it.
bool ResetToStandardDefaults(ExtensionContext& context);

// A4 (9) or Letter (1): the printer's "CustomPaperUnit" key when set, else
// the user's country and measurement system.
int16_t DefaultPaperCode(ExtensionContext& context);

// The first page of a property sheet starts: the extension's members take
// back what the core applied (scale, N-up), the overlay path is looked up
// and the colour-job bit follows dmColor.
bool StartSheet(ExtensionContext& context);

// ColorMatching (core) follows mdmColorMatching: 1 when it is on (2).
bool SyncColorMatching(ExtensionContext& context);

// Looks up the file path of the current overlay into context.overlay_path.
void LookUpOverlayPath(ExtensionContext& context);

// Blanks the access code and the job password in a copy of a devmode that
// other users can read (presets, stored defaults): the access code becomes
// 0 (none) and the password -1 (none), each where the devmode holds it; the
// security bits stay. The job's own devmode keeps its secrets.
void BlankSecrets(const DevmodeView& devmode);

// Slider members (Contrast, Lightness, Saturation) are stored as -50..50
// and shown on a slider of [min, max]; integer arithmetic, truncating, in
// 64 bits. A stored value outside -50..50 (a garbled devmode) shows at the
// nearer end. A slider whose max does not exceed its min shows min and
// stores 0.
constexpr int32_t SliderPosition(int32_t stored, int32_t min, int32_t max) {
  if (max <= min) return min;
  const int64_t s = stored < -50 ? -50 : stored > 50 ? 50 : stored;
  return static_cast<int32_t>(min + (int64_t{max} - min) * (s + 50) / 100);
}
constexpr int32_t SliderStored(int32_t position, int32_t min, int32_t max) {
  if (max <= min) return 0;
  return static_cast<int32_t>((int64_t{position} - min) * 100 / (int64_t{max} - min) - 50);
}

}  // namespace settings
