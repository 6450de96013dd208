// An install world in memory: a queue, the core's keys, the model file's
// entries, files, the pending renames and the uninstall entries, with a log
// of every change in order.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "device_install.h"

namespace install_test {

using install::QueueFields;
using install::RegistryValue;

// Every override reads or writes the public fields below. Each successful change appends one text
// line to `changes`, which the tests compare with expected sequences.
class FakeInstallWorld : public install::InstallWorld {
 public:
  // The world as the tests read it back.
  bool printer_handle = true;
  // Entries made by SetPrinterDword have type 4, and those made by SetPrinterText have type 1.
  std::map<std::string, RegistryValue> printer_data;
  // The fields are the print processor, the datatype and the attributes; 0x2 is kAttributeDirect.
  QueueFields queue{"WinPrint", "RAW", 0x2};
  std::vector<std::string> processors{"WinPrint"};
  std::map<std::string, uint32_t> numbers;  // the core's flag and number keys
  std::map<std::string, std::string> texts;  // its text keys
  std::map<std::string, std::string> model;  // the driver's section of the model file
  std::set<std::string> files;
  std::set<std::string> directories;
  std::optional<install::UninstallLogSections> log;
  // An empty `pending` means the value is absent.
  std::optional<RegistryValue> pending;
  std::map<std::string, std::map<std::string, std::string>> uninstall;
  std::set<std::string> failing;  // names of operations that fail
  std::vector<std::string> changes;
  // Counts every KeyText call, whether it hits or misses, so a test can check the lookup bound.
  int text_lookups = 0;

  bool HasPrinterHandle() override { return printer_handle; }
  std::optional<RegistryValue> ReadPrinterData(const char* name) override {
    auto it = printer_data.find(name);
    // Without a handle, reads yield nothing even when data is stored.
    if (!printer_handle || it == printer_data.end()) return std::nullopt;
    return it->second;
  }
  bool SetPrinterDword(const char* name, uint32_t value) override {
    if (!printer_handle) return false;
    // The bytes are little-endian, matching what InstallMarkerSet decodes.
    printer_data[name] = {4, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}};
    changes.push_back(std::string("data ") + name + "=" + std::to_string(value));
    return true;
  }
  bool SetPrinterText(const char* name, const std::string& value) override {
    if (!printer_handle) return false;
    printer_data[name] = {1, std::vector<uint8_t>(value.begin(), value.end() + 0)};
    // A terminating NUL is appended, so the stored size is the text length plus one.
    printer_data[name].bytes.push_back(0);
    changes.push_back(std::string("data ") + name + "=" + value);
    return true;
  }
  std::optional<QueueFields> GetQueue() override {
    if (!printer_handle) return std::nullopt;
    return queue;
  }
  bool SetQueue(const QueueFields& fields) override {
    // "SetPrinter" in `failing` makes every queue update fail without logging anything.
    if (!printer_handle || failing.count("SetPrinter")) return false;
    queue = fields;
    changes.push_back("queue " + fields.print_processor + " " + fields.datatype + " " +
                      std::to_string(fields.attributes));
    return true;
  }
  // Never fails; it returns the current list, including names added by RegisterPrintProcessor.
  std::optional<std::vector<std::string>> PrintProcessors() override { return processors; }
  bool RegisterPrintProcessor(const std::string& file, const std::string& name) override {
    // "AddPrintProcessor" in `failing` makes registration fail, leaving the list unchanged.
    if (failing.count("AddPrintProcessor")) return false;
    processors.push_back(name);
    changes.push_back("processor " + name + " " + file);
    return true;
  }
  // The default and range arguments are ignored; only the presence of the key decides the result.
  std::optional<uint32_t> KeyNumber(const char* key, uint32_t, uint32_t) override {
    auto it = numbers.find(key);
    if (it == numbers.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> KeyText(const std::string& key) override {
    ++text_lookups;
    auto it = texts.find(key);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
  // A missing entry gives an empty string, which the queue rules treat as no value.
  std::string ModelEntry(const char* entry) override {
    auto it = model.find(entry);
    return it == model.end() ? std::string() : it->second;
  }
  std::string DataFilePath() override { return "C:\\drivers\\3\\T7110DN.DAT"; }
  std::string DriverName() override { return driver_name; }
  std::string driver_name = "tintora 7110DN";
  std::optional<std::string> DriverVersionDirectory() override { return std::string("C:\\drivers\\3"); }
  std::string WindowsDirectory() override { return "C:\\windows"; }
  std::string SystemDirectory() override { return "C:\\windows\\system32"; }
  bool FileExists(const std::string& path) override { return files.count(path) != 0; }
  void EnsureDirectory(const std::string& path) override { directories.insert(path); }
  // Fails when the source is missing or the target already exists, and logs only successful
  // copies. This is why a repeated install logs no copies.
  bool CopyNoOverwrite(const std::string& from, const std::string& to) override {
    if (!files.count(from) || files.count(to)) return false;
    files.insert(to);
    changes.push_back("copy " + to);
    return true;
  }
  std::optional<install::UninstallLogSections> ReadUninstallLog(const std::string& path) override {
    // Only this exact path finds a log; any other path gives nullopt, like a missing file.
    if (path != "C:\\windows\\system32\\Rmlog_03.unm") return std::nullopt;
    return log;
  }
  std::optional<RegistryValue> ReadPendingRenames() override { return pending; }
  // Always succeeds and logs "pending renames", the line the pending-renames test looks for.
  bool WritePendingRenames(const RegistryValue& value) override {
    pending = value;
    changes.push_back("pending renames");
    return true;
  }
  // Turns each char into one code unit of the same value.
  std::u16string Widen(const std::string& text) override { return std::u16string(text.begin(), text.end()); }
  bool WriteUninstallEntry(const std::string& key, const std::string& display_name,
                           const std::string& command) override {
    // A second write with the same key replaces both values.
    uninstall[key] = {{"DisplayName", display_name}, {"UninstallString", command}};
    changes.push_back("uninstall " + key);
    return true;
  }
};

}  // namespace install_test
