// CMSHIM03.DLL: the colour profile and transform functions under their
// standard names, over a file-based profile reader and the CMM that the
// registry selects (CMMENG03 by default), plus TranslateLab2Cmyk, which
// converts through a per-transform cache.
//
// Every handle is checked against this DLL's live objects; NULL, foreign
// and closed handles fail with ERROR_INVALID_HANDLE. A profile handle
// points at the profile's path, which the CMM reads. Nothing throws out of
// an export: allocations that fail are reported as errors.
#include <windows.h>

#include <icm.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cmm_module.h"
#include "cmshim03.h"
#include "icc_profile.h"
#include "lab_cache.h"
#include "live_objects.h"
#include "profile_file.h"

namespace {

// What the open call found; the path comes first, since the CMM is handed
// profile objects and reads them as their path.
struct ProfileObject {
  char path[MAX_PATH];
  DWORD access;
  DWORD share;
  DWORD creation;
};

class Transform {
 public:
  ~Transform() {
    Close();
  }
  // Deletes the CMM's transform once; its result.
  BOOL Close() {
    if (cmm_transform == nullptr) return TRUE;
    const BOOL result = cmm.entries().destroy(cmm_transform);
    cmm_transform = nullptr;
    return result;
  }

  cmshim::CmmModule cmm;  // released after the CMM transform is deleted
  HANDLE cmm_transform = nullptr;
  lab::LazyLabCache cache;
};

// The DLL's state for the process.
struct Shim {
  HMODULE self = nullptr;
  std::atomic<uint32_t> selected_cmm{0};  // 0: none selected
  cmshim::LiveObjects<ProfileObject> profiles;
  cmshim::LiveObjects<Transform> transforms;
};

Shim& State() {
  static Shim shim;
  return shim;
}

// Error codes this interface has always reported as HRESULT values.
constexpr DWORD kInvalidArgument = 0x80070057;
constexpr DWORD kOutOfMemory = 0x8007000E;

// An object for a handle, or null when memory is short.
template <class T>
std::shared_ptr<T> MakeShared() {
  try {
    return std::make_shared<T>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

DWORD ErrorOf(icc::Status status) {
  switch (status) {
    case icc::Status::kOk:
      return ERROR_SUCCESS;
    case icc::Status::kTruncated:
    case icc::Status::kElementOutside:
      return ERROR_INVALID_PROFILE;
    case icc::Status::kBadIndex:
    case icc::Status::kOffsetPastElement:
      return ERROR_INVALID_PARAMETER;
    case icc::Status::kTagNotFound:
      return ERROR_TAG_NOT_FOUND;
  }
  return ERROR_INVALID_PROFILE;
}

// A profile query: the live profile's file, read whole, as a view. Fails
// the call (with its error set) when the handle or the file is bad.
class OpenedProfile {
 public:
  explicit OpenedProfile(HPROFILE handle) {
    const std::shared_ptr<ProfileObject> profile = State().profiles.Find(handle);
    if (profile == nullptr) {
      error_ = ERROR_INVALID_HANDLE;
      return;
    }
    error_ = cmshim::ReadProfileFile(profile->path, &bytes_);
  }
  bool ok() const { return error_ == 0; }
  BOOL Failed() const { return Fail(error_); }
  icc::ProfileView view() const { return icc::ProfileView(bytes_.data.get(), bytes_.size); }

 private:
  DWORD error_ = 0;
  cmshim::FileBytes bytes_;
};

BOOL Result(icc::Status status) {
  return status == icc::Status::kOk ? TRUE : Fail(ErrorOf(status));
}

// The transform of a live handle: ERROR_INVALID_PARAMETER for none,
// ERROR_INVALID_HANDLE for one that is not ours or no longer open.
std::shared_ptr<Transform> FindTransform(HTRANSFORM handle) {
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<Transform> transform = State().transforms.Find(handle);
  if (transform == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return transform;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    State().self = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

HPROFILE WINAPI OpenColorProfileA(PPROFILE profile, DWORD access, DWORD share, DWORD creation) {
  if (profile == nullptr) {
    SetLastError(kInvalidArgument);
    return nullptr;
  }
  if (profile->dwType != PROFILE_FILENAME) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (profile->pProfileData == nullptr || profile->cbDataSize == 0) {
    SetLastError(kInvalidArgument);
    return nullptr;
  }
  const char* data = static_cast<const char*>(profile->pProfileData);
  const std::string name(data, strnlen(data, profile->cbDataSize));
  if (name.empty()) {
    SetLastError(kInvalidArgument);
    return nullptr;
  }
  if (name.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  const std::string found = cmshim::FindProfile(name, cmshim::SystemProfileSearch(State().self));
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(found.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  std::shared_ptr<ProfileObject> object = MakeShared<ProfileObject>();
  if (object == nullptr) {
    SetLastError(kOutOfMemory);
    return nullptr;
  }
  std::memcpy(object->path, full, length + 1);
  object->access = access;
  object->share = share;
  object->creation = creation;
  void* handle = State().profiles.Add(std::move(object));
  if (handle == nullptr) SetLastError(kOutOfMemory);
  return handle;
}

BOOL WINAPI CloseColorProfile(HPROFILE handle) {
  return State().profiles.Remove(handle) != nullptr ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

BOOL WINAPI GetColorProfileHeader(HPROFILE handle, PPROFILEHEADER header) {
  if (header == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const OpenedProfile profile(handle);
  if (!profile.ok()) return profile.Failed();
  uint8_t bytes[icc::kHeaderSize];
  const icc::Status status = profile.view().Header(bytes);
  if (status == icc::Status::kOk) std::memcpy(header, bytes, sizeof bytes);
  return Result(status);
}

BOOL WINAPI GetCountColorProfileElements(HPROFILE handle, PDWORD count) {
  if (count == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const OpenedProfile profile(handle);
  if (!profile.ok()) return profile.Failed();
  uint32_t value = 0;
  const icc::Status status = profile.view().TagCount(&value);
  if (status == icc::Status::kOk) *count = value;
  return Result(status);
}

BOOL WINAPI GetColorProfileElementTag(HPROFILE handle, DWORD index, PTAGTYPE tag) {
  if (tag == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const OpenedProfile profile(handle);
  if (!profile.ok()) return profile.Failed();
  icc::TagEntry entry{};
  const icc::Status status = profile.view().TagAt(index, &entry);
  if (status == icc::Status::kOk) *tag = entry.signature;
  return Result(status);
}

BOOL WINAPI IsColorProfileTagPresent(HPROFILE handle, TAGTYPE tag, PBOOL present) {
  if (present == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const OpenedProfile profile(handle);
  if (!profile.ok()) return profile.Failed();
  icc::TagEntry entry{};
  const icc::Status status = profile.view().FindTag(tag, &entry);
  if (status == icc::Status::kTagNotFound) {
    *present = FALSE;
    return TRUE;
  }
  if (status == icc::Status::kOk) *present = TRUE;
  return Result(status);
}

// With a buffer: copies up to *size bytes of the element from `offset` on
// and sets *size to the number copied. Without: sets *size to the
// element's size and returns FALSE.
BOOL WINAPI GetColorProfileElement(HPROFILE handle, TAGTYPE tag, DWORD offset, PDWORD size,
                                   PVOID buffer, PBOOL reference) {
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const OpenedProfile profile(handle);
  if (!profile.ok()) return profile.Failed();
  const icc::ProfileView view = profile.view();
  icc::TagEntry entry{};
  icc::Status status = view.FindTag(tag, &entry);
  if (status != icc::Status::kOk) return Result(status);
  const uint8_t* data = nullptr;
  uint32_t available = 0;
  status = view.ElementRange(entry, buffer != nullptr ? offset : 0, &data, &available);
  if (status != icc::Status::kOk) return Result(status);
  if (reference != nullptr) *reference = FALSE;
  if (buffer == nullptr) {
    *size = entry.size;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  const DWORD copied = available < *size ? available : *size;
  std::memcpy(buffer, data, copied);
  *size = copied;
  return TRUE;
}

// Writes the profile's path when it is shorter than *size and sets *size to
// its length; returns FALSE, as this shim always has.
BOOL WINAPI GetColorProfileFromHandle(HPROFILE handle, PBYTE buffer, PDWORD size) {
  const std::shared_ptr<ProfileObject> profile = State().profiles.Find(handle);
  if (profile == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD length = DWORD(strnlen(profile->path, MAX_PATH));
  if (buffer != nullptr && length < *size) std::memcpy(buffer, profile->path, length + 1);
  *size = length;
  return FALSE;
}

BOOL WINAPI IsColorProfileValid(HPROFILE handle, PBOOL valid) {
  if (State().profiles.Find(handle) == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (valid != nullptr) *valid = TRUE;
  return TRUE;
}

// Writing profiles, device links and PostScript resources are not offered.
BOOL WINAPI SetColorProfileHeader(HPROFILE, PPROFILEHEADER) { return Fail(ERROR_NOT_SUPPORTED); }
BOOL WINAPI SetColorProfileElement(HPROFILE, TAGTYPE, DWORD, PDWORD, PVOID) { return Fail(ERROR_NOT_SUPPORTED); }
BOOL WINAPI SetColorProfileElementReference(HPROFILE, TAGTYPE, TAGTYPE) { return Fail(ERROR_NOT_SUPPORTED); }
BOOL WINAPI SetColorProfileElementSize(HPROFILE, TAGTYPE, DWORD) { return Fail(ERROR_NOT_SUPPORTED); }
BOOL WINAPI CreateDeviceLinkProfile(PHPROFILE, DWORD, PDWORD, DWORD, DWORD, PBYTE*, DWORD) {
  return Fail(ERROR_NOT_SUPPORTED);
}
BOOL WINAPI GetPS2ColorRenderingDictionary(HPROFILE, DWORD, PBYTE, PDWORD, PBOOL) { return Fail(ERROR_NOT_SUPPORTED); }
BOOL WINAPI GetPS2ColorRenderingIntent(HPROFILE, DWORD, PBYTE, PDWORD) { return Fail(ERROR_NOT_SUPPORTED); }
BOOL WINAPI GetPS2ColorSpaceArray(HPROFILE, DWORD, DWORD, PBYTE, PDWORD, PBOOL) { return Fail(ERROR_NOT_SUPPORTED); }

// Keeps `id` for later transforms when the registry has a module for it.
BOOL WINAPI SelectCMM(DWORD id) {
  char name[5];
  if (!cmshim::MatcherValueName(id, name)) return Fail(ERROR_INVALID_PARAMETER);
  if (cmshim::RegisteredCmm(id).empty()) return Fail(ERROR_FILE_NOT_FOUND);
  State().selected_cmm.store(id, std::memory_order_release);
  return TRUE;
}

HTRANSFORM WINAPI CreateColorTransformA(LPLOGCOLORSPACEA colour_space, HPROFILE dest,
                                        HPROFILE target, DWORD) {
  Shim& shim = State();
  const uint32_t selected = shim.selected_cmm.load(std::memory_order_acquire);
  std::string name = selected != 0 ? cmshim::RegisteredCmm(selected) : "";
  if (name.empty()) name = cmshim::kDefaultCmm;

  std::shared_ptr<Transform> transform = MakeShared<Transform>();
  if (transform == nullptr) {
    SetLastError(kOutOfMemory);
    return nullptr;
  }
  const DWORD error = transform->cmm.Load(name, cmshim::ModuleDirectory(shim.self));
  if (error != 0) {
    SetLastError(error);
    return nullptr;
  }
  if (dest == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Held for the call, so a profile closed meanwhile stays readable.
  const std::shared_ptr<ProfileObject> dest_profile = shim.profiles.Find(dest);
  const std::shared_ptr<ProfileObject> target_profile =
      target != nullptr ? shim.profiles.Find(target) : nullptr;
  if (dest_profile == nullptr || (target != nullptr && target_profile == nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  transform->cmm_transform = transform->cmm.entries().create(colour_space, dest_profile.get(),
                                                               target_profile.get());
  if (transform->cmm_transform == nullptr) {
    const DWORD cmm_error = GetLastError();  // kept across the module's release
    transform.reset();
    SetLastError(cmm_error);
    return nullptr;
  }
  void* handle = shim.transforms.Add(std::move(transform));
  if (handle == nullptr) SetLastError(kOutOfMemory);
  return handle;
}

BOOL WINAPI DeleteColorTransform(HTRANSFORM handle) {
  if (handle == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::shared_ptr<Transform> transform = State().transforms.Remove(handle);
  if (transform == nullptr) return Fail(ERROR_INVALID_HANDLE);
  // A call still under way on another thread keeps the CMM transform; it is
  // deleted when that call lets go.
  return transform.use_count() == 1 ? transform->Close() : TRUE;
}

BOOL WINAPI TranslateBitmapBits(HTRANSFORM handle, PVOID source, BMFORMAT in_format, DWORD width,
                                DWORD height, DWORD source_stride, PVOID dest, BMFORMAT out_format,
                                DWORD dest_stride, PBMCALLBACKFN callback, LPARAM callback_data) {
  const std::shared_ptr<Transform> transform = FindTransform(handle);
  if (transform == nullptr) return FALSE;
  return transform->cmm.entries().translate_rgbs(transform->cmm_transform, source, in_format, width,
                                                 height, source_stride, dest, out_format,
                                                 dest_stride, callback, callback_data);
}

BOOL WINAPI TranslateColors(HTRANSFORM handle, PCOLOR in, DWORD count, COLORTYPE in_type,
                            PCOLOR out, COLORTYPE out_type) {
  const std::shared_ptr<Transform> transform = FindTransform(handle);
  if (transform == nullptr) return FALSE;
  return transform->cmm.entries().translate_colors(transform->cmm_transform, in, count, in_type,
                                                   out, out_type);
}

BOOL WINAPI CheckColors(HTRANSFORM handle, PCOLOR in, DWORD count, COLORTYPE in_type, PBYTE results) {
  const std::shared_ptr<Transform> transform = FindTransform(handle);
  if (transform == nullptr) return FALSE;
  if (transform->cmm.entries().check_colors == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return transform->cmm.entries().check_colors(transform->cmm_transform, in, count, in_type, results);
}

// Each colour the cache does not hold goes to the CMM alone, in a zeroed
// COLOR of the shim's own (a COLOR is 16 bytes on x64, the packed colours
// 8), and the first 8 bytes of its answer are copied out: the CMM never
// writes into the caller's array.
BOOL WINAPI TranslateLab2Cmyk(HTRANSFORM handle, const void* input, DWORD count, COLORTYPE in_type,
                              void* output, COLORTYPE out_type) {
  const std::shared_ptr<Transform> transform = FindTransform(handle);
  if (transform == nullptr) return FALSE;
  if (count > 0 && (input == nullptr || output == nullptr)) return Fail(ERROR_INVALID_PARAMETER);
  const cmshim::PFN_CMTranslateColors lab = transform->cmm.entries().lab;
  const HANDLE cmm_transform = transform->cmm_transform;
  return lab::ConvertThroughCache(
      transform->cache.Get(), static_cast<const uint8_t*>(input), count,
      static_cast<uint8_t*>(output), [&](const uint8_t* colour, uint8_t* result) {
        COLOR in = {};
        COLOR out = {};
        std::memcpy(&in, colour, lab::kColourSize);
        const BOOL converted = lab(cmm_transform, &in, 1, in_type, &out, out_type);
        if (converted) std::memcpy(result, &out, lab::kColourSize);
        return converted;
      });
}

}  // extern "C"
