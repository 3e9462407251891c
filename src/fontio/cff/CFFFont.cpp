/*
 * Reads and writes a CFF table as a whole, leaving the contents of its font to the font entry.
 * Loading walks the header and the four INDEX structures that follow one another, then hands the
 * first Top DICT to a new entry, which follows the offsets in it. The entry looks up strings,
 * global subroutines and units per em in this object, so the strings must be loaded before its
 * DICT. Saving builds each part aside and repeats the Top DICT until its offsets match the layout.
 */
#include "fontio/cff/CFFFont.h"

#include "fontdata/FontException.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontio/cff/CFFStandardStrings.h"

namespace qm {

TCFFFont::TCFFFont() = default;
TCFFFont::~TCFFFont() = default;

TCFFFontEntry* TCFFFont::AddEntry() {
    return fFonts.AddNew<TCFFFontEntry>(this);
}

// The units per em stay, so a value set before LoadFromBytes scales the font matrix read there.
void TCFFFont::Clear() {
    fFonts.Clear();
    fNonStdStrings.Clear();
    fSubrsGlobal.Clear();
}

int32_t TCFFFont::SetStringBySID(const QString& aText) {
    const int32_t standard = CFFStandardStringSID(aText);
    if (standard >= 0) return standard;
    return kCFFStandardStringCount + int32_t(fNonStdStrings.AddUnique(aText));
}

QString TCFFFont::GetStringBySID(int32_t aSID) const {
    if (aSID < 0) return QString();
    if (aSID < kCFFStandardStringCount) return QString::fromLatin1(kCFFStandardStrings[aSID]);
    const qsizetype index = qsizetype(aSID) - kCFFStandardStringCount;
    return index < fNonStdStrings.GetCount() ? fNonStdStrings.GetString(index) : QString();
}

void TCFFFont::LoadFromBytes(const QByteArray& aBytes) {
    Clear();
    TByteReader font(aBytes);
    const uint8_t major = font.U8();
    font.U8();  // minor
    const uint8_t headerSize = font.U8();
    const uint8_t offSize = font.U8();
    // Four bytes have been read, so a smaller header size contradicts itself; a major version
    // above 1 is another format.
    if (font.Cut() || major > 1 || headerSize < 4 || offSize > 4)
        throw Exception(QStringLiteral("Invalid CFF header"));
    // Skips whatever a longer header holds after its first four bytes.
    font.Seek(headerSize);
    TCFFStringIndex names;
    names.LoadFromReader(font);
    TCFFStreamIndex topDicts;
    topDicts.LoadFromReader(font);
    fNonStdStrings.LoadFromReader(font);
    fSubrsGlobal.LoadFromReader(font);
    if (names.GetCount() != topDicts.GetCount())
        throw Exception(QStringLiteral(
            "Invalid CFF data, name index count does not match top dictionary count"));
    // A table without a font would leave the glyphs without outlines and
    // names while the import reported success.
    if (names.GetCount() == 0) RaiseFontException(QStringLiteral("The CFF table holds no font."));
    TCFFFontEntry* entry = AddEntry();
    entry->SetFontName(names.GetString(0));
    const TCFFItem top = topDicts.GetItem(0);
    entry->LoadTopDict(font, TByteReader(top.Data, top.Size), false);
    // Comes after the Top DICT, which may set the charstring type the bias depends on.
    fSubrsGlobal.CalculateBias(entry->Values().CharStringType);
}

void TCFFFont::SaveToBytes(QByteArray& aOut) {
    if (fFonts.Count() != 1)
        throw Exception(
            QStringLiteral("OpenType fonts with CFF based outlines require exactly one font!"));
    TCFFFontEntry& entry = *fFonts.Items(0);
    // The String INDEX is rebuilt from the texts in use; strings left from loading would otherwise
    // be written again.
    fNonStdStrings.Clear();

    QByteArray header;
    header.append(char(1));
    header.append(char(0));
    header.append(char(4));
    header.append(char(4));
    TCFFStringIndex names;
    names.Add(ValidPostScriptName(entry.FontName()));
    names.SaveToBytes(header);

    // The glyph names take their string IDs first, then the Top DICT's texts
    // (written once aside for that).
    QByteArray charset;
    entry.CharSet().SaveToBytes(charset, *this);
    QByteArray charStrings;
    entry.CharStrings().SaveToBytes(charStrings);
    QByteArray privateDict;
    entry.SavePrivateDict(privateDict);
    QByteArray scratch;
    // The offsets do not matter here, only the string IDs. The rounds below find the same texts
    // already added, so the String INDEX saved next stays complete.
    entry.SaveTopDict(scratch, 0, 0, privateDict.size(), 0);
    QByteArray strings;
    fNonStdStrings.SaveToBytes(strings);
    QByteArray globalSubrs;
    fSubrsGlobal.SaveToBytes(globalSubrs);

    // The offsets in the Top DICT change its size and so the offsets; they
    // grow with every round, so a few rounds reach the layout that fits.
    int64_t charsetOffset = 0;
    QByteArray topIndex;
    for (int round = 0;; ++round) {
        QByteArray topDict;
        entry.SaveTopDict(topDict, charsetOffset, charsetOffset + charset.size(),
                          privateDict.size(), charsetOffset + charset.size() + charStrings.size());
        TCFFStreamIndex tops;
        tops.AddItem(topDict);
        topIndex.clear();
        tops.SaveToBytes(topIndex);
        const int64_t fitting =
            header.size() + topIndex.size() + strings.size() + globalSubrs.size();
        // The Top DICT just built already holds this offset, so topIndex can be used as it is.
        // Round 0 assumes offset 0, which takes one byte; a real offset of 1000 takes two and
        // shifts what follows.
        if (fitting == charsetOffset) break;
        if (round == 8) RaiseFontException(QStringLiteral("The CFF layout does not settle."));
        charsetOffset = fitting;
    }
    // The order must match the offsets computed above, which count from the first header byte.
    aOut.append(header);
    aOut.append(topIndex);
    aOut.append(strings);
    aOut.append(globalSubrs);
    aOut.append(charset);
    aOut.append(charStrings);
    aOut.append(privateDict);
}

}  // namespace qm
