/*
 * Runs the uninstaller as two step machines that share one UninstallState. LoadingSequence checks
 * rights, restarts the spooler and fills the state with logs, components, the base plan and
 * printers. RemovalSequence then builds the removal plan from that state and removes printers,
 * drivers, monitors, processors, services, shortcuts, INI and Run entries, files and registry keys
 * in a fixed order. Each Tick runs one step and advances step_. Waiting steps return kRunning
 * without advancing, so time passes across ticks. Host supplies the message boxes, the window and
 * the restart.
 */
#include "sequences.h"

namespace uninstall {

// The indices point into printers and keep its order.
std::vector<size_t> UninstallState::Offered() const {
  std::vector<size_t> offered;
  for (size_t i = 0; i < printers.size(); ++i) {
    const Printer& p = printers[i];
    if (!p.excluded && !p.alias && !p.removed) offered.push_back(i);
  }
  return offered;
}

LoadingSequence::Result LoadingSequence::Tick() {
  UninstallState& s = *state_;
  switch (step_) {
    case 1:
      if (!IsAdministrator()) {
        host_->Show(kMsgNoAdministrator, MB_OK | MB_ICONSTOP);
        // step_ is not advanced, so a further Tick would repeat the check.
        return Result::kFailed;
      }
      break;
    case 2:
      CloseOtherPrograms(host_->Window());
      break;
    case 3:
      StopSpooler(0);
      break;
    case 4:
    case 6:
      // waited_ counts ticks within the step. Step 4 returns kRunning on ticks 1–7 and moves on at
      // tick 8; step 6 moves on at tick 3. The reset to 0 lets step 6 start counting afresh.
      if (++waited_ < (step_ == 4 ? 8 : 3)) return Result::kRunning;
      waited_ = 0;
      break;
    case 5:
      if (!StartSpooler()) {
        host_->Show(kMsgSpoolerUnstable, MB_OK | MB_ICONSTOP);
        return Result::kFailed;
      }
      break;
    case 7:
      s.logs = FindUninstallLogs(s.program_folder);
      s.usb = ReadUsbStrings(s.program_folder);
      // A missing log only warns, and loading goes on with empty lists.
      if (s.logs.empty()) host_->Show(kMsgNoUninstallLog, MB_OK | MB_ICONWARNING);
      break;
    case 8: {
      // Cleared because the retry in step 10 runs this step again, which would otherwise append
      // the same components twice. Each log's components are appended, and parse errors are
      // ignored.
      s.components.clear();
      std::string error;
      for (const std::string& log : s.logs) ReadComponents(log, &s.components, &error);
      SortComponents(&s.components);
      break;
    }
    case 9: {
      s.base = BasePlan(s.components);
      for (const Component& c : s.components) {
        // With unveil, the base becomes only the matching component, and the last match wins if
        // there are several. Without it, each match is subtracted from the base.
        if (!EqualNoCase(c.name, "Veilcraft")) continue;
        if (s.options.unveil) {
          s.base = Component();
          s.base.Merge(c);
        } else {
          s.base.Subtract(c);
        }
      }
      break;
    }
    case 10:
      if (!EnumeratePrinters(&s.printers)) {
        s.printers.clear();
        if (!retried_) {
          retried_ = true;
          // On the first failure, the sequence goes back to step 2: programs are closed, the
          // spooler is restarted and everything is reread. A second failure carries on with no
          // printers.
          step_ = 2;
          return Result::kRunning;
        }
      }
      ApplyOptions(s.options, &s.printers);
      break;
    case 11:
      CloseOtherPrograms(host_->Window());
      // Advanced before returning, so a further Tick falls to default and gives kDone again.
      ++step_;
      return Result::kDone;
    default:
      return Result::kDone;
  }
  ++step_;
  return Result::kRunning;
}

RemovalSequence::~RemovalSequence() {
  if (alias_tool_ != nullptr) CloseHandle(alias_tool_);
}

void RemovalSequence::Start() {
  state_->dirs = FindDirectories();
  state_->dirs.package.clear();
  step_ = 0;
}

int RemovalSequence::ProgressLine(int step) {
  static const int kLines[kLastStep + 1] = {0, 1, 1, 2, 3, 4, 5, 6, 7,
                                            7, 7, 7, 7, 7, 8, 8, 8, 8};
  return step < 0 ? 0 : step > kLastStep ? kProgressLines : kLines[step];
}

void RemovalSequence::RunAliasTool() {
  const std::string tool = JoinPath(state_->program_folder, "VEILER32.EXE");
  const DWORD attributes = GetFileAttributesA(tool.c_str());
  // The tool runs only if it exists as a file in the program folder.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  // Started by full path, with its own name quoted as the command line, so
  // blanks in the folder cannot make another program run.
  std::string command = "\"" + tool + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (CreateProcessA(tool.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     state_->program_folder.c_str(), &startup, &process)) {
    CloseHandle(process.hThread);
    // The thread handle is closed at once, and the process handle is kept for polling in step 1.
    // The destructor closes it if the sequence ends early.
    alias_tool_ = process.hProcess;
  }
}

RemovalSequence::Result RemovalSequence::Tick() {
  UninstallState& s = *state_;
  switch (step_) {
    case 0:
      s.plan = BuildRemovalPlan(s.base, s.components, &s.printers, s.logs);
      break;
    case 1:
      // The first tick launches the tool when the plan asks for it. Later ticks poll it with a
      // zero timeout, so step 1 repeats until the tool exits. The step passes at once if no tool
      // is needed or it failed to start.
      if (alias_tool_ == nullptr) {
        if (s.plan.run_alias_tool) RunAliasTool();
      }
      if (alias_tool_ != nullptr) {
        if (WaitForSingleObject(alias_tool_, 0) == WAIT_TIMEOUT) return Result::kRunning;
        CloseHandle(alias_tool_);
        alias_tool_ = nullptr;
      }
      break;
    case 3:
      // Printers go first, so RemoveDrivers can tell which drivers remaining printers still use.
      RemovePrinters(&s.printers, s.usb, host_);
      break;
    case 4:
      for (const Environment& env : kEnvironments) RemoveDrivers(env, s.printers, &s.plan);
      break;
    case 5:
      for (const Environment& env : kEnvironments) {
        RemoveMonitors(env, s.plan.items.list(kMonitors));
      }
      CallHooks(s.plan.items.list(kHooks), s.dirs.print_driver, s.program_folder, host_);
      break;
    case 6:
      for (const Environment& env : kEnvironments) {
        RemovePrintProcessors(env, s.plan.items.list(kPrintProcessors));
      }
      break;
    case 7:
      DeleteServices(s.plan.items.list(kServices), &s.reboot_needed);
      break;
    case 8:
      // Waits up to 5000 ms. The spooler stays stopped through the file, INI and registry steps,
      // and step 16 starts it again.
      StopSpooler(5000);
      break;
    case 9:
      // Read just before step 14, the only step that deletes files from them.
      s.dirs.package = PackageDirectories(s.dirs);
      break;
    case 10:
      RemoveShortcuts(s.plan.items.list(kShortcuts));
      host_->BringToFront();
      break;
    case 12:
      DeleteIniEntries(s.plan.items.list(kDeleteIni), s.dirs.windows);
      break;
    case 13:
      DeleteLoadRunEntries(s.plan.items.list(kDeleteLoadRun));
      break;
    case 14: {
      bool any_stays = false;
      // Printers that were never selected count too. DeleteFiles is told that no printer is left
      // only when every printer has been removed.
      for (const Printer& p : s.printers) any_stays = any_stays || !p.removed;
      DeleteFiles(s.plan.items.list(kFiles), s.dirs, !any_stays, &s.reboot_needed);
      break;
    }
    case 15:
      DeleteRegistryEntries(s.plan.items.list(kRegistryKeys));
      break;
    case 16:
      StartSpooler();
      break;
    case kLastStep:
      // Advanced first, so finished() is already true while the dialogs below run, and any later
      // Tick returns kFinished.
      ++step_;
      host_->RemovalFinished();
      if (s.reboot_needed) {
        if (host_->Show(kMsgRestartQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES &&
            !host_->RestartWindows()) {
          host_->Show(kMsgRestartFailed, MB_OK | MB_ICONWARNING);
        }
      } else {
        host_->Show(kMsgUninstallComplete, MB_OK | MB_ICONINFORMATION);
      }
      return Result::kFinished;
    default:
      if (step_ > kLastStep) return Result::kFinished;
      break;  // steps 2 and 11 do nothing
  }
  ++step_;
  return Result::kRunning;
}

bool Host::RestartWindows() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return false;
  }
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges can succeed without granting the privilege, and it then sets
  // ERROR_NOT_ALL_ASSIGNED. That is why the last error must also be ERROR_SUCCESS.
  const bool enabled =
      LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
      GetLastError() == ERROR_SUCCESS;
  CloseHandle(token);
  // ExitWindowsEx only requests the restart, and the result tells whether the request was
  // accepted.
  return enabled && ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION |
                                                  SHTDN_REASON_FLAG_PLANNED) != FALSE;
}

}  // namespace uninstall
