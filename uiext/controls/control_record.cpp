/*
 * Looks up records by linear scans of the generated control table, so the first match in table
 * order wins; NextControlRecord is a resumable cursor that callers loop with a shared index to
 * walk one dialog's records, optionally of one kind.
 */
#include "control_record.h"

namespace controls {

const ControlRecord* FindControlRecord(uint32_t control_id) {
  for (const ControlRecord& record : ControlTable()) {
    if (record.id == control_id) return &record;
  }
  return nullptr;
}

const ControlRecord* FindControlRecordByName(std::string_view name) {
  for (const ControlRecord& record : ControlTable()) {
    if (name == record.name) return &record;
  }
  return nullptr;
}

const ControlRecord* NextControlRecord(size_t* index, std::string_view dialog, const Kind* kind) {
  const std::span<const ControlRecord> table = ControlTable();
  for (size_t i = *index; i < table.size(); ++i) {
    const ControlRecord& record = table[i];
    if (!dialog.empty() && dialog != record.dialog) continue;
    if (kind != nullptr && record.kind != *kind) continue;
    *index = i + 1;
    return &record;
  }
  *index = table.size();
  return nullptr;
}

const ControlRecord* FindRecordOwning(uint32_t control_id) {
  for (const ControlRecord& record : ControlTable()) {
    if (record.id == control_id) return &record;
    // An earlier record owning the id as a radio button wins over a later record with that id.
    for (const RadioItem& item : record.radio_items) {
      if (item.button == control_id) return &record;
    }
  }
  return nullptr;
}

}  // namespace controls
