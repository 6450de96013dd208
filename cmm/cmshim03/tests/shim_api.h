// For tests and the probe: CMSHIM03.DLL loaded by path, its exports taken
// by name, as a program that loads it instead of the system colour DLL does.
#pragma once

#include <windows.h>

#include <icm.h>

#include <string>

namespace shim_api {

// Fields are typed from the icm.h declarations, so every call through them is checked against
// those signatures; TranslateLab2Cmyk is typed by hand here, taking packed colours through void
// pointers.
struct Api {
  // Load leaves the module loaded even when it returns false; the caller frees it with
  // FreeLibrary.
  HMODULE module = nullptr;
  decltype(&OpenColorProfileA) OpenColorProfileA = nullptr;
  decltype(&OpenColorProfileW) OpenColorProfileW = nullptr;
  decltype(&CloseColorProfile) CloseColorProfile = nullptr;
  decltype(&GetColorProfileHeader) GetColorProfileHeader = nullptr;
  decltype(&GetCountColorProfileElements) GetCountColorProfileElements = nullptr;
  decltype(&GetColorProfileElementTag) GetColorProfileElementTag = nullptr;
  decltype(&IsColorProfileTagPresent) IsColorProfileTagPresent = nullptr;
  decltype(&GetColorProfileElement) GetColorProfileElement = nullptr;
  decltype(&GetColorProfileFromHandle) GetColorProfileFromHandle = nullptr;
  decltype(&IsColorProfileValid) IsColorProfileValid = nullptr;
  decltype(&SetColorProfileHeader) SetColorProfileHeader = nullptr;
  decltype(&CreateDeviceLinkProfile) CreateDeviceLinkProfile = nullptr;
  decltype(&SelectCMM) SelectCMM = nullptr;
  decltype(&CreateColorTransformA) CreateColorTransformA = nullptr;
  decltype(&CreateColorTransformW) CreateColorTransformW = nullptr;
  decltype(&DeleteColorTransform) DeleteColorTransform = nullptr;
  decltype(&TranslateBitmapBits) TranslateBitmapBits = nullptr;
  decltype(&TranslateColors) TranslateColors = nullptr;
  decltype(&CheckColors) CheckColors = nullptr;
  BOOL(WINAPI* TranslateLab2Cmyk)(HTRANSFORM, const void*, DWORD, COLORTYPE, void*, COLORTYPE) = nullptr;

  // Loads the DLL at `path` and takes every export; false when one is missing.
  bool Load(const std::string& path) {
    module = LoadLibraryA(path.c_str());
    if (module == nullptr) return false;
    bool all = true;
    // Converts each export through a plain function-pointer type to the field's type; every name
    // is still looked up after a miss, and one miss makes the result false.
    auto take = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
          reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
      all = all && function != nullptr;
    };
// The same token names the field and, as a string, the export to look up.
#define TAKE(name) take(name, #name)
    TAKE(OpenColorProfileA);
    TAKE(OpenColorProfileW);
    TAKE(CloseColorProfile);
    TAKE(GetColorProfileHeader);
    TAKE(GetCountColorProfileElements);
    TAKE(GetColorProfileElementTag);
    TAKE(IsColorProfileTagPresent);
    TAKE(GetColorProfileElement);
    TAKE(GetColorProfileFromHandle);
    TAKE(IsColorProfileValid);
    TAKE(SetColorProfileHeader);
    TAKE(CreateDeviceLinkProfile);
    TAKE(SelectCMM);
    TAKE(CreateColorTransformA);
    TAKE(CreateColorTransformW);
    TAKE(DeleteColorTransform);
    TAKE(TranslateBitmapBits);
    TAKE(TranslateColors);
    TAKE(CheckColors);
    TAKE(TranslateLab2Cmyk);
#undef TAKE
    return all;
  }

  // Opens a profile file by name.
  HPROFILE Open(const std::string& name) const {
    // Read-only, shared for reading, and the file must already exist; the data size counts the
    // terminator.
    PROFILE profile = {PROFILE_FILENAME, const_cast<char*>(name.c_str()), DWORD(name.size() + 1)};
    return OpenColorProfileA(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  }
};

// The directory of the running program.
inline std::string ExeDirectory() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string full(path, length);
  // Cuts at the last backslash, so the result has no trailing separator and callers append
  // "\\name".
  return full.substr(0, full.find_last_of('\\'));
}

}  // namespace shim_api
