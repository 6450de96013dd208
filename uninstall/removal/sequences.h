// The two timer-driven sequences of the uninstaller: loading (before the
// user chooses) and removal (after the uninstall button). Each Tick() does
// one step, so the window stays responsive between steps.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "deleters.h"
#include "host.h"
#include "options.h"
#include "places.h"
#include "removal_plan.h"

namespace uninstall {

struct UninstallState {
  Options options;
  std::string program_folder;
  Directories dirs;
  std::vector<std::string> logs;  // the uninstall logs found
  std::vector<Component> components;
  Component base;  // the base plan
  std::vector<Printer> printers;
  UsbStrings usb;
  RemovalPlan plan;
  bool reboot_needed = false;

  // Printers the pick list offers: neither excluded nor aliases of another
  // product, and not removed yet.
  std::vector<size_t> Offered() const;
};

class LoadingSequence {
 public:
  enum class Result { kRunning, kDone, kFailed };
  // Timer 1126: the first tick after 400 ms, then every 200 ms.
  static constexpr UINT kTimerId = 1126;
  static constexpr int kSteps = 11;

  LoadingSequence(UninstallState* state, Host* host) : state_(state), host_(host) {}
  Result Tick();
  int step() const { return step_; }

 private:
  UninstallState* state_;
  Host* host_;
  int step_ = 1;
  int waited_ = 0;
  bool retried_ = false;
};

class RemovalSequence {
 public:
  enum class Result { kRunning, kFinished };
  // Timer 1130, every 200 ms.
  static constexpr UINT kTimerId = 1130;
  static constexpr int kLastStep = 17;
  static constexpr int kProgressLines = 9;

  RemovalSequence(UninstallState* state, Host* host) : state_(state), host_(host) {}
  ~RemovalSequence();
  RemovalSequence(const RemovalSequence&) = delete;
  RemovalSequence& operator=(const RemovalSequence&) = delete;

  // Builds the directory lists; the next tick runs step 0.
  void Start();
  Result Tick();
  int step() const { return step_; }
  bool finished() const { return step_ > kLastStep; }

  // The progress line (0 to 8) a step belongs to.
  static int ProgressLine(int step);

 private:
  void RunAliasTool();

  UninstallState* state_;
  Host* host_;
  int step_ = 0;
  HANDLE alias_tool_ = nullptr;
};

}  // namespace uninstall
