// The USB printer device named by the uninstall log's [Strings].
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "deleters.h"

namespace uninstall {
namespace {

constexpr DWORD kMaxDevices = 10000;
constexpr int kIdsCompared = 10;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// A hardware id that is only a bus prefix ("USB\", "USBPRINT", "") begins
// every id of its bus and so would match every device on it.
bool NamesOneDevice(std::string_view id) {
  const size_t slash = id.find('\\');
  return slash != std::string_view::npos && slash > 0 && slash + 1 < id.size();
}

std::vector<std::string> HardwareIds(HDEVINFO set, SP_DEVINFO_DATA* device) {
  std::vector<std::string> ids;
  char buffer[4096];
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyA(set, device, SPDRP_HARDWAREID, &type,
                                         reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                         nullptr) ||
      type != REG_MULTI_SZ) {
    return ids;
  }
  buffer[sizeof buffer - 2] = buffer[sizeof buffer - 1] = 0;
  for (const char* id = buffer; *id != 0 && ids.size() < kIdsCompared; id += strlen(id) + 1) {
    ids.push_back(id);
  }
  return ids;
}

bool AnyStartsWith(const std::vector<std::string>& ids, std::string_view prefix) {
  for (const std::string& id : ids) {
    if (StartsWithNoCase(id, prefix)) return true;
  }
  return false;
}

// The instance id of a related device node, or empty.
std::string InstanceId(DEVINST node) {
  char id[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Device_IDA(node, id, sizeof id, 0) != CR_SUCCESS) return {};
  return id;
}

// The hardware ids of the device with that instance id.
std::vector<std::string> IdsOfInstance(const std::string& instance) {
  std::vector<std::string> ids;
  if (instance.empty()) return ids;
  HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
  if (set == INVALID_HANDLE_VALUE) return ids;
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  if (SetupDiOpenDeviceInfoA(set, instance.c_str(), nullptr, 0, &device)) {
    ids = HardwareIds(set, &device);
  }
  SetupDiDestroyDeviceInfoList(set);
  return ids;
}

bool RemoveInstance(const std::string& instance) {
  HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
  if (set == INVALID_HANDLE_VALUE) return false;
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  const bool removed = SetupDiOpenDeviceInfoA(set, instance.c_str(), nullptr, 0, &device) &&
                       SetupDiRemoveDevice(set, &device);
  SetupDiDestroyDeviceInfoList(set);
  return removed;
}

// Removes the devices whose hardware ids begin with `id`; the USB device
// they hang on is remembered in `usb_parent`. True when one matched.
bool RemoveMatching(const std::string& id, std::string* usb_parent, int depth) {
  if (!NamesOneDevice(id) || depth > 2) return false;
  HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return false;
  const bool usb_id = StartsWithNoCase(id, "USB\\");
  bool matched = false;
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  for (DWORD i = 0; i < kMaxDevices && SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    const std::vector<std::string> ids = HardwareIds(set, &device);
    if (!AnyStartsWith(ids, id)) continue;
    matched = true;
    char self[MAX_DEVICE_ID_LEN + 1] = {};
    SetupDiGetDeviceInstanceIdA(set, &device, self, sizeof self, nullptr);
    if (usb_id) {
      // A USB device with a printer function below it: remove the function,
      // which brings this device back as the one to remove afterwards.
      DEVINST child = 0;
      std::string child_instance;
      if (CM_Get_Child(&child, device.DevInst, 0) == CR_SUCCESS) child_instance = InstanceId(child);
      const std::vector<std::string> child_ids =
          EqualNoCase(child_instance, self) ? std::vector<std::string>{}
                                            : IdsOfInstance(child_instance);
      if (!child_ids.empty() && AnyStartsWith(child_ids, "USBPRINT")) {
        RemoveMatching(child_ids[0], usb_parent, depth + 1);
      } else {
        *usb_parent = self;
      }
    } else {
      DEVINST parent = 0;
      if (CM_Get_Parent(&parent, device.DevInst, 0) == CR_SUCCESS) {
        const std::string parent_instance = InstanceId(parent);
        if (AnyStartsWith(IdsOfInstance(parent_instance), "USB\\")) *usb_parent = parent_instance;
      }
      SetupDiRemoveDevice(set, &device);
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return matched;
}

}  // namespace

bool RemoveUsbDevice(const UsbStrings& usb) {
  if (!usb.present) return false;
  std::string usb_parent;
  bool matched = RemoveMatching(usb.hardware_id, &usb_parent, 0);
  if (!matched) {
    char id[32];
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", usb.vid & 0xFFFF, usb.pid & 0xFFFF);
    matched = RemoveMatching(id, &usb_parent, 0);
  }
  if (!usb_parent.empty() && AnyStartsWith(IdsOfInstance(usb_parent), "USB\\")) {
    RemoveInstance(usb_parent);
  }
  return matched;
}

}  // namespace uninstall
