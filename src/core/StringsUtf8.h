#pragma once

#include <QString>

namespace qm {

class TStringList;

// Writes the lines as UTF-8 without a byte-order mark and without a line break
// after the last line (both options of the list are switched off for good).
// Raises EFCreateError when the file cannot be written.
void SaveStringsToFileUTF8(TStringList& aList, const QString& aFileName);
// Reads the file as UTF-8 (the list's default encoding becomes UTF-8); a
// byte-order mark in the file still selects its own encoding. Raises EFOpenError
// when the file cannot be opened.
void LoadStringsFromFileUTF8(TStringList& aList, const QString& aFileName);

}  // namespace qm
