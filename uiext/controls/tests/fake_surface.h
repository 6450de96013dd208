// A recording dialog surface and fakes of the engine's services for the
// engine's tests: controls are plain state by id, texts come from a map.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conflict_hooks.h"
#include "dialog_surface.h"
#include "media_source.h"

namespace controls_test {

// A FakeControl holds the state of one control. A selection of -1 means nothing is selected, the
// same answer WinDialogSurface::Selection gives.
struct FakeControl {
  std::string text;
  bool enabled = true;
  bool shown = true;
  bool redraw = true;
  std::vector<std::pair<std::string, int32_t>> items;
  int selection = -1;
  bool checked = false;
  int32_t position = 0;
  int32_t range_min = 0, range_max = 0;
  uint32_t limit = 0;
  uint32_t icon = 0;
};

class FakeSurface : public controls::DialogSurface {
 public:
  // A dialog holding the controls of these ids.
  explicit FakeSurface(std::set<uint32_t> ids) : template_ids(std::move(ids)) {
    // map operator[] default-constructs an entry for each template id, so the tests' operator[]
    // finds them.
    for (uint32_t id : template_ids) controls[id];
  }
  // This uses at(), so a test naming an id the engine never touched throws out_of_range instead of
  // creating it.
  FakeControl& operator[](uint32_t id) { return controls.at(id); }
  std::vector<int32_t> Data(uint32_t id) {
    std::vector<int32_t> data;
    for (const auto& item : controls.at(id).items) data.push_back(item.second);
    return data;
  }
  int32_t SelectedData(uint32_t id) {
    const FakeControl& c = controls.at(id);
    // -999 stands for no selection, so it never matches real item data.
    return c.selection < 0 ? -999 : c.items.at(c.selection).second;
  }

  // Only template ids count, so companions created later by At never make HasControl true.
  bool HasControl(uint32_t id) override { return template_ids.count(id) != 0; }
  void SetText(uint32_t id, const std::string& text) override { At(id).text = text; }
  // This cuts by bytes, unlike WinDialogSurface, which counts wide characters.
  std::string Text(uint32_t id, size_t max_chars) override { return At(id).text.substr(0, max_chars); }
  void Enable(uint32_t id, bool enabled) override { At(id).enabled = enabled; }
  void Show(uint32_t id, bool shown) override { At(id).shown = shown; }
  void SetRedraw(uint32_t id, bool on) override { At(id).redraw = on; }
  void Focus(uint32_t id) override { focus = id; }
  void LimitText(uint32_t id, uint32_t max_chars) override { At(id).limit = max_chars; }
  void ResetItems(uint32_t id) override {
    At(id).items.clear();
    At(id).selection = -1;
  }
  void AddItem(uint32_t id, const std::string& text, int32_t data) override {
    At(id).items.push_back({text, data});
  }
  int ItemCount(uint32_t id) override { return static_cast<int>(At(id).items.size()); }
  int32_t ItemData(uint32_t id, int index) override { return At(id).items.at(index).second; }
  int Selection(uint32_t id) override { return At(id).selection; }
  void Select(uint32_t id, int index) override { At(id).selection = index; }
  void SetCheck(uint32_t id, bool checked) override { At(id).checked = checked; }
  bool Checked(uint32_t id) override { return At(id).checked; }
  // Only controls already in the map are touched: the chosen id is checked and the others in
  // first..last are unchecked. No entry is created for ids in the range.
  void CheckRadio(uint32_t first, uint32_t last, uint32_t checked) override {
    for (auto& [id, c] : controls) {
      if (id >= first && id <= last) c.checked = id == checked;
    }
  }
  // Tic and page sizes are ignored because the tests look only at the range.
  void SetSliderRange(uint32_t id, int32_t minimum, int32_t maximum, int32_t, int32_t) override {
    At(id).range_min = minimum;
    At(id).range_max = maximum;
  }
  void SetSliderPosition(uint32_t id, int32_t position) override { At(id).position = position; }
  int32_t SliderPosition(uint32_t id) override { return At(id).position; }
  void SetSpinRange(uint32_t id, int32_t low, int32_t high) override {
    At(id).range_min = low;
    At(id).range_max = high;
  }
  void SetIcon(uint32_t id, uint32_t icon) override { At(id).icon = icon; }
  void Beep() override { ++beeps; }
  void ShowMessage(const std::string& text, const std::string& caption,
                  controls::BoxKind) override {
    // Each box is logged as "caption: text", and the kind is dropped.
    boxes.push_back(caption + ": " + text);
  }
  void ShowPage(uint32_t tab) override { page = tab; }
  std::optional<intptr_t> RunDialog(const controls::ButtonRecord& button) override {
    dialogs.push_back(button.dialog_template);
    // The template name is logged and dialog_result returned. Setting that to nullopt acts like a
    // dialog that could not be opened.
    return dialog_result;
  }

