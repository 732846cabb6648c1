#pragma once
// roomd's routes as one function from a whole request to a whole answer: cpp-httplib's
// server parses the request, routes it and writes the answer into memory, while the sockets
// stay with HttpFront (which frames requests and owns every connection).
#include <string>

#include <httplib.h>

#include "apps/roomd/HttpFront.h"

namespace roomd {

class Router : public httplib::Server {
 public:
  // Runs one request (as RequestFramer normalised it). `close` in: the connection ends after
  // this answer (which then says so); out: also set when the client asked for that.
  std::string Handle(const std::string& request, const PeerAddress& peer, bool& close);
};

}  // namespace roomd
