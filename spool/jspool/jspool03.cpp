// JSPOOL03.DLL: the player's exports. Opening a job for play (a mapped
// file, a file read in pieces, or the caller's reader callbacks with a
// temporary copy when the job needs random access) and the per-thread
// error slot live here; the play itself is the portable core in player.cpp.
#include "jspool03.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "player.h"
#include "renderer_binding.h"

static_assert(IMF_EXCHANGE_DOCUMENT == imfplay::kExchangeDocument &&
              IMF_EXCHANGE_PAGE == imfplay::kExchangePage &&
              IMF_REPLY_DOCUMENT == imfplay::kReplyDocument &&
              IMF_REPLY_PAGE == imfplay::kReplyPage &&
              IMF_TAG_PAGE_ORDER == imfplay::kTagPageOrder &&
              IMF_TAG_PAGE_BYTES == imfplay::kTagPageBytes &&
              IMF_TAG_PAGE_BYTE == imfplay::kTagPageByte &&
              IMF_TAG_PAGE_NUMBER == imfplay::kTagPageNumber);

namespace {

// ---------------------------------------------------------------------------
// The per-thread error slot

DWORD g_error_slot = TLS_OUT_OF_INDEXES;

void SetPlayerError(DWORD code) {
  if (g_error_slot != TLS_OUT_OF_INDEXES) {
    TlsSetValue(g_error_slot, reinterpret_cast<void*>(static_cast<uintptr_t>(code)));
  }
}

// ---------------------------------------------------------------------------
// Blocks through TAGLIB03, so that the renderer reads and answers them
// through the same DLL.

const imfplay::BlockApi kTaglibBlocks = {&YTagCreateBlock,  &YTagUpdateBlock, &YTagCloseBlock,
                                         &YTagAddElement,   &YTagGetElement,  &YTagGetUINT};

// ---------------------------------------------------------------------------
// Opening a job

constexpr DWORD kCopyChunk = 65536;

class HandleReader final : public imfplay::RandomReader {
 public:
  explicit HandleReader(HANDLE file) : file_(file) {}
  bool ReadAt(uint64_t offset, void* buffer, uint32_t size) override {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ReadFile(file_, buffer, size, &got, &at) && got == size;
  }

 private:
  HANDLE file_;
};

// The caller's reader callbacks as a byte stream.
class CallbackStream final : public imfplay::ByteStream {
 public:
  explicit CallbackStream(IMF_READER* reader) : reader_(reader) {}
  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    DWORD read = 0;
    const BOOL ok = reader_->pfnRead(reader_->hRead, buffer, size, &read);
    *got = read;
    return ok != FALSE;
  }

 private:
  IMF_READER* reader_;
};

// A new, unshared file "IMF*.tmp" in the temporary directory. `name`
// receives its name as soon as it exists (the caller deletes it, also when
// opening it failed).
HANDLE CreateTemporaryFile(DWORD access, std::string* name) {
  char directory[MAX_PATH];
  char made[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, directory);
  if (length == 0 || length >= MAX_PATH || !GetTempFileNameA(directory, "IMF", 0, made)) {
    return INVALID_HANDLE_VALUE;
  }
  *name = made;
  return CreateFileA(made, access, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// A file read from its start, as a stream.
class HandleStream final : public imfplay::ByteStream {
 public:
  explicit HandleStream(HANDLE file) : file_(file) {}
  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset_);
    at.OffsetHigh = static_cast<DWORD>(offset_ >> 32);
    DWORD read = 0;
    const BOOL ok = ReadFile(file_, buffer, size, &read, &at);
    if (!ok && GetLastError() != ERROR_HANDLE_EOF) return false;
    offset_ += read;
    *got = read;
    return true;
  }

 private:
  HANDLE file_;
  uint64_t offset_ = 0;
};

// What later copies of a stream are played from: the bytes the first copy
// read, kept in a temporary file ("IMF*.tmp") that goes with the object.
class FileReplay final : public imfplay::StreamReplay {
 public:
  FileReplay() = default;
  FileReplay(const FileReplay&) = delete;
  FileReplay& operator=(const FileReplay&) = delete;
  ~FileReplay() override {
    source_.reset();
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (!name_.empty()) DeleteFileA(name_.c_str());
  }

