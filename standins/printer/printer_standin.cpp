/*
 * Imitates a PJL printer on a loopback TCP port for tests. After Start, a service thread runs
 * Serve in rounds of about 10 ms. Each round it accepts nonblocking connections, cuts received
 * bytes into UEL-delimited frames, answers @PJL INFO, INQUIRE JOB NAME and ECHO from the scripted
 * PrinterState, and keeps each connection's USTATUS subscriptions. Everything sent goes through a
 * connection's outbox, which is ordered by due time and flushed once a round. Faults queued with
 * Fail are used oldest first, each by a whole frame or by one answer, and mutex_ guards the state
 * shared with the test thread's calls.
 */
#include "printer_standin.h"

#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace standin {
namespace {

// The PJL universal exit language sequence, which opens and closes each frame.
const std::string kUel = "\x1B%-12345X";
// Received bytes that never form a frame are kept up to this much.
constexpr size_t kMaxPending = 64 * 1024;
// What a flooding connection is given to send in one round.
constexpr size_t kFloodChunk = 64 * 1024;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Strips spaces, tabs and carriage returns at both ends; newlines are already gone because getline
// split on them.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Accepts only parsable 127.x.x.x addresses; INADDR_NONE, which inet_addr gives for unparsable
// text, is refused.
bool IsLoopback(const std::string& address) {
  const unsigned long value = inet_addr(address.c_str());
  return value != INADDR_NONE && (ntohl(value) >> 24) == 127;
}

std::string Number(int n) { return std::to_string(n); }

}  // namespace

// A fault scripted by Fail. count is how many frames or answers it still affects, delay_ms is used
// by kLate and length by kLength.
struct PrinterStandin::Pending {
  Fault fault;
  int count;
  uint32_t delay_ms;
  size_t length;
};

struct PrinterStandin::Connection {
  struct Outgoing {
    DWORD due;
    std::string text;
  };

  // 1 for the first connection accepted, 2 for the next, and so on; it tags the recorded frames.
  int number = 0;
  SOCKET socket = INVALID_SOCKET;
  std::string pending;  // received bytes that are not yet a whole frame
  // True while an opening UEL is at the front of pending and its closing one has not come yet.
  bool in_frame = false;
  std::vector<Outgoing> outbox;  // by due time
  std::string sending;           // due bytes the socket has not taken yet
  bool flooding = false;         // Fault::kFlood: sending never ends
  bool closed = false;

  // Subscriptions (USTATUS ...=ON, TIMED=n); USTATUSOFF clears them.
  bool device = false, ddevice = false, job = false, page = false;
  uint32_t timed_s = 0, dtimed_s = 0;
  // Tick times of the next TIMED and DTIMED messages, compared wrap-safe in SendTimed.
  DWORD next_timed = 0, next_dtimed = 0;
};

PrinterStandin::PrinterStandin(std::string address, uint16_t port)
    : address_(std::move(address)), port_(port) {}

PrinterStandin::~PrinterStandin() { Stop(); }

bool PrinterStandin::Start() {
  // Refuses a second Start and any non-loopback address. Each successful Start owns one
  // WSAStartup, released by Stop, or released here when Listen fails.
  if (started_ || !IsLoopback(address_)) return false;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  if (!Listen()) {
    WSACleanup();
    return false;
  }
  started_ = true;
  // stopping_ is cleared before the thread starts, so a Start after Stop serves again.
  stopping_ = false;
  thread_ = std::thread(&PrinterStandin::Serve, this);
  return true;
}

void PrinterStandin::Stop() {
  if (!started_) return;
  // Serve checks stopping_ once a round, so the join waits about one round. The sockets are closed
  // only after it, when no other thread touches them.
  stopping_ = true;
  thread_.join();
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  listener_ = INVALID_SOCKET;
  for (auto& connection : connections_) {
    if (!connection->closed) closesocket(connection->socket);
  }
  connections_.clear();
  started_ = false;
  WSACleanup();
}

bool PrinterStandin::Listen() {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  // Earlier tests leave connections to this port in TIME_WAIT.
  const BOOL reuse = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = inet_addr(address_.c_str());
  // The listener is nonblocking, so Accept can take every waiting connection and stop when accept
  // reports none.
  u_long nonblocking = 1;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0 ||
      ioctlsocket(s, FIONBIO, &nonblocking) != 0) {
    closesocket(s);
    return false;
  }
  listener_ = s;
  return true;
}

