// The sheet's lists of the media list service (MEDSRV03): read when the
// sheet starts, the source of the paper, watermark and bin combos while it
// runs, and committed or discarded, each by its changed flag, when it ends.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "media_list.h"
#include "media_source.h"

namespace uiext {

enum class MediaList { kPapers, kWatermarks, kOutputBins, kTraySet0, kTraySet1 };

class MediaLists : public controls::MediaSource {
 public:
  // Loads MEDSRV03 from the directory of `beside` (the extension's own
  // module), never the current directory, and reads the five lists.
  MediaLists(HMODULE beside, PCDDM_DEVICE_INFO block);
  ~MediaLists() override;
  MediaLists(const MediaLists&) = delete;
  MediaLists& operator=(const MediaLists&) = delete;

  // Paper, watermark or either tray set missing: the sheet warns once.
  bool Incomplete() const;
  void MarkChanged(MediaList list) { changed_[static_cast<size_t>(list)] = true; }
  // Commits the changed lists, discards the others; the handles end.
  void End();

  bool IsAdministrator() override;
  std::vector<controls::PaperEntry> Papers(uint32_t kind) override;
  std::vector<controls::NamedEntry> Watermarks(uint32_t kind) override;
  std::vector<controls::NamedEntry> OutputBins() override;
  std::vector<controls::NamedEntry> Overlays() override { return {}; }
  std::string NoOverlayText() override { return {}; }
  std::vector<controls::NamedEntry> ModelBins(int tray_set) override;
  std::vector<controls::NamedEntry> WorkingBins(int tray_set) override;
  void ReplaceWorkingBins(int tray_set, const std::vector<controls::NamedEntry>& bins) override;
  void CommitWorkingBins(int tray_set) override;

 private:
  template <typename F>
  F Call(const char* name) const;
  HANDLE& Handle(MediaList list) { return handles_[static_cast<size_t>(list)]; }
  HANDLE& TraySet(int tray_set) { return Handle(tray_set == 0 ? MediaList::kTraySet0 : MediaList::kTraySet1); }

  HMODULE module_ = nullptr;
  PCDDM_DEVICE_INFO block_;
  std::array<HANDLE, 5> handles_{};
  std::array<bool, 5> changed_{};
};

}  // namespace uiext
