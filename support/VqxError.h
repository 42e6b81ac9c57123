#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vqx {

// The classic run-time error numbers, kept where their meaning fits so that log entries
// read the same as they always have.
namespace err {
inline constexpr int kInvalidCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kSubscript = 9;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kInternal = 51;
inline constexpr int kBadFileLength = 59;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kFileNotFound = 53;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kInvalidProperty = 380;
}  // namespace err

// The standard description of a classic error number ("Overflow", "File not found", ...).
std::string ClassicDescription(int number);

// The one exception type of the program: a classic error number and a description.
class VqxError : public std::runtime_error {
 public:
  VqxError(int number, const std::string& description);
  explicit VqxError(int number);

  int number() const { return m_number; }
  const std::string& description() const { return m_description; }

 private:
  int m_number;
  std::string m_description;
};

// Reports a caught failure to the error log under the given procedure and module names.
void ReportFailure(const std::exception& e, std::string_view procedure, std::string_view module);

// Runs a handler body under the error trap: a failure is written to the error log under
// `procedure` and `module`, and the body simply ends. Returns false when the body failed.
template <typename Body>
bool ErrorTrap(std::string_view procedure, std::string_view module, Body&& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    ReportFailure(e, procedure, module);
    return false;
  }
}

}  // namespace vqx
