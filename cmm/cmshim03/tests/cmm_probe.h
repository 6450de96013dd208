// For tests: configures the CMMENG03 stand-in through CMMENG03_CONFIG and
// reads its trace back (one line per call, the entry point first).
#pragma once

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace cmm_probe {

class Probe {
 public:
  explicit Probe(const std::string& settings = "") {
    char temp[MAX_PATH], name[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    GetTempFileNameA(temp, "CMM", 0, name);
    base_ = name;
    trace_ = base_ + ".trace";
    Configure(settings);
  }
  ~Probe() {
    DeleteFileA(trace_.c_str());
    DeleteFileA(base_.c_str());
    SetEnvironmentVariableA("CMMENG03_CONFIG", nullptr);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // Applies to transforms created from now on.
  void Configure(const std::string& settings) {
    SetEnvironmentVariableA("CMMENG03_CONFIG", ("trace=" + trace_ + ";" + settings).c_str());
  }

  std::vector<std::string> Calls(const std::string& prefix = "") const {
    std::vector<std::string> lines;
    std::ifstream in(trace_);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  // Calls of one entry point: lines whose first word is its name.
  size_t Count(const std::string& entry_point) const {
    size_t n = 0;
    for (const std::string& line : Calls(entry_point)) {
      n += line.size() == entry_point.size() || line[entry_point.size()] == ' ';
    }
    return n;
  }

 private:
  std::string base_;
  std::string trace_;
};

}  // namespace cmm_probe