  std::set<uint32_t> template_ids;  // the controls the dialog has
  std::map<uint32_t, FakeControl> controls;
  int beeps = 0;
  uint32_t focus = 0;
  uint32_t page = 0;
  std::vector<std::string> boxes;
  std::vector<std::string> dialogs;
  std::optional<intptr_t> dialog_result = -1;

 private:
  // Companions (icons, spins, labels) outside the template are kept on
  // first touch, so a test sees what the engine did to them; they do not
  // make the dialog have them.
  FakeControl& At(uint32_t id) { return controls[id]; }
};

// Every string resource is "S<id>", but for those listed as missing.
class FakeTexts : public controls::TextSource {
 public:
  std::optional<std::string> Text(uint32_t id) override {
    // A listed missing id wins over an entry in texts.
    if (missing.count(id)) return std::nullopt;
    const auto it = texts.find(id);
    return it != texts.end() ? it->second : "S" + std::to_string(id);
  }
  std::map<uint32_t, std::string> texts;
  std::set<uint32_t> missing;
};

class FakeMedia : public controls::MediaSource {
 public:
  bool IsAdministrator() override { return administrator; }
  std::vector<controls::PaperEntry> Papers(uint32_t kind) override {
    // Each requested kind is logged, so tests can see which paper lists were fetched.
    paper_kinds.push_back(kind);
    return papers;
  }
  std::vector<controls::NamedEntry> Watermarks(uint32_t) override { return watermarks; }
  std::vector<controls::NamedEntry> OutputBins() override { return output_bins; }
  std::vector<controls::NamedEntry> Overlays() override { return overlays; }
  std::string NoOverlayText() override { return "none"; }
  // map operator[] inserts and returns an empty list for an unknown set.
  std::vector<controls::NamedEntry> ModelBins(int set) override { return model_bins[set]; }
  std::vector<controls::NamedEntry> WorkingBins(int set) override { return working[set]; }
  void ReplaceWorkingBins(int set, const std::vector<controls::NamedEntry>& bins) override {
    working[set] = bins;
  }
  // Only the set is logged; the working list is left as it is.
  void CommitWorkingBins(int set) override { commits.push_back(set); }

  bool administrator = false;
  std::vector<uint32_t> paper_kinds;
  std::vector<controls::PaperEntry> papers;
  std::vector<controls::NamedEntry> watermarks, output_bins, overlays;
  std::map<int, std::vector<controls::NamedEntry>> model_bins, working;
  std::vector<int> commits;
};

// Scripted rules: conflict checks answer from a queue (accepted when it is
// empty), gray-out results by record name.
class FakeRules : public controls::RuleHooks {
 public:
  bool CheckConflicts(settings::ExtensionContext&, uint32_t id) override {
    checked.push_back(id);
    // Answers are used front first, and once none are left every check is accepted.
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  controls::GrayOutResult EvaluateGrayOut(settings::ExtensionContext&,
                                          const controls::ControlRecord& record) override {
    ++evaluations;
    const auto it = gray.find(record.name);
    // Names without a scripted result get a default GrayOutResult.
    return it == gray.end() ? controls::GrayOutResult{} : it->second;
  }
  // Sets or clears the option's bits alone, as a change without
  // dependences does.
  bool ChangeInstalledOption(settings::ExtensionContext& context, uint32_t mask,
                             bool add) override {
    option_changes.push_back({mask, add});
    // The private word at 0x198 reads as 0 when absent. Adding mask 0x80 to 0x4 gives 0x84, and
    // removing it gives 0x4 again; the call always reports success.
    const uint32_t old = context.devmode.Private32(0x198).value_or(0);
    context.devmode.SetPrivate32(0x198, add ? old | mask : old & ~mask);
    return true;
  }

  std::vector<uint32_t> checked;
  std::vector<bool> answers;
  std::map<std::string, controls::GrayOutResult> gray;
  int evaluations = 0;
  std::vector<std::pair<uint32_t, bool>> option_changes;
};

}  // namespace controls_test