void PrinterStandin::Serve() {
  while (!stopping_) {
    fd_set readable;
    FD_ZERO(&readable);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // Refusing closes the listener so connects fail, and lifting it listens again; a failed
      // Listen is retried the next round. Open connections are left as they are.
      if (refuse_ && listener_ != INVALID_SOCKET) {
        closesocket(listener_);
        listener_ = INVALID_SOCKET;
      } else if (!refuse_ && listener_ == INVALID_SOCKET) {
        Listen();
      }
      if (listener_ != INVALID_SOCKET) FD_SET(listener_, &readable);
      for (auto& connection : connections_) FD_SET(connection->socket, &readable);
    }
    timeval wait = {0, 10000};
    // select waits without the lock, so scripting calls from the test thread are not held up.
    // Winsock's select fails on an empty set, so with no sockets the round sleeps instead and
    // treats nothing as readable.
    if (readable.fd_count == 0 || select(0, &readable, nullptr, nullptr, &wait) == SOCKET_ERROR) {
      Sleep(10);
      FD_ZERO(&readable);
    }

    std::lock_guard<std::mutex> hold(mutex_);
    if (listener_ != INVALID_SOCKET && FD_ISSET(listener_, &readable)) Accept();
    for (auto& connection : connections_) {
      // A connection is read first, then given its due timed messages, then flushed. Any step can
      // close it, and the later steps then skip it.
      if (!connection->closed && FD_ISSET(connection->socket, &readable)) Read(*connection);
      if (!connection->closed) SendTimed(*connection);
      if (!connection->closed) Flush(*connection);
    }
    // Closed connections are removed only at the end of the round; Read or Drop already closed
    // their sockets.
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [](const auto& c) { return c->closed; }),
                       connections_.end());
  }
}

void PrinterStandin::Accept() {
  for (;;) {
    // Loops until the nonblocking accept has no more pending connections.
    const SOCKET s = accept(listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    u_long nonblocking = 1;
    ioctlsocket(s, FIONBIO, &nonblocking);
    auto connection = std::make_unique<Connection>();
    // accepted_ counts every connection ever accepted, closed or not.
    connection->number = ++accepted_;
    connection->socket = s;
    connections_.push_back(std::move(connection));
  }
}

void PrinterStandin::Read(Connection& connection) {
  char buffer[4096];
  // The peer's end may come right behind its last frame: the frames read
  // before it are still handled, then the connection is closed.
  bool ended = false;
  for (;;) {
    const int n = recv(connection.socket, buffer, sizeof buffer, 0);
    // recv returns 0 on the peer's orderly end, and any error other than WSAEWOULDBLOCK is treated
    // as an end too. WSAEWOULDBLOCK only means everything available has been read.
    if (n == 0 || (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)) {
      ended = true;
      break;
    }
    if (n == SOCKET_ERROR) break;
    connection.pending.append(buffer, static_cast<size_t>(n));
  }
  TakeFrames(connection);
  // A frame's handler may already have dropped the connection, and its socket is then not closed
  // twice.
  if (ended && !connection.closed) {
    closesocket(connection.socket);
    connection.closed = true;
  }
}

void PrinterStandin::TakeFrames(Connection& connection) {
  // Whole frames, UEL to UEL, in the order they came. Bytes before an
  // opening UEL are recorded as they are.
  for (;;) {
    if (!connection.in_frame) {
      const size_t open = connection.pending.find(kUel);
      if (open == std::string::npos) {
        // Without a UEL, bytes are kept in case one is still arriving. Past kMaxPending they are
        // recorded as one raw entry and discarded, so the buffer stays bounded.
        if (connection.pending.size() > kMaxPending) {
          frames_.push_back({connection.number, connection.pending});
          connection.pending.clear();
        }
        return;
      }
      // Bytes before the opening UEL are recorded but never handled as commands.
      if (open > 0) {
        frames_.push_back({connection.number, connection.pending.substr(0, open)});
        connection.pending.erase(0, open);
      }
      connection.in_frame = true;
    }
    // The closing UEL is searched for after the opening one, so a frame runs from UEL to UEL
    // inclusive. UEL "@PJL INFO ID\r\n" UEL UEL "@PJL ECHO X\r\n" UEL is two frames, because a
    // closing UEL is used up and each frame needs its own opening one.
    const size_t close = connection.pending.find(kUel, kUel.size());
    if (close == std::string::npos) return;
    const std::string frame = connection.pending.substr(0, close + kUel.size());
    connection.pending.erase(0, close + kUel.size());
    connection.in_frame = false;
    frames_.push_back({connection.number, frame});
    HandleFrame(connection, frame);
    // Stops once a frame fault has dropped the connection; the remaining bytes stay unhandled.
    if (connection.closed) return;
  }
}

bool PrinterStandin::TakeFault(bool frame_fault, Pending* taken) {
  // Only the oldest fault is considered. kClose and kReset apply to frames, the rest to answers.
  // If the oldest fault is of the other kind, nothing is taken and a later fault of the asked kind
  // is not reached.
  if (faults_.empty()) return false;
  Pending& front = faults_.front();
  const bool is_frame_fault = front.fault == Fault::kClose || front.fault == Fault::kReset;
  if (is_frame_fault != frame_fault) return false;
  *taken = front;
  // A count of 2 affects two frames or answers; a count of 0 or less given to Fail still affects
  // one.
  if (--front.count <= 0) faults_.erase(faults_.begin());
  return true;
}

void PrinterStandin::HandleFrame(Connection& connection, const std::string& frame) {
  Pending fault;
  // A frame fault drops the connection before any command in the frame runs: kReset as a reset,
  // kClose as a normal close.
  if (TakeFault(true, &fault)) {
    Drop(connection, fault.fault == Fault::kReset);
    return;
  }
  // The body is the frame without its two 9-byte UELs, so a 20-byte frame has a 2-byte body.
  const std::string body = frame.substr(kUel.size(), frame.size() - 2 * kUel.size());
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    // Only lines that begin with @PJL, in any case, are commands; other lines are ignored.
    if (Upper(line.substr(0, 4)) == "@PJL") HandleCommand(connection, line);
  }
}

