// The per-page settings snapshot: what Cancel puts back and what decides
// whether a page marks the sheet changed.
//
// It covers the public members a page can change, the core members the
// rules derive, every word of the extension area from 0x184 to mdmOffsetY
// except the unnamed words 0x18C, 0x194, 0x208, 0x20C and mdmCans, the
// watermark copy and the user name; and, beside the devmode, a copy of the
// context's overlay path as it was when the snapshot was taken, so that
// only a changed overlay path counts as a change.
//
// A region the devmode is too short for is recorded as absent: restoring
// skips it, and a devmode that gained or lost it since counts as changed.
#pragma once

#include "settings_services.h"

namespace settings {

void TakeSnapshot(ExtensionContext& context);

// Puts every snapshot region and the overlay path back. False when no
// snapshot was taken.
bool RestoreSnapshot(ExtensionContext& context);

// True when a compared region differs from the snapshot (the user name
// compared as text, the watermark copy not compared) or the overlay path
// differs, case aside. False when no snapshot was taken.
bool SettingsChanged(const ExtensionContext& context);

}  // namespace settings
