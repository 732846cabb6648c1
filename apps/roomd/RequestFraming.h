#pragma once
// Finds where each HTTP/1.1 request on a connection ends, as its bytes arrive, before any
// worker sees it: the request head (up to its blank line) and a body of Content-Length bytes
// or in chunks. A complete request is handed on normalised: chunks decoded and joined, the
// head's Transfer-Encoding, Content-Length and Expect lines replaced by one Content-Length.
// Anything ambiguous (both lengths, two different lengths, folded header lines, a transfer
// coding other than chunked) is refused, so what this framer reads is what the router reads.
#include <cstddef>
#include <string>

namespace roomd {

class RequestFramer {
 public:
  struct Limits {
    std::size_t maxHeadBytes = 16 * 1024;
    std::size_t maxBodyBytes = 64 * 1024;
  };
  enum class State { NeedMore, Complete, Failed };

  RequestFramer() = default;
  explicit RequestFramer(Limits limits) : limits_(limits) {}

  // Takes the next bytes from the connection and frames as far as they go.
  State Feed(const char* data, std::size_t size);
  State Current() const { return state_; }
  // Some byte of a request (not blank lines between requests) has arrived.
  bool Started() const { return started_; }
  // The head asked for "100 Continue" before it sends its body, and the body is not all here.
  bool WantsContinue() const { return state_ == State::NeedMore && expectContinue_ && inBody_; }
  void ContinueSent() { expectContinue_ = false; }

  // Complete: the normalised request; framing goes on with the bytes that followed it.
  std::string TakeRequest();
  // Failed: the status to answer (400, 413, 431) and a short reason of our own.
  int ErrorStatus() const { return errorStatus_; }
  const std::string& ErrorMessage() const { return errorMessage_; }

 private:
  enum class Chunk { Size, Data, DataEnd, Trailer };
  State Fail(int status, std::string message);
  State Step();
  State ParseHead(std::size_t headEnd);
  State StepChunked();

  Limits limits_;
  State state_ = State::NeedMore;
  std::string buffer_;   // received and not yet framed
  std::size_t scanned_ = 0;  // how far the head's end has been looked for
  bool started_ = false;
  bool inBody_ = false;
  bool chunked_ = false;
  bool expectContinue_ = false;
  std::size_t remaining_ = 0;  // body bytes (or bytes of the current chunk) still to come
  Chunk chunk_ = Chunk::Size;
  std::size_t trailerBytes_ = 0;
  std::string head_;  // normalised head without its blank line
  std::string body_;
  std::string ready_;
  int errorStatus_ = 0;
  std::string errorMessage_;
};

}  // namespace roomd
