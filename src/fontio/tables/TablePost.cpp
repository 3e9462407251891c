#include "fontio/tables/TablePost.h"

#include <algorithm>
#include <vector>

#include "core/streams/StreamUtils.h"
#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "rtl/Encoding.h"
#include "rtl/Streams.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

constexpr int kMaxNameLength = 255;
constexpr int kFirstCustomIndex = kStandardMacGlyphCount;
// Custom names made into one block of characters: about 500 bytes for usual
// names, below the sizes for which the allocator first merges its free lists.
constexpr qsizetype kNamesPerBlock = 32;

int64_t BytesLeft(TStream& aStream) {
    return std::max<int64_t>(0, aStream.Size() - aStream.Position());
}

// Glyph names are ASCII once the font's names were checked; a character
// outside it would be stored as whatever the code page makes of it, so it
// becomes "_".
QByteArray NameBytes(const QString& aName) {
    QByteArray bytes;
    bytes.reserve(std::min<qsizetype>(aName.size(), kMaxNameLength));
    for (QChar c : aName) {
        if (bytes.size() == kMaxNameLength) break;
        bytes.append(c.unicode() < 0x80 ? char(c.unicode()) : '_');
    }
    return bytes;
}

}  // namespace

TTablePost::TTablePost(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, TTag("post"), "TTablePost");
    fFormatType = TFixedRec::FromRaw(kFormat30);
}

void TTablePost::AddPostScriptName(const QString& aValue) {
    fPostScriptNames.push_back(aValue.left(kMaxNameLength));
}

QString TTablePost::GetPostScriptName(qsizetype aIndex) const {
    if (aIndex < 0 || aIndex >= GetNumberOfEntries()) return QString();
    return fPostScriptNames[size_t(aIndex)];
}

void TTablePost::SetPostScriptName(qsizetype aIndex, const QString& aValue) {
    if (aIndex < 0 || aIndex >= GetNumberOfEntries())
        RaiseFontExceptionFmt(
            QStringLiteral("SetPostScriptName Index %d, Value %s, while count is %d"),
            {int(aIndex), aValue, int(GetNumberOfEntries())});
    fPostScriptNames[size_t(aIndex)] = aValue.left(kMaxNameLength);
}

void TTablePost::ExportData(const TVariationMetrics& aVariationMetrics,
                            const TMetricsExtended& aMetricsExtended,
                            const TVarInstance& aVarInstance) {
    fItalicAngle.SetDouble(aMetricsExtended.ItalicAngle());
    const TPanose& panose = aVarInstance.Panose();
    // PANOSE Latin text with monospaced proportion.
    fIsFixedPitch = panose.FamilyType == 2 && panose.Proportion == 9 ? 1 : 0;
    fUnderlineThickness = ClampToSmallInt(aVariationMetrics.UnderlineThickness());
    fUnderlinePosition = ClampToSmallInt(aVariationMetrics.UnderlinePosition());
}

void TTablePost::GlobalMetricsImport(TMetricsExtended& aMetricsExtended) const {
    aMetricsExtended.SetItalicAngle(fItalicAngle.AsDouble());
}

void TTablePost::VariationMetricsImport(TVariationMetrics& aVariationMetrics) const {
    aVariationMetrics.SetUnderlineThickness(fUnderlineThickness);
    aVariationMetrics.SetUnderlinePosition(fUnderlinePosition);
}