  bool Create() {
    file_ = CreateTemporaryFile(GENERIC_READ | GENERIC_WRITE, &name_);
    return file_ != INVALID_HANDLE_VALUE;
  }

  bool Keep(const uint8_t* bytes, uint32_t size) override {
    if (error_ != 0) return false;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(kept_);
    at.OffsetHigh = static_cast<DWORD>(kept_ >> 32);
    DWORD written = 0;
    if (!WriteFile(file_, bytes, size, &written, &at)) {
      error_ = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    } else if (written != size) {
      error_ = ERROR_WRITE_FAULT;
    }
    kept_ += written;
    return error_ == 0;
  }

  imfplay::JobSource* Reread() override {
    source_.reset();
    if (error_ != 0) {
      SetLastError(error_);
      return nullptr;
    }
    stream_ = std::make_unique<HandleStream>(file_);
    source_ = std::make_unique<imfplay::StreamSource>(stream_.get(), GetCurrentProcessId());
    return source_.get();
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::string name_;
  uint64_t kept_ = 0;
  DWORD error_ = 0;  // of the first Keep that failed
  std::unique_ptr<HandleStream> stream_;
  std::unique_ptr<imfplay::StreamSource> source_;
};

bool CancelRequested(const IMF_PLAYOPS* ops) {
  return ops->pfnCancel != nullptr && ops->pfnCancel(ops->pCancelArg);
}

// A job opened for play, and everything that has to be released after it.
class OpenedJob {
 public:
  OpenedJob() = default;
  OpenedJob(const OpenedJob&) = delete;
  OpenedJob& operator=(const OpenedJob&) = delete;
  ~OpenedJob() { Close(); }

  // Returns false with the thread's player error set to
  // ERROR_DATATYPE_MISMATCH when the job does not start with "YIMF".
  bool Open(const char* job_file, IMF_READER* reader, DWORD copies, const IMF_PLAYOPS* ops) {
    if (job_file != nullptr && job_file[0] != '\0') {
      switch (OpenFile(job_file)) {
        case Opened::kYes:
          name_ = job_file;
          return true;
        case Opened::kNotJournal:
          return NotJournal();
        case Opened::kNo:
          break;
      }
    }
    if (reader == nullptr || reader->pfnRead == nullptr) {
      if (job_file == nullptr || job_file[0] == '\0') SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    return OpenStream(reader, copies, ops);
  }

  imfplay::JobSource* source() const { return source_.get(); }
  // The job file name for ImfSetFileInfo (the temporary copy's when one was
  // made), or null for a stream.
  const char* name() const { return name_.empty() ? nullptr : name_.c_str(); }
  const void* view() const { return view_; }
  // Where later copies of a stream come from; null for files.
  imfplay::StreamReplay* replay() const { return replay_.get(); }

  void Close() {
    source_.reset();
    stream_source_.reset();
    keeping_.reset();
    replay_.reset();
    stream_.reset();
    reader_io_.reset();
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    view_ = nullptr;
    mapping_ = nullptr;
    file_ = INVALID_HANDLE_VALUE;
    if (!temp_copy_.empty()) DeleteFileA(temp_copy_.c_str());
    temp_copy_.clear();
    if (opened_reader_ != nullptr && opened_reader_->pfnClose != nullptr) {
      opened_reader_->pfnClose(opened_reader_->hClose);
    }
    opened_reader_ = nullptr;
  }

 private:
  enum class Opened { kYes, kNo, kNotJournal };

  bool NotJournal() {
    Close();
    SetPlayerError(ERROR_DATATYPE_MISMATCH);
    SetLastError(ERROR_DATATYPE_MISMATCH);
    return false;
  }

  // Opens a job file for shared reading. A file smaller than a quarter of
  // the physical memory is mapped and played in place; a larger one (or
  // one that cannot be mapped) is read record by record.
  Opened OpenFile(const char* path) {
    file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return Opened::kNo;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_, &size)) {
      CloseHandle(file_);
      file_ = INVALID_HANDLE_VALUE;
      return Opened::kNo;
    }
    const auto file_size = static_cast<uint64_t>(size.QuadPart);
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof memory;
    const bool small = GlobalMemoryStatusEx(&memory) && file_size < memory.ullTotalPhys / 4;
    if (small && file_size >= 4) {
      mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
      if (mapping_ != nullptr) view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
    }
    if (view_ != nullptr) {
      const auto* bytes = static_cast<const uint8_t*>(view_);
      if (std::memcmp(bytes, journal::kSignature, journal::kSignatureSize) != 0) {
        return Opened::kNotJournal;
      }
      source_ = std::make_unique<imfplay::MemorySource>(bytes, file_size);
      return Opened::kYes;
    }
    reader_io_ = std::make_unique<HandleReader>(file_);
    uint8_t signature[journal::kSignatureSize];
    if (file_size < sizeof signature || !reader_io_->ReadAt(0, signature, sizeof signature) ||
        std::memcmp(signature, journal::kSignature, sizeof signature) != 0) {
      return Opened::kNotJournal;
    }
    source_ = std::make_unique<imfplay::FileSource>(reader_io_.get(), file_size,
                                                    GetCurrentProcessId());
    return Opened::kYes;
  }