void PrinterStandin::HandleCommand(Connection& connection, const std::string& line) {
  const std::vector<std::string> words = Words(Upper(line));
  if (words.size() < 2) return;
  const std::string& command = words[1];
  if (command == "INFO" && words.size() >= 3) {
    // An unknown category gives an empty reply, which Answer drops without taking a fault.
    Answer(connection, Reply(words[2]));
  } else if (command == "INQUIRE" && words.size() >= 4 && words[2] == "JOB" && words[3] == "NAME") {
    Answer(connection, "@PJL INQUIRE JOB NAME\r\n" + state_.job_name + "\r\n\f");
  } else if (command == "ECHO") {
    // The position found in the uppercased copy is also valid in line, which has the same length,
    // so the echoed text keeps its original case.
    const size_t at = Upper(line).find("ECHO");
    Answer(connection, "@PJL ECHO" + line.substr(at + 4) + "\r\n\f");
  } else if (command == "USTATUSOFF") {
    connection.device = connection.ddevice = connection.job = connection.page = false;
    connection.timed_s = connection.dtimed_s = 0;
  } else if (command == "USTATUS") {
    // "USTATUS DEVICE=ON", also with blanks around '='.
    std::string rest;
    // The words after USTATUS are joined, so "DEVICE = ON" and "DEVICE=ON" both become
    // "DEVICE=ON".
    for (size_t i = 2; i < words.size(); ++i) rest += words[i];
    const size_t equals = rest.find('=');
    if (equals == std::string::npos) return;
    const std::string what = rest.substr(0, equals);
    const std::string value = rest.substr(equals + 1);
    // ON and VERBOSE subscribe; any other value, such as OFF, unsubscribes.
    const bool on = value == "ON" || value == "VERBOSE";
    const DWORD now = GetTickCount();
    if (what == "DEVICE") connection.device = on;
    if (what == "DDEVICE") connection.ddevice = on;
    if (what == "JOB") connection.job = on;
    if (what == "PAGE") connection.page = on;
    if (what == "TIMED" || what == "DTIMED") {
      // Negative or unparsable seconds become 0, which SendTimed takes as off. The first message
      // is due one period later: TIMED=5 sends the first one after 5000 ms.
      const uint32_t seconds = static_cast<uint32_t>(std::max(0, std::atoi(value.c_str())));
      (what == "TIMED" ? connection.timed_s : connection.dtimed_s) = seconds;
      (what == "TIMED" ? connection.next_timed : connection.next_dtimed) = now + seconds * 1000;
    }
  }
}

