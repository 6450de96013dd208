// The SLP agents of a network of fake printers, for the center's discovery
// tests: a native program, since Wine binds every UDP socket of a Windows
// program to the wildcard address and the agents must answer each from its
// own loopback address. It runs inside the tests' private network
// namespace and binds only to loopback addresses and the SLP group.
//
//   slp_responder CONFIG DIR
//
// CONFIG has one printer a line, fields separated by tabs:
//   ADDRESS  MODE  DELAY_MS  URL  ATTRIBUTES
// URL "-" means "service:printer:lpr://ADDRESS". MODE is one of
//   answer        service reply and attribute reply
//   silent        answers nothing
//   noattributes  service reply only
//   truncated     attribute reply cut short of the list length it claims
//   xidrange      attribute reply with XID 250, past the rows of a test
//   late          attribute reply DELAY_MS after the request
//   twice         service reply sent twice
// In DIR it writes "ready" once every socket is bound, appends a line per
// datagram received to "received.log":
//   REACHED SOURCE SOURCE_PORT TTL HEX-BYTES
// and ends when a file "stop" appears there (or after five minutes).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kGroup[] = "239.255.255.253";
constexpr uint16_t kSlpPort = 427;

struct Printer {
  std::string address, mode, url, attributes;
  unsigned delay_ms = 0;
  int socket = -1;
};

struct Delayed {
  size_t printer;
  std::chrono::steady_clock::time_point due;
  sockaddr_in to;
  std::string bytes;
};

void Put16(std::string* s, size_t v) {
  s->push_back(static_cast<char>(v >> 8 & 0xFF));
  s->push_back(static_cast<char>(v & 0xFF));
}

std::string Header(uint8_t function, uint16_t xid) {
  std::string h;
  h.push_back(2);
  h.push_back(static_cast<char>(function));
  h.append(8, '\0');  // length (filled in by Finish), flags, next extension
  Put16(&h, xid);
  Put16(&h, 2);
  h += "en";
  return h;
}

std::string Finish(std::string m) {
  m[2] = static_cast<char>(m.size() >> 16 & 0xFF);
  m[3] = static_cast<char>(m.size() >> 8 & 0xFF);
  m[4] = static_cast<char>(m.size() & 0xFF);
  return m;
}

std::string ServiceReply(uint16_t xid, const std::string& url) {
  std::string m = Header(2, xid);
  Put16(&m, 0);    // error code
  Put16(&m, 1);    // URL count
  m.push_back(0);  // reserved
  Put16(&m, 60);   // lifetime
  Put16(&m, url.size());
  m += url;
  m.push_back(0);  // no authentication blocks
  return Finish(m);
}

std::string AttributeReply(uint16_t xid, const std::string& attributes) {
  std::string m = Header(7, xid);
  Put16(&m, 0);  // error code
  Put16(&m, attributes.size());
  m += attributes;
  m.push_back(0);  // no authentication blocks
  return Finish(m);
}

int Bound(const char* address, bool join) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  const int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(s, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_port = htons(kSlpPort);
  inet_pton(AF_INET, address, &local.sin_addr);
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  if (ok && join) {
    ip_mreq membership = {};
    inet_pton(AF_INET, kGroup, &membership.imr_multiaddr);
    inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    ok = setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0;
  }
  if (!ok) {
    std::perror(address);
    close(s);
    return -1;
  }
  return s;
}