  // A job read through the caller's callbacks is played as it arrives, every
  // copy alike (later copies from what the first kept), unless it was
  // recorded for random access: then it is copied to a temporary file first
  // and played from there.
  bool OpenStream(IMF_READER* reader, DWORD copies, const IMF_PLAYOPS* ops) {
    if (reader->pfnOpen != nullptr) {
      if (!reader->pfnOpen(reader)) return false;
      opened_reader_ = reader;
    } else if (reader->hRead == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    stream_ = std::make_unique<CallbackStream>(reader);
    if (!imfplay::ReadSignature(stream_.get())) return NotJournal();
    // More than one copy: the first keeps what it reads for the others.
    imfplay::ByteStream* records = stream_.get();
    if (copies > 1) {
      replay_ = std::make_unique<FileReplay>();
      if (!replay_->Create()) {
        Close();
        return false;
      }
      keeping_ = std::make_unique<imfplay::KeepingStream>(stream_.get(), replay_.get());
      records = keeping_.get();
    }
    stream_source_ = std::make_unique<imfplay::StreamSource>(records, GetCurrentProcessId());
    journal::RecordHeader first;
    uint8_t raw[journal::kRecordHeaderSize];
    if (!stream_source_->PeekFirstHeader(&first, raw)) {
      Close();
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    const bool random = first.type == journal::IMFR_JOB &&
                        (first.value & imfplay::kJobRandomAccessBit) != 0;
    if (!random) {
      source_ = std::move(stream_source_);
      return true;
    }
    stream_source_.reset();
    keeping_.reset();
    replay_.reset();
    if (!CopyToTemporaryFile(raw, ops)) {
      Close();
      return false;
    }
    stream_.reset();
    if (opened_reader_ != nullptr && opened_reader_->pfnClose != nullptr) {
      opened_reader_->pfnClose(opened_reader_->hClose);
    }
    opened_reader_ = nullptr;
    if (OpenFile(temp_copy_.c_str()) != Opened::kYes) {
      Close();
      return false;
    }
    name_ = temp_copy_;
    return true;
  }

  // The signature, the first header already read, then the rest of the
  // stream in 64 KiB reads, asking the cancel check after each.
  bool CopyToTemporaryFile(const uint8_t* first_header, const IMF_PLAYOPS* ops) {
    HANDLE copy = CreateTemporaryFile(GENERIC_WRITE, &temp_copy_);
    if (copy == INVALID_HANDLE_VALUE) return false;
    auto put = [copy](const void* bytes, DWORD size) {
      DWORD written = 0;
      return WriteFile(copy, bytes, size, &written, nullptr) && written == size;
    };
    bool ok = put(journal::kSignature, journal::kSignatureSize) &&
              put(first_header, journal::kRecordHeaderSize);
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kCopyChunk]);
    ok = ok && chunk != nullptr;
    while (ok) {
      uint32_t got = 0;
      if (!stream_->Read(chunk.get(), kCopyChunk, &got) || got == 0) break;
      ok = got <= kCopyChunk && put(chunk.get(), got) && !CancelRequested(ops);
    }
    CloseHandle(copy);
    return ok;
  }

  std::unique_ptr<imfplay::JobSource> source_;
  std::unique_ptr<imfplay::StreamSource> stream_source_;
  std::unique_ptr<CallbackStream> stream_;
  std::unique_ptr<FileReplay> replay_;
  std::unique_ptr<imfplay::KeepingStream> keeping_;
  std::unique_ptr<HandleReader> reader_io_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
  std::string name_;
  std::string temp_copy_;
  IMF_READER* opened_reader_ = nullptr;  // opened here, so closed here
};

