/*
 * Reads typed, range-checked values out of a parsed JSON document and throws a ContentError naming
 * the file and field when one does not fit. A reader points at one node and carries the JSON
 * pointer to it. Lookups by key go through Member(), which notes the key as seen and returns a
 * reader for the value; the As... methods then check and convert it. After reading its fields, a
 * caller can use RejectUnknownFields() on the same reader to catch misspelt keys. Child readers
 * share the document, so they stay usable after their parent is gone.
 */
#include "engine/content/ContentReader.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include <fmt/format.h>

namespace eng {
namespace {

// Escapes a key for use in a JSON pointer, where '/' separates the steps: "a/b~c" becomes
// "a~1b~0c". Working in one pass keeps the '~' it adds from being escaped again.
std::string EscapeToken(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// A short picture of a value for messages: numbers and short texts as they are.
std::string Shown(const nlohmann::json& j) {
  // The replace handler swaps invalid UTF-8 for a substitute character; the default one would
  // throw while an error message is being built.
  std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // 57 characters and the three dots make 60. The cut counts bytes.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

const char* TypeName(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a text";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::binary: return "binary data";
    case nlohmann::json::value_t::discarded: return "nothing";
    // Covers the signed, unsigned and floating-point kinds, which a content author need not tell
    // apart.
    default: return "a number";
  }
}

std::string Expected(std::string_view what, const NumberRange& range) {
  // With a minimum of 0, exclusive, "expected a number" becomes "expected a number > 0". An
  // unlimited range adds nothing.
  return range.IsAny() ? std::string(what) : fmt::format("{} {}", what, range.Describe());
}

std::string CountProblem(std::size_t minCount, std::size_t maxCount, std::size_t got) {
  constexpr std::size_t kNoMax = std::numeric_limits<std::size_t>::max();
  // Tested first, so that a missing upper limit is never printed as a huge number.
  if (maxCount == kNoMax) return fmt::format("expected an array of at least {} elements (got {})", minCount, got);
  if (minCount == maxCount) return fmt::format("expected an array of {} elements (got {})", minCount, got);
  return fmt::format("expected an array of {} to {} elements (got {})", minCount, maxCount, got);
}

}  // namespace

bool NumberRange::Contains(double v) const {
  if (std::isnan(v)) return false;
  // An exclusive limit refuses the limit itself: with min 0 exclusive and max 1 inclusive, 0 fails
  // and 1 passes.
  if (minExclusive ? !(v > min) : !(v >= min)) return false;
  if (maxExclusive ? !(v < max) : !(v <= max)) return false;
  return true;
}

bool NumberRange::IsAny() const { return std::isinf(min) && min < 0 && std::isinf(max) && max > 0; }

std::string NumberRange::Describe() const {
  const bool hasMin = !(std::isinf(min) && min < 0);
  const bool hasMax = !(std::isinf(max) && max > 0);
  // Uses interval notation, where a round bracket leaves the limit out: above 0 and up to 1 reads
  // "in (0, 1]".
  if (hasMin && hasMax)
    return fmt::format("in {}{}, {}{}", minExclusive ? '(' : '[', min, max, maxExclusive ? ')' : ']');
  if (hasMin) return fmt::format("{} {}", minExclusive ? ">" : ">=", min);
  if (hasMax) return fmt::format("{} {}", maxExclusive ? "<" : "<=", max);
  return "";
}

ContentReader::ContentReader(std::shared_ptr<const nlohmann::json> root, std::string file)
    : root_(std::move(root)), node_(root_.get()), file_(std::move(file)) {}

// Makes a reader for a node inside the document. The node pointer is a plain one, so it is the
// shared root that keeps it valid.
ContentReader::ContentReader(std::shared_ptr<const nlohmann::json> root, const nlohmann::json* node,
                             std::string file, std::string pointer)
    : root_(std::move(root)), node_(node), file_(std::move(file)), pointer_(std::move(pointer)) {}

// Always throws. The checks in this class rely on that and go on without a return after calling
// it.
void ContentReader::Fail(std::string_view problem) const {
  throw ContentError(file_, pointer_, std::string(problem));
}

// Names a field below this node, which may not exist; that is how a missing field gets a pointer
// of its own.
void ContentReader::FailAt(std::string_view key, std::string_view problem) const {
  throw ContentError(file_, pointer_ + "/" + EscapeToken(key), std::string(problem));
}

void ContentReader::RequireObject() const {
  if (!node_->is_object()) Fail(fmt::format("expected an object (got {})", TypeName(*node_)));
}

// Does not mark the key as seen, so a field that is tested here but never read still counts as
// unknown. False for a node that is not an object.
bool ContentReader::Has(std::string_view key) const {
  return node_->is_object() && node_->find(key) != node_->end();
}

std::optional<ContentReader> ContentReader::Member(std::string_view key, bool required) const {
  RequireObject();
  const auto it = node_->find(key);
  if (it == node_->end()) {
    // FailAt() throws, so with required set the result always holds a reader and callers may
    // dereference it unchecked.
    if (required) FailAt(key, "missing required field");
    return std::nullopt;
  }
  // Recorded once per key, before the value is checked. This changes seen_ in a const method, so
  // one reader should not be shared between threads without a lock.
  if (std::find(seen_.begin(), seen_.end(), key) == seen_.end()) seen_.emplace_back(key);
  return ContentReader(root_, &*it, file_, pointer_ + "/" + EscapeToken(key));
}

double ContentReader::AsDouble(NumberRange range) const {
  if (!node_->is_number()) Fail(fmt::format("{} (got {})", Expected("expected a number", range), TypeName(*node_)));
  const double v = node_->get<double>();
  // Comes before the range test because an unlimited range would let infinity through.
  if (!std::isfinite(v)) Fail(fmt::format("{} (got {})", Expected("expected a finite number", range), Shown(*node_)));
  if (!range.Contains(v)) Fail(fmt::format("{} (got {})", Expected("expected a number", range), Shown(*node_)));
  return v;
}

float ContentReader::AsFloat(NumberRange range) const {
  const double v = AsDouble(range);
  // The range was checked on the double; 1e39 is a fine double but beyond the largest float, and
  // casting it would be undefined.
  if (std::fabs(v) > FLT_MAX) Fail(fmt::format("number too large (got {})", Shown(*node_)));
  return static_cast<float>(v);
}

int ContentReader::AsInt(NumberRange range) const {
  const auto problem = [&] { return Expected("expected an integer", range); };
  if (!node_->is_number()) Fail(fmt::format("{} (got {})", problem(), TypeName(*node_)));
  double v = 0;
  // Must come before the signed test, which is also true for unsigned numbers. Read as signed, a
  // value above the 64-bit signed maximum would come out wrong.
  if (node_->is_number_unsigned()) {
    const auto u = node_->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT_MAX)) Fail(fmt::format("{} (got {})", problem(), Shown(*node_)));
    v = static_cast<double>(u);
  } else if (node_->is_number_integer()) {
    const auto i = node_->get<std::int64_t>();
    if (i < INT_MIN || i > INT_MAX) Fail(fmt::format("{} (got {})", problem(), Shown(*node_)));
    v = static_cast<double>(i);
  } else {
    v = node_->get<double>();
    // A number written with a fraction or exponent is accepted if it is whole: 3.0 and 1e3 pass,
    // 3.5 does not. The limits are checked here so that the final cast to int is defined.
    if (!(v >= INT_MIN && v <= INT_MAX) || v != std::floor(v))
      Fail(fmt::format("{} (got {})", problem(), Shown(*node_)));
  }
  // Each int is exact as a double, so comparing in double loses nothing.
  if (!range.Contains(v)) Fail(fmt::format("{} (got {})", problem(), Shown(*node_)));
  return static_cast<int>(v);
}