bool IsLoopback(const std::string& address) {
  in_addr a;
  return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

class Responder {
 public:
  Responder(std::vector<Printer> printers, std::string dir)
      : printers_(std::move(printers)), dir_(std::move(dir)), log_(dir_ + "/received.log") {}

  bool Start() {
    group_ = Bound("0.0.0.0", true);
    if (group_ < 0) return false;
    for (auto& p : printers_) {
      if (!IsLoopback(p.address)) return false;
      p.socket = Bound(p.address.c_str(), false);
      if (p.socket < 0) return false;
    }
    std::ofstream(dir_ + "/ready") << "ready\n";
    return true;
  }

  void Run() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    std::vector<pollfd> fds;
    for (const auto& p : printers_) fds.push_back({p.socket, POLLIN, 0});
    fds.push_back({group_, POLLIN, 0});
    struct stat st;
    while (std::chrono::steady_clock::now() < end && stat((dir_ + "/stop").c_str(), &st) != 0) {
      if (poll(fds.data(), fds.size(), 5) > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
          if (fds[i].revents & POLLIN) Receive(i);
        }
      }
      const auto now = std::chrono::steady_clock::now();
      for (auto it = delayed_.begin(); it != delayed_.end();) {
        if (it->due <= now) {
          Send(it->printer, it->bytes, it->to);
          it = delayed_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

 private:
  void Receive(size_t i) {
    const bool group = i == printers_.size();
    char buffer[65536];
    char control[256];
    sockaddr_in from = {};
    iovec io = {buffer, sizeof buffer};
    msghdr message = {};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(group ? group_ : printers_[i].socket, &message, 0);
    if (got <= 0) return;
    int ttl = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
    }
    const std::string bytes(buffer, static_cast<size_t>(got));
    char source[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, source, sizeof source);
    log_ << (group ? kGroup : printers_[i].address) << ' ' << source << ' '
         << ntohs(from.sin_port) << ' ' << ttl << ' ';
    for (unsigned char b : bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      log_ << hex;
    }
    log_ << std::endl;
    if (!group) {
      Handle(i, bytes, from);
    } else if (bytes.size() > 1 && bytes[1] == 1) {
      for (size_t p = 0; p < printers_.size(); ++p) Handle(p, bytes, from);
    }
  }

  void Handle(size_t p, const std::string& bytes, const sockaddr_in& from) {
    const Printer& printer = printers_[p];
    if (printer.mode == "silent" || bytes.size() < 12) return;
    const uint16_t xid = static_cast<uint16_t>(static_cast<uint8_t>(bytes[10]) << 8 |
                                               static_cast<uint8_t>(bytes[11]));
    if (bytes[1] == 1) {
      const std::string url =
          printer.url == "-" ? "service:printer:lpr://" + printer.address : printer.url;
      Send(p, ServiceReply(xid, url), from);
      if (printer.mode == "twice") Send(p, ServiceReply(xid, url), from);
      return;
    }
    if (bytes[1] != 6 || printer.mode == "noattributes") return;
    std::string reply = AttributeReply(printer.mode == "xidrange" ? 250 : xid, printer.attributes);
    if (printer.mode == "truncated") reply.resize(20 + printer.attributes.size() / 2);
    if (printer.mode == "late") {
      delayed_.push_back({p, std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(printer.delay_ms),
                          from, reply});
      return;
    }
    Send(p, reply, from);
  }

  void Send(size_t p, const std::string& bytes, const sockaddr_in& to) {
    sendto(printers_[p].socket, bytes.data(), bytes.size(), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

  std::vector<Printer> printers_;
  std::string dir_;
  std::ofstream log_;
  int group_ = -1;
  std::vector<Delayed> delayed_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: slp_responder CONFIG DIR\n");
    return 2;
  }
  std::ifstream config(argv[1]);
  std::vector<Printer> printers;
  std::string line;
  while (std::getline(config, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (fields.size() != 5) {
      std::fprintf(stderr, "%s: a line needs 5 tab-separated fields: %s\n", argv[1], line.c_str());
      return 2;
    }
    Printer p;
    p.address = fields[0];
    p.mode = fields[1];
    p.delay_ms = static_cast<unsigned>(std::strtoul(fields[2].c_str(), nullptr, 10));
    p.url = fields[3];
    p.attributes = fields[4];
    printers.push_back(p);
  }
  Responder responder(printers, argv[2]);
  if (!responder.Start()) {
    std::fprintf(stderr, "slp_responder: cannot bind its sockets\n");
    return 1;
  }
  responder.Run();
  return 0;
}
