// For tests: configures the RENDER03 stand-in through RENDER03_CONFIG and
// reads back its trace and the records it wrote.
#pragma once

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace render03 {

class Probe {
 public:
  // `settings` adds configuration ("order=3,1,2;fail_write=4").
  explicit Probe(const std::string& settings = "") {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    char name[MAX_PATH];
    GetTempFileNameA(temp, "R03", 0, name);  // a unique name, kept while the probe lives
    base_ = name;
    trace_ = base_ + ".trace";
    output_ = base_ + ".out";
    Configure(settings);
  }
  ~Probe() {
    DeleteFileA(trace_.c_str());
    DeleteFileA(output_.c_str());
    DeleteFileA(base_.c_str());
    SetEnvironmentVariableA("RENDER03_CONFIG", nullptr);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // Applies to documents the renderer starts from now on.
  void Configure(const std::string& settings) {
    const std::string config = "trace=" + trace_ + ";output=" + output_ + ";" + settings;
    SetEnvironmentVariableA("RENDER03_CONFIG", config.c_str());
  }

  // The trace so far, one call per line.
  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    std::ifstream in(trace_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Trace lines that start with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : Trace()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }

  std::vector<uint8_t> Output() const {
    std::ifstream in(output_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // The output cut into records by their cjRecord.
  std::vector<std::vector<uint8_t>> Records() const {
    const std::vector<uint8_t> bytes = Output();
    std::vector<std::vector<uint8_t>> records;
    for (size_t at = 0; bytes.size() - at >= 32;) {
      const uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                            uint32_t{bytes[at + 7]} << 24;
      if (size < 32 || size > bytes.size() - at) break;
      records.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
      at += size;
    }
    return records;
  }

  const std::string& trace_path() const { return trace_; }
  const std::string& output_path() const { return output_; }

 private:
  std::string base_;
  std::string trace_;
  std::string output_;
};

}  // namespace render03
