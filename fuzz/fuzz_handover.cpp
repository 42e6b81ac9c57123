// What a later start sends the running editor over its socket: any bytes, from anything that
// can connect, read as ReadHandOverRequest reads them each time a piece comes in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "support/HandOverRequest.h"

using namespace vqx;
using State = HandOverRequest::State;

namespace {

// The greeting, the longest count and its line end: what a request holds besides its names.
constexpr std::size_t kMostFraming = 32;
// Beginnings looked at per input: every one would make a long input quadratic.
constexpr std::size_t kCuts = 48;

bool Travels(std::string_view name) {
  return !name.empty() && name.front() == '/' && name.find('\0') == std::string_view::npos;
}

// The editor reads again after every piece: it must wait while a request may still come
// whole, never take a beginning of one, and never take back a refusal.
void CheckBeginnings(std::string_view bytes, State whole) {
  State before = State::Incomplete;
  const std::size_t step = std::max<std::size_t>(1, bytes.size() / kCuts);
  for (std::size_t cut = 0; cut < bytes.size(); cut += step) {
    const State now = ReadHandOverRequest(bytes.substr(0, cut)).state;
    if (before == State::Refused) FUZZ_REQUIRE(now == State::Refused);
    if (whole != State::Refused) FUZZ_REQUIRE(now == State::Incomplete);
    before = now;
  }
  if (before == State::Refused) FUZZ_REQUIRE(whole == State::Refused);
}

// The same bytes as names, one a line: the writer refuses exactly what the editor would not
// take, and the editor reads what it writes as the very names.
void CheckWriter(std::string_view bytes) {
  std::vector<std::string> names;
  std::size_t total = 0;
  bool travel = true;
  for (std::string_view left = bytes; !left.empty();) {
    const std::size_t end = std::min(left.find('\n'), left.size());
    names.emplace_back(left.substr(0, end));
    total += end + 1;
    travel = travel && Travels(names.back());
    left.remove_prefix(std::min(end + 1, left.size()));
  }
  travel = travel && names.size() <= kMostHandOverFiles && total <= kMostHandOverBytes;
  std::string why;
  const std::string request = HandOverRequestBytes(names, &why);
  FUZZ_REQUIRE(request.empty() == !travel);
  FUZZ_REQUIRE(request.empty() == !why.empty());
  if (request.empty()) return;
  const HandOverRequest read = ReadHandOverRequest(request);
  FUZZ_REQUIRE(read.state == State::Complete);
  FUZZ_REQUIRE(read.files == names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const HandOverRequest request = ReadHandOverRequest(bytes);
  switch (request.state) {
    case State::Complete: {
      FUZZ_REQUIRE(request.refusal.empty());
      FUZZ_REQUIRE(request.files.size() <= kMostHandOverFiles);
      FUZZ_REQUIRE(std::all_of(request.files.begin(), request.files.end(),
                               [](const std::string& name) { return Travels(name); }));
      // One list, one request: what is taken is exactly what a later start would send for it.
      std::string why;
      FUZZ_REQUIRE(HandOverRequestBytes(request.files, &why) == bytes);
      // And nothing may follow it.
      FUZZ_REQUIRE(ReadHandOverRequest(std::string(bytes) + '/').state == State::Refused);
      break;
    }
    case State::Refused:
      FUZZ_REQUIRE(!request.refusal.empty());
      FUZZ_REQUIRE(request.files.empty());
      FUZZ_REQUIRE(ReadHandOverRequest(std::string(bytes) + std::string(1, '\0')).state ==
                   State::Refused);
      break;
    case State::Incomplete:
      // What the editor holds for a caller while it waits stays within the limit.
      FUZZ_REQUIRE(size <= kMostFraming + kMostHandOverBytes);
      FUZZ_REQUIRE(request.files.empty() && request.refusal.empty());
      break;
  }
  CheckBeginnings(bytes, request.state);
  CheckWriter(bytes);
  return 0;
}
