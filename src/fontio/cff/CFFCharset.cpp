/*
 * Reads the two per-glyph tables of a CFF font, the charset and the FDSelect, and writes the
 * charset. Neither table stores the number of glyphs, so the caller passes it in and places the
 * reader at the format byte. The charset goes through TCFFFont to turn string IDs into names and
 * back. It answers bad data with a warning and a shorter list, while the FDSelect raises.
 */
#include "fontio/cff/CFFCharset.h"

#include "fontdata/FontException.h"
#include "fontio/cff/CFFFont.h"

namespace qm {

QString TCFFCharset::GetGlyphName(qsizetype aIndex) const {
    return aIndex >= 0 && aIndex < fGlyphNames.size() ? fGlyphNames[aIndex] : QString();
}

// An index outside the list is ignored; only Add and loading make the list longer.
void TCFFCharset::SetGlyphName(qsizetype aIndex, const QString& aName) {
    if (aIndex >= 0 && aIndex < fGlyphNames.size()) fGlyphNames[aIndex] = aName;
}

void TCFFCharset::LoadFromReader(TByteReader& aReader, const TCFFFont& aFont, qsizetype aGlyphCount,
                                 bool aIsCID) {
    Clear();
    if (aGlyphCount <= 0) return;
    fGlyphNames.reserve(aGlyphCount);
    // The table leaves out glyph 0, so its first value belongs to glyph 1.
    fGlyphNames.append(QStringLiteral(".notdef"));
    const auto add = [&](uint32_t aValue) {
        fGlyphNames.append(aIsCID ? QStringLiteral("cid%1").arg(aValue)
                                  : aFont.GetStringBySID(int32_t(aValue)));
    };
    const uint8_t format = aReader.U8();
    switch (format) {
        case 0:
            while (fGlyphNames.size() < aGlyphCount && aReader.Has(2))
                add(aReader.U16());
            break;
        case 1:
        case 2:
            while (fGlyphNames.size() < aGlyphCount && aReader.Has(format == 1 ? 3 : 4)) {
                const uint32_t first = aReader.U16();
                const uint32_t left = format == 1 ? aReader.U8() : aReader.U16();
                // The stored number counts the glyphs after the first, hence the <=: first 34 with
                // 2 left names 34, 35 and 36.
                for (uint32_t i = 0; i <= left && fGlyphNames.size() < aGlyphCount; ++i)
                    add(first + i);
            }
            break;
        default:
            TWarningCollector::AddFmt(QStringLiteral("Unknown CFF charset format %d"),
                                      {int32_t(format)});
            // Drops even ".notdef", so the count falls to zero.
            fGlyphNames.clear();
            return;
    }
    if (fGlyphNames.size() < aGlyphCount)
        TWarningCollector::Add(QStringLiteral("The CFF charset names fewer glyphs than it has."));
}

// Registering a name can add to the font's strings, so call this before those are written out.
void TCFFCharset::SaveToBytes(QByteArray& aOut, TCFFFont& aFont) const {
    aOut.append(char(0));
    for (qsizetype i = 1; i < fGlyphNames.size(); ++i) {
        const int32_t sid = aFont.SetStringBySID(fGlyphNames[i]);
        aOut.append(char((sid >> 8) & 0xFF));
        aOut.append(char(sid & 0xFF));
    }
}

// --- FDSelect ----------------------------------------------------------------------------

void TCFFFDSelect::LoadFromReader(TByteReader& aReader, qsizetype aGlyphCount,
                                  qsizetype aFontDictCount) {
    // Glyphs that no range covers keep -1, the same answer FontDictOf gives outside the table.
    fEntries.assign(size_t(std::max<qsizetype>(aGlyphCount, 0)), -1);
    const auto checkDict = [&](int32_t aDict) {
        if (aDict >= aFontDictCount)
            RaiseFontExceptionFmt(QStringLiteral("FDSelect names Font DICT %d of %d"),
                                  {aDict, int64_t(aFontDictCount)});
        return aDict;
    };
    const uint8_t format = aReader.U8();
    if (format == 0) {
        if (!aReader.Has(aGlyphCount))
            RaiseFontException(QStringLiteral("The CFF FDSelect is cut short."));
        for (int32_t& entry : fEntries)
            entry = checkDict(aReader.U8());
    } else if (format == 3) {
        const int64_t ranges = aReader.U16();
        // A range takes three bytes and the closing glyph number two, so two ranges need eight.
        if (!aReader.Has(3 * ranges + 2))
            RaiseFontException(QStringLiteral("The CFF FDSelect is cut short."));
        int64_t first = aReader.U16();
        if (ranges > 0 && first != 0)
            RaiseFontException(QStringLiteral("The CFF FDSelect does not start at glyph 0."));
        // Each range ends where the next begins, so its end is read ahead and becomes the next
        // start. Starts 0 and 5 with a closing 8 cover glyphs 0 to 4 and 5 to 7.
        for (int64_t r = 0; r < ranges; ++r) {
            const int32_t dict = checkDict(aReader.U8());
            const int64_t next = aReader.U16();
            if (next < first)
                RaiseFontException(QStringLiteral("The CFF FDSelect ranges go backwards."));
            // The second bound keeps writes inside fEntries when a range runs past the last glyph.
            for (int64_t g = first; g < next && g < aGlyphCount; ++g)
                fEntries[size_t(g)] = dict;
            first = next;
        }
    } else {
        throw Exception(QStringLiteral("Unsupported FDSelect format!"));
    }
}

}  // namespace qm
