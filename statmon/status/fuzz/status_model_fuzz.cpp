// libFuzzer target for the status model: whatever a printer sends is fed
// as replies, and every reply is shown. The first input byte picks the
// capabilities and whether the picture's DEFAULT layers are known; the rest
// is cut into replies at form feeds.
#include <cstdint>
#include <cstring>
#include <string>

#include "ini_text_data.h"
#include "status_model.h"

namespace {

constexpr char kStatusData[] = R"(
[Misc]
MultiErrCode=49999
ResetPrintJobInfo=40038,111111
JobFlag=1
WarnUnkPjl=1
UserDefineConsumptionPercentage=15
SuppliesPopupWait=600
PJLLog=pjl.log
[Status_Override]
STATUS_READY=10001
STATUS_PRINTING=10023
[ErrorMessages]
10001=2;Ready;Ready to print.
40010=1;Tray 1 empty;Load paper.\nPress continue.
40021=1;Cover open;Close it.\t\\
49999=1;Several errors;
[WarningMessages]
30112=Tray 2 low
[Priority]
40010=5
40021=9
[InactivePopups]
10023=1
[BMPOptions]
DEFAULT=1,1,0,0,0,0,0,1,1,1,1,0
TRAY2=0,0,1
DUPLEX=0,0,0,0,1
10BIN-MAILBIN=0,0,0,0,0,0,1,0,0,0,0,0,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2
FINISHER=0,0,0,0,0,1,2
[CodesToBmps]
10001=1,2,3,4,5,6,7,0,0,0,0,12
40010=1,2,3,4,5,6,7,8,0,0,0,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34
[BMPNames]
1=FRAME
2=TRAY1
3=TRAY2
8=ERRTRAY1
)";

class Host : public status::StatusHost {
 public:
  uint32_t TickCount() override { return tick += 250; }
  status::LocalTime Now() override { return {2024, 1, 1, 0, 0, 0, 0}; }
  std::string Utf8ToAnsi(std::string_view text) override { return std::string(text); }
  std::string SystemMessage(uint32_t) override { return "message"; }
  void AppendToLog(const std::string&, std::string_view text) override { logged += text.size(); }
  void ExportValue(const std::string&, const std::string& text) override {
    if (text.size() > 64) __builtin_trap();
  }
  uint32_t tick = 0;
  size_t logged = 0;
};

class Display : public status::StatusDisplay {
 public:
  void ShowReply(std::string_view) override {}
  void SetField(status::StatusField, const std::string&) override {}
  void SetWarnings(const std::vector<std::string>&, int extent) override {
    if (extent < 0) __builtin_trap();
  }
  void EnableInfoCommands(bool) override {}
  void PopUp() override {}
  void SetPicture(const std::vector<std::string>& layers) override {
    if (layers.size() > status::kMaxLayers) __builtin_trap();
  }
  void SetIcon(const char*, const std::string& tip) override {
    if (tip.size() > 127) __builtin_trap();
  }
  void OpenSuppliesDialog() override {}
  void ShowDataFileError(const std::string&, const std::string&) override {}
};

status::IniTextData* Variant(bool consumables, bool without_default_layers) {
  auto* ini = new status::IniTextData(kStatusData);
  ini->Set("Misc", "PJLcapabilities", consumables ? "1,2,3,5,7" : "1,2");
  if (without_default_layers) ini->Erase("BMPOptions", "DEFAULT");
  return ini;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The four variants of the status data, parsed once.
  static status::IniTextData* const variants[4] = {
      Variant(false, false), Variant(true, false), Variant(false, true), Variant(true, true)};
  status::IniTextData& ini = *variants[data[0] & 3];
  Host host;
  Display display;
  status::StatusModel model(ini, display, host, {"STWTCH03.INI", true, "P", "IP"});
  if (!model.CreateParser()) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  size_t left = size - 1;
  while (left > 0) {
    const void* end = std::memchr(text, '\f', left);
    const size_t length = end ? static_cast<const char*>(end) - text + 1 : left;
    model.FeedReply(std::string_view(text, length));
    model.ShowStatus((data[0] & 4) != 0);
    model.ExpireFinishedJob();
    if (model.fields().multi_errors.size() > status::kMaxMultiErrors) __builtin_trap();
    text += length;
    left -= length;
  }
  model.BuildMultiErrorList(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
