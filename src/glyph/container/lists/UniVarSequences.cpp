/*
 * Maintains the list that maps a base character and a variation selector to a glyph, and converts
 * it to and from binary streams and text files. Entries point at glyphs of the owning font, but
 * the binary form stores glyph indexes, so the writers refresh the indexes first and the reader
 * turns them back into pointers. The text form names the glyphs instead. Comparison and undo data
 * use the same binary record.
 */
#include "glyph/container/lists/UniVarSequences.h"

#include <QStringList>
#include <algorithm>

#include "core/ValueFormat.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "rtl/StrUtils.h"
#include "rtl/StringList.h"

namespace qm {

TUniVarSequence* TUniVarSequences::AddSequence(int32_t aBase, int32_t aSelector,
                                               TGlyphContainer* aGlyph) {
    return AddNew<TUniVarSequence>(aBase, aSelector, aGlyph);
}

bool TUniVarSequences::Exists(int32_t aBase, int32_t aSelector) const {
    for (TUniVarSequence* sequence : *this)
        if (sequence->IsSame(aBase, aSelector)) return true;
    return false;
}

void TUniVarSequences::SortByBase() {
    Sort([](const TUniVarSequence* a, const TUniVarSequence* b) {
        if (a->Base != b->Base) return a->Base < b->Base;
        return a->Selector < b->Selector;
    });
}

void TUniVarSequences::DeleteMarkedGlyphs() {
    // Runs backwards so that a deletion doesn't move entries still to be visited.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Glyph->States().Contains(gsDeletePending)) Delete(i);
}

// The source's pointers belong to its own font, so each glyph is looked up here by its index. The
// source's indexes must be current, as they aren't refreshed here.
void TUniVarSequences::Assign(const TUniVarSequences& aSource) {
    Clear();
    for (TUniVarSequence* sequence : aSource)
        AddSequence(sequence->Base, sequence->Selector,
                    fFontContainer->Items(sequence->Glyph->GlyphIndex()));
}

// Compares the serialized bytes, so the order of the sequences counts, and glyphs match by index
// rather than by pointer.
bool TUniVarSequences::EqualsBinary(const TUniVarSequences& Source) const {
    TMemoryStream mine;
    TMemoryStream theirs;
    SaveToStream(mine);
    Source.SaveToStream(theirs);
    return mine.Bytes() == theirs.Bytes();
}

namespace {

// Writes 12 bytes, the record size LoadFromStreamAdding counts on.
void WriteSequence(TStream& aStream, const TUniVarSequence& aSequence) {
    WriteUInt32BE(aStream, uint32_t(aSequence.Base));
    WriteUInt32BE(aStream, uint32_t(aSequence.Selector));
    WriteUInt32BE(aStream, uint32_t(aSequence.Glyph->GlyphIndex()));
}

}  // namespace

void TUniVarSequences::SaveToStream(TStream& StreamData) const {
    // The records hold glyph indexes, which must match the current glyph order before they are
    // written.
    fFontContainer->UpdateIndexes();
    WriteUInt32BE(StreamData, uint32_t(Count()));
    for (TUniVarSequence* sequence : *this)
        WriteSequence(StreamData, *sequence);
}

void TUniVarSequences::LoadFromStreamAdding(TStream& aStream) {
    const uint32_t count = ReadUInt32BE(aStream);
    // Checked in 64 bits before any entry is added: a count of 100 needs 1200 bytes.
    CheckAvailable(aStream, int64_t(count) * 12);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t base = ReadUInt32BE(aStream);
        const uint32_t selector = ReadUInt32BE(aStream);
        const uint32_t glyphIndex = ReadUInt32BE(aStream);
        // Values above INT32_MAX would turn negative in the cast, so they are ruled out first. The
        // whole record has been read by now, so skipping it leaves the stream at the next one.
        if (glyphIndex > uint32_t(INT32_MAX) || !fFontContainer->ValidGlyphId(int32_t(glyphIndex)))
            continue;
        AddSequence(int32_t(base), int32_t(selector), fFontContainer->Items(glyphIndex));
    }
}

void TUniVarSequences::SaveMarkedForDeletion(TStream& aStream) const {
    fFontContainer->UpdateIndexes();
    // The number of matching sequences is known only after the loop, so a zero is written first
    // and overwritten later. With one match out of three the block is 4 + 12 bytes and starts with
    // 1.
    const int64_t countPosition = aStream.Position();
    WriteUInt32BE(aStream, 0);
    uint32_t count = 0;
    for (TUniVarSequence* sequence : *this)
        if (sequence->Glyph->States().Contains(gsStoreDataForUndo)) {
            WriteSequence(aStream, *sequence);
            ++count;
        }
    const int64_t end = aStream.Position();
    aStream.SetPosition(countPosition);
    WriteUInt32BE(aStream, count);
    // Back to the end, so that the caller's next write doesn't overwrite the records.
    aStream.SetPosition(end);
}

void TUniVarSequences::SaveToFile(const QString& aFilename) const {
    TStringList lines;
    lines.Add(QStringLiteral("# Unicode Variation Sequences"));
    lines.Add(QStringLiteral("# Base Selector GlyphName"));
    for (TUniVarSequence* sequence : *this)
        lines.Add(CodepointToStr(sequence->Base) + u' ' + CodepointToStr(sequence->Selector) +
                  u' ' + sequence->Glyph->Name());
    lines.SaveToFile(aFilename);
}

void TUniVarSequences::LoadFromFile(const QString& aFilename) {
    Clear();
    TStringList lines;
    lines.LoadFromFile(aFilename);
    // Accepts only non-negative numbers. A word starting with # fails, which is how the comment
    // lines SaveToFile writes are passed over.
    const auto number = [](const QString& aWord, int32_t& aValue) {
        const QString word = Trim(aWord);
        return !word.isEmpty() && !word.startsWith(u'#') && TryStrToInt(word, aValue) &&
               aValue >= 0;
    };
    for (int i = 0; i < lines.Count(); ++i) {
        try {
            const QStringList words = lines.Strings(i).split(u' ', Qt::SkipEmptyParts);
            int32_t base = 0;
            int32_t selector = 0;
            TGlyphContainer* glyph = nullptr;
            // The glyph is looked up only once both numbers are valid; words after the third are
            // ignored.
            if (words.size() >= 3 && number(words[0], base) && number(words[1], selector) &&
                fFontContainer->GlyphByName(words[2], glyph))
                AddSequence(base, selector, glyph);
        } catch (const Exception&) {
            // A line that cannot be read is left out, like any other bad line.
        }
    }
}

}  // namespace qm
