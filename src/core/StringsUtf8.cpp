/*
 * Saves and loads string lists as UTF-8 by setting options on the caller's list first, so those
 * settings outlast the call.
 */
#include "core/StringsUtf8.h"

#include "rtl/StringList.h"

namespace qm {

void SaveStringsToFileUTF8(TStringList& aList, const QString& aFileName) {
    aList.SetWriteBOM(false);
    aList.SetTrailingLineBreak(false);
    aList.SaveToFile(aFileName, TTextEncoding::UTF8);
}

void LoadStringsFromFileUTF8(TStringList& aList, const QString& aFileName) {
    aList.SetDefaultEncoding(TTextEncoding::UTF8);
    aList.LoadFromFile(aFileName);
}

}  // namespace qm
