/*
 * These tests check the static control table and how it is used. Each dialog's records must sit
 * one after another in the table, and every member name must resolve in the settings directory.
 * They check the sub-records hung on records: edit ranges, item lists, button dialogs and radio
 * groups. They also cover iteration filtered by kind, reading settings through TableBindings over
 * a fake devmode, and masked stores that leave the bits outside a record's mask alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "control_access.h"
#include "control_record.h"
#include "control_table.h"
#include "devmode_fixture.h"
#include "member_directory.h"
#include "settings_rules.h"

namespace {

using controls::ControlRecord;
using controls::Kind;
namespace L = devmode_layout;

TEST(ControlTable, HoldsEveryRecordOfEachDialogInOrder) {
  // The per-dialog counts below add up to 145 (26+37+26+12+14+1+12+9+3+5+0), so the loop reaches
  // each table record exactly once.
  EXPECT_EQ(controls::ControlTable().size(), 145u);
  EXPECT_EQ(controls::kControlRecordCount, 145u);
  const struct {
    const char* dialog;
    size_t records;
  } dialogs[] = {{"DLGTAB0", 26}, {"DLGTAB1", 37}, {"DLGTAB2", 26}, {"DLGTAB3", 12},
                 {"DLGTAB4", 14}, {"DLGTAB02", 1}, {"DLGTAB00", 12}, {"DLGTAB01", 9},
                 {"ABOUT", 3},    {"MAILBOX", 5},  {"DLGTAB5", 0}};
  // index runs across all dialogs, so the array must list the dialogs in the table's own order.
  size_t index = 0;
  for (const auto& d : dialogs) {
    size_t count = 0, at = 0;
    // at is a cursor that NextControlRecord advances. The call returns null once the dialog has no
    // more records, so DLGTAB5, with 0 records, ends the loop at once.
    while (const ControlRecord* r = controls::NextControlRecord(&at, d.dialog)) {
      ++count;
      // Dialogs follow each other: this dialog's records come next in the table.
      EXPECT_EQ(r, &controls::ControlTable()[index++]) << d.dialog;
    }
    EXPECT_EQ(count, d.records) << d.dialog;
  }
}

TEST(ControlTable, EveryMemberNameIsInTheDirectoryAndKeysFollowTheName) {
  for (const ControlRecord& r : controls::ControlTable()) {
    // A record with an empty member binds no setting and has nothing to look up.
    if (r.member[0] != '\0') {
      EXPECT_TRUE(settings::LookupMember(r.member)) << r.name;
    }
    // Ids 3008 and 3011 carry empty show, conflict and gray-out keys. Every other record uses its
    // own name for all three.
    const bool empty_keyed = r.id == 3008 || r.id == 3011;
    for (const char* key : {r.show_key, r.conflict_key, r.grayout_key}) {
      EXPECT_STREQ(key, empty_keyed ? "" : r.name) << r.id;
    }
    // editor_view is 1 for edit controls and 2 for every other kind.
    EXPECT_EQ(r.editor_view, r.kind == Kind::kEdit ? 1u : 2u) << r.name;
  }
}

TEST(ControlTable, RecordsCarryTheirSubRecords) {
  const ControlRecord* scaling = controls::FindControlRecord(2009);
  ASSERT_NE(scaling, nullptr);
  ASSERT_NE(scaling->edit, nullptr);
  EXPECT_EQ(scaling->edit->minimum, 20);
  EXPECT_EQ(scaling->edit->maximum, 400);
  EXPECT_EQ(scaling->edit->spin, 2010u);
  EXPECT_EQ(scaling->edit->range_label, 2012u);

  const ControlRecord* user = controls::FindControlRecordByName("UserName");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->edit->edit_kind, controls::EditKind::kText);
  // The test checks only that the charset is 31 characters long and includes a double quote and a
  // backslash.
  EXPECT_EQ(std::strlen(user->edit->charset), 31u);
  EXPECT_NE(std::strchr(user->edit->charset, '"'), nullptr);
  EXPECT_NE(std::strchr(user->edit->charset, '\\'), nullptr);

  const ControlRecord* duplex = controls::FindControlRecord(1510);
  ASSERT_EQ(duplex->items.size(), 5u);
  EXPECT_EQ(duplex->items[3].code, 4);
  EXPECT_STREQ(duplex->items[3].key, "ComboDuplexBookletBookleft");
  EXPECT_EQ(duplex->icon_control, 1520u);

  const ControlRecord* about = controls::FindControlRecord(4011);
  EXPECT_STREQ(about->button->dialog_template, "_ABOUTTDQ");
  EXPECT_EQ(about->button->procedure, controls::DialogProc::kAbout);
  const ControlRecord* add = controls::FindControlRecord(4004);
  ASSERT_NE(add->button->move, nullptr);
  EXPECT_EQ(add->button->move->source_list, 4003u);
  EXPECT_EQ(add->button->move->operation, controls::MoveOperation::kSetBits);
  // The empty template of 4205 makes WinDialogSurface::RunDialog return nullopt without opening
  // anything.
  EXPECT_EQ(controls::FindControlRecord(4205)->button->dialog_template[0], '\0');
  EXPECT_EQ(controls::FindControlRecord(1890)->button, nullptr);

  // Radio buttons lead to their group.
  EXPECT_EQ(controls::FindRecordOwning(2027), controls::FindControlRecord(2024));
  // FindRecordOwning maps the radio button 2027 to its group record 2024, whose second radio item
  // carries the value 2.
  EXPECT_EQ(controls::FindRecordOwning(2027)->radio_items[1].value, 2);
  EXPECT_EQ(controls::FindControlRecord(4242), nullptr);

  const ControlRecord* out_paper = controls::FindControlRecord(2006);
  // Mask 0x7FFFFFFF leaves bit 31 of the same word to record 2005, which the masked-store test
  // depends on.
  EXPECT_EQ(out_paper->mask, 0x7FFFFFFFu);
  EXPECT_EQ(out_paper->fill, controls::Fill::kPapers);
}

TEST(ControlTable, NextControlRecordFiltersByKind) {
  const Kind check = Kind::kCheckBox;
  size_t at = 0;
  std::vector<uint32_t> ids;
  // Passing a kind restricts the walk, so only DLGTAB4's four check boxes come back, in table
  // order.
  while (const ControlRecord* r = controls::NextControlRecord(&at, "DLGTAB4", &check)) {
    ids.push_back(r->id);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{5002, 5005, 5009, 5010}));
}

TEST(ControlTable, ReadControlSettingBindsThroughTheTable) {
  settings_test::DevmodeBytes dm;
  settings_test::FakeWorld world(dm);
  controls::TableBindings bindings;
  // ReadControlSetting finds records through context.services.controls, so the bindings must be
  // installed before any read.
  world.context.services.controls = &bindings;
  // One word serves two records: from 0x80000009, record 2005 reads bit 31 (0x80000000) and record
  // 2006 reads the low bits (9). From security 0x3, record 5005 reads only 0x2.
  dm.Set(L::kMdmOutputPaper, 0x80000009);
  dm.Set(L::kMdmSecurity, 0x3);
  const struct {
    uint32_t id;
    bool found;
    int32_t value;
  } cases[] = {
      {2005, true, static_cast<int32_t>(0x80000000)},
      {2006, true, 9},
      {5005, true, 0x2},
      {1172, false, 0},  // a button binds nothing
      {4242, false, 0},
  };
  for (const auto& c : cases) {
    const settings::ControlSetting s = settings::ReadControlSetting(world.context, c.id);
    EXPECT_EQ(s.found, c.found) << c.id;
    EXPECT_EQ(s.value, c.value) << c.id;
  }
}

TEST(ControlAccess, AMaskedStoreKeepsTheBitsOutsideTheMask) {
  settings_test::DevmodeBytes dm;
  // The output paper goes in below bit 31, which stays ChkOutPaper's.
  const ControlRecord& out_paper = *controls::FindControlRecord(2006);
  // With bit 31 either clear or set, storing 5 replaces only the low 31 bits, so 0x80000009
  // becomes 0x80000005.
  for (const uint32_t fit : {0u, 0x80000000u}) {
    dm.Set(L::kMdmOutputPaper, fit | 9);
    controls::StoreRecordValue(dm.View(), out_paper, 5);
    EXPECT_EQ(dm.Get(L::kMdmOutputPaper), fit | 5);
    EXPECT_EQ(controls::ReadRecordValue(dm.View(), out_paper), 5);
  }
  // Unchecking "in background" clears its bit and sets bit 2; the first
  // page bit stays.
  const ControlRecord& background = *controls::FindControlRecord(1621);
  dm.Set(L::kMdmWatermarkMode, 0x3);
  controls::StoreRecordValue(dm.View(), background, background.check->unchecked_value);
  EXPECT_EQ(dm.Get(L::kMdmWatermarkMode), 0x5u);
  // Reading back gives 0, the unchecked state, even though bits 0 and 2 are still set.
  EXPECT_EQ(controls::ReadRecordValue(dm.View(), background), 0);
}

}  // namespace
