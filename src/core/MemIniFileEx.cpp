/*
 * Passes writes on to the in-memory INI file and reports changes through a handler, with a counter
 * that holds the reports back while update brackets are open.
 */
#include "core/MemIniFileEx.h"

namespace qm {

void TMemIniFileEx::DoChange() {
    if (fOnChange) fOnChange(this);
}

void TMemIniFileEx::BeginUpdate() {
    ++fUpdateCount;
}

void TMemIniFileEx::EndUpdate() {
    --fUpdateCount;
    if (fUpdateCount == 0) DoChange();
}

// Must match a BeginUpdate as EndUpdate does, but writes made inside the bracket stay unannounced.
void TMemIniFileEx::EndUpdateNoNotify() {
    --fUpdateCount;
}

void TMemIniFileEx::WriteString(const QString& aSection, const QString& aIdent,
                                const QString& aValue) {
    TMemIniFile::WriteString(aSection, aIdent, aValue);
    if (aSection != QLatin1String("temp") && fUpdateCount == 0) DoChange();
}

}  // namespace qm
