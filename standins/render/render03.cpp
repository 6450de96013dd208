// RENDER03 stand-in: the journal renderer as the player meets it.
//
// It records every call, every block and every record it is handed to a
// trace (one line each), writes the records it was handed, in play order, to
// an output file, and answers the document exchange from its configuration.
// It can be told to refuse a write, to return no handle from ImfStartDoc and
// to stop at a write until the test lets it go on. Builds that leave out
// exports (see CMakeLists.txt) play a renderer without the optional ones.
//
// Configuration: the environment variable RENDER03_CONFIG, read when a
// document starts (or at the first call that has no document), as
// "key=value" pairs separated by ';':
//   trace=PATH       append the trace here
//   output=PATH      append the records handed over here
//   order=3,1,2      answer the document exchange with this page order (a 0 is added)
//   bytes=1,0,1      and with these bytes, one per position
//   fail_write=N     refuse the N-th ImfWritePrinter of the document
//   no_handle=1      ImfStartDoc returns NULL
//   gate=NAME        at write gate_at, set event NAME.reached and wait for NAME.go
//   gate_at=N
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "byteorder.h"
#include "jspool03.h"
#include "journal_format.h"
#include "taglib03.h"

namespace {

struct Config {
  std::string trace;
  std::string output;
  std::vector<uint32_t> order;
  std::vector<uint8_t> bytes;
  unsigned long fail_write = 0;
  bool no_handle = false;
  std::string gate;
  unsigned long gate_at = 0;
};

std::vector<uint32_t> Numbers(const std::string& list) {
  std::vector<uint32_t> out;
  const char* p = list.c_str();
  while (*p != '\0') {
    char* end = nullptr;
    const unsigned long value = std::strtoul(p, &end, 10);
    if (end == p) break;
    out.push_back(static_cast<uint32_t>(value));
    p = *end == ',' ? end + 1 : end;
  }
  return out;
}

Config ReadConfig() {
  Config config;
  char buffer[4096];
  const DWORD length = GetEnvironmentVariableA("RENDER03_CONFIG", buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return config;
  std::string text(buffer, length);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) {
      const std::string key = pair.substr(0, equals), value = pair.substr(equals + 1);
      if (key == "trace") config.trace = value;
      else if (key == "output") config.output = value;
      else if (key == "order") config.order = Numbers(value);
      else if (key == "bytes") for (uint32_t b : Numbers(value)) config.bytes.push_back(uint8_t(b));
      else if (key == "fail_write") config.fail_write = std::strtoul(value.c_str(), nullptr, 10);
      else if (key == "no_handle") config.no_handle = value == "1";
      else if (key == "gate") config.gate = value;
      else if (key == "gate_at") config.gate_at = std::strtoul(value.c_str(), nullptr, 10);
    }
    at = end + 1;
  }
  return config;
}

std::mutex g_lock;  // the trace, the output file and the set of documents

void Append(const std::string& path, const void* bytes, size_t size) {
  if (path.empty()) return;
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
}

struct Document {
  uint32_t signature = 0x52454E44;  // "REND"
  Config config = ReadConfig();
  unsigned long writes = 0;
};

std::set<Document*> g_documents;
Document* g_default = nullptr;  // for calls made without a document handle

// The document of a handle; calls made on the printer handle (no
// ImfStartDoc, or one that returned no handle) share a default document.
Document* DocumentOf(HANDLE handle) {
  auto* document = static_cast<Document*>(handle);
  if (g_documents.count(document) != 0) return document;
  if (g_default == nullptr) g_default = new Document;
  return g_default;
}

void Trace(const Document* document, const std::string& line) {
  const std::string text = line + "\n";
  Append(document->config.trace, text.data(), text.size());
}

// "{tag:type:unit=value ...}" for single values, "tag:type:unit[length]" for runs.
std::string DescribeBlock(HANDLE handle) {
  if (handle == nullptr) return "none";
  uint32_t length = 0;
  const uint8_t* block = YTagGetBlock(static_cast<HYTAG>(handle), &length);
  if (block == nullptr) return "invalid";
  std::string out = "{";
  for (uint32_t at = 0; at < length;) {
    YTagElement element;
    const uint32_t size = ytag::ParseElement(block + at, length - at, &element);
    if (size == 0) {
      out += " malformed";
      break;
    }
    char text[96];
    const char* space = at == 0 ? "" : " ";
    if (element.length == element.unit && element.unit <= 4) {
      uint32_t value = bytes::LoadUnsigned(element.data, element.unit);
      if (element.type == YTAG_INT) {
        const uint32_t sign = 1u << (8 * element.unit - 1);
        const int64_t signed_value = (value & sign) != 0 ? int64_t{value} - 2 * int64_t{sign} : value;
        std::snprintf(text, sizeof text, "%s%u:%u:%u=%lld", space, element.tag, element.type,
                      element.unit, static_cast<long long>(signed_value));
      } else {
        std::snprintf(text, sizeof text, "%s%u:%u:%u=%u", space, element.tag, element.type,
                      element.unit, value);
      }
    } else {
      std::snprintf(text, sizeof text, "%s%u:%u:%u[%u]", space, element.tag, element.type,
                    element.unit, element.length);
    }
    out += text;
    at += size;
  }
  return out + "}";
}

