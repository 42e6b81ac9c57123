/*
 * Gives each classic error number its standard text and turns any caught exception into a number
 * and a description for the error log; ReportFailure is what ErrorTrap calls when a body throws.
 */
#include "support/VqxError.h"

#include <new>

#include "support/clsLogFile.h"

namespace vqx {

std::string ClassicDescription(int number) {
  switch (number) {
    case err::kInvalidCall:
      return "Invalid procedure call or argument";
    case err::kOverflow:
      return "Overflow";
    case 7:
      return "Out of memory";
    case err::kSubscript:
      return "Subscript out of range";
    case err::kTypeMismatch:
      return "Type mismatch";
    case err::kInternal:
      return "Internal error";
    case 52:
      return "Bad file name or number";
    case err::kFileNotFound:
      return "File not found";
    case err::kBadFileLength:
      return "Bad record length";
    case err::kDiskFull:
      return "Disk full";
    case err::kInputPastEnd:
      return "Input past end of file";
    case err::kPermissionDenied:
      return "Permission denied";
    case err::kPathFileAccess:
      return "Path/File access error";
    case err::kPathNotFound:
      return "Path not found";
    case err::kInvalidProperty:
      return "Invalid property value";
    // Any number not listed, program-defined ones included, gets this generic text, so a VqxError
    // built from a number alone still has a description.
    default:
      return "Application-defined or object-defined error";
  }
}

VqxError::VqxError(int number, const std::string& description)
    : std::runtime_error(description), m_number(number), m_description(description) {}

VqxError::VqxError(int number) : VqxError(number, ClassicDescription(number)) {}

void ReportFailure(const std::exception& e, std::string_view procedure, std::string_view module) {
  int number = err::kInternal;
  std::string description;
  // VqxError is tested first so that its own number and text survive; std::bad_alloc maps to 7,
  // described here as out of memory, and std::out_of_range to the subscript error.
  if (const auto* v = dynamic_cast<const VqxError*>(&e)) {
    number = v->number();
    description = v->description();
  } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
    number = 7;
    description = ClassicDescription(7);
  } else if (dynamic_cast<const std::out_of_range*>(&e)) {
    number = err::kSubscript;
    description = ClassicDescription(err::kSubscript);
  } else {
    // Any other exception keeps the internal-error number set above and uses its what() text as
    // the description.
    description = e.what();
  }
  oError().SimpleError(number, description, std::string(procedure), std::string(module));
}

}  // namespace vqx
