/*
 * Writes and reads the request a later start sends the running editor. HandOverRequestBytes checks
 * each name and the limits, then joins the greeting, the count line and the NUL-ended names.
 * ReadHandOverRequest checks the same things in the order the bytes arrive. It returns Incomplete
 * while a valid beginning may still grow, so it can be called again on the whole buffer after each
 * read.
 */
#include "support/HandOverRequest.h"

#include <utility>

namespace vqx {

namespace {

constexpr std::string_view kGreeting = "VQX-EDITOR OPEN 2\n";
// Counts decimal digits recursively; the 65536 of kMostHandOverBytes gives 5.
constexpr std::size_t digitsOf(std::size_t n) {
  return n < 10 ? 1 : 1 + digitsOf(n / 10);
}
// The digits of the largest count the limit allows.
constexpr std::size_t kCountDigits = digitsOf(kMostHandOverBytes);

HandOverRequest refused(std::string why) {
  HandOverRequest request;
  request.state = HandOverRequest::State::Refused;
  request.refusal = std::move(why);
  return request;
}

bool absolute(std::string_view name) {
#ifdef _WIN32
  // On a drive ("C:/...") or a share ("//server/..."), with either separator.
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (name.size() >= 3 && name[1] == ':' && separator(name[2])) return true;
  return name.size() >= 2 && separator(name[0]) && separator(name[1]);
#else
  return name.front() == '/';
#endif
}

// Why `name` cannot travel, or nothing.
const char* badName(std::string_view name) {
  if (name.empty()) return "an empty name";
  // The empty check must come first: outside Windows, absolute reads name.front(), which is
  // undefined on an empty view.
  if (!absolute(name)) return "a name that is not absolute";
  if (name.find('\0') != std::string_view::npos) return "a name holding a NUL";
  return nullptr;
}

}  // namespace

std::string HandOverRequestBytes(const std::vector<std::string>& files, std::string* why) {
  const auto refuse = [&](std::string text) {
    if (why) *why = std::move(text);
    return std::string();
  };
  if (files.size() > kMostHandOverFiles) {
    return refuse(std::to_string(files.size()) + " files, and the editor takes at most " +
                  std::to_string(kMostHandOverFiles) + " at once");
  }
  std::string names;
  for (const std::string& file : files) {
    if (const char* bad = badName(file)) return refuse(bad);
    // Each name counts with its NUL, and the total stays within the largest count the reader
    // accepts.
    if (names.size() + file.size() + 1 > kMostHandOverBytes) {
      return refuse("names longer together than the " + std::to_string(kMostHandOverBytes) +
                    " bytes the editor takes at once");
    }
    names += file;
    names += '\0';
  }
  // For {"/a"} this gives the greeting, "3\n" and "/a\0". An empty list gives a count of 0 and
  // reads back as Complete with no files.
  return std::string(kGreeting) + std::to_string(names.size()) + '\n' + names;
}

HandOverRequest ReadHandOverRequest(std::string_view bytes) {
  if (bytes.size() < kGreeting.size()) {
    // A beginning of the greeting, the empty input included, is Incomplete rather than Refused.
    if (kGreeting.starts_with(bytes)) return {};
    return refused("not a request of this editor");
  }
  if (!bytes.starts_with(kGreeting)) return refused("not a request of this editor");
  std::string_view rest = bytes.substr(kGreeting.size());

  std::size_t digits = 0;
  std::size_t count = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    // A sixth digit is refused before it is added, so count cannot overflow; five digits over the
    // limit, such as 99999, are caught below.
    if (digits == kCountDigits) return refused("a byte count of too many digits");
    count = count * 10 + static_cast<std::size_t>(rest[digits] - '0');
    ++digits;
  }
  // Only digits so far, or nothing after the greeting: the newline may still come.
  if (digits == rest.size()) return {};
  if (digits == 0 || rest[digits] != '\n') return refused("no byte count");
  // One way to write each count, so that one list has one request.
  if (digits > 1 && rest.front() == '0') return refused("a byte count with a leading zero");
  if (count > kMostHandOverBytes) {
    return refused("more than the " + std::to_string(kMostHandOverBytes) +
                   " bytes the editor takes at once");
  }
  const std::string_view names = rest.substr(digits + 1);
  // Fewer name bytes than counted means the request is not yet whole.
  if (names.size() < count) return {};
  if (names.size() > count) return refused("bytes after the request");

  HandOverRequest request;
  std::string_view left = names;
  while (!left.empty()) {
    const std::size_t end = left.find('\0');
    if (end == std::string_view::npos) return refused("a name without its end");
    const std::string_view name = left.substr(0, end);
    if (const char* bad = badName(name)) return refused(bad);
    // The limit is checked before a name is added, so a 257th name refuses the request.
    if (request.files.size() == kMostHandOverFiles) {
      return refused("more than the " + std::to_string(kMostHandOverFiles) +
                     " files the editor takes at once");
    }
    request.files.emplace_back(name);
    left.remove_prefix(end + 1);
  }
  request.state = HandOverRequest::State::Complete;
  return request;
}

}  // namespace vqx