void Answer(const Document* document, HYTAG reply) {
  const Config& config = document->config;
  if (!config.order.empty()) {
    std::vector<uint8_t> words(4 * (config.order.size() + 1), 0);
    for (size_t i = 0; i < config.order.size(); ++i) bytes::Store32(&words[4 * i], config.order[i]);
    YTagAddElement(reply, IMF_TAG_PAGE_ORDER, YTAG_UINT, 4, words.data(),
                   static_cast<uint32_t>(words.size()));
  }
  if (!config.bytes.empty()) {
    YTagAddElement(reply, IMF_TAG_PAGE_BYTES, YTAG_UINT, 1, config.bytes.data(),
                   static_cast<uint32_t>(config.bytes.size()));
  }
}

// Stops at the configured write until the test sets NAME.go.
void Gate(const Config& config) {
  const std::string reached = config.gate + ".reached", go = config.gate + ".go";
  HANDLE reached_event = OpenEventA(EVENT_MODIFY_STATE, FALSE, reached.c_str());
  HANDLE go_event = OpenEventA(SYNCHRONIZE, FALSE, go.c_str());
  if (reached_event != nullptr) SetEvent(reached_event);
  if (go_event != nullptr) WaitForSingleObject(go_event, 60000);
  if (reached_event != nullptr) CloseHandle(reached_event);
  if (go_event != nullptr) CloseHandle(go_event);
}

}  // namespace

extern "C" {

HANDLE WINAPI ImfStartDoc(HANDLE hPrinter, DWORD JobId) {
  (void)hPrinter;
  std::lock_guard<std::mutex> hold(g_lock);
  auto* document = new Document;
  char line[64];
  std::snprintf(line, sizeof line, "ImfStartDoc job=%lu%s", static_cast<unsigned long>(JobId),
                document->config.no_handle ? " -> none" : "");
  Trace(document, line);
  if (document->config.no_handle) {
    delete document;
    return nullptr;
  }
  g_documents.insert(document);
  return document;
}

BOOL WINAPI ImfEndDoc(HANDLE hRender) {
  std::lock_guard<std::mutex> hold(g_lock);
  Document* document = DocumentOf(hRender);
  Trace(document, "ImfEndDoc");
  if (g_documents.erase(document) != 0) delete document;
  return TRUE;
}

BOOL WINAPI ImfAbort(HANDLE hRender) {
  std::lock_guard<std::mutex> hold(g_lock);
  Trace(DocumentOf(hRender), "ImfAbort");
  return TRUE;
}

BOOL WINAPI ImfSetFileInfo(HANDLE hRender, LPCSTR pJobFile, DWORD dwReserved,
                           LPCVOID pMappedView) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::string line = "ImfSetFileInfo file=";
  line += pJobFile != nullptr ? pJobFile : "-";
  line += " reserved=" + std::to_string(dwReserved);
  line += pMappedView != nullptr ? " view=mapped" : " view=none";
  Trace(DocumentOf(hRender), line);
  return TRUE;
}

BOOL WINAPI ImfExchangeInfo(HANDLE hRender, DWORD dwCode, HANDLE hBlock, HANDLE hReply) {
  std::lock_guard<std::mutex> hold(g_lock);
  Document* document = DocumentOf(hRender);
  std::string line = "ImfExchangeInfo " + std::to_string(dwCode);
  if (hBlock == nullptr && hReply == nullptr) {
    Trace(document, line + " end");
    return TRUE;
  }
  line += " block=" + DescribeBlock(hBlock);
  if (dwCode == IMF_EXCHANGE_DOCUMENT && hReply != nullptr) {
    Answer(document, static_cast<HYTAG>(hReply));
  }
  line += " reply=" + DescribeBlock(hReply);
  Trace(document, line);
  return TRUE;
}

BOOL WINAPI ImfWritePrinter(HANDLE hRender, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten != nullptr) *pcWritten = 0;
  Config config;
  unsigned long write;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    Document* document = DocumentOf(hRender);
    write = ++document->writes;
    config = document->config;
    char line[96];
    const auto* record = static_cast<const uint8_t*>(pBuf);
    const bool whole = pBuf != nullptr && cbBuf >= journal::kRecordHeaderSize;
    std::snprintf(line, sizeof line, "ImfWritePrinter type=%ld value=%lu size=%lu%s",
                  whole ? static_cast<long>(bytes::Load32(record + journal::kRecType)) : -1L,
                  whole ? static_cast<unsigned long>(bytes::Load32(record + journal::kRecValue)) : 0UL,
                  static_cast<unsigned long>(cbBuf), write == config.fail_write ? " -> fail" : "");
    Trace(document, line);
    if (write == config.fail_write) {
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    if (pBuf != nullptr) Append(config.output, pBuf, cbBuf);
  }
  if (!config.gate.empty() && write == config.gate_at) Gate(config);
  if (pcWritten != nullptr) *pcWritten = cbBuf;
  return TRUE;
}

}  // extern "C"
