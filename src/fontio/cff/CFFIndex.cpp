/*
 * Reads and writes the INDEX structure of CFF: a count, an offset size, the offsets and then the
 * item bytes back to back. Byte items stay in one block with offsets from 0, while the string
 * variant holds decoded texts and passes through a temporary byte INDEX in both directions.
 * Loading drops the earlier content first and checks the offsets before it takes the data.
 */
#include "fontio/cff/CFFIndex.h"

#include "fontdata/FontException.h"

namespace qm {

QByteArray TCFFStreamIndex::GetItemBytes(qsizetype aIndex) const {
    const TCFFItem item = GetItem(aIndex);
    return QByteArray(reinterpret_cast<const char*>(item.Data), item.Size);
}

void TCFFStreamIndex::AddItem(const QByteArray& aBytes) {
    fData.append(aBytes);
    // The end of one item is the start of the next, so adding 3 and then 5 bytes gives the offsets
    // 0, 3, 8.
    fOffsets.push_back(fData.size());
}

void TCFFStreamIndex::Clear() {
    fData.clear();
    // One offset stays even without items, because GetCount() subtracts one from the number of
    // offsets.
    fOffsets.assign(1, 0);
}

void TCFFStreamIndex::LoadFromReader(TByteReader& aReader, bool aCFF2) {
    Clear();
    const int64_t count = aCFF2 ? int64_t(aReader.U32()) : int64_t(aReader.U16());
    if (aReader.Cut()) RaiseFontException(QStringLiteral("The CFF INDEX is cut short."));
    // An empty INDEX is its count alone, so the reader must stop here and not look for an offset
    // size.
    if (count == 0) return;
    const int32_t offSize = aReader.U8();
    if (offSize < 1 || offSize > 4) RaiseFontException(QStringLiteral("Invalid INDEX OffsetSize"));
    // The offsets must fit in what is left before anything is allocated.
    if (!aReader.Has((count + 1) * offSize))
        RaiseFontException(QStringLiteral("The CFF INDEX is cut short."));
    fOffsets.resize(size_t(count) + 1);
    uint32_t previous = 1;
    for (int64_t i = 0; i <= count; ++i) {
        const uint32_t offset = aReader.UN(offSize);
        // Offsets count from 1 and never go backwards.
        if (offset < previous || (i == 0 && offset != 1))
            RaiseFontException(QStringLiteral("Invalid CFF INDEX offsets"));
        previous = offset;
        fOffsets[size_t(i)] = qsizetype(offset) - 1;
    }
    const qsizetype dataSize = fOffsets.back();
    if (!aReader.Has(dataSize)) RaiseFontException(QStringLiteral("Invalid CFF INDEX offsets"));
    fData = aReader.Bytes(dataSize);
}

void TCFFStreamIndex::SaveToBytes(QByteArray& aOut) const {
    const qsizetype count = GetCount();
    if (count > 0xFFFF) RaiseFontException(QStringLiteral("Too many items to store"));
    aOut.append(char(count >> 8));
    aOut.append(char(count & 0xFF));
    if (count == 0) return;
    const int64_t total = fData.size();
    int32_t offSize = 4;
    // The largest stored offset is total + 1, and as count is at least 1 here, each test keeps it
    // within the chosen width. For example, 10 items with 250 bytes in all give 260, so the
    // offsets take two bytes.
    if (count + total < 256)
        offSize = 1;
    else if (2 * count + total < 65536)
        offSize = 2;
    else if (3 * count + total < 16777216)
        offSize = 3;
    aOut.append(char(offSize));
    for (const qsizetype offset : fOffsets) {
        const uint32_t value = uint32_t(offset + 1);
        for (int32_t b = offSize - 1; b >= 0; --b)
            aOut.append(char((value >> (8 * b)) & 0xFF));
    }
    aOut.append(fData);
}

void TCFFSubroutines::CalculateBias(int32_t aCharStringType) {
    // Uses the items present now, so call it after loading or adding them.
    fBias = aCharStringType == 1 ? 0 : CFFSubroutineBias(GetCount());
}

// --- strings -----------------------------------------------------------------------------

void TCFFStringIndex::Clear() {
    fStrings.clear();
    fLookup.clear();
}

qsizetype TCFFStringIndex::AddUnique(const QString& aText) {
    const auto found = fLookup.constFind(aText);
    if (found != fLookup.constEnd()) return found.value();
    Add(aText);
    return fStrings.size() - 1;
}

void TCFFStringIndex::Add(const QString& aText) {
    // The size before the append is the position of the new text. A text added twice through Add
    // is stored twice, and the lookup then gives the later position.
    fLookup.insert(aText, fStrings.size());
    fStrings.append(aText);
}

void TCFFStringIndex::LoadFromReader(TByteReader& aReader) {
    Clear();
    TCFFStreamIndex index;
    index.LoadFromReader(aReader);
    fStrings.reserve(index.GetCount());
    for (qsizetype i = 0; i < index.GetCount(); ++i) {
        const TCFFItem item = index.GetItem(i);
        fStrings.append(QString::fromLatin1(reinterpret_cast<const char*>(item.Data), item.Size));
    }
}

void TCFFStringIndex::SaveToBytes(QByteArray& aOut) const {
    TCFFStreamIndex index;
    // List order is kept, so the positions AddUnique returned are also the item numbers in the
    // written INDEX.
    for (const QString& text : fStrings)
        index.AddItem(text.toLatin1());
    index.SaveToBytes(aOut);
}

}  // namespace qm
