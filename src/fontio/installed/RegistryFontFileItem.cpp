/*
 * Turns one font file into a list of faces by trying the single-font probe first and the
 * collection probe second, then copying what the probe found into items of its own. Errors raised
 * while a probe extracts are caught here, so a damaged file still yields what could be learned
 * from it.
 */
#include "fontio/installed/RegistryFontFileItem.h"

#include <QFileInfo>

#include "fontdata/tables/TableBase.h"
#include "fontio/probes/OpenTypeLight.h"
#include "fontio/probes/TrueTypeCollection.h"

namespace qm {

void TRegistryFontInfoItem::AssignInfo(const TGeneralFontInfoItem& aInfo) {
    FullFontNameKnownByWindows = aInfo.FullFontNameKnownByWindows();
    FontNameForRegistry = aInfo.FontNameForRegistry();
    FontFamilyName = aInfo.FontFamilyName();
    Style = aInfo.FontStyle();
    Weight = aInfo.Weight;
    Italic = aInfo.Italic != 0;
    Regular = aInfo.IsRegular;
    FVFontType = aInfo.FVFontType;
}

void TRegistryFontFileItem::ProcessFiles() {
    Clear();
    const QFileInfo info(fFileName);
    // Leaves the list empty and the size as it was, which is 0 on a new item.
    if (!info.isFile()) return;
    fFileSize = info.size();
    uint32_t members = 0;
    if (TOpenTypeLight::IsValidOpenTypeFont(fFileName)) {
        auto face = std::make_unique<TRegistryFontInfoItem>();
        TOpenTypeLight light;
        try {
            light.ExtractFontInfoFromFile(fFileName);
            face->AssignInfo(light.GeneralFontInfoItem());
        } catch (const std::exception&) {
            // The file is listed as installed; its type tells that it is damaged.
            face->FVFontType = fdtError;
        }
        Add(std::move(face));
    } else if (TTrueTypeCollection::IsValidTrueTypeCollection(fFileName, members)) {
        TTrueTypeCollection collection;
        try {
            collection.ExtractFontInfoFromFile(fFileName);
        } catch (const std::exception&) {
            // A damaged member ends the list; the members read before it stay.
        }
        // Also runs after a failed extraction. FontNameForRegistry is then still unset in the
        // faces copied, because the collection fills it in only after its last member.
        for (qsizetype i = 0; i < collection.GeneralFontInfoList().Count(); ++i) {
            auto face = std::make_unique<TRegistryFontInfoItem>();
            face->AssignInfo(*collection.GeneralFontInfoList()[i]);
            face->CollectionIndex = int32_t(i);
            Add(std::move(face));
        }
    }
}

}  // namespace qm
