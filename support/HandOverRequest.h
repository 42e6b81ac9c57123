#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vqx {

// What a later start sends the running editor: a greeting line, the byte count of the names as
// a decimal line, then the names, each absolute and ended by a NUL (the one byte no name holds).
//
//   VQX-EDITOR OPEN 2\n
//   21\n
//   /music/song.vqx\0/a.vqe\0
//
// The count lets the editor refuse a request too large before reading it, and know where it
// ends without the sender closing its side: the sender still has to confirm once the editor
// has said it is there. A request is a few names a desktop passes on a double-click or a
// drop; the limits keep what a caller can make the editor hold small.
inline constexpr std::size_t kMostHandOverFiles = 256;
inline constexpr std::size_t kMostHandOverBytes = 64 * 1024;

// After the request the two sides say, in turn: READY (the editor is there and has the whole
// request), GO (the later start still waits: the editor is to open them), TAKEN (it will; only
// now are they the editor's and no longer the later start's) and, once they are open, OK. An
// editor that was stopped and wakes up after the later start gave up finds no GO and opens
// nothing. So a file opens in one editor: never in none, and in two only when the editor stops
// in the instant between its READY and reading the GO, and wakes after the start gave up.
inline constexpr std::string_view kHandOverReady = "READY\n";
inline constexpr std::string_view kHandOverGo = "GO\n";
inline constexpr std::string_view kHandOverTaken = "TAKEN\n";
inline constexpr std::string_view kHandOverDone = "OK\n";
// A caller has this long from its connection to its GO; a later start sends its request as it
// connects and its GO as soon as READY comes.
inline constexpr int kHandOverPatienceMs = 3000;
// A later start that waited its time for READY still waits this long for TAKEN after its GO.
inline constexpr auto kHandOverTakenGrace = std::chrono::milliseconds(1000);

// The request for `files`; empty (which no request is) when they cannot travel: too many,
// too long together, or a name that is not absolute. `why` then says which.
std::string HandOverRequestBytes(const std::vector<std::string>& files, std::string* why = nullptr);

struct HandOverRequest {
  enum class State {
    Incomplete,  // a beginning of a request; more bytes may make it whole
    Complete,    // exactly one request, nothing after it
    Refused      // no request, whatever follows
  };
  State state = State::Incomplete;
  std::vector<std::string> files;  // when Complete
  std::string refusal;             // when Refused
};

// Reads what a caller has sent so far. Only bytes that HandOverRequestBytes makes for some list
// are Complete, and they give that list back. A greeting or count gone wrong, a count over the
// limit and bytes past the count are Refused as soon as they arrive, the names once they are
// all there; until then a read looks at the two first lines only, so reading again after each
// piece that comes in costs little.
HandOverRequest ReadHandOverRequest(std::string_view bytes);

}  // namespace vqx
