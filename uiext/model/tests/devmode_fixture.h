// A whole ANSI devmode for the settings model's tests, and fakes of the
// services the model calls.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "byteorder.h"
#include "devmode_layout.h"
#include "settings_services.h"

namespace settings_test {

namespace L = devmode_layout;

// An ANSI devmode of the full public size with a private part of `extra`
// bytes stamped with its own length, plus `tail` bytes behind it (the
// information block).
struct DevmodeBytes {
  // Sets dmSize to the ANSI public size and dmDriverExtra to extra plus tail, so the view sees
  // both as driver data. The private length word is stamped only when `extra` reaches past its
  // four bytes; a shorter private part has no length word.
  explicit DevmodeBytes(uint32_t extra = L::kPrivMinSize, uint32_t tail = 0)
      : bytes(L::kAnsiPublicSize + extra + tail, 0) {
    bytes::Store16(&bytes[L::kAnsiSize], L::kAnsiPublicSize);
    bytes::Store16(&bytes[L::kAnsiDriverExtra], static_cast<uint16_t>(extra + tail));
    if (extra >= L::kPrivLength + 4) Set(L::kPrivLength, extra);
  }
  settings::DevmodeView View() { return settings::DevmodeView(bytes.data(), bytes.size()); }
  // Get, Set and Private take offsets within the private part and add kAnsiPublicSize to them, so
  // the devmode layout constants can be used as they stand.
  uint32_t Get(uint32_t priv) const { return bytes::Load32(&bytes[L::kAnsiPublicSize + priv]); }
  int32_t GetSigned(uint32_t priv) const { return static_cast<int32_t>(Get(priv)); }
  void Set(uint32_t priv, uint32_t v) { bytes::Store32(&bytes[L::kAnsiPublicSize + priv], v); }
  int16_t GetPublic(uint32_t offset) const {
    return static_cast<int16_t>(bytes::Load16(&bytes[offset]));
  }
  void SetPublic(uint32_t offset, int16_t v) {
    bytes::Store16(&bytes[offset], static_cast<uint16_t>(v));
  }
  uint8_t* Private(uint32_t priv) { return &bytes[L::kAnsiPublicSize + priv]; }

  std::vector<uint8_t> bytes;
};

// A context over a devmode, with every service a fake that records calls.
struct FakeWorld : settings::PrinterKeys,
                   settings::StandardDefaults,
                   settings::ResolutionList,
                   settings::UserProfile,
                   settings::OverlayStore,
                   settings::HalftoneService,
                   settings::ShowItemRule {
  explicit FakeWorld(DevmodeBytes& devmode) : dm(devmode) {
    context.devmode = dm.View();
    // FakeWorld implements no control table. Tests that need one assign services.controls
    // themselves.
    context.services = {this, this, this, this, this, this, nullptr, this};
  }

  uint32_t GetPrinterKeyValue(const char* key, settings::KeyKind, uint8_t* buffer,
                              uint32_t size) override {
    const auto it = keys.find(key);
    // Returns 0 for a missing key or a buffer under four bytes. Otherwise it stores the value as a
    // 32-bit word and returns 1.
    if (it == keys.end() || size < 4) return 0;
    bytes::Store32(buffer, it->second);
    return 1;
  }
  bool GetStdDefaults(uint8_t* devmode, size_t size) override {
    ++std_default_calls;
    if (!std_defaults_succeed) return false;
    // Only bytes from 0x100 into the private part to the end become 0x11. The public part and the
    // first 0x100 private bytes keep their values, so a test can tell which words the reset put
    // back.
    for (size_t i = L::kAnsiPublicSize + 0x100; i < size; ++i) devmode[i] = 0x11;
    return true;
  }
  std::vector<settings::Resolution> GetResolutionList() override { return resolutions; }
  int32_t GetProfileInt(const char* section, const char* key, int32_t default_value) override {
    // Profile entries are kept under "section/key", for example "intl/iCountry".
    const auto it = profile.find(std::string(section) + "/" + key);
    return it == profile.end() ? default_value : it->second;
  }
  bool LookupOverlayPath(uint32_t id, std::string* path) override {
    const auto it = overlays.find(id);
    if (it == overlays.end()) return false;
    *path = it->second;
    return true;
  }
  void SelectHalftone(settings::ExtensionContext&) override { ++halftone_selections; }
  void WriteThresholdTables(settings::ExtensionContext&) override { ++threshold_writes; }
  bool IsItemShown(std::string_view key) override {
    // Every key counts as shown unless it is listed in hidden_keys.
    return hidden_keys.find(std::string(key)) == hidden_keys.end();
  }

  // Held by reference, and context.devmode points into its bytes. The DevmodeBytes must outlive
  // the world, and its vector must not be resized while the world is in use.
  DevmodeBytes& dm;
  settings::ExtensionContext context;
  std::map<std::string, uint32_t> keys;
  bool std_defaults_succeed = true;
  int std_default_calls = 0;
  std::vector<settings::Resolution> resolutions;
  std::map<std::string, int32_t> profile;
  std::map<uint32_t, std::string> overlays;
  int halftone_selections = 0;
  int threshold_writes = 0;
  std::set<std::string> hidden_keys;
};

}  // namespace settings_test