bool ContentReader::AsBool() const {
  if (!node_->is_boolean()) Fail(fmt::format("expected true or false (got {})", TypeName(*node_)));
  return node_->get<bool>();
}

std::string ContentReader::AsString() const {
  if (!node_->is_string()) Fail(fmt::format("expected a text (got {})", TypeName(*node_)));
  return node_->get<std::string>();
}

std::string ContentReader::OneOfProblem(const std::vector<std::string_view>& allowed, std::string_view got) {
  std::string list;
  for (std::string_view a : allowed) {
    if (!list.empty()) list += ", ";
    list += fmt::format("\"{}\"", a);
  }
  // Lists the choices in the order given, and cuts the offending text at 60 bytes to keep the
  // message short.
  return fmt::format("expected one of {} (got \"{}\")", list, got.substr(0, 60));
}

std::string ContentReader::AsOneOf(std::initializer_list<std::string_view> allowed) const {
  std::string value = AsString();
  // The match is exact, so upper and lower case differ.
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end())
    Fail(OneOfProblem(std::vector<std::string_view>(allowed), value));
  return value;
}

std::string ContentReader::WithoutTag(std::string text) {
  if (!text.empty() && text.front() == '[') {
    // Drops a leading "[...] " tag, as the JSON library puts before its messages. Text without the
    // closing "] " is returned unchanged.
    const std::size_t close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

// Like the other Read() overloads, it assigns out after all checks have passed, so a throw leaves
// the old value in place.
void ContentReader::Read(std::string_view key, float& out, NumberRange range) const {
  out = Member(key, true)->AsFloat(range);
}
void ContentReader::Read(std::string_view key, double& out, NumberRange range) const {
  out = Member(key, true)->AsDouble(range);
}
void ContentReader::Read(std::string_view key, int& out, NumberRange range) const {
  out = Member(key, true)->AsInt(range);
}
void ContentReader::Read(std::string_view key, bool& out) const { out = Member(key, true)->AsBool(); }
void ContentReader::Read(std::string_view key, std::string& out) const { out = Member(key, true)->AsString(); }
void ContentReader::ReadOneOf(std::string_view key, std::string& out,
                              std::initializer_list<std::string_view> allowed) const {
  out = Member(key, true)->AsOneOf(allowed);
}

// A missing key leaves out as it was, so callers can set a default beforehand. A key that is
// present must be valid: a null or a wrong type throws and does not count as missing.
bool ContentReader::Optional(std::string_view key, float& out, NumberRange range) const {
  auto m = Member(key, false);
  if (m) out = m->AsFloat(range);
  return m.has_value();
}
bool ContentReader::Optional(std::string_view key, double& out, NumberRange range) const {
  auto m = Member(key, false);
  if (m) out = m->AsDouble(range);
  return m.has_value();
}
bool ContentReader::Optional(std::string_view key, int& out, NumberRange range) const {
  auto m = Member(key, false);
  if (m) out = m->AsInt(range);
  return m.has_value();
}
bool ContentReader::Optional(std::string_view key, bool& out) const {
  auto m = Member(key, false);
  if (m) out = m->AsBool();
  return m.has_value();
}
bool ContentReader::Optional(std::string_view key, std::string& out) const {
  auto m = Member(key, false);
  if (m) out = m->AsString();
  return m.has_value();
}
bool ContentReader::OptionalOneOf(std::string_view key, std::string& out,
                                  std::initializer_list<std::string_view> allowed) const {
  auto m = Member(key, false);
  if (m) out = m->AsOneOf(allowed);
  return m.has_value();
}

// The reader returned keeps its own list of seen keys. Calling RejectUnknownFields() on the parent
// does not look inside it, so nested objects need their own call.
ContentReader ContentReader::Object(std::string_view key) const {
  ContentReader m = *Member(key, true);
  m.RequireObject();
  return m;
}

std::optional<ContentReader> ContentReader::OptionalObject(std::string_view key) const {
  auto m = Member(key, false);
  // The error is raised on the child, so its pointer names the field and not this object.
  if (m) m->RequireObject();
  return m;
}

std::vector<ContentReader> ContentReader::Array(std::string_view key, std::size_t minCount,
                                                std::size_t maxCount) const {
  // Reuses the optional form for the type and count checks, leaving just the missing case to
  // handle here.
  auto items = OptionalArray(key, minCount, maxCount);
  if (!items) FailAt(key, "missing required field");
  return std::move(*items);
}

std::optional<std::vector<ContentReader>> ContentReader::OptionalArray(std::string_view key, std::size_t minCount,
                                                                       std::size_t maxCount) const {
  auto m = Member(key, false);
  // A missing array is not held against minCount; the count limits apply once the key is there.
  if (!m) return std::nullopt;
  if (!m->node_->is_array()) m->Fail(fmt::format("expected an array (got {})", TypeName(*m->node_)));
  const std::size_t count = m->node_->size();
  if (count < minCount || count > maxCount) m->Fail(CountProblem(minCount, maxCount, count));
  std::vector<ContentReader> out;
  out.reserve(count);
  // Elements are addressed by index from 0, so the third entry of "cars" carries "/cars/2" in its
  // errors.
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(ContentReader(root_, &(*m->node_)[i], file_, m->pointer_ + "/" + std::to_string(i)));
  return out;
}

void ContentReader::ReadList(std::string_view key, std::vector<float>& out, NumberRange range,
                             std::size_t minCount, std::size_t maxCount) const {
  // Filled on the side, so that a bad element halfway through leaves the caller's list untouched.
  std::vector<float> values;
  for (const ContentReader& e : Array(key, minCount, maxCount)) values.push_back(e.AsFloat(range));
  out = std::move(values);
}

bool ContentReader::OptionalList(std::string_view key, std::vector<float>& out, NumberRange range,
                                 std::size_t minCount, std::size_t maxCount) const {
  auto items = OptionalArray(key, minCount, maxCount);
  // The caller's list is kept when the key is missing, while an empty array that the limits allow
  // replaces it with an empty list.
  if (!items) return false;
  std::vector<float> values;
  for (const ContentReader& e : *items) values.push_back(e.AsFloat(range));
  out = std::move(values);
  return true;
}

// Call it last, on the reader that did the reading, since a key not yet looked up counts as
// unknown. If an object holds "mass" and "colour" and just "mass" was read, it fails at "/colour".
// It stops at the first such key and checks this level alone.
void ContentReader::RejectUnknownFields() const {
  RequireObject();
  for (const auto& [key, value] : node_->items())
    if (std::find(seen_.begin(), seen_.end(), key) == seen_.end()) FailAt(key, "unknown field");
}

}  // namespace eng
