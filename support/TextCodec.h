#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vqx {

// Names, files and dumps hold single-byte text in Windows-1252, so that files made on any
// system read the same everywhere. The windows and the command line work in Unicode.

// Windows-1252 bytes to Unicode. The five bytes that Windows-1252 leaves undefined map to the
// control characters of the same value, so every byte survives a round trip.
QString FromAnsi(std::string_view bytes);

// Unicode to Windows-1252 bytes; a character with no Windows-1252 byte becomes "?".
std::string ToAnsi(const QString& text);

}  // namespace vqx