void TTablePost::LoadFromStream(TStream& aStream) {
    // One read of the whole table: a font names thousands of glyphs. Bytes
    // already in memory are shared rather than copied (the strings are read
    // until the names are made).
    const int64_t start = aStream.Position();
    const QByteArray table = ReadSharedBytes(aStream, BytesLeft(aStream));
    TByteReader reader(table);
    RequireBytes(reader, kHeaderSize);
    fPostScriptNames.clear();
    fNameSources.clear();
    fBlocksMade.clear();
    fNameBytes.clear();
    fFormatType = reader.FixedRec();
    fItalicAngle = reader.FixedRec();
    fUnderlinePosition = reader.I16();
    fUnderlineThickness = reader.I16();
    fIsFixedPitch = reader.U32();
    reader.Skip(16);
    fMinMemType42 = fMaxMemType42 = fMinMemType1 = fMaxMemType1 = 0;

    const int major = fFormatType.Major;
    const int minor = fFormatType.Minor;
    switch (fFormatType.Raw()) {
        case kFormat10:
            for (int i = 0; i < kStandardMacGlyphCount; ++i)
                AddPostScriptName(StandardMacGlyphName(i));
            break;
        case kFormat20:
            LoadNames(table, reader);
            break;
        case kFormat25:
            TWarningCollector::AddFmt(
                QStringLiteral("Unsupported Post Space Saving Table FormatType %d.%d"), {2, 5});
            break;
        case kFormat30:
            break;
        case kFormat40:
            TWarningCollector::AddFmt(
                QStringLiteral(
                    "[Apple for use with QuickDraw GX] Unsupported Post FormatType %d.%d"),
                {major, minor});
            break;
        default:
            TWarningCollector::AddFmt(QStringLiteral("Unknown Post FormatType %d.%d"),
                                      {major, minor});
            break;
    }
    aStream.SetPosition(start + reader.Pos());
    if (fFormatType.Raw() != kFormat30) fFormatType = TFixedRec::FromRaw(kFormat20);
}

void TTablePost::LoadNames(const QByteArray& aTable, TByteReader& aReader) {
    // A count cut short reads as no names.
    int64_t numGlyphs = aReader.U16();
    if (aReader.Left() < 2 * numGlyphs) {
        TWarningCollector::AddFmt(QStringLiteral("post table lacks the name indexes of %d glyphs"),
                                  {int(numGlyphs - aReader.Left() / 2)});
        numGlyphs = aReader.Left() / 2;
    }
    // Whole, as the count was cut to the bytes left: its words need no check each.
    const TByteReader indexes = aReader.At(aReader.Pos(), 2 * numGlyphs);
    aReader.Skip(2 * numGlyphs);

    // The strings are found only as far as the indexes use them; one that runs
    // past the table ends the string data.
    // Most fonts name each glyph once: as many strings as glyphs, at most.
    std::vector<TNameSource> custom;
    custom.reserve(size_t(numGlyphs));
    bool stringsEnded = false;
    auto customName = [&](int aCustomIndex) -> TNameSource {
        while (!stringsEnded && int(custom.size()) <= aCustomIndex) {
            const int64_t length = aReader.Left() > 0 ? aReader.U8At(aReader.Pos()) : -1;
            if (length < 0 || !aReader.Has(1 + length)) {
                stringsEnded = true;
                break;
            }
            aReader.Skip(1);
            custom.push_back({int32_t(aReader.Pos()), -1, uint8_t(length), false});
            aReader.Skip(length);
        }
        return aCustomIndex < int(custom.size()) ? custom[size_t(aCustomIndex)] : TNameSource{};
    };
    bool missing = false;
    fNameBytes = aTable;
    fNameSources.clear();
    fNameSources.reserve(size_t(numGlyphs));
    for (int64_t i = 0; i < numGlyphs; ++i) {
        const int index = indexes.U16Unchecked(2 * i);
        if (index < kFirstCustomIndex) {
            fNameSources.push_back({0, int16_t(index), 0, false});
            continue;
        }
        const int customIndex = index - kFirstCustomIndex;
        fNameSources.push_back(customName(customIndex));
        missing = missing || customIndex >= int(custom.size());
    }
    fPostScriptNames.resize(fNameSources.size());
    fBlocksMade.assign((fNameSources.size() + kNamesPerBlock - 1) / kNamesPerBlock, 0);
    if (missing)
        TWarningCollector::Add(QStringLiteral("post table names glyphs past its stored strings"));
    if (!fDeferNames) FinishNames();
}

void TTablePost::MakeNames(qsizetype aFirst, qsizetype aLast) {
    aLast = std::min<qsizetype>(aLast, qsizetype(fNameSources.size()));
    aFirst = std::max<qsizetype>(aFirst, 0);
    const auto count = qsizetype(fNameSources.size());
    for (qsizetype begin = aFirst; begin < aLast; begin += kNamesPerBlock) {
        const qsizetype end = std::min(aLast, begin + kNamesPerBlock);
        // A range from a block's start to its end (or the last name) is a
        // whole block.
        const bool whole =
            begin % kNamesPerBlock == 0 && (end - begin == kNamesPerBlock || end == count);
        const size_t block = size_t(begin / kNamesPerBlock);
        if (whole && fBlocksMade[block] != 0) continue;
        MakeNameBlock(begin, end);
        if (whole) fBlocksMade[block] = 1;
    }
}

