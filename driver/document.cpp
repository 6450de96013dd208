// Documents and pages: the framing of the journal stream.
#include "ddi.h"
#include "drawing.h"
#include "journal_writer.h"
#include "pdev.h"
#include "pool.h"
#include "spool_buffer.h"

using namespace driver;

namespace {

// Bytes of a wide string including its terminator, counting at most 0x7FFF characters: "AB" gives
// (2 + 1) x sizeof(wchar_t).
uint32_t TextBytes(const wchar_t* text) {
  uint32_t length = 0;
  while (text[length] != 0 && length < 0x7FFF) ++length;
  return (length + 1) * sizeof(wchar_t);
}

// BLOCK_DOCINFO: document name (when there is one), logical address and the
// devmode copy.
ytag::Block* BuildDocInfo(const Pdev* pdev, const wchar_t* name) {
  ytag::Block* block = ytag::CreateBlock(kBlockMemory, journal::BLOCK_DOCINFO, 0);
  if (block == nullptr) return nullptr;
  // Each AddElement runs only while every earlier one succeeded, so the first failure skips the
  // rest.
  bool ok = true;
  if (name != nullptr) {
    ok = ytag::AddElement(block, journal::kDocInfoName, YTAG_TEXT, 2, name, TextBytes(name));
  }
  if (ok && pdev->logical_address != nullptr) {
    ok = ytag::AddElement(block, journal::kDocInfoAddress, YTAG_TEXT, 2, pdev->logical_address,
                          TextBytes(pdev->logical_address));
  }
  ok = ok && ytag::AddElement(block, journal::kDocInfoDevmode, YTAG_UINT, 2, pdev->devmode,
                              pdev->devmode_size);
  // A block missing any element is closed and null is returned, so DrvStartDoc fails rather than
  // begin a journal without its document information.
  if (!ok) {
    ytag::CloseBlock(block);
    return nullptr;
  }
  return block;
}

}  // namespace

BOOL APIENTRY DrvStartDoc(SURFOBJ* surface, LPWSTR name, DWORD job_id) {
  Pdev* pdev = FromSurface(surface);
  if (pdev == nullptr) return FALSE;
  // The job id is stored even when a document is already running, as after DrvResetPDEV carried
  // document_started over; in that case no second journal is begun.
  pdev->job_id = job_id;
  if (pdev->document_started) return TRUE;
  ytag::Block* docinfo = BuildDocInfo(pdev, name);
  if (docinfo == nullptr) return FALSE;
  if (!journal::BeginJournal(&pdev->writer, kSpoolBufferSink, pdev->printer, job_id, docinfo)) {
    return FALSE;
  }
  // The band compressor is attached only once the journal has begun, and DrvEndDoc detaches it
  // again.
  pdev->writer.compress = &bandcodec::CompressBand;
  pdev->document_started = true;
  return TRUE;
}

BOOL APIENTRY DrvStartPage(SURFOBJ* surface) {
  Pdev* pdev = FromSurface(surface);
  if (pdev == nullptr || !journal::StartPage(&pdev->writer)) return FALSE;
  pdev->page_open = true;
  pdev->current_page = pdev;
  return TRUE;
}

BOOL APIENTRY DrvSendPage(SURFOBJ* surface) {
  Pdev* pdev = FromSurface(surface);
  if (pdev == nullptr || !pdev->page_open) return FALSE;
  // No clip outlives its page.
  CdClip(pdev, nullptr);
  // The flags are cleared before EndPage, so a failed EndPage still leaves the page closed.
  pdev->page_open = false;
  pdev->current_page = nullptr;
  return journal::EndPage(&pdev->writer, pdev->devmode, pdev->devmode_size);
}

BOOL APIENTRY DrvEndDoc(SURFOBJ* surface, FLONG flags) {
  Pdev* pdev = FromSurface(surface);
  if (pdev == nullptr || !pdev->document_started) return FALSE;
  // Document and page state are cleared first: a failing EndDocument still leaves no document
  // open, and a second DrvEndDoc returns FALSE.
  pdev->page_open = false;
  pdev->current_page = nullptr;
  pdev->document_started = false;
  BOOL result = TRUE;
  // An aborted document is discarded and reported as TRUE; only a normal end can fail.
  if (flags & ED_ABORTDOC) {
    journal::AbortJournal(&pdev->writer);
  } else {
    result = journal::EndDocument(&pdev->writer);
  }
  pdev->writer.compress = nullptr;
  // Fonts and glyphs are defined per document.
  ReleaseFontCache(&pdev->fonts);
  return result;
}