// Every status message starts with its head and CODE and ends in a form feed, which readers split
// messages on. The detailed form adds the 15 consumable values and ERRORS; the short form adds
// DISPLAY and ONLINE.
std::string PrinterStandin::StatusMessage(const char* head, bool detailed) {
  std::string text = std::string(head) + "\r\nCODE=" + Number(state_.code) + "\r\n";
  if (detailed) {
    const Consumables& c = state_.consumables;
    const std::pair<const char*, int> levels[] = {
        {"CONSUMETONERK", c.toner_k},      {"CONSUMETONERC", c.toner_c},
        {"CONSUMETONERM", c.toner_m},      {"CONSUMETONERY", c.toner_y},
        {"CONSUMETRSBELT", c.belt},        {"CONSUMEIMGDRUM", c.drum},
        {"CONSUMEFUSER", c.fuser},         {"CONSUMETONERTYPEK", c.type_k},
        {"CONSUMETONERTYPEC", c.type_c},   {"CONSUMETONERTYPEM", c.type_m},
        {"CONSUMETONERTYPEY", c.type_y},   {"CONSUMETONERCOUNTERFEITK", c.counterfeit_k},
        {"CONSUMETONERCOUNTERFEITC", c.counterfeit_c},
        {"CONSUMETONERCOUNTERFEITM", c.counterfeit_m},
        {"CONSUMETONERCOUNTERFEITY", c.counterfeit_y},
    };
    for (const auto& [name, value] : levels) text += std::string(name) + "=" + Number(value) + "\r\n";
    text += "ERRORS=\"" + state_.errors + "\"\r\n";
  } else {
    text += "DISPLAY=\"" + state_.display + "\"\r\nONLINE=" + (state_.online ? "TRUE" : "FALSE") +
            "\r\n";
  }
  return text + "\f";
}

std::string PrinterStandin::Reply(const std::string& category) {
  const PrinterState& s = state_;
  // Categories arrive uppercased from HandleCommand.
  if (category == "ID") return "@PJL INFO ID\r\n\"" + s.id + "\"\r\n\f";
  if (category == "STATUS") return StatusMessage("@PJL INFO STATUS", false);
  if (category == "DSTATUS") return StatusMessage("@PJL INFO DSTATUS", true);
  if (category == "CONFIG") return "@PJL INFO CONFIG\r\n" + s.config + "\f";
  if (category == "PAGECOUNT") return "@PJL INFO PAGECOUNT\r\nPAGECOUNT=" + Number(s.page_count) + "\r\n\f";
  if (category == "MEMORY") {
    return "@PJL INFO MEMORY\r\nTOTAL=" + Number(s.memory_total) +
           "\r\nLARGEST=" + Number(s.memory_largest) + "\r\n\f";
  }
  if (category == "COUNTER") {
    return "@PJL INFO COUNTER\r\nCOUNTTOTAL=" + Number(s.count_total) +
           "\r\nCOUNTTONERC=" + Number(s.count_c) + "\r\nCOUNTTONERM=" + Number(s.count_m) +
           "\r\nCOUNTTONERY=" + Number(s.count_y) + "\r\nCOUNTTONERK=" + Number(s.count_k) +
           "\r\n\f";
  }
  if (category == "WARNINGLIST") {
    // The count in the header is the number of warnings that follow, one tab-indented word=code
    // line each.
    std::string text = "@PJL INFO WARNINGLIST\r\nWARNINGLIST [" + Number(int(s.warnings.size())) +
                       " ENUMERATED]\r\n";
    for (const auto& [word, code] : s.warnings) text += "\t" + word + "=" + Number(code) + "\r\n";
    return text + "\f";
  }
  return {};  // not a category this printer knows: no answer
}

