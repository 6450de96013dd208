/*
 * Tests PrinterDataStore against FakeSpooler with two stores: one that holds a printer handle, and
 * one with a null handle that has to open the queue by name. The tests check the access masks that
 * writes open with, and that texts read through the handle are cut at their comment while texts
 * read by name are not. They also check that number lists round-trip within the caller's buffer
 * and that indexed entries are replaced in order. Finally they check that a value that could not
 * be read is never overwritten. TearDown requires every open to have been closed.
 */
#include "printer_data_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_spooler.h"

namespace {

using namespace std::string_literals;
using printer_data::kErrorFileNotFound;
using printer_data::kErrorMoreData;
using printer_data::kRegBinary;
using printer_data::kRegSz;
using printer_data::PrinterDataStore;
using printer_data_test::FakeSpooler;

// Only its address is used, as the handle given to the store.
int kPrinterHandle;  // stands for the device info block's handle

class PrinterDataStoreTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(spooler.open_handles, 0) << "a handle was left open"; }

  FakeSpooler spooler;
  PrinterDataStore by_handle{spooler, &kPrinterHandle, spooler.name};
  PrinterDataStore by_name{spooler, nullptr, spooler.name};
};

TEST_F(PrinterDataStoreTest, WritesOpenByNameForAdministrationThenForAllAccess) {
  EXPECT_EQ(by_handle.WriteText("FormOverlay", "128"), 0u);
  // Even the store that holds a handle opens the queue by name to write, here with access 12.
  EXPECT_EQ(spooler.opens, (std::vector<uint32_t>{12}));
  EXPECT_EQ(spooler.values["FormOverlay"].type, kRegSz);
  // Stored with its terminating NUL.
  EXPECT_EQ(spooler.values["FormOverlay"].bytes, "128\0"s);

  spooler.opens.clear();
  spooler.refused_access[12] = true;
  EXPECT_EQ(by_handle.WriteText("Empty", nullptr), 0u);
  // When 12 is refused, the write tries again with 0xF0003.
  EXPECT_EQ(spooler.opens, (std::vector<uint32_t>{12, 0xF0003}));
  // A null text is stored as an empty binary value, not as an empty string.
  EXPECT_EQ(spooler.values["Empty"].type, kRegBinary);
  EXPECT_EQ(spooler.values["Empty"].bytes, "");

  spooler.refused_access[0xF0003] = true;
  // With both masks refused, the write gives back the error from the open.
  EXPECT_EQ(by_handle.WriteText("Refused", "1"), 5u) << "the open's error comes back";
  EXPECT_EQ(spooler.values.count("Refused"), 0u);
  PrinterDataStore unknown(spooler, nullptr, "no such queue");
  EXPECT_EQ(unknown.WriteText("X", "1"), 1801u);
}

TEST_F(PrinterDataStoreTest, TextsReadThroughTheHandleEndAtTheirComment) {
  spooler.values["Commented"] = {kRegSz, "5;comment\0"s};
  spooler.values["Absent"] = {kRegSz, ";5\0"s};
  spooler.values["Binary"] = {kRegBinary, "5;comment"s};
  spooler.values["NoNul"] = {kRegSz, "12345"s};
  char text[16];
  uint32_t needed = 0;

  EXPECT_EQ(by_handle.ReadText("Commented", text, sizeof text, &needed), 0u);
  EXPECT_STREQ(text, "5");
  // 2 is the cut text "5" plus its NUL.
  EXPECT_EQ(needed, 2u);
  EXPECT_EQ(by_handle.ReadText("Absent", text, sizeof text, &needed), kErrorFileNotFound);
  EXPECT_EQ(by_handle.ReadText("Missing", text, sizeof text, &needed), kErrorFileNotFound);
  EXPECT_EQ(by_handle.ReadText("Binary", text, sizeof text, &needed), 0u);
  EXPECT_STREQ(text, "5;comment") << "binary values are not cut";
  // The by-name store opens once, with access 12, for its read.
  EXPECT_TRUE(spooler.opens.empty()) << "reads use the handle";

  // Opened by name, the text is read as stored.
  EXPECT_EQ(by_name.ReadText("Commented", text, sizeof text, &needed), 0u);
  EXPECT_STREQ(text, "5;comment");
  EXPECT_EQ(spooler.opens, (std::vector<uint32_t>{12}));

  // A text stored without its NUL comes back terminated, and never longer
  // than the caller's buffer.
  EXPECT_EQ(by_handle.ReadText("NoNul", nullptr, 0, &needed), kErrorMoreData);
  // The stored bytes "12345" have no NUL, but 6 is asked for so that the caller gets a terminated
  // text.
  EXPECT_EQ(needed, 6u);
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(by_handle.ReadText("NoNul", text, 5, &needed), kErrorMoreData);
  // A buffer one byte too small is left untouched.
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(by_handle.ReadText("NoNul", text, 6, &needed), 0u);
  EXPECT_STREQ(text, "12345");
}

