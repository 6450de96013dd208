/*
 * Reads and writes the devmode member bound to a control record. It resolves the record's member
 * name through the member directory, then applies the record's mask kind and mask. TableBindings
 * gives the settings model the same binding for a control id, found by the record's position in
 * the control table.
 */
#include "control_access.h"

namespace controls {

namespace {

// Returns nothing when the name is not in the directory. Otherwise it returns a pointer into the
// directory's own storage.
const settings::MemberEntry* MemberOf(const ControlRecord& record) {
  const std::optional<size_t> index = settings::LookupMember(record.member);
  return index ? &settings::MemberDirectory()[*index] : nullptr;
}

}  // namespace

std::optional<int32_t> ReadRecordValue(const settings::DevmodeView& devmode,
                                       const ControlRecord& record) {
  const settings::MemberEntry* member = MemberOf(record);
  if (member == nullptr) return std::nullopt;
  const std::optional<int32_t> value = settings::ReadMember(devmode, *member);
  if (!value) return std::nullopt;
  // Only these two mask kinds reduce the value to its mask bits. For example, a stored 0x1234 with
  // mask 0x00F0 reads 0x30. Other kinds return the member as stored.
  if (record.mask_kind == settings::kMaskBitSet || record.mask_kind == settings::kMaskValue) {
    return static_cast<int32_t>(static_cast<uint32_t>(*value) & record.mask);
  }
  return value;
}

settings::WriteResult StoreRecordValue(const settings::DevmodeView& devmode,
                                       const ControlRecord& record, int32_t value) {
  const settings::MemberEntry* member = MemberOf(record);
  if (member == nullptr) return {};
  return settings::WriteSetting(devmode, *member, value, record.mask_kind, record.mask);
}

namespace {

// The bindings of every record, in table order, built once.
struct BindingTable {
  BindingTable() {
    for (const ControlRecord& record : controls::ControlTable()) {
      bindings.push_back({record.member, record.mask_kind, record.mask});
    }
  }
  std::vector<settings::ControlBinding> bindings;
};

}  // namespace

// The bindings are built once, on the first lookup, in table order, so the index of the matching
// record is the index of its binding. An id found nowhere gives null, and a duplicated id gives
// the first record's binding.
const settings::ControlBinding* TableBindings::FindControl(uint32_t control_id) const {
  static const BindingTable table;
  const std::span<const ControlRecord> records = controls::ControlTable();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].id == control_id) return &table.bindings[i];
  }
  return nullptr;
}

}  // namespace controls