// The play operations table as the core's renderer.
class OpsRenderer final : public imfplay::Renderer {
 public:
  OpsRenderer(const IMF_PLAYOPS* ops, HANDLE handle, const OpenedJob* job)
      : ops_(ops), handle_(handle), job_(job) {}

  bool WriteRecord(const uint8_t* bytes, uint32_t size) override {
    DWORD written = 0;
    return ops_->pfnWritePrinter(handle_, const_cast<uint8_t*>(bytes), size, &written) != FALSE;
  }
  bool can_exchange() const override { return ops_->pfnExchangeInfo != nullptr; }
  void Exchange(uint32_t code, HYTAG block, HYTAG reply) override {
    ops_->pfnExchangeInfo(handle_, code, block, reply);
  }
  bool ShouldStop() override { return CancelRequested(ops_); }
  void BadReply() override { SetLastError(ERROR_INVALID_DATA); }
  void BeforeCopy() override {
    if (ops_->pfnSetFileInfo != nullptr) {
      ops_->pfnSetFileInfo(handle_, job_->name(), 0, job_->view());
    }
  }

 private:
  const IMF_PLAYOPS* ops_;
  HANDLE handle_;
  const OpenedJob* job_;
};

BOOL PlayJob(const IMF_PLAYOPS* ops, HANDLE printer, DWORD job_id, LPCSTR job_file,
             IMF_READER* reader, DWORD copies) {
  HANDLE handle = printer;
  bool started = false;
  if (ops->pfnStartDoc != nullptr) {
    if (HANDLE document = ops->pfnStartDoc(printer, job_id)) {
      handle = document;
      started = true;
    }
  }
  BOOL result = FALSE;
  {
    OpenedJob job;
    if (job.Open(job_file, reader, copies, ops)) {
      OpsRenderer renderer(ops, handle, &job);
      result = imfplay::PlayCopies(job.source(), &renderer, kTaglibBlocks, copies, job.replay());
    }
  }
  if (started && ops->pfnEndDoc != nullptr) {
    const DWORD error = GetLastError();
    ops->pfnEndDoc(handle);
    SetLastError(error);
  }
  return result;
}

}  // namespace

extern "C" {

BOOL WINAPI ImfPlayJob(const IMF_PLAYOPS* pOps, HANDLE hPrinter, DWORD JobId, LPCSTR pJobFile,
                       IMF_READER* pReader, DWORD cCopies) {
  // A stale error from an earlier play must not make this one look like
  // data of another type.
  SetPlayerError(0);
  if (pOps == nullptr || pOps->pfnWritePrinter == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    return PlayJob(pOps, hPrinter, JobId, pJobFile, pReader, cCopies);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL WINAPI ImfPrintJob(HANDLE hPrinter, LPCSTR pJobFile, IMF_READER* pReader, DWORD JobId,
                        DWORD cCopies, IMF_CANCELPROC pfnCancel, LPVOID pCancelArg) {
  SetPlayerError(0);
  jspool::RendererBinding renderer;
  try {
    if (!jspool::BindRenderer(hPrinter, false, &renderer)) return FALSE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const IMF_PLAYOPS ops = {renderer.start_doc,     renderer.end_doc,       renderer.write_printer,
                           renderer.abort,         renderer.set_file_info, renderer.exchange_info,
                           pfnCancel,              pCancelArg};
  const BOOL result = ImfPlayJob(&ops, hPrinter, JobId, pJobFile, pReader, cCopies);
  const DWORD error = GetLastError();
  jspool::ReleaseRenderer(&renderer);
  SetLastError(error);
  return result;
}

DWORD WINAPI ImfGetLastError(void) {
  if (g_error_slot == TLS_OUT_OF_INDEXES) return 0;
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(TlsGetValue(g_error_slot)));
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      g_error_slot = TlsAlloc();
      return g_error_slot != TLS_OUT_OF_INDEXES;
    case DLL_PROCESS_DETACH:
      if (g_error_slot != TLS_OUT_OF_INDEXES) TlsFree(g_error_slot);
      g_error_slot = TLS_OUT_OF_INDEXES;
      break;
    default:
      break;
  }
  return TRUE;
}

}  // extern "C"
