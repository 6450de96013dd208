// The polling thread of STWTCH03: one cycle of asking the printer.
//
// The thread only talks to the printer. Every reply goes to the window
// thread as a posted kReplyMessage, every code of the monitor's own as a
// kCodeMessage; the window thread feeds the model and draws. Every wait is a
// wait on the stop event, so a stop request ends the cycle at the next step.
//
// States of the loop: 0 start (USTATUSOFF, then INFO DSTATUS or STATUS),
// 1 installed options (INFO CONFIG), 2 warnings (INFO WARNINGLIST),
// 5 consumables (INFO DSTATUS), 6 job name (INQUIRE JOB NAME), 3 the
// USTATUS subscription, 4 listening ("READ" every TimeValue seconds, with
// the periodic queries and the silence deadline).
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "monitor.h"
#include "request.h"
#include "status_codes.h"
#include "tcp_channel.h"

namespace stwtch03 {
namespace {

enum Capability : uint32_t {
  kWarningList = 0x01,
  kConfig = 0x02,
  kDetailedForms = 0x04,
  kPlainForms = 0x08,
  kConsumables = 0x10,
  kJobName = 0x40,
};

constexpr uint32_t kWarningInterval = 30000;
constexpr uint32_t kConfigInterval = 20000;
constexpr uint32_t kDstatusInterval = 49999;
constexpr size_t kShortReply = 13;  // a periodic reply shorter than this is a miss

class Cycle {
 public:
  explicit Cycle(Monitor& m) : m_(m) {}

  void Run() {
    if (Stopped()) return End(false);
    PostCode(status::kCodeChecking);
    if (!connection::ConnectChannel(m_.channel)) {
      PostCode(status::kCodeNoConnection);
      Wait(2000);
      return End(false);
    }
    Loop();
    CloseGracefully();
    connection::DisconnectChannel(m_.channel);
    End(true);
  }

 private:
  bool Stopped() const { return WaitForSingleObject(m_.stop_event, 0) != WAIT_TIMEOUT; }
  // False when the stop event came first.
  bool Wait(uint32_t ms) { return WaitForSingleObject(m_.stop_event, ms) == WAIT_TIMEOUT; }

  void End(bool connected) {
    (void)connected;
    PostMessageA(m_.window, kThreadEnded, 0, 0);
  }

  void PostCode(uint32_t code) {
    last_code_ = code;
    PostMessageA(m_.window, kCodeMessage, code, 0);
  }

  // Sends the request and posts a reply that counts. The reply buffer is
  // bounded; what the printer sends beyond it is never read into it.
  bool Ask(const char* request, uint32_t delay_ms, size_t* length = nullptr) {
    char buffer[connection::kReplyBufferSize + 1];
    connection::ReplyBuffer reply{buffer, sizeof buffer - 1};
    const bool ok = connection::QueryPrinter(m_.target, request, &reply, delay_ms);
    if (length != nullptr) *length = ok ? reply.length : 0;
    if (m_.channel.eof) PostCode(status::kCodeNoConnection);
    if (!ok || reply.length == 0) return false;
    no_data_ = std::string_view(buffer, reply.length).find("CODE=999999") != std::string_view::npos;
    if (!no_data_ && last_code_ == status::kCodeNoConnection) last_code_ = 0;
    auto* text = new std::string(buffer, reply.length);
    if (!PostMessageA(m_.window, kReplyMessage, 0, reinterpret_cast<LPARAM>(text))) delete text;
    return true;
  }

  bool Send(const char* request) {
    return connection::QueryPrinter(m_.target, request, nullptr, 0);
  }

  bool Has(uint32_t capability) const { return (m_.poll.capabilities & capability) != 0; }

  void Subscribe() {
    char timed[64];
    if (Has(kDetailedForms)) {
      Send("#SET#\n@PJL USTATUS DDEVICE=ON");
      Send("#SET#\n@PJL USTATUS JOB=ON");
      Send("#SET#\n@PJL USTATUS PAGE=ON");
      std::snprintf(timed, sizeof timed, "#SET#\n@PJL USTATUS DTIMED=%d", m_.poll.dtimed_s);
      Send(timed);
    } else if (Has(kPlainForms)) {
      Send("#SET#\n@PJL USTATUS DEVICE=ON");
      Send("#SET#\n@PJL USTATUS JOB=ON");
      Send("#SET#\n@PJL USTATUS PAGE=ON");
      std::snprintf(timed, sizeof timed, "#SET#\n@PJL USTATUS TIMED=%d", m_.poll.dtimed_s);
      Send(timed);
    }
    Ask("READ", 0);
  }

  const char* StatusQuery() const {
    return Has(kDetailedForms) ? "#GET#\n@PJL INFO DSTATUS" : "#GET#\n@PJL INFO STATUS";
  }

