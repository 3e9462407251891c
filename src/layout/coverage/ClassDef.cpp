#include "layout/coverage/ClassDef.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/TableBytes.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Streams.h"

namespace qm {

void TOTGlyphClass::SortClass() {
    std::sort(Glyphs().begin(), Glyphs().end());
}

void TOTGlyphClassList::Assign(const TOTGlyphClassList& aSource) {
    if (&aSource == this) return;
    Clear();
    for (TOTGlyphClass* source : aSource)
        AddNew<TOTGlyphClass>()->Assign(*source);
}

void TOTGlyphClassList::SortClasses() {
    for (TOTGlyphClass* glyphClass : *this)
        glyphClass->SortClass();
}

TOTClassDef::TOTClassDef() {
    Clear();
}

void TOTClassDef::Clear() {
    fClasses.Clear();
    fClasses.AddNew<TOTGlyphClass>();
}

int32_t TOTClassDef::ClassOf(GlyphID aGlyphId) const {
    for (int32_t k = 0; k < ClassCount(); ++k)
        if (fClasses[k]->IndexOf(aGlyphId) >= 0) return k;
    return -1;
}

void TOTClassDef::ForceClass(uint32_t aClassId) {
    // Class values are 16-bit in every table; a larger one is a caller's mistake
    // that must not turn into billions of empty classes.
    if (aClassId > 0xFFFF)
        throw EOTLFTableReaderException(
            Format(QStringLiteral("Class value out of range (%d)"), {int64_t(aClassId)}));
    while (uint32_t(ClassCount()) <= aClassId)
        fClasses.AddNew<TOTGlyphClass>();
}

void TOTClassDef::AddSingle(uint32_t aClassId, GlyphID aGlyphId) {
    ForceClass(aClassId);
    fClasses[qsizetype(aClassId)]->Add(aGlyphId);
}

void TOTClassDef::AddRange(uint32_t aClassId, uint32_t aStart, uint32_t aEnd) {
    ForceClass(aClassId);
    if (aEnd < aStart) return;
    // A class gets many ranges: the list grows by its own doubling, not by an
    // exact reservation per range.
    std::vector<GlyphID>& glyphs = fClasses[qsizetype(aClassId)]->Glyphs();
    const uint32_t end = std::min<uint32_t>(aEnd, 0xFFFF);
    if (aStart > end) return;
    const size_t old = glyphs.size();
    glyphs.resize(old + size_t(end - aStart + 1));
    std::iota(glyphs.begin() + qsizetype(old), glyphs.end(), GlyphID(aStart));
}

void TOTClassDef::MoveToClass(GlyphID aGlyphId, uint32_t aOldClass, uint32_t aNewClass) {
    if (aOldClass == aNewClass) return;
    TOTGlyphClass* old = GetClass(int32_t(aOldClass));
    const int32_t index = old->IndexOf(aGlyphId);
    if (index < 0)
        throw EOTLFTableReaderException(Format(QStringLiteral("Glyph %d is not in class %d"),
                                               {int32_t(aGlyphId), int64_t(aOldClass)}));
    old->Delete(index);
    AddSingle(aNewClass, aGlyphId);
}

void TOTClassDef::LoadFromBytes(TByteReader& aReader) {
    Clear();
    RequireBytes(aReader, 2);
    const uint16_t format = aReader.U16();
    if (format == 1) {
        RequireBytes(aReader, 4);
        const uint32_t start = aReader.U16();
        const uint16_t count = aReader.U16();
        if (count == 0) return;
        // Glyph indexes are 16-bit: a list running past the last one is corrupt.
        if (start + count - 1 > 0xFFFF)
            throw EOTLFTableReaderException(
                QStringLiteral("Class definition runs past the last glyph index"));
        RequireList(aReader, int64_t(count) * 2);
        for (uint32_t i = 0; i < count; ++i)
            AddSingle(aReader.U16(), GlyphID(start + i));
    } else if (format == 2) {
        RequireBytes(aReader, 2);
        const uint16_t rangeCount = aReader.U16();
        RequireList(aReader, int64_t(rangeCount) * 6);
        TByteReader ranges = aReader.At(aReader.Pos(), int64_t(rangeCount) * 6);
        aReader.Skip(int64_t(rangeCount) * 6);
        int64_t total = 0;
        for (int32_t r = 0; r < rangeCount; ++r) {
            const uint32_t first = ranges.U16();
            const uint32_t last = ranges.U16();
            ranges.Skip(2);
            if (last >= first) total += last - first + 1;
            CheckTableEntryCount(total);
        }
        ranges.Seek(0);
        for (int32_t r = 0; r < rangeCount; ++r) {
            const uint16_t first = ranges.U16();
            const uint16_t last = ranges.U16();
            AddRange(ranges.U16(), first, last);
        }
    }
}

void TOTClassDef::SaveToStream(TStream& aStream) const {
    // Both formats come from one table over the covered glyph span: the value of
    // a glyph is the lowest class that lists it (the entry that sorting the
    // (glyph, class) pairs by glyph puts first), and a glyph listed twice, in one
    // class or in two, rules out format 2, whose ranges would then overlap.
    int32_t first = 0x10000;
    int32_t last = -1;
    for (int32_t k = 1; k < ClassCount(); ++k)
        for (GlyphID g : fClasses[k]->Glyphs()) {
            first = std::min<int32_t>(first, g);
            last = std::max<int32_t>(last, g);
        }
    if (last < 0) {
        // Nothing outside class 0: format 2 without ranges.
        TTableWriter writer(4);
        writer.Word(2);
        writer.Word(0);
        writer.WriteTo(aStream);
        return;
    }
    const size_t span = size_t(last - first + 1);
    std::vector<uint16_t> values(span, 0);
    bool format2Possible = true;
    for (int32_t k = 1; k < ClassCount(); ++k)
        for (GlyphID g : fClasses[k]->Glyphs()) {
            uint16_t& value = values[size_t(g - first)];
            if (value == 0) {
                value = uint16_t(k);
            } else {
                format2Possible = false;
            }
        }

    // Format 2: the maximal runs of consecutive glyphs of one class, which are
    // the runs of the sorted classes ordered by their start.
    int64_t rangeCount = 0;
    for (size_t i = 0; i < span && format2Possible; ++i)
        if (values[i] != 0 && (i == 0 || values[i - 1] != values[i])) ++rangeCount;
    const int64_t size1 = 6 + 2 * int64_t(span);
    const int64_t size2 = 4 + 6 * rangeCount;

    if (!format2Possible || size1 < size2) {
        TTableWriter writer(size1);
        writer.Word(1);
        writer.Word(uint16_t(first));
        writer.Word(uint16_t(span));
        for (uint16_t value : values)
            writer.Word(value);
        writer.WriteTo(aStream);
        return;
    }
    TTableWriter writer(size2);
    writer.Word(2);
    writer.Word(uint16_t(rangeCount));
    size_t i = 0;
    while (i < span) {
        if (values[i] == 0) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < span && values[j] == values[i])
            ++j;
        writer.Word(uint16_t(first + int32_t(i)));
        writer.Word(uint16_t(first + int32_t(j) - 1));
        writer.Word(values[i]);
        i = j;
    }
    writer.WriteTo(aStream);
}

}  // namespace qm
