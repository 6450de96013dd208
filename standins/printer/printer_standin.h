// A network printer's PJL side, for tests: a TCP server on a loopback
// address and port 9100 that reads UEL-framed PJL, answers INFO and INQUIRE
// queries from a scriptable printer state, sends unsolicited USTATUS messages
// to the connections that subscribed to them, and records every frame it
// receives. It can be told to fail in the ways real printers and networks
// do.
//
// It runs in the test's process on one service thread that owns every
// socket; the test thread scripts it through the methods below. It binds
// only to addresses in 127.0.0.0/8.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

struct Consumables {
  int toner_k = 80, toner_c = 75, toner_m = 70, toner_y = 65;
  int belt = 90, drum = 60, fuser = 85;
  int type_k = 1, type_c = 1, type_m = 1, type_y = 1;
  int counterfeit_k = 0, counterfeit_c = 0, counterfeit_m = 0, counterfeit_y = 0;
};

struct PrinterState {
  std::string id = "tintora 7110DN";
  int code = 10001;
  std::string display = "Ready";
  bool online = true;
  Consumables consumables;
  std::string errors;  // the ERRORS list of DSTATUS, e.g. "40010,40021"
  // The lines of the INFO CONFIG reply after its first line, CR LF ended.
  std::string config =
      "IN TRAYS [2 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 PC\r\n"
      "OUT TRAYS [1 ENUMERATED]\r\n\tNORMAL FACEDOWN\r\n"
      "PAPERS [3 ENUMERATED]\r\n\tA4\r\n\tLETTER\r\n\tB5\r\n"
      "LANGUAGES [2 ENUMERATED]\r\n\tPCL\r\n\tPOSTSCRIPT\r\n"
      "DUPLEX=INSTALLED [2 ENUMERATED]\r\n\tINSTALLED\r\n\tNOTINSTALLED\r\n"
      "TRAY2=NOTINSTALLED [2 ENUMERATED]\r\n\tINSTALLED\r\n\tNOTINSTALLED\r\n"
      "MEMORY=131072\r\n";
  // INFO WARNINGLIST entries: the W1 word and its code.
  std::vector<std::pair<std::string, int>> warnings;
  int page_count = 1234;
  int count_total = 1234, count_c = 300, count_m = 310, count_y = 320, count_k = 900;
  int memory_total = 134217728, memory_largest = 67108864;
  std::string job_name = "report.doc";  // INQUIRE JOB NAME
};

enum class Fault {
  kSilent,        // no answer
  kLate,          // the answer after `delay_ms`
  kLength,        // the answer cut or padded to exactly `length` bytes, form feed last
  kNoFormFeed,    // the answer without its form feed
  kFlood,         // in place of the answer, status text without a form feed that
                  // never ends, for as long as the connection lasts
  kNoData,        // CODE=999999 in place of the answer
  kNoConnection,  // CODE=111111 in place of the answer
  kClose,         // close the connection on the next frame, unanswered
  kReset,         // reset the connection on the next frame, unanswered
};

struct ReceivedFrame {
  int connection;     // 1 for the first connection accepted, and so on
  std::string bytes;  // exactly as received, UEL to UEL
};

class PrinterStandin {
 public:
  static constexpr uint16_t kPort = 9100;

  explicit PrinterStandin(std::string address, uint16_t port = kPort);
  ~PrinterStandin();
  PrinterStandin(const PrinterStandin&) = delete;
  PrinterStandin& operator=(const PrinterStandin&) = delete;

  // Binds, listens and starts the service thread. False when the address is
  // not a loopback address or cannot be bound.
  bool Start();
  void Stop();

  // Changes the printer's state. A change of code, display or online status
  // is announced to the connections subscribed to DEVICE (or DDEVICE).
  void Update(const std::function<void(PrinterState&)>& change);
  PrinterState State();

  // The next `count` answers (kClose, kReset: the next `count` frames) fail.
  void Fail(Fault fault, int count = 1, uint32_t delay_ms = 0, size_t length = 0);
  // Forgets the faults not yet taken: the printer answers again.
  void ClearFaults();
  // While refusing, nothing listens: connection attempts are reset.
  void RefuseConnections(bool refuse);
  // A job: USTATUS JOB START, a USTATUS PAGE per page, USTATUS JOB END, each
  // to the connections subscribed to it.
  void RunJob(const std::string& name, int pages, const std::string& result);

  std::vector<ReceivedFrame> Frames();
  int ConnectionsAccepted();
  int ConnectionsOpen();
  // Polls until the condition holds or the time is up.
  bool WaitForFrames(size_t count, uint32_t timeout_ms = 5000);
  bool WaitForOpenConnections(int count, uint32_t timeout_ms = 5000);

 private:
  struct Connection;
  struct Pending;

  void Serve();
  bool Listen();
  void Accept();
  void Read(Connection& connection);
  void TakeFrames(Connection& connection);
  void HandleFrame(Connection& connection, const std::string& frame);
  void HandleCommand(Connection& connection, const std::string& line);
  void Answer(Connection& connection, std::string reply);
  void Queue(Connection& connection, std::string text, uint32_t delay_ms = 0);
  void Flush(Connection& connection);
  void SendTimed(Connection& connection);
  void Drop(Connection& connection, bool reset);
  bool TakeFault(bool frame_fault, Pending* taken);

  std::string StatusMessage(const char* head, bool detailed);
  std::string Reply(const std::string& category);

  std::string address_;
  uint16_t port_;
  SOCKET listener_ = INVALID_SOCKET;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  bool started_ = false;

  // Guards everything below. The service thread holds it while it handles
  // what select() reported, so scripting calls see whole steps.
  std::mutex mutex_;
  PrinterState state_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<Pending> faults_;
  bool refuse_ = false;
  std::vector<ReceivedFrame> frames_;
  int accepted_ = 0;
};

}  // namespace standin