void TTablePost::MakeNameBlock(qsizetype aFirst, qsizetype aLast) {
    // The custom names of the range share one block of characters, each name
    // followed by a NUL as every string's characters are: one allocation
    // instead of one per name, and the glyphs that take the names take
    // references to one block. A name that is changed later detaches from the
    // block as any shared string does; the block goes with its last name.
    qsizetype characters = 0;
    for (qsizetype i = aFirst; i < aLast; ++i) {
        const TNameSource& source = fNameSources[size_t(i)];
        if (!source.Made && source.Standard < 0 && source.Length > 0)
            characters += qsizetype(source.Length) + 1;
    }
    QString block;
    QChar* out = nullptr;
    if (characters > 0) {
        block = QString(characters, Qt::Uninitialized);
        out = block.data();
    }
    for (qsizetype i = aFirst; i < aLast; ++i) {
        TNameSource& source = fNameSources[size_t(i)];
        if (source.Made) continue;
        source.Made = true;
        QString& name = fPostScriptNames[size_t(i)];
        if (source.Standard >= 0) {
            name = StandardMacGlyphName(source.Standard).left(kMaxNameLength);
            continue;
        }
        if (source.Length == 0) continue;
        // The code page's first half is ASCII, where names nearly always stay.
        const auto* bytes =
            reinterpret_cast<const uint8_t*>(fNameBytes.constData()) + source.Offset;
        for (int32_t k = 0; k < source.Length; ++k)
            out[k] = QChar(bytes[k] < 0x80 ? char16_t(bytes[k]) : Windows1252ToUnicode(bytes[k]));
        out[source.Length] = QChar(0);
        QString::DataPointer window = block.data_ptr();
        window.ptr = reinterpret_cast<char16_t*>(out);
        window.size = source.Length;
        name = QString(std::move(window));
        out += source.Length + 1;
    }
}

void TTablePost::FinishNames() {
    MakeNames(0, qsizetype(fNameSources.size()));
    fNameSources.clear();
    fNameSources.shrink_to_fit();
    fBlocksMade.clear();
    fBlocksMade.shrink_to_fit();
    fNameBytes.clear();
}

void TTablePost::SaveToStream(TStream& aStream) {
    fFormatType = TFixedRec::FromRaw(fPostScriptNames.empty() ? kFormat30 : kFormat20);
    WriteFixedBE(aStream, fFormatType);
    WriteFixedBE(aStream, fItalicAngle);
    WriteInt16BE(aStream, fUnderlinePosition);
    WriteInt16BE(aStream, fUnderlineThickness);
    WriteUInt32BE(aStream, fIsFixedPitch);
    for (int i = 0; i < 4; ++i)
        WriteUInt32BE(aStream, 0);
    if (fPostScriptNames.empty()) return;

    const qsizetype count = std::min<qsizetype>(GetNumberOfEntries(), 0xFFFF);
    std::vector<uint16_t> indexes;
    indexes.reserve(size_t(count));
    QByteArray strings;
    int32_t customCount = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QString& name = fPostScriptNames[size_t(i)];
        const int standard = StandardMacGlyphIndex(name);
        if (standard >= 0) {
            indexes.push_back(uint16_t(standard));
            continue;
        }
        ++customCount;
        const int32_t index = kFirstCustomIndex - 1 + customCount;
        if (index > 0xFFFF) {
            indexes.push_back(0);
            continue;
        }
        const QByteArray bytes = NameBytes(name);
        strings.append(char(bytes.size()));
        strings.append(bytes);
        indexes.push_back(uint16_t(index));
    }
    WriteUInt16BE(aStream, uint16_t(count));
    for (uint16_t index : indexes)
        WriteUInt16BE(aStream, index);
    if (!strings.isEmpty()) aStream.WriteBuffer(strings.constData(), strings.size());
}

}  // namespace qm
