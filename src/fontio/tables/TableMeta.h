#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "fontdata/tables/TableBase.h"

namespace qm {

class TFontContainer;
class TGlobalMetrics;
struct TTableExportSource;

// The design and supported language tags (dlng and slng maps).
class TTableMeta : public TFontTable {
public:
    static constexpr TTag kTag = "meta";

    explicit TTableMeta(const TTag& aTableTag = kTag);

    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    // No non-empty text.
    bool IsEmpty() override;

    void GlobalMetricsExport(const TGlobalMetrics& aGlobalMetrics);
    void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;

    void ImportIntoFont(TFontContainer& aFont) const;
    // nullptr for a font without language tags.
    static std::unique_ptr<TTableMeta> ExportFromFont(const TTableExportSource& aSource);

    uint32_t Version() const { return fVersion; }
    uint32_t Flags() const { return fFlags; }
    const QString& DataDlng() const { return fDataDlng; }
    void SetDataDlng(const QString& aValue) { fDataDlng = aValue; }
    const QString& DataSlng() const { return fDataSlng; }
    void SetDataSlng(const QString& aValue) { fDataSlng = aValue; }

    // Longer maps are not read.
    static constexpr uint32_t kMaxMapLength = 10000;

private:
    uint32_t fVersion = 1;
    uint32_t fFlags = 0;
    QString fDataDlng;
    QString fDataSlng;
};

}  // namespace qm
