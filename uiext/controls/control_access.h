// Reading and storing the member a control-table record is bound to,
// through the member directory with the record's mask kind and mask.
// Shared by the engine and the option rules.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "control_record.h"
#include "member_directory.h"
#include "settings_services.h"

namespace controls {

// The member's value, masked when the mask kind is 1 or 2. Nothing when the
// record has no member, the name is unknown or the devmode lacks it.
std::optional<int32_t> ReadRecordValue(const settings::DevmodeView& devmode,
                                       const ControlRecord& record);

// WriteSetting with the record's mask kind and mask: the bits outside the
// mask keep their stored values, and the value is stored as the record
// gives it (the in-background box's unchecked value sets a bit of its own
// outside its mask). A record without a known member stores nothing and
// reports no change.
settings::WriteResult StoreRecordValue(const settings::DevmodeView& devmode,
                                       const ControlRecord& record, int32_t value);

// The settings model's view of the table: ReadControlSetting binds through
// it.
class TableBindings : public settings::ControlTable {
 public:
  const settings::ControlBinding* FindControl(uint32_t control_id) const override;
};

}  // namespace controls