void PrinterStandin::Answer(Connection& connection, std::string reply) {
  // An empty reply sends nothing and uses up no fault.
  if (reply.empty()) return;
  Pending fault;
  if (!TakeFault(false, &fault)) {
    Queue(connection, std::move(reply));
    return;
  }
  const std::string first_line = reply.substr(0, reply.find("\r\n"));
  switch (fault.fault) {
    case Fault::kSilent:
      return;
    case Fault::kLate:
      Queue(connection, std::move(reply), fault.delay_ms);
      return;
    case Fault::kLength: {
      // kLength makes the message exactly length bytes, form feed included, by padding with spaces
      // or truncating: length 10 sends 9 body bytes and a form feed. A length of 0 sends nothing.
      std::string body = reply.substr(0, reply.size() - 1);  // without its form feed
      if (fault.length == 0) return;
      body.resize(fault.length - 1, ' ');
      Queue(connection, body + "\f");
      return;
    }
    case Fault::kNoFormFeed:
      // The reply's last byte is its form feed, so the reader does not see this message end.
      reply.pop_back();
      Queue(connection, std::move(reply));
      return;
    case Fault::kFlood:
      // No answer is queued; from now on Flush keeps this connection's send buffer filled instead.
      connection.flooding = true;
      return;
    case Fault::kNoData:
      // Only the reply's first line is kept, followed by a fixed CODE line.
      Queue(connection, first_line + "\r\nCODE=999999\r\n\f");
      return;
    case Fault::kNoConnection:
      Queue(connection, first_line + "\r\nCODE=111111\r\n\f");
      return;
    // Any other fault leaves the reply unchanged.
    default:
      Queue(connection, std::move(reply));
      return;
  }
}

void PrinterStandin::Queue(Connection& connection, std::string text, uint32_t delay_ms) {
  const DWORD due = GetTickCount() + delay_ms;
  // The entry goes before the first one due strictly later, so entries due at the same time leave
  // in queue order: with dues 100 and 200, a new 200 goes after the old 200. Signed differences
  // keep the order right across the tick wrap.
  auto later = std::find_if(connection.outbox.begin(), connection.outbox.end(),
                            [&](const Connection::Outgoing& o) { return int32_t(o.due - due) > 0; });
  connection.outbox.insert(later, {due, std::move(text)});
}

void PrinterStandin::Flush(Connection& connection) {
  const DWORD now = GetTickCount();
  // Due entries move into sending in due order; later ones stay in outbox.
  while (!connection.outbox.empty() && int32_t(now - connection.outbox.front().due) >= 0) {
    connection.sending += connection.outbox.front().text;
    connection.outbox.erase(connection.outbox.begin());
  }
  // A flood is topped up once a round, so a reader that keeps up never
  // keeps the service thread here.
  if (connection.flooding && connection.sending.size() < kFloodChunk) {
    static const std::string line = "@PJL INFO STATUS CODE=10001 DISPLAY=\"Ready\" ONLINE=TRUE\r\n";
    while (connection.sending.size() < kFloodChunk) connection.sending += line;
  }
  while (!connection.sending.empty()) {
    // Sends at most 64 KiB per call and stops at WSAEWOULDBLOCK, keeping the unsent rest for the
    // next round; any other error drops the connection.
    const int n = send(connection.socket, connection.sending.data(),
                       static_cast<int>(std::min<size_t>(connection.sending.size(), 65536)), 0);
    if (n == SOCKET_ERROR) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) Drop(connection, false);
      return;
    }
    connection.sending.erase(0, static_cast<size_t>(n));
  }
}

void PrinterStandin::SendTimed(Connection& connection) {
  const DWORD now = GetTickCount();
  if (connection.timed_s != 0 && int32_t(now - connection.next_timed) >= 0) {
    Queue(connection, StatusMessage("@PJL USTATUS TIMED", false));
    // The next time counts from now, not from the missed due time, so a late round shifts the
    // schedule instead of sending twice.
    connection.next_timed = now + connection.timed_s * 1000;
  }
  if (connection.dtimed_s != 0 && int32_t(now - connection.next_dtimed) >= 0) {
    Queue(connection, StatusMessage("@PJL USTATUS DTIMED", true));
    connection.next_dtimed = now + connection.dtimed_s * 1000;
  }
}

