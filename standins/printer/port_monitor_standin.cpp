/*
 * Relays spooler-channel requests to a printer over one TCP connection and sorts what comes back.
 * WriteRequest and ReadReply take the request names. A "#GET#" or "#SET#" name carries a PJL
 * command, which Send wraps in UEL sequences. Receive splits incoming bytes at form feeds into
 * replies and USTATUS messages. pending_ links a written request to the read that follows it, so a
 * command is sent once whether or not the caller could write first. The public methods defined
 * here, other than construction and destruction, hold mutex_ for their whole run, socket waits
 * included.
 */
#include "port_monitor_standin.h"

#include <windows.h>

#include <cctype>
#include <cstring>

namespace standin {
namespace {

const char kUel[] = "\x1B%-12345X";

// True when the message, after leading whitespace, starts with "@PJL USTATUS" in any case; 12
// characters is exactly the length of that prefix. A message of only whitespace counts as a reply.
bool IsUnsolicited(const std::string& message) {
  const size_t start = message.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return false;
  std::string head = message.substr(start, 12);
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head == "@PJL USTATUS";
}

// The verb and the PJL command of a request name.
bool SplitRequest(const std::string& request, std::string* verb, std::string* command) {
  // The verb is everything before the first newline and the command everything after it:
  // "#GET#\n@PJL INFO ID" gives "#GET#" and "@PJL INFO ID". The outputs are filled even when the
  // verb is neither known one and false is returned.
  const size_t newline = request.find('\n');
  if (newline == std::string::npos) return false;
  *verb = request.substr(0, newline);
  *command = request.substr(newline + 1);
  return *verb == "#GET#" || *verb == "#SET#";
}

}  // namespace

PortMonitorStandin::PortMonitorStandin(std::string queue_port, std::string printer_address,
                                       uint16_t port)
    : queue_port_(std::move(queue_port)), printer_address_(std::move(printer_address)),
      port_(port) {
  WSADATA data;
  // If startup fails, winsock_ stays false, the later socket calls fail and Send reports false.
  winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

PortMonitorStandin::~PortMonitorStandin() {
  // The socket is closed before WSACleanup, and cleanup runs only when startup succeeded, so the
  // two calls stay balanced.
  Disconnect();
  if (winsock_) WSACleanup();
}

bool PortMonitorStandin::Connect() {
  // An open connection is reused; a new one is made only after Disconnect.
  if (socket_ != INVALID_SOCKET) return true;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = inet_addr(printer_address_.c_str());
  // Only a 127.x.x.x address is connected to. Any other address, including text inet_addr cannot
  // parse, fails without a connect attempt.
  if ((ntohl(address.sin_addr.s_addr) >> 24) != 127 ||
      connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return false;
  }
  socket_ = s;
  return true;
}

void PortMonitorStandin::Disconnect() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

bool PortMonitorStandin::Send(const std::string& command) {
  // Each command goes out as UEL, command, CRLF, UEL in a single send call; "@PJL INFO ID" becomes
  // the two UELs around "@PJL INFO ID\r\n".
  const std::string frame = kUel + command + "\r\n" + kUel;
  // A broken connection is opened again once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!Connect()) return false;
    if (send(socket_, frame.data(), static_cast<int>(frame.size()), 0) ==
        static_cast<int>(frame.size())) {
      return true;
    }
    // A short or failed send counts as broken: dropping the socket makes the next pass's Connect
    // open a fresh one.
    Disconnect();
  }
  return false;
}

void PortMonitorStandin::Receive(uint32_t timeout_ms) {
  if (socket_ == INVALID_SOCKET) return;
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    // The unsigned tick difference stays right across the counter's wrap. Once the time is used
    // up, left is 0 and select only polls.
    const DWORD left = elapsed < timeout_ms ? timeout_ms - elapsed : 0;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval wait = {static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
    // Returns when nothing arrives in time or select fails. With timeout_ms 0 the loop keeps
    // polling while data is waiting, so it drains everything already sent.
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) return;
    char buffer[2048];
    const int n = recv(socket_, buffer, sizeof buffer, 0);
    // End of stream or an error drops the connection; the next Send reconnects.
    if (n <= 0) {
      Disconnect();
      return;
    }
    received_.append(buffer, static_cast<size_t>(n));
    // Each message runs up to and including its form feed, and bytes after the last one wait in
    // received_: "A\fB" queues "A\f" and keeps "B".
    for (size_t end; (end = received_.find('\f')) != std::string::npos;) {
      std::string message = received_.substr(0, end + 1);
      received_.erase(0, end + 1);
      (IsUnsolicited(message) ? unsolicited_ : replies_).push_back(std::move(message));
    }
    if (timeout_ms != 0 && !replies_.empty()) return;
  }
}