TEST_F(PrinterDataStoreTest, NumberListsRoundTripUpToTheCallersArray) {
  const int32_t overlays[] = {128, 130, 129};
  EXPECT_EQ(by_handle.WriteNumberList("FormOverlay", overlays, 3), 0u);
  EXPECT_EQ(spooler.values["FormOverlay"].bytes, "128,130,129\0"s);
  int32_t read[4] = {};
  // The size is in bytes: 16 bytes hold 4 numbers, and the text has 3.
  EXPECT_EQ(by_handle.ReadNumberList("FormOverlay", read, sizeof read), 3u);
  EXPECT_EQ(read[0], 128);
  EXPECT_EQ(read[2], 129);
  // 2 * 4 + 3 = 11 bytes hold only two whole numbers, so only two are read.
  EXPECT_EQ(by_handle.ReadNumberList("FormOverlay", read, 2 * sizeof(int32_t) + 3), 2u);

  EXPECT_EQ(by_handle.WriteNumberList("FormOverlay", nullptr, 0), 0u);
  // The empty text is still stored with its NUL.
  EXPECT_EQ(spooler.values["FormOverlay"].bytes, "\0"s) << "an empty list is an empty text";
  EXPECT_EQ(by_handle.ReadNumberList("FormOverlay", read, sizeof read), 0u);
  EXPECT_EQ(by_handle.ReadNumberList("Missing", read, sizeof read), 0u);

  // Longer than nine characters a number: the text is read whole.
  spooler.values["Long"] = {kRegSz, "0000000000001,2;note\0"s};
  // The 13-character field reads as 1, and ";note" is cut off before parsing.
  EXPECT_EQ(by_handle.ReadNumberList("Long", read, sizeof read), 2u);
  EXPECT_EQ(read[0], 1);
  EXPECT_EQ(read[1], 2);
}

TEST_F(PrinterDataStoreTest, EntriesAreReplacedInTheBracketedValue) {
  EXPECT_EQ(by_handle.WriteEntry("FormOverlayName", 3, "three"), 0u);
  EXPECT_EQ(by_handle.WriteEntry("FormOverlayName", 7, "seven"), 0u);
  EXPECT_EQ(by_handle.WriteEntry("FormOverlayName", 7, "Seven again"), 0u);
  EXPECT_EQ(by_handle.WriteEntry("FormOverlayName", 3, "Three again"), 0u);
  EXPECT_EQ(spooler.values["[FormOverlayName]"].type, kRegBinary);
  // Rewriting 7 moved it after 3; rewriting 3 then moved it after 7.
  EXPECT_EQ(spooler.values["[FormOverlayName]"].bytes, "7=Seven again\0" "3=Three again\0"s);

  char text[8];
  // An 8-byte buffer holds 7 characters plus the NUL, and 7 is the count copied.
  EXPECT_EQ(by_handle.ReadEntry("FormOverlayName", 3, text, sizeof text), 7u);
  EXPECT_STREQ(text, "Three a") << "cut to the caller's buffer";
  EXPECT_EQ(by_handle.ReadEntry("FormOverlayName", 4, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(by_handle.ReadEntry("Missing", 3, text, sizeof text), 0u);
  // A zero-size buffer reads nothing.
  EXPECT_EQ(by_handle.ReadEntry("FormOverlayName", 3, text, 0), 0u);
}

TEST_F(PrinterDataStoreTest, AnEntryIsNotWrittenOverAValueThatCouldNotBeRead) {
  spooler.values["[FormOverlayPath]"] = {kRegBinary, "3=C:\\forms\\a.prn\0"s};
  spooler.read_error = 5;
  // The failed read's error comes back and the stored entries stay as they were.
  EXPECT_EQ(by_handle.WriteEntry("FormOverlayPath", 7, "C:\\forms\\b.prn"), 5u);
  EXPECT_EQ(spooler.values["[FormOverlayPath]"].bytes, "3=C:\\forms\\a.prn\0"s);
}

}  // namespace
