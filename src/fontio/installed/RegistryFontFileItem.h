#pragma once

#include <QString>
#include <cstdint>

#include "fontio/probes/BaseFontItem.h"
#include "rtl/ObjectList.h"

namespace qm {

class TGeneralFontInfoItem;

// One face of an installed font file.
class TRegistryFontInfoItem : public TBaseFontItem {
public:
    void AssignInfo(const TGeneralFontInfoItem& aInfo);

    QString FullFontNameKnownByWindows;
    QString FontNameForRegistry;
    int32_t CollectionIndex = -1;  // -1 for a single font
};

// An installed font file and the faces found in it.
class TRegistryFontFileItem : public TObjectList<TRegistryFontInfoItem> {
public:
    explicit TRegistryFontFileItem(const QString& aFileName) : fFileName(aFileName) {}

    // Looks into the file: one face for a single font (typed fdtError when its
    // tables cannot be read), one per member of a collection (as many as could be
    // read), none for a missing file or another kind of file.
    void ProcessFiles();

    const QString& FileName() const { return fFileName; }
    int64_t FileSize() const { return fFileSize; }

private:
    QString fFileName;
    int64_t fFileSize = 0;
};

using TRegistryFontFileItems = TObjectList<TRegistryFontFileItem>;

}  // namespace qm
