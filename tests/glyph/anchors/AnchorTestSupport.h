/*
 * Parses a short table of character lines into an object of its own and points the global
 * UnicodeNames at it until the destructor puts the former pointer back. Nested objects must end in
 * reverse order of creation, or a stale pointer is restored.
 */
#pragma once

#include <QByteArray>

#include "fontdata/unicode/UnicodeNames.h"
#include "rtl/Streams.h"

namespace qm::test {

// The character data of the code points the anchor tests use, in place of
// the process-wide data for the lifetime of the object.
class TScopedAnchorCharacterData {
public:
    TScopedAnchorCharacterData() : fOld(UnicodeNames) {
        // The fourth field is the combining class, for example 230 for marks above and 220 for
        // marks below; the fifth is the bidirectional class.
        static const char kLines[] =
            "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
            "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
            "0301;COMBINING ACUTE ACCENT;Mn;230;NSM;;;;;N;NON-SPACING ACUTE;;;;\n"
            "030A;COMBINING RING ABOVE;Mn;230;NSM;;;;;N;NON-SPACING RING ABOVE;;;;\n"
            "031B;COMBINING HORN;Mn;216;NSM;;;;;N;NON-SPACING HORN;;;;\n"
            "0323;COMBINING DOT BELOW;Mn;220;NSM;;;;;N;NON-SPACING DOT BELOW;;;;\n"
            "0327;COMBINING CEDILLA;Mn;202;NSM;;;;;N;NON-SPACING CEDILLA;;;;\n"
            "0328;COMBINING OGONEK;Mn;202;NSM;;;;;N;NON-SPACING OGONEK;;;;\n"
            "0334;COMBINING TILDE OVERLAY;Mn;1;NSM;;;;;N;NON-SPACING TILDE OVERLAY;;;;\n"
            "035C;COMBINING DOUBLE BREVE BELOW;Mn;233;NSM;;;;;N;;;;;\n"
            "0627;ARABIC LETTER ALEF;Lo;0;AL;;;;;N;;;;;\n"
            "0628;ARABIC LETTER BEH;Lo;0;AL;;;;;N;ARABIC LETTER BAA;;;;\n";
        TBytesStream stream{QByteArray(kLines)};
        fNames.LoadFromStream(stream);
        UnicodeNames = &fNames;
    }
    ~TScopedAnchorCharacterData() { UnicodeNames = fOld; }
    // A copy would restore the pointer a second time.
    TScopedAnchorCharacterData(const TScopedAnchorCharacterData&) = delete;
    TScopedAnchorCharacterData& operator=(const TScopedAnchorCharacterData&) = delete;

private:
    // The global points into this member while the object lives.
    TUnicodeNames fNames;
    TUnicodeNames* fOld;
};

}  // namespace qm::test
