#pragma once

#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "rtl/Exceptions.h"

namespace qm {

class TFontContainer;
class TStream;
class TGlyphVariations;
class TItemVariationStore;
class TMVValueRecords;
class TByteReader;

QM_DECLARE_EXCEPTION(EVARException, Exception);

// Reads a font's variation tables into its model, each from the table's own
// stream positioned at the table's start, then builds the masters the tables
// describe (InstantiateMasters). Damaged records are skipped with a warning
// where the rest of the table still makes sense; a table that cannot be read
// at all raises FontException.
class TVarImporter : public TObjectEx {
public:
    explicit TVarImporter(TFontContainer* aFontContainer);
    ~TVarImporter() override;

    int32_t GetLogTag() const override;
    void RaiseException(const QString& aMessage) const override;

    TGlyphVariations& GlyphVariations() const { return *fGlyphVariations; }

    void LoadFromStreamFvar(TStream& aStream);
    void LoadFromStreamAvar(TStream& aStream);
    void LoadFromStreamSTAT(TStream& aStream);
    void LoadFromStreamMVAR(TStream& aStream);
    void LoadFromStreamGvar(TStream& aStream);
    // Advance widths (HVAR) and advance heights and vertical origins (VVAR)
    // of every master layer a glyph has.
    void LoadFromStreamHVAR(TStream& aStream);
    void LoadFromStreamVVAR(TStream& aStream);

    // After gvar, avar, STAT and MVAR: instances to design space, a master at
    // every location gvar or MVAR uses, their metrics and glyph layers.
    void InstantiateMasters();
    // Every primary master's italic angle is its slnt coordinate.
    void ImportItalicAngles();

    void Sort() {}

private:
    enum TMetricKind { mkAdvanceWidth = 2, mkAdvanceHeight = 5, mkVerticalOrigin = 6 };

    void InstantiateFontMetrics();
    void ApplyMetricsDeltas(const TItemVariationStore& aStore, int32_t aGlyph, TMetricKind aKind,
                            int32_t aInner, int32_t aOuter);
    // False (with a warning) when the map's data is cut or of an unknown format.
    bool ReadDeltaSetIndexMap(const TItemVariationStore& aStore, TByteReader aReader,
                              TMetricKind aKind);
    void ApplyImplicitMapping(const TItemVariationStore& aStore, TMetricKind aKind);
    void LoadMetricsVariations(TStream& aStream, bool aVertical);

    TFontContainer* fFontContainer;
    std::unique_ptr<TGlyphVariations> fGlyphVariations;
    std::unique_ptr<TMVValueRecords> fValueRecords;
    std::unique_ptr<TItemVariationStore> fItemVariationStore;
};

}  // namespace qm
