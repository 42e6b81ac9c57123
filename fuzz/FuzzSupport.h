#pragma once

#include <QString>

#include <string_view>

namespace vqxfuzz {

// Ends the run so that libFuzzer records the input as a crash, naming the property that broke.
[[noreturn]] void Broken(const char* property, const char* file, int line);

// Makes this process's private folder, which also takes the error log: a long run must not fill
// the user's log, and parallel runs must not share files.
void Prepare();

// Puts `bytes` in the file `name` of the private folder and returns its path.
QString WriteInput(const QString& name, std::string_view bytes);

// Every failed read is logged; over millions of inputs the log would grow to gigabytes.
void TrimLogNowAndThen();

}  // namespace vqxfuzz

#define FUZZ_REQUIRE(condition) \
  ((condition) ? void(0) : ::vqxfuzz::Broken(#condition, __FILE__, __LINE__))
