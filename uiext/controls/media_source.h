// The lists of the media list service (MEDSRV03) that fill combo boxes, as
// the engine sees them: plain entries, read afresh for every fill. The DLL
// reads them through the sheet's list handles; tests use a fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace controls {

struct PaperEntry {
  int32_t id;
  std::string name;
  std::string key;       // show-item key
  uint32_t locale_mask;  // 0: offered everywhere
};

struct NamedEntry {
  int32_t code;  // watermark ID, bin code, output bin bit, overlay ID
  std::string name;
  std::string key;  // show-item key, "" for none
};

class MediaSource {
 public:
  virtual ~MediaSource() = default;
  virtual bool IsAdministrator() = 0;
  // List kinds: 7 for an administrator, 3 otherwise.
  virtual std::vector<PaperEntry> Papers(uint32_t kind) = 0;
  virtual std::vector<NamedEntry> Watermarks(uint32_t kind) = 0;
  // Output bins with their bin bit as code.
  virtual std::vector<NamedEntry> OutputBins() = 0;
  virtual std::vector<NamedEntry> Overlays() = 0;
  // The text of the single entry an empty overlay store shows.
  virtual std::string NoOverlayText() = 0;
  // The model's own paper sources of a tray set (0 or 1).
  virtual std::vector<NamedEntry> ModelBins(int tray_set) = 0;
  // The sheet's working list of a tray set.
  virtual std::vector<NamedEntry> WorkingBins(int tray_set) = 0;
  virtual void ReplaceWorkingBins(int tray_set, const std::vector<NamedEntry>& bins) = 0;
  // Stores the working list and reads it back into the sheet block.
  virtual void CommitWorkingBins(int tray_set) = 0;
};

// String resources of the extension (ANSI); nothing when one is missing.
class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual std::optional<std::string> Text(uint32_t string_id) = 0;
};

}  // namespace controls
