// A page open on a device, for tests of the drawing calls: the records the
// page produced, checked by the reader's structural and drawing checks.
#pragma once

#include <initializer_list>
#include <vector>

#include "driver_fixture.h"
#include "journal_check.h"

class DrawingTest : public DriverTest {
 protected:
  using Device = gdiengine::Engine::Device;

  // Enables a device for `options`, starts a document and a page.
  void Open(const gdiengine::DevmodeOptions& options = {}) {
    document_start_ = engine_.output().size();
    device_ = engine_.EnableDevice(gdiengine::BuildDevmode(options), L"LPT1:");
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(engine_.StartDoc(device_, L"Drawing", 1));
    ASSERT_TRUE(engine_.StartPage(device_));
  }

  // Ends the page and the document and returns the records of the last
  // page, between IMFR_STARTPAGE and IMFR_ENDPAGE.
  std::vector<journal::Record> Close() {
    EXPECT_TRUE(engine_.SendPage(device_));
    EXPECT_TRUE(engine_.EndDoc(device_, 0));
    engine_.DisableDevice(device_);
    device_ = nullptr;
    journal_.assign(engine_.output().begin() + document_start_, engine_.output().end());
    const journal::JournalView view = {journal_.data(), journal_.size()};
    scan_ = journal::CheckJournal(view);
    EXPECT_TRUE(scan_.ok()) << journal::Describe(scan_.error);
    drawing_ = journal::CheckDrawing(view, scan_);
    EXPECT_TRUE(drawing_.ok()) << journal::Describe(drawing_.error);
    std::vector<journal::Record> page;
    bool in_page = false;
    for (const journal::RecordSummary& r : scan_.records) {
      if (r.type == journal::IMFR_STARTPAGE) {
        page.clear();
        in_page = true;
      } else if (r.type == journal::IMFR_ENDPAGE) {
        in_page = false;
      } else if (in_page) {
        journal::Record record;
        EXPECT_TRUE(journal::ReadRecordAt(view, r.offset, &record, nullptr));
        page.push_back(record);
      }
    }
    return page;
  }

  static std::vector<uint32_t> Types(const std::vector<journal::Record>& records) {
    std::vector<uint32_t> types;
    for (const journal::Record& r : records) types.push_back(r.type);
    return types;
  }

  static journal::DrawRecord DrawOf(const journal::Record& record) {
    journal::DrawRecord draw;
    journal::Error error;
    EXPECT_TRUE(journal::DecodeDraw(record, &draw, &error)) << journal::Describe(error);
    return draw;
  }

  // The drawing records of a page, decoded.
  static std::vector<journal::DrawRecord> Draws(const std::vector<journal::Record>& records) {
    std::vector<journal::DrawRecord> draws;
    for (const journal::Record& r : records) {
      if (r.type == journal::IMFR_DRAW || r.type == journal::IMFR_DRAWDATA) {
        draws.push_back(DrawOf(r));
      }
    }
    return draws;
  }

  // The points of a drawing as x, y pairs.
  static std::vector<int32_t> Coordinates(const journal::DrawRecord& draw) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < draw.point_count; ++i) {
      const journal::PointL p = journal::PointAt(draw, i);
      out.push_back(p.x);
      out.push_back(p.y);
    }
    return out;
  }

  static constexpr int32_t kBreak = journal::kSubpathBreak;

  Device* device_ = nullptr;
  size_t document_start_ = 0;   // where this document's journal begins in the output
  std::vector<uint8_t> journal_;
  journal::ScanResult scan_;
  journal::DrawingSummary drawing_;
};
