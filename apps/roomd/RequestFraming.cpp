/*
 * Cuts a stream of bytes into single HTTP requests and rebuilds each with one Content-Length, so
 * the reader behind it sees plain and chunked bodies alike. Feed adds bytes and Step carries on
 * where it stopped: skip blank lines, find the end of the head, check it in ParseHead, then
 * collect the body by length or through StepChunked. A finished request waits in ready_ until
 * TakeRequest, which starts on the next one from the bytes left in buffer_. After a failure
 * further input is ignored.
 */
#include "apps/roomd/RequestFraming.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace roomd {
namespace {

// Bounds a chunk's size line, extensions included, so buffer_ cannot grow while the line break is
// awaited.
constexpr std::size_t kMaxChunkLine = 1024;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A header name's characters (RFC 9110 "token").
bool IsTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RequestFramer::State RequestFramer::Fail(int status, std::string message) {
  state_ = State::Failed;
  errorStatus_ = status;
  errorMessage_ = std::move(message);
  buffer_.clear();
  return state_;
}

RequestFramer::State RequestFramer::Feed(const char* data, std::size_t size) {
  if (state_ == State::Failed) return state_;
  buffer_.append(data, size);
  if (state_ == State::Complete) return state_;  // the next request waits for TakeRequest
  return Step();
}

std::string RequestFramer::TakeRequest() {
  if (state_ != State::Complete) return {};
  std::string out = std::move(ready_);
  ready_.clear();
  // Set before Step, which may find a whole request in the buffer and make the state Complete
  // again, or Failed.
  state_ = State::NeedMore;
  Step();  // what followed may already be the next request
  return out;
}

RequestFramer::State RequestFramer::Step() {
  if (!inBody_) {
    // Blank lines between requests are allowed and skipped.
    if (!started_) {
      std::size_t skip = 0;
      while (skip < buffer_.size() && (buffer_[skip] == '\n' || (buffer_[skip] == '\r' && skip + 1 < buffer_.size() &&
                                                                  buffer_[skip + 1] == '\n')))
        skip += buffer_[skip] == '\r' ? 2 : 1;
      buffer_.erase(0, skip);
      if (skip > 0) scanned_ = 0;
      // A single CR may be the first half of a blank line, so the decision waits for the next
      // byte.
      if (buffer_.empty() || (buffer_.size() == 1 && buffer_[0] == '\r')) return state_ = State::NeedMore;
      started_ = true;
    }
    // The search backs up 3 bytes because the terminator may be split between two feeds. If 100
    // bytes ended in CR LF CR, it resumes at 97 and finds the match once the LF arrives, without
    // reading the whole head again.
    const std::size_t from = scanned_ >= 3 ? scanned_ - 3 : 0;
    const std::size_t end = buffer_.find("\r\n\r\n", from);
    if (end == std::string::npos) {
      scanned_ = buffer_.size();
      if (buffer_.size() > limits_.maxHeadBytes) return Fail(431, "the request head is too large");
      return state_ = State::NeedMore;
    }
    // A head that arrives in one piece never meets the check above, so the limit is applied here
    // too, counting the blank line.
    if (end + 4 > limits_.maxHeadBytes) return Fail(431, "the request head is too large");
    if (ParseHead(end) == State::Failed) return state_;
    buffer_.erase(0, end + 4);
    scanned_ = 0;
    inBody_ = true;
  }

  if (chunked_) {
    if (StepChunked() != State::Complete) return state_;
  } else {
    // Bytes beyond the body stay in buffer_ for the next request. Without a length remaining_ is 0
    // and the request is complete at once.
    const std::size_t take = std::min(remaining_, buffer_.size());
    body_.append(buffer_, 0, take);
    buffer_.erase(0, take);
    remaining_ -= take;
    if (remaining_ > 0) return state_ = State::NeedMore;
  }

  // ParseHead left the framing headers out of head_, so this is the only length: chunks of 3 and 2
  // bytes give "Content-Length: 5", and a request without a body gets 0.
  ready_ = std::move(head_);
  ready_ += "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n";
  ready_ += body_;
  head_.clear();
  body_.clear();
  inBody_ = chunked_ = expectContinue_ = started_ = false;
  remaining_ = trailerBytes_ = 0;
  chunk_ = Chunk::Size;
  return state_ = State::Complete;
}

RequestFramer::State RequestFramer::ParseHead(std::size_t headEnd) {
  const std::string_view head(buffer_.data(), headEnd);
  bool haveLength = false, haveChunked = false;
  std::size_t length = 0;
  std::size_t at = 0;
  bool first = true;
  head_.clear();
  while (at <= head.size()) {
    std::size_t eol = head.find("\r\n", at);
    // The last line has no line break, since headEnd lies before it.
    if (eol == std::string_view::npos) eol = head.size();
    const std::string_view line = head.substr(at, eol - at);
    at = eol + 2;
    // A lone CR or LF, or a NUL, inside a line would be read differently by different readers.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
      return Fail(400, "malformed request line or header");
    if (first) {
      if (line.empty()) return Fail(400, "malformed request line");
      head_.append(line);
      head_ += "\r\n";
      first = false;
      continue;
    }
    // The line cannot be empty here, because the head ends at the first blank line.
    if (line.front() == ' ' || line.front() == '\t') return Fail(400, "folded header lines are not accepted");
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Fail(400, "malformed header line");
    const std::string_view name = line.substr(0, colon);
    // A space is not a token character, so "Content-Length : 5" is refused instead of passing as
    // some other header.
    for (char c : name)
      if (!IsTokenChar(static_cast<unsigned char>(c))) return Fail(400, "malformed header name");
    const std::string lname = Lower(name);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (lname == "content-length") {
      // Signs, blanks and lists fail the digit test, and 18 digits fit in 64 bits, so the sum
      // below cannot overflow there.
      if (value.empty() || value.size() > 18 ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Fail(400, "malformed Content-Length");
      std::size_t v = 0;
      for (char c : value) v = v * 10 + static_cast<std::size_t>(c - '0');
      // Repeats are compared as numbers: 5 and 05 agree, 5 and 6 are refused.
      if (haveLength && v != length) return Fail(400, "conflicting Content-Length headers");
      haveLength = true;
      length = v;
    } else if (lname == "transfer-encoding") {
      // A second Transfer-Encoding header is refused as well, even if both say chunked.
      if (haveChunked || Lower(value) != "chunked") return Fail(400, "only the chunked transfer coding is accepted");
      haveChunked = true;
    } else if (lname == "expect") {
      expectContinue_ = Lower(value) == "100-continue";
    } else {
      head_.append(line);
      head_ += "\r\n";
    }
  }
  // With both present, two readers could disagree on where the body ends.
  if (haveLength && haveChunked) return Fail(400, "Content-Length and Transfer-Encoding together");
  if (length > limits_.maxBodyBytes) return Fail(413, "the request body is too large");
  chunked_ = haveChunked;
  remaining_ = length;
  chunk_ = Chunk::Size;
  // Still the state from before the call; Step only tests it for Failed.
  return state_;
}

// Works through the chunks until bytes run out or the trailer ends. Complete is returned without
// being stored in state_, since Step still has to assemble the request.
RequestFramer::State RequestFramer::StepChunked() {
  while (true) {
    switch (chunk_) {
      case Chunk::Size: {
        const std::size_t eol = buffer_.find("\r\n");
        if (eol == std::string::npos) {
          if (buffer_.size() > kMaxChunkLine) return Fail(400, "malformed chunk size");
          return state_ = State::NeedMore;
        }
        if (eol > kMaxChunkLine) return Fail(400, "malformed chunk size");
        std::size_t i = 0, size = 0;
        for (; i < eol; ++i) {
          const int d = HexDigit(buffer_[i]);
          if (d < 0) break;
          // Tested before each multiplication, so size stops growing soon after it passes the
          // limit, however many digits follow. "1a" gives 1, then 1 * 16 + 10 = 26.
          if (size > limits_.maxBodyBytes) return Fail(413, "the request body is too large");
          size = size * 16 + static_cast<std::size_t>(d);
        }
        if (i == 0) return Fail(400, "malformed chunk size");
        std::size_t j = i;
        while (j < eol && (buffer_[j] == ' ' || buffer_[j] == '\t')) ++j;
        if (j < eol && buffer_[j] != ';') return Fail(400, "malformed chunk size");
        for (std::size_t k = j; k < eol; ++k)  // extensions are ignored, but never hold a line break
          if (buffer_[k] == '\r' || buffer_[k] == '\n' || buffer_[k] == '\0') return Fail(400, "malformed chunk size");
        // The second test covers all chunks together, so many small ones cannot exceed the limit
        // either.
        if (size > limits_.maxBodyBytes || body_.size() + size > limits_.maxBodyBytes)
          return Fail(413, "the request body is too large");
        buffer_.erase(0, eol + 2);
        if (size == 0) {
          chunk_ = Chunk::Trailer;
        } else {
          remaining_ = size;
          chunk_ = Chunk::Data;
        }
        break;
      }
      case Chunk::Data: {
        const std::size_t take = std::min(remaining_, buffer_.size());
        body_.append(buffer_, 0, take);
        buffer_.erase(0, take);
        remaining_ -= take;
        if (remaining_ > 0) return state_ = State::NeedMore;
        chunk_ = Chunk::DataEnd;
        break;
      }
      case Chunk::DataEnd:
        // Both bytes of the line break must be there before they can be compared.
        if (buffer_.size() < 2) return state_ = State::NeedMore;
        if (buffer_.compare(0, 2, "\r\n") != 0) return Fail(400, "malformed chunk");
        buffer_.erase(0, 2);
        chunk_ = Chunk::Size;
        break;
      case Chunk::Trailer: {
        const std::size_t eol = buffer_.find("\r\n");
        if (eol == std::string::npos) {
          // Trailer lines share one budget of maxHeadBytes, and the unfinished line counts towards
          // it.
          if (trailerBytes_ + buffer_.size() > limits_.maxHeadBytes) return Fail(431, "the request trailer is too large");
          return state_ = State::NeedMore;
        }
        buffer_.erase(0, eol + 2);
        if (eol == 0) return State::Complete;  // trailer fields are read past and dropped
        trailerBytes_ += eol + 2;
        if (trailerBytes_ > limits_.maxHeadBytes) return Fail(431, "the request trailer is too large");
        break;
      }
    }
  }
}

}  // namespace roomd
