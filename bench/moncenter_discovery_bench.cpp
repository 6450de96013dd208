// The center's discovery on a network of 250 fake printers, in the tests'
// private network namespace: the time from the service request to the last
// row named, the rows found and named in one round, and the datagrams lost
// on the way. The attribute phase ends as soon as every printer has
// answered, so the time to the last row is the whole run less the one quiet
// detection timeout that ends the service phase.
//
//   moncenter_discovery_bench [PRINTERS] [ROUNDS]
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "slp_discovery.h"
#include "slp_network.h"

int main(int argc, char** argv) {
  const char* flag = std::getenv("PACKAGE_PRIVATE_NETWORK");
  if (flag == nullptr || flag[0] != '1') {
    std::fprintf(stderr, "run me inside the private network namespace (see README)\n");
    return 2;
  }
  const size_t printers = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 250;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::vector<slp_test::Agent> agents;
  for (size_t i = 0; i < printers; ++i) {
    slp_test::Agent a;
    a.address = "127.0." + std::to_string(10 + i / 250) + "." + std::to_string(i % 250 + 1);
    agents.push_back(a);
  }
  center::DiscoveryOptions options;
  options.detection_timeout_ms = 1000;
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    slp_test::Agents network(agents);
    if (!network.started()) {
      std::fprintf(stderr, "the fake printers did not start\n");
      return 1;
    }
    std::vector<center::PrinterEntry> rows;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    center::DiscoverPrinters(options, &rows, 0);
    QueryPerformanceCounter(&end);
    const double ms = 1000.0 * double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart) -
                      options.detection_timeout_ms;
    size_t named = 0;
    for (const auto& row : rows) named += row.name == "tintora 7110DN";
    size_t requests = 0;
    for (const auto& d : network.Received()) requests += d.bytes.size() > 1 && d.bytes[1] == 6;
    std::printf("round %d: %zu printers, %zu rows, %zu named, %.1f ms to the last row; "
                "lost: %zu service replies, %zu attribute requests, %zu attribute replies\n",
                round + 1, printers, rows.size(), named, ms, printers - rows.size(),
                rows.size() - requests, requests - named);
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  std::printf("median time from the service request to the last row named: %.1f ms "
              "(%zu printers, %d rounds)\n",
              times[times.size() / 2], printers, rounds);
  return 0;
}
