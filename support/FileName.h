#pragma once

#include <QByteArray>
#include <QString>

namespace vqx {

// A file name on this system is a string of bytes, and any bytes but '/' and NUL make one; only
// most of them are UTF-8. Qt decodes names as UTF-8 and turns every byte that is none into
// U+FFFD, so two different names can become one and an existing file cannot be opened again.
// These two functions map names without loss: valid UTF-8 decodes as Qt decodes it (a name
// typed or chosen in a dialog is the same string either way), and each byte of a sequence that
// is no UTF-8 becomes the lone surrogate U+DC80 + (byte - 0x80), which no decoded text holds.
QString NameFromBytes(const QByteArray& bytes);
// The bytes of a name for the system's calls. A lone surrogate outside U+DC80..U+DCFF, which no
// name read from the system holds, becomes U+FFFD as Qt makes it.
QByteArray NameBytes(const QString& name);

// A name as a message or the error log shows it: a byte that is no UTF-8, and a control
// character (C0, DEL and C1, U+0085 among them), as \xNN, and the line and paragraph
// separators U+2028 and U+2029 as \u2028 and \u2029, so that the text stays one readable line.
QString DisplayName(const QString& name);

}  // namespace vqx