void PrinterStandin::Drop(Connection& connection, bool reset) {
  if (reset) {
    // No lingering: closing sends a reset instead of the end of the stream.
    const linger abort = {1, 0};
    setsockopt(connection.socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
               sizeof abort);
  }
  // The connection is only marked closed here; Serve removes it at the end of the round.
  closesocket(connection.socket);
  connection.closed = true;
}

void PrinterStandin::Update(const std::function<void(PrinterState&)>& change) {
  std::lock_guard<std::mutex> hold(mutex_);
  // A copy taken before the change lets subscribers be told only about what changed.
  const PrinterState before = state_;
  change(state_);
  // DEVICE subscribers hear of changes to code, display or online, and DDEVICE subscribers also of
  // changes to errors. A change to consumable levels alone sends nothing.
  const bool device_changed = before.code != state_.code || before.display != state_.display ||
                              before.online != state_.online;
  const bool detail_changed = device_changed || before.errors != state_.errors;
  for (auto& connection : connections_) {
    if (connection->closed) continue;
    if (connection->device && device_changed) {
      // Messages are only queued; the service thread sends them in its next round.
      Queue(*connection, StatusMessage("@PJL USTATUS DEVICE", false));
    }
    if (connection->ddevice && detail_changed) {
      Queue(*connection, StatusMessage("@PJL USTATUS DDEVICE", true));
    }
  }
}

PrinterState PrinterStandin::State() {
  std::lock_guard<std::mutex> hold(mutex_);
  return state_;
}

void PrinterStandin::Fail(Fault fault, int count, uint32_t delay_ms, size_t length) {
  std::lock_guard<std::mutex> hold(mutex_);
  // Faults wait in call order; TakeFault decides which one is used.
  faults_.push_back({fault, count, delay_ms, length});
}

void PrinterStandin::ClearFaults() {
  std::lock_guard<std::mutex> hold(mutex_);
  faults_.clear();
}

void PrinterStandin::RefuseConnections(bool refuse) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    refuse_ = refuse;
  }
  // The service thread opens or closes the listener within one round.
  Sleep(50);
}

void PrinterStandin::RunJob(const std::string& name, int pages, const std::string& result) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto& connection : connections_) {
    if (connection->closed) continue;
    // Each subscriber gets JOB START, then one PAGE message per page numbered from 1, then JOB
    // END. All are due now and so leave in that order; pages 0 sends START and END with PAGES=0.
    if (connection->job) {
      Queue(*connection, "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"" + name + "\"\r\n\f");
    }
    if (connection->page) {
      for (int page = 1; page <= pages; ++page) {
        Queue(*connection, "@PJL USTATUS PAGE\r\n" + Number(page) + "\r\n\f");
      }
    }
    if (connection->job) {
      Queue(*connection, "@PJL USTATUS JOB\r\nEND\r\nNAME=\"" + name + "\"\r\nPAGES=" +
                             Number(pages) + "\r\nRESULT=" + result + "\r\n\f");
    }
  }
}

std::vector<ReceivedFrame> PrinterStandin::Frames() {
  std::lock_guard<std::mutex> hold(mutex_);
  return frames_;
}

int PrinterStandin::ConnectionsAccepted() {
  std::lock_guard<std::mutex> hold(mutex_);
  return accepted_;
}

int PrinterStandin::ConnectionsOpen() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Connections closed during the current round are still listed but not counted.
  return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                        [](const auto& c) { return !c->closed; }));
}

bool PrinterStandin::WaitForFrames(size_t count, uint32_t timeout_ms) {
  const DWORD start = GetTickCount();
  // Polls every 5 ms and checks once more after the timeout, so a zero timeout still checks twice.
  do {
    if (Frames().size() >= count) return true;
    Sleep(5);
  } while (GetTickCount() - start < timeout_ms);
  return Frames().size() >= count;
}

bool PrinterStandin::WaitForOpenConnections(int count, uint32_t timeout_ms) {
  const DWORD start = GetTickCount();
  do {
    // The count must match exactly, so this also waits for connections to close.
    if (ConnectionsOpen() == count) return true;
    Sleep(5);
  } while (GetTickCount() - start < timeout_ms);
  return ConnectionsOpen() == count;
}

}  // namespace standin
