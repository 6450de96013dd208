// The halftone code's calls into the device-module core DDMCORE03, made
// through the functions the core binding resolved (include/ddm_core.h).
// A function that is missing makes its call fail. Every buffer the core
// fills is read within its size, terminated or not.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ddm_core.h"
#include "halftone_tables.h"
#include "profile_lookup.h"

namespace halftone {

struct CoreFunctions {
  PFN_CDDMGetPrinterKeyValue get_printer_key_value = nullptr;
  PFN_CDDMLoadString load_string = nullptr;
  PFN_CDDMEnumerateKeys enumerate_keys = nullptr;
  PFN_CDDMGetPrinterModelIndex get_printer_model_index = nullptr;
  PFN_CDDMFindProfileSection find_profile_section = nullptr;
  PFN_CDDMCreateProfileKey create_profile_key = nullptr;
  PFN_CDDMProfileSearch profile_search = nullptr;
};

class WinCoreCalls final : public CoreCalls, private ProfileCalls {
 public:
  // `devmode` (ANSI, `devmode_size` bytes) gives the settings of the
  // profile lookup; `ui_core` is the handle strings are loaded with.
  WinCoreCalls(const CoreFunctions& functions, PCDDM_DEVICE_INFO block, HANDLE ui_core,
               const uint8_t* devmode, size_t devmode_size)
      : functions_(functions), block_(block), ui_core_(ui_core), devmode_(devmode),
        devmode_size_(devmode_size) {}

  bool KeyNumbers(const std::string& key, uint32_t buffer_bytes,
                  std::vector<int32_t>* numbers) override;
  bool KeyExists(const std::string& key) override;
  bool CoreString(uint32_t id, std::string* text) override;
  std::vector<std::string> EnumerateKeys(const std::string& key) override;
  int32_t ProfileNumber(uint32_t key_list_id, uint32_t section_id) override;

 private:
  bool KeyList(uint32_t string_id, std::vector<int32_t>* codes) override;
  bool ModelIndex(int32_t* index) override;
  bool SectionName(uint32_t section_id, std::string* name) override;
  bool ProfileKey(const std::vector<int32_t>& values, std::string* key) override;
  bool Search(const std::string& section, const std::string& key, int32_t* number) override;

  CoreFunctions functions_;
  PCDDM_DEVICE_INFO block_;
  HANDLE ui_core_;
  const uint8_t* devmode_;
  size_t devmode_size_;
};

}  // namespace halftone
