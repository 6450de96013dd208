// The USB printer device named by the uninstall log's [Strings].
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "deleters.h"
#include "usb_ids.h"

namespace uninstall {
namespace {

constexpr DWORD kMaxDevices = 10000;

std::vector<std::string> HardwareIds(HDEVINFO set, SP_DEVINFO_DATA* device) {
  char buffer[4096];
  DWORD type = 0, size = 0;
  if (!SetupDiGetDeviceRegistryPropertyA(set, device, SPDRP_HARDWAREID, &type,
                                         reinterpret_cast<BYTE*>(buffer), sizeof buffer, &size) ||
      type != REG_MULTI_SZ) {
    return {};
  }
  return SplitHardwareIds(buffer, size < sizeof buffer ? size : sizeof buffer);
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
  const bool usb_id = IsUsbId(id);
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
  if (!matched) matched = RemoveMatching(UsbIdOf(usb.vid, usb.pid), &usb_parent, 0);
  if (!usb_parent.empty() && AnyStartsWith(IdsOfInstance(usb_parent), "USB\\")) {
    RemoveInstance(usb_parent);
  }
  return matched;
}

}  // namespace uninstall
