/*
 * Tests the settings snapshot against a devmode byte buffer held by DevmodeBytes and a FakeWorld
 * context. TakeSnapshot records the snapshot members and the overlay path, SettingsChanged
 * compares the current state with that record, and RestoreSnapshot writes it back. Each test takes
 * a snapshot first, then edits the buffer or the context, then checks the comparison or the
 * restore. Without a snapshot, both calls report false.
 */
#include "settings_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>

#include "devmode_fixture.h"

namespace {

using settings::RestoreSnapshot;
using settings::SettingsChanged;
using settings::TakeSnapshot;
using settings_test::DevmodeBytes;
using settings_test::FakeWorld;
namespace L = devmode_layout;

// Clears the whole user-name field before copying, so a shorter name leaves no bytes of an earlier
// one. While `length` is below kPrivUserNameBytes, the text ends in a NUL; `length` must not
// exceed the field.
void SetUserName(DevmodeBytes& dm, const char* name, size_t length) {
  std::memset(dm.Private(L::kPrivUserName), 0, L::kPrivUserNameBytes);
  std::memcpy(dm.Private(L::kPrivUserName), name, length);
}

TEST(Snapshot, CancelPutsEverySnapshotMemberBack) {
  DevmodeBytes dm;
  // Bytes from kAnsiFields on get their index truncated to eight bits, so neighbouring words
  // differ and a member restored from the wrong offset would not match `original`.
  for (size_t i = L::kAnsiFields; i < dm.bytes.size(); ++i) dm.bytes[i] = static_cast<uint8_t>(i);
  // The size and driver-extra fields are then overwritten so the buffer still describes a public
  // part of kAnsiPublicSize bytes and a private part of kPrivMinSize bytes.
  bytes::Store16(&dm.bytes[L::kAnsiSize], L::kAnsiPublicSize);
  bytes::Store16(&dm.bytes[L::kAnsiDriverExtra], L::kPrivMinSize);
  dm.Set(L::kPrivLength, L::kPrivMinSize);
  SetUserName(dm, "alice", 5);
  FakeWorld world(dm);
  world.context.overlay_path = "C:\\forms\\a.ovl";
  TakeSnapshot(world.context);
  // The full byte image right after the snapshot is the reference for the whole-buffer comparison
  // below.
  const std::vector<uint8_t> original = dm.bytes;

  // Change every kind of region, and words outside the snapshot.
  dm.SetPublic(L::kAnsiOrientation, 2);
  dm.SetPublic(L::kAnsiTTOption, 3);
  dm.Set(L::kPrivDither, 1);
  // A value spread over several bytes, and the negative values below, check that whole 32-bit
  // words come back and not only their low byte.
  dm.Set(L::kPrivRenderingIntent, 0x030201);
  dm.Set(L::kPrivDownloadRectangles, 5);
  dm.Set(L::kMdmDuplexMode, L::kDuplexBookletLeft);
  dm.Set(L::kPrivPresetNumber, static_cast<uint32_t>(-3));
  dm.Set(L::kMdmOffsetY, static_cast<uint32_t>(-20));
  std::memset(dm.Private(L::kPrivWatermarkCopy), 0x5A, L::kPrivWatermarkCopyBytes);
  SetUserName(dm, "mallory", 7);
  world.context.overlay_path = "C:\\forms\\b.ovl";
  // These four words lie outside the snapshot, so restoring must leave their new values in place.
  dm.Set(L::kPrivUnnamed18C, 0xAAAA);
  dm.Set(L::kMdmCans, 0xBBBB);
  dm.Set(L::kPrivUnnamed208, 0xCCCC);
  dm.Set(L::kPrivGCR, 0xDDDD);  // a core member the pages do not own

  ASSERT_TRUE(RestoreSnapshot(world.context));
  EXPECT_EQ(world.context.overlay_path, "C:\\forms\\a.ovl");
  EXPECT_EQ(dm.Get(L::kPrivUnnamed18C), 0xAAAAu);
  EXPECT_EQ(dm.Get(L::kMdmCans), 0xBBBBu);
  EXPECT_EQ(dm.Get(L::kPrivUnnamed208), 0xCCCCu);
  EXPECT_EQ(dm.Get(L::kPrivGCR), 0xDDDDu);
  // Each outside word is set back to its value in `original`; private offsets lie kAnsiPublicSize
  // bytes into `bytes`, as these reads show. After that, the buffer equals `original` only if
  // every snapshot member was restored.
  dm.Set(L::kPrivUnnamed18C, bytes::Load32(&original[L::kAnsiPublicSize + L::kPrivUnnamed18C]));
  dm.Set(L::kMdmCans, bytes::Load32(&original[L::kAnsiPublicSize + L::kMdmCans]));
  dm.Set(L::kPrivUnnamed208, bytes::Load32(&original[L::kAnsiPublicSize + L::kPrivUnnamed208]));
  dm.Set(L::kPrivGCR, bytes::Load32(&original[L::kAnsiPublicSize + L::kPrivGCR]));
  EXPECT_EQ(dm.bytes, original);
  // After a restore, the current state matches the snapshot again.
  EXPECT_FALSE(SettingsChanged(world.context));
}

TEST(Snapshot, WhatCountsAsAChange) {
  const struct {
    const char* why;
    void (*change)(DevmodeBytes&, settings::ExtensionContext&);
    bool changed;
  } cases[] = {
      {"nothing", [](DevmodeBytes&, settings::ExtensionContext&) {}, false},
      {"copies",
       [](DevmodeBytes& d, settings::ExtensionContext&) { d.SetPublic(L::kAnsiCopies, 3); }, true},
      {"nUpMode", [](DevmodeBytes& d, settings::ExtensionContext&) { d.Set(L::kPrivNUpMode, 1); },
       true},
      {"preset number",
       [](DevmodeBytes& d, settings::ExtensionContext&) { d.Set(L::kPrivPresetNumber, 2); }, true},
      {"image shift",
       [](DevmodeBytes& d, settings::ExtensionContext&) { d.Set(L::kMdmOffsetY, 1); }, true},
      {"user name", [](DevmodeBytes& d, settings::ExtensionContext&) { SetUserName(d, "eve", 3); },
       true},
      // The user name is compared as text: bytes behind its NUL do not count.
      {"behind the user name",
       [](DevmodeBytes& d, settings::ExtensionContext&) { d.Private(L::kPrivUserName)[7] = 'x'; },
       false},
      {"watermark copy",
       [](DevmodeBytes& d, settings::ExtensionContext&) {
         // Byte 9 of the watermark copy is changed; the table counts this as no change.
         d.Private(L::kPrivWatermarkCopy)[9] = 1;
       },
       false},
      {"mdmCans", [](DevmodeBytes& d, settings::ExtensionContext&) { d.Set(L::kMdmCans, 1); },
       false},
      {"unnamed 0x20C",
       [](DevmodeBytes& d, settings::ExtensionContext&) { d.Set(L::kPrivUnnamed20C, 1); }, false},
      {"GCR", [](DevmodeBytes& d, settings::ExtensionContext&) { d.Set(L::kPrivGCR, 1); }, false},
      {"overlay path case",
       [](DevmodeBytes&, settings::ExtensionContext& c) { c.overlay_path = "c:\\FORMS\\A.OVL"; },
       false},
      {"overlay path",
       [](DevmodeBytes&, settings::ExtensionContext& c) { c.overlay_path = "C:\\forms\\b.ovl"; },
       true},
      {"overlay path cleared",
       [](DevmodeBytes&, settings::ExtensionContext& c) { c.overlay_path.clear(); }, true},
  };
  // Each case runs on a fresh buffer and world, so no earlier change leaks into the next
  // comparison.
  for (const auto& c : cases) {
    DevmodeBytes dm;
    // With "bob" the NUL sits at index 3, so the write to index 7 in the "behind the user name"
    // case lands after the text.
    SetUserName(dm, "bob", 3);
    FakeWorld world(dm);
    // A page with an overlay chosen: its path alone is no change.
    world.context.overlay_path = "C:\\forms\\a.ovl";
    TakeSnapshot(world.context);
    c.change(dm, world.context);
    EXPECT_EQ(SettingsChanged(world.context), c.changed) << c.why;
  }
}

TEST(Snapshot, OverlayPathsCompareCaseOnlyInSingleByteLetters) {
  DevmodeBytes dm;
  FakeWorld world(dm);
  // In code page 936, 0x81 0x41 and 0x81 0x61 are two different characters
  // whose second bytes look like 'A' and 'a': they must not fold together.
  world.context.overlay_path = "C:\\\x81\x41.ovl";
  TakeSnapshot(world.context);
  // Only ASCII letters differ in case here (drive letter and extension), which counts as no
  // change.
  world.context.overlay_path = "c:\\\x81\x41.OVL";
  EXPECT_FALSE(SettingsChanged(world.context));
  world.context.overlay_path = "C:\\\x81\x61.ovl";
  EXPECT_TRUE(SettingsChanged(world.context));
}

TEST(Snapshot, ShortDevmodesAndNoSnapshot) {
  DevmodeBytes dm;
  FakeWorld world(dm);
  // Before any TakeSnapshot, restoring fails and nothing counts as changed.
  EXPECT_FALSE(RestoreSnapshot(world.context));
  EXPECT_FALSE(SettingsChanged(world.context));

  // A private part that ends before the watermark copy: the words it holds
  // are kept and restored, the rest is absent and never touched.
  DevmodeBytes cut(L::kPrivWatermarkCopy);
  FakeWorld short_world(cut);
  cut.Set(L::kMdmNup, 4);
  TakeSnapshot(short_world.context);
  cut.Set(L::kMdmNup, 9);
  EXPECT_TRUE(SettingsChanged(short_world.context));
  ASSERT_TRUE(RestoreSnapshot(short_world.context));
  EXPECT_EQ(cut.Get(L::kMdmNup), 4u);
  EXPECT_FALSE(SettingsChanged(short_world.context));
  // Restoring did not grow the buffer past its short private part.
  EXPECT_EQ(cut.bytes.size(), L::kAnsiPublicSize + L::kPrivWatermarkCopy);
}

}  // namespace