  // Start: asks until the printer answers; gives the cycle up after four
  // passes without an answer.
  bool Start() {
    for (int pass = 0; pass < 4; ++pass) {
      if (Stopped()) return false;
      if (Send("#SET#\n@PJL USTATUSOFF") && Ask(StatusQuery(), 0)) {
        if (!no_data_) return true;
        if (!Wait(1000)) return false;
        continue;
      }
      if (pass >= 1) PostCode(status::kCodeNoConnection);
      if (!Wait(pass == 1 ? 3000 : 1000)) return false;
    }
    return false;
  }

  void Loop() {
    if (!Start()) return Unsubscribe();
    for (;;) {
      // 1: installed options, up to four attempts.
      if (Has(kConfig)) {
        for (int attempt = 0; attempt < 4 && !Stopped(); ++attempt) {
          if (Ask("#GET#\n@PJL INFO CONFIG", 0) && !no_data_) break;
          if (!Wait(1000)) break;
        }
      }
      // 2: warnings.
      if (Has(kWarningList)) {
        size_t length = 0;
        for (int attempt = 0; attempt < 4 && !Stopped(); ++attempt) {
          if (Ask("#GET#\n@PJL INFO WARNINGLIST", 0, &length) && length > 12) break;
        }
      }
      if (Stopped()) return Unsubscribe();
      // 5 and 6.
      if (Has(kConsumables)) Ask("#GET#\n@PJL INFO DSTATUS", 0);
      if (Has(kJobName) && !Stopped()) Ask("#GET#\n@PJL INQUIRE JOB NAME", 0);
      if (Stopped()) return Unsubscribe();
      // 3: subscription; 4: listening until silence or a stop.
      Subscribe();
      if (!Listen()) return Unsubscribe();
    }
  }

  // State 4. Returns true when the printer fell silent (back to state 1),
  // false when the cycle is to end.
  bool Listen() {
    DWORD now = GetTickCount();
    DWORD warning_due = now + kWarningInterval, config_due = now + kConfigInterval;
    DWORD dstatus_due = now;
    DWORD silence_due = now + m_.poll.silence_ms;
    int misses = 0;
    auto due = [](DWORD deadline) { return static_cast<int32_t>(GetTickCount() - deadline) >= 0; };
    auto periodic = [&](const char* request, DWORD* deadline, uint32_t interval) {
      size_t length = 0;
      const bool answered = Ask(request, 0, &length) && length >= kShortReply;
      if (answered) {
        misses = 0;
        *deadline = GetTickCount() + interval;
        silence_due = GetTickCount() + m_.poll.silence_ms;
        return true;
      }
      ++misses;
      return false;
    };
    for (;;) {
      if (Stopped()) return false;
      if (last_code_ != status::kCodeNoConnection) {
        if (Has(kWarningList) && due(warning_due)) {
          periodic("#GET#\n@PJL INFO WARNINGLIST", &warning_due, kWarningInterval);
        }
        if (Has(kConsumables) && due(dstatus_due)) {
          periodic("#GET#\n@PJL INFO DSTATUS", &dstatus_due, kDstatusInterval);
        }
        if (Has(kConfig) && due(config_due)) {
          periodic("#GET#\n@PJL INFO CONFIG", &config_due, kConfigInterval);
        }
        if (misses >= 5) return false;  // a new cycle connects afresh
      }
      size_t length = 0;
      if (Ask("READ", 0, &length) && length > 0) {
        silence_due = GetTickCount() + m_.poll.silence_ms;
      }
      if (due(silence_due)) {
        PostCode(status::kCodeNoConnection);
        silence_due = GetTickCount() + m_.poll.silence_ms;
        return true;
      }
      if (m_.channel.eof) return false;
      if (!Wait(m_.poll.time_value_ms)) return false;
    }
  }

  // Closing a socket with unread bytes in it resets the connection, and a
  // reset makes the printer drop what it has not read yet: the last
  // USTATUSOFF. So the monitor first says it has finished sending and reads
  // away what the printer still sends, for a short while.
  void CloseGracefully() {
    const SOCKET s = m_.channel.socket;
    if (s == INVALID_SOCKET || m_.channel.refcount != 1) return;
    shutdown(s, SD_SEND);
    const DWORD until = GetTickCount() + 500;
    char sink[512];
    while (static_cast<int32_t>(GetTickCount() - until) < 0) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(s, &readable);
      timeval wait = {0, 50000};
      if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
      if (recv(s, sink, sizeof sink, 0) <= 0) break;
    }
  }

  // The printer stops pushing status to this connection.
  void Unsubscribe() {
    if (!m_.channel.eof) Send("#SET#\n@PJL USTATUSOFF");
  }

  Monitor& m_;
  uint32_t last_code_ = 0;
  bool no_data_ = false;
};

}  // namespace

void PollingCycle(Monitor& monitor) { Cycle(monitor).Run(); }

}  // namespace stwtch03