bool PortMonitorStandin::QueuePortName(std::string* port) {
  std::lock_guard<std::mutex> hold(mutex_);
  *port = queue_port_;
  return true;
}

bool PortMonitorStandin::WriteRequest(const std::string& request) {
  std::lock_guard<std::mutex> hold(mutex_);
  // Every write is recorded, even one then refused by FailWrites or by an unknown verb. "READ"
  // sends nothing; its data comes from ReadReply.
  written_.push_back(request);
  if (fail_writes_) return false;
  std::string verb, command;
  if (request == "READ") return true;
  if (!SplitRequest(request, &verb, &command)) return false;
  if (verb == "#GET#") {
    // A reply still on its way belongs to an earlier request.
    Receive(0);
    replies_.clear();
  }
  // pending_ is set only after a successful send, so ReadReply sends the command itself if this
  // write failed.
  if (!Send(command)) return false;
  pending_ = request;
  return true;
}

bool PortMonitorStandin::ReadReply(const std::string& request, char* buffer, size_t capacity,
                                   size_t* length) {
  std::lock_guard<std::mutex> hold(mutex_);
  *length = 0;
  // Reads are recorded before any failure, as writes are.
  read_.push_back(request);
  if (fail_reads_) return false;

  if (request == "READ") {
    Receive(0);
    std::string text;
    // Whole USTATUS messages are taken oldest first until the next would overflow capacity, and
    // the rest stay for a later READ. With capacity 100 and messages of 60 and 50 bytes, only the
    // 60 is returned. A first message larger than capacity gives length 0 and true.
    while (!unsolicited_.empty() && text.size() + unsolicited_.front().size() <= capacity) {
      text += unsolicited_.front();
      unsolicited_.pop_front();
    }
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    *length = text.size();
    return true;
  }

  std::string verb, command;
  if (!SplitRequest(request, &verb, &command)) return false;
  // A caller that may not write requests only reads them: the command is
  // sent now.
  const bool sent = pending_ == request;
  // Clearing pending_ means a second read of the same request sends its command again.
  pending_.clear();
  // A "#SET#" expects no reply: it succeeds once sent, either here or by the write.
  if (verb == "#SET#") return sent || Send(command);
  if (!sent) {
    // Replies still queued belong to earlier requests and are cleared before sending, as
    // WriteRequest does.
    replies_.clear();
    if (!Send(command)) return false;
  }
  // Waits up to reply_timeout_ms_ (default 5000) and returns as soon as any reply is queued; the
  // oldest reply is the answer.
  Receive(reply_timeout_ms_);
  if (replies_.empty()) return false;
  // The reply leaves the queue before the size check, so one too large for the buffer is
  // discarded.
  const std::string reply = replies_.front();
  replies_.pop_front();
  // Like the printer-data call: a value larger than the buffer is not read.
  if (reply.size() > capacity) return false;
  std::memcpy(buffer, reply.data(), reply.size());
  *length = reply.size();
  return true;
}

void PortMonitorStandin::SetQueuePort(const std::string& port) {
  std::lock_guard<std::mutex> hold(mutex_);
  // Later QueuePortName calls report the new name.
  queue_port_ = port;
}

void PortMonitorStandin::SetCanWrite(bool can_write) {
  std::lock_guard<std::mutex> hold(mutex_);
  can_write_ = can_write;
}

void PortMonitorStandin::FailWrites(bool fail) {
  std::lock_guard<std::mutex> hold(mutex_);
  fail_writes_ = fail;
}

void PortMonitorStandin::FailReads(bool fail) {
  std::lock_guard<std::mutex> hold(mutex_);
  fail_reads_ = fail;
}

void PortMonitorStandin::SetReplyTimeout(uint32_t timeout_ms) {
  std::lock_guard<std::mutex> hold(mutex_);
  reply_timeout_ms_ = timeout_ms;
}

std::vector<std::string> PortMonitorStandin::Written() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Copies are returned, so the caller can inspect them while the channel keeps recording.
  return written_;
}

std::vector<std::string> PortMonitorStandin::Read() {
  std::lock_guard<std::mutex> hold(mutex_);
  return read_;
}

}  // namespace standin
