// Fake printers' SLP agents for the discovery tests: starts the native
// responder stand-in inside the tests' private network namespace with a
// list of printers, and reads back the datagrams it received.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace slp_test {

struct Agent {
  std::string address;
  std::string mode = "answer";
  unsigned delay_ms = 0;
  std::string url = "-";
  std::string attributes =
      "(ieee-1284-device-id=MFG:TARVIN MOREX;MDL:tintora 7110DN;CMD:PCL,PJL,POSTSCRIPT;)";
};

struct Datagram {
  std::string reached;  // the agent's address, or the group
  std::string source;
  unsigned source_port = 0;
  int ttl = -1;
  std::string bytes;
};

class Agents {
 public:
  explicit Agents(const std::vector<Agent>& agents);
  ~Agents();
  Agents(const Agents&) = delete;
  Agents& operator=(const Agents&) = delete;

  bool started() const { return started_; }
  std::vector<Datagram> Received() const;

 private:
  std::string unix_dir_;
  std::string dos_dir_;
  bool started_ = false;
};

}  // namespace slp_test
