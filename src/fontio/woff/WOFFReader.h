#pragma once

#include <QByteArray>

namespace qm {

// True when the bytes start with the WOFF 1.0 signature "wOFF".
bool IsWOFFData(const QByteArray& aData);

// The sfnt font a WOFF 1.0 file wraps, rebuilt in memory: its offset table,
// a table directory in the file's order and every table inflated (zlib) or
// copied, each padded to four bytes. Every offset, length and count is
// checked against the file before anything is read or allocated; a table
// whose inflated size differs from the one recorded, or a file that is not
// WOFF 1.0, raises FontException. Metadata and private data are left out.
QByteArray UnwrapWOFF(const QByteArray& aData);

}  // namespace qm
