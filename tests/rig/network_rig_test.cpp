// The network of the test namespace, as Windows programs under Wine see it:
// TCP and UDP multicast on loopback addresses only.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstring>

#include "private_network.h"

namespace {

// Starts Winsock for each test, but only inside the private network. The skip macro returns from
// SetUp before WSAStartup, so a skipped test leaves started_ false.
class Winsock : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    started_ = true;
  }
  void TearDown() override {
    // Only a successful WSAStartup is matched by WSACleanup; a skipped or failed SetUp leaves
    // started_ false.
    if (started_) WSACleanup();
  }
  // Builds an IPv4 address from dotted text and a port in host order; port 0 asks bind for any
  // free port.
  static sockaddr_in Address(const char* ip, unsigned short port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(ip);
    return a;
  }
  // True only when s becomes readable within five seconds. With one socket in the set, select
  // returns 1 when it is ready, 0 on timeout and SOCKET_ERROR on failure. Winsock ignores the
  // first argument.
  static bool WaitReadable(SOCKET s) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval timeout = {5, 0};
    return select(0, &set, nullptr, nullptr, &timeout) == 1;
  }

  bool started_ = false;
};

TEST_F(Winsock, TcpOverALoopbackAddress) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Port 0 lets the system choose; getsockname then reads the chosen port back into address, and
  // the client connects to it.
  sockaddr_in address = Address("127.0.0.2", 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  int length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SOCKET server = accept(listener, nullptr, nullptr);
  ASSERT_NE(server, INVALID_SOCKET);
  const char request[] = "@PJL INFO ID\r\n";
  // sizeof request counts the terminating NUL, so the NUL is sent too and received arrives as a C
  // string that EXPECT_STREQ can compare.
  ASSERT_EQ(send(client, request, sizeof request, 0), int(sizeof request));
  char received[64] = {};
  // Waiting first keeps recv from blocking forever when nothing arrives.
  ASSERT_TRUE(WaitReadable(server));
  EXPECT_EQ(recv(server, received, sizeof received, 0), int(sizeof request));
  EXPECT_STREQ(received, request);
  closesocket(server);
  closesocket(client);
  closesocket(listener);
}

TEST_F(Winsock, MulticastStaysOnLoopback) {
  SOCKET receiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  // Bound to any address with a system-chosen port; the datagram is later sent to that port.
  sockaddr_in any = Address("0.0.0.0", 0);
  ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  int length = sizeof any;
  getsockname(receiver, reinterpret_cast<sockaddr*>(&any), &length);
  ip_mreq membership = {};
  membership.imr_multiaddr.s_addr = inet_addr("239.255.255.253");
  membership.imr_interface.s_addr = inet_addr("127.0.0.1");
  ASSERT_EQ(setsockopt(receiver, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                       reinterpret_cast<const char*>(&membership), sizeof membership),
            0)
      << WSAGetLastError();

  SOCKET sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  // A TTL of 1 keeps the datagram from being forwarded past the first hop; the return value is not
  // checked.
  const int ttl = 1;
  setsockopt(sender, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl),
             sizeof ttl);
  // Converted back to host order because Address applies htons again.
  sockaddr_in group = Address("239.255.255.253", ntohs(any.sin_port));
  const char datagram[] = "rig";
  ASSERT_EQ(sendto(sender, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&group),
                   sizeof group),
            int(sizeof datagram))
      << WSAGetLastError();
  ASSERT_TRUE(WaitReadable(receiver));
  char received[16] = {};
  EXPECT_EQ(recv(receiver, received, sizeof received, 0), int(sizeof datagram));
  EXPECT_STREQ(received, datagram);
  closesocket(sender);
  closesocket(receiver);
}

}  // namespace
