#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "fontdata/tables/TableBase.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

class TByteReader;
class TVariationMetrics;
class TMetricsExtended;
class TVarInstance;

// The post table: italic angle, underline, the fixed-pitch flag and, in format
// 2.0, one PostScript name per glyph.
class TTablePost : public TFontTable {
public:
    explicit TTablePost(const TTag& aTableTag = TTag("post"));

    // Formats 1.0 and 2.0 give names and report 2.0; 3.0 gives none; any other
    // format gives a warning and reports 2.0 without names. Glyph name indexes
    // or strings that run past the table give a warning and empty names; a
    // table shorter than its 32-byte header raises EReadError.
    void LoadFromStream(TStream& aStream) override;
    // Format 2.0 when there are names, else 3.0 (32 bytes).
    void SaveToStream(TStream& aStream) override;

    void ExportData(const TVariationMetrics& aVariationMetrics,
                    const TMetricsExtended& aMetricsExtended, const TVarInstance& aVarInstance);
    void GlobalMetricsImport(TMetricsExtended& aMetricsExtended) const;
    void VariationMetricsImport(TVariationMetrics& aVariationMetrics) const;

    // With names deferred, LoadFromStream finds where each glyph's name lies
    // and gives every warning, but makes no strings yet: MakeNames makes those
    // of the glyphs aFirst to aLast - 1, and ranges apart may be made on
    // several threads at once; FinishNames makes the ones not made yet. A name
    // reads empty until it is made.
    void SetDeferNames(bool aValue) { fDeferNames = aValue; }
    void MakeNames(qsizetype aFirst, qsizetype aLast);
    void FinishNames();

    void AddPostScriptName(const QString& aValue);
    // Empty for an index beyond the list.
    QString GetPostScriptName(qsizetype aIndex) const;
    void SetPostScriptName(qsizetype aIndex, const QString& aValue);
    qsizetype GetNumberOfEntries() const { return qsizetype(fPostScriptNames.size()); }

    static constexpr int64_t kHeaderSize = 32;
    static constexpr int32_t kFormat10 = 0x00010000;
    static constexpr int32_t kFormat20 = 0x00020000;
    static constexpr int32_t kFormat25 = 0x00025000;
    static constexpr int32_t kFormat30 = 0x00030000;
    static constexpr int32_t kFormat40 = 0x00040000;

    TFixedRec fFormatType;
    TFixedRec fItalicAngle;
    int16_t fUnderlinePosition = -217;
    int16_t fUnderlineThickness = 150;
    uint32_t fIsFixedPitch = 0;
    uint32_t fMaxMemType42 = 0;
    uint32_t fMinMemType42 = 0;
    uint32_t fMaxMemType1 = 0;
    uint32_t fMinMemType1 = 0;

private:
    // The glyph name indexes and strings of format 2.0, from aReader's
    // position inside aTable.
    void LoadNames(const QByteArray& aTable, TByteReader& aReader);
    void MakeNameBlock(qsizetype aFirst, qsizetype aLast);

    // One name per glyph, each at most 255 characters.
    std::vector<QString> fPostScriptNames;
    bool fDeferNames = false;
    // Where the names not made yet lie: a standard name's index, or a string
    // of fNameBytes; Made is set once the name is.
    // Eight bytes, one per glyph: a string is at most 255 bytes long.
    struct TNameSource {
        int32_t Offset = 0;
        int16_t Standard = -1;
        uint8_t Length = 0;
        bool Made = true;
    };
    std::vector<TNameSource> fNameSources;
    // One flag per block of names made whole (blocks lie at multiples of the
    // block size): FinishNames passes over them without reading their sources.
    // Ranges made side by side set flags of their own blocks only.
    std::vector<uint8_t> fBlocksMade;
    QByteArray fNameBytes;
};

}  // namespace qm
