#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "rtl/Exceptions.h"

namespace qm {

class TStream;
class TSimpleTrueTypeFont;
class TTrueTypeTableInfo;

// Ends a conversion after Abort; its message is empty.
QM_DECLARE_EXCEPTION(EWOFFExportAborted, Exception);

// Converts a finished sfnt font file into a WOFF 1.0 file (each table
// compressed with zlib) or a WOFF2 file (glyf and loca transformed, all table
// data in one brotli stream).
//
// The font is read once, as raw tables. The flavor, the version from head, the
// glyph count and the loca format come from those tables, and the transformed
// glyf from the font's own glyph records, which keeps the decoded glyphs equal
// to the input point for point. Flavor, WriteVersion and GlyfSourceOf (in the
// .cpp) are the only places that take facts about the font; a reading through
// the OpenType importer would supply them there.
class TWOFFExporter : public TObjectEx {
public:
    TWOFFExporter();
    ~TWOFFExporter() override;

    void LoadTTFFromFile(const QString& aFileName);
    void LoadTTFFromStream(TStream& aStream);

    void SaveWOFFToFileWoff(const QString& aFileName);
    void SaveWOFFToFileWoff2(const QString& aFileName);
    // Both write from the stream's start, which they expect empty.
    void SaveWOFFToStreamWoff(TStream& aStream);
    void SaveWOFFToStreamWoff2(TStream& aStream);

    // May be called from another thread; the conversion stops at its next check.
    void Abort() { fAborted = true; }
    // Whether the last WOFF2 file carries glyf and loca transformed.
    bool GlyfTransformed() const { return fGlyfTransformed; }

    int32_t GetLogTag() const override;

private:
    void CheckAborted() const;
    const TTrueTypeTableInfo& HeadTable() const;
    void WriteVersion(TStream& aStream) const;
    uint32_t Flavor() const;
    uint32_t TotalSfntSize(uint32_t aGlyfLength = 0) const;

    std::atomic<bool> fAborted = false;
    std::unique_ptr<TSimpleTrueTypeFont> fFontLight;
    bool fGlyfTransformed = false;
};

}  // namespace qm
