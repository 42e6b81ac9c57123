#pragma once

#include <QString>

#include <string_view>

#include "core/PatchRecord.h"

namespace vqxfuzz {

// The editor's memory: the patch library and the mapping table.
struct Memory {
  vqx::PatchLibraryTable library;
  vqx::MappingTableTable mapping;
  bool operator==(const Memory&) const = default;
};

// The defaults with every patch named as no file or dump can name it, so that a refused read
// that still wrote a patch cannot go unnoticed.
const Memory& Untouched();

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
