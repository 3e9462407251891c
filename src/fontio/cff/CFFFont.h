#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/ObjectEx.h"
#include "fontio/cff/CFFFontEntry.h"
#include "fontio/cff/CFFIndex.h"
#include "rtl/ObjectList.h"

namespace qm {

// A whole CFF (version 1) table: its fonts, strings and global subroutines.
// Reading keeps the first font only; writing takes exactly one.
class TCFFFont : public TObjectEx {
public:
    TCFFFont();
    ~TCFFFont() override;

    int32_t UnitsPerEm() const { return fUnitsPerEm; }
    void SetUnitsPerEm(int32_t aValue) { fUnitsPerEm = aValue; }

    TCFFFontEntry* AddEntry();
    TCFFFontEntry* GetItem(qsizetype aIndex) const { return fFonts.Items(aIndex); }
    qsizetype GetCount() const { return fFonts.Count(); }
    void Clear();

    const TCFFSubroutines& GlobalSubrs() const { return fSubrsGlobal; }

    // The string ID of a text: its standard ID, else 391 + its place in the
    // String INDEX, where a new text is added.
    int32_t SetStringBySID(const QString& aText);
    // The standard string, the String INDEX entry, or empty for an ID that
    // names neither.
    QString GetStringBySID(int32_t aSID) const;

    // Raises "Invalid CFF header", the count text, or FontException for
    // structures that do not fit in the table. A font whose Name INDEX is
    // empty is refused.
    void LoadFromBytes(const QByteArray& aBytes);
    // Exception "OpenType fonts with CFF based outlines require exactly one
    // font!" unless there is one font entry.
    void SaveToBytes(QByteArray& aOut);

private:
    TObjectList<TCFFFontEntry> fFonts;
    TCFFStringIndex fNonStdStrings;
    TCFFSubroutines fSubrsGlobal;
    int32_t fUnitsPerEm = 1000;
};

}  // namespace qm
