// The colour management module (CMM) behind a transform: which one the
// registry selects, where it is loaded from, and its entry points.
//
// The registry's ICMatchers key maps a CMM id to a module file name. Its
// value names are the id's four bytes, most significant first ('ABCD' is
// "ABCD"), as the system's RegisterCMMA writes them. A value counts only
// when it is a non-empty REG_SZ that fits MAX_PATH characters. The
// registry is reached through SPLHLP03.
#pragma once

#include <windows.h>

#include <icm.h>

#include <cstdint>
#include <string>

namespace cmshim {

// The module used when no CMM is selected or the selection has no value.
inline constexpr const char* kDefaultCmm = "CMMENG03";

// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\ICM\ICMatchers" on
// Windows NT platforms, "...\Windows\..." on Windows 9x; empty on others.
std::string MatchersKey(DWORD platform_id);

// The value name of a CMM id; false when a byte of the id is zero.
bool MatcherValueName(uint32_t id, char name[5]);

// The module file name registered for `id`, or empty (absent, not REG_SZ,
// empty or too long, or no ICMatchers key).
std::string RegisteredCmm(uint32_t id);

// The eleven-argument CMTranslateRGBs of TranslateBitmapBits.
using PFN_CMTranslateRGBs = BOOL(WINAPI*)(HANDLE, LPVOID, BMFORMAT, DWORD, DWORD, DWORD, LPVOID,
                                          BMFORMAT, DWORD, PBMCALLBACKFN, LPARAM);
using PFN_CMCreateTransformA = HANDLE(WINAPI*)(LPLOGCOLORSPACEA, LPVOID, LPVOID);
using PFN_CMDeleteTransform = BOOL(WINAPI*)(HANDLE);
using PFN_CMTranslateColors = BOOL(WINAPI*)(HANDLE, LPCOLOR, DWORD, COLORTYPE, LPCOLOR, COLORTYPE);
using PFN_CMCheckColors = BOOL(WINAPI*)(HANDLE, LPCOLOR, DWORD, COLORTYPE, LPBYTE);

struct CmmEntryPoints {
  PFN_CMCreateTransformA create = nullptr;
  PFN_CMDeleteTransform destroy = nullptr;
  PFN_CMTranslateColors translate_colors = nullptr;
  PFN_CMTranslateRGBs translate_rgbs = nullptr;
  PFN_CMTranslateColors lab = nullptr;  // CMLab2CMYK, else CMTranslateColors
  PFN_CMCheckColors check_colors = nullptr;  // optional
};

// A loaded CMM; frees the module when destroyed.
class CmmModule {
 public:
  CmmModule() = default;
  ~CmmModule();
  CmmModule(const CmmModule&) = delete;
  CmmModule& operator=(const CmmModule&) = delete;

  // Loads `name`: a bare name from the safe search path (the application's
  // directory and System32, never the current directory), a path as given;
  // failing that, the name's file part from `own_directory`, with ".DLL"
  // added when it has no extension. Then takes the entry points. Returns 0,
  // ERROR_DLL_NOT_FOUND or ERROR_INVALID_DLL (nothing stays loaded then).
  DWORD Load(const std::string& name, const std::string& own_directory);

  const CmmEntryPoints& entries() const { return entries_; }
  HMODULE module() const { return module_; }

 private:
  HMODULE module_ = nullptr;
  CmmEntryPoints entries_;
};

}  // namespace cmshim
