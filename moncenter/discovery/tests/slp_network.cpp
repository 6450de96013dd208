/*
 * Runs a set of fake SLP agents in a separate responder process for the discovery tests, and reads
 * back the datagrams it received. The constructor makes a fresh run directory, writes the agent
 * list there, starts the responder and waits for its "ready" file. The destructor writes a "stop"
 * file. `Received` parses the responder's received.log. The two processes talk only through files
 * in that directory, so each path exists in a Unix form and a "Z:" drive form.
 */
#include "slp_network.h"

#include <fstream>
#include <sstream>

namespace slp_test {
namespace {

// Maps a Unix path onto drive Z: with backslashes, e.g. "/tmp/run" becomes "Z:\tmp\run".
std::string Dos(const std::string& unix_path) {
  std::string dos = "Z:" + unix_path;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

bool Exists(const std::string& dos_path) {
  return GetFileAttributesA(dos_path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

Agents::Agents(const std::vector<Agent>& agents) {
  // Counts the runs in this process, so two `Agents` made in the same tick still get different
  // directories.
  static int run = 0;
  unix_dir_ = std::string(SLP_RUN_DIR) + "/run-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount64()) + "-" + std::to_string(++run);
  dos_dir_ = Dos(unix_dir_);
  CreateDirectoryA(Dos(SLP_RUN_DIR).c_str(), nullptr);
  CreateDirectoryA(dos_dir_.c_str(), nullptr);
  DeleteFileA((dos_dir_ + "\\stop").c_str());
  DeleteFileA((dos_dir_ + "\\ready").c_str());
  DeleteFileA((dos_dir_ + "\\received.log").c_str());
  {
    std::ofstream config(dos_dir_ + "\\agents.txt", std::ios::binary);
    for (const auto& a : agents) {
      config << a.address << '\t' << a.mode << '\t' << a.delay_ms << '\t' << a.url << '\t'
             << a.attributes << '\n';
    }
  }
  std::string command = std::string("\"") + Dos(SLP_RESPONDER) + "\" " + unix_dir_ +
                        "/agents.txt " + unix_dir_;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Polls every 10 ms, at most 500 times (about 5 s). If no "ready" file appears, `started_` stays
  // false.
  for (int i = 0; i < 500 && !started_; ++i) {
    started_ = Exists(dos_dir_ + "\\ready");
    if (!started_) Sleep(10);
  }
}

Agents::~Agents() {
  // The responder is expected to notice this file; the short sleep gives it time before the next
  // test reuses the network.
  std::ofstream(dos_dir_ + "\\stop") << "stop\n";
  Sleep(50);
}

std::vector<Datagram> Agents::Received() const {
  std::vector<Datagram> received;
  std::ifstream log(dos_dir_ + "\\received.log");
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream in(line);
    Datagram d;
    std::string hex;
    in >> d.reached >> d.source >> d.source_port >> d.ttl >> hex;
    // Decodes two hex digits per byte, e.g. "0aff" gives bytes 0x0a and 0xff; an odd trailing
    // digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      d.bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    received.push_back(d);
  }
  return received;
}

}  // namespace slp_test
