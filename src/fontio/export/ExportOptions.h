#pragma once

#include <QString>
#include <cstdint>

#include "fontdata/FontOptions.h"
#include "rtl/Set.h"

namespace qm {

class TMemIniFile;

enum TGlyphNameStyle : uint8_t { gnsNone, gnsRelease, gnsProduction };

// tsvDefault keeps the hinting the font has, tsvAlways runs the external
// auto-hinter on TrueType output, tsvNever writes no hinting at all.
enum TTTFETriStateValue : uint8_t { tsvDefault, tsvAlways, tsvNever };
using TTTFEIncludeHinting = TTTFETriStateValue;

using TExportAutoCalcs = TSet<TExportAutoCalc, 8>;

// Everything one export is told: the exporter reads it throughout and may
// normalise some values while it runs.
class TAbstractTTFExportOptions {
public:
    TAbstractTTFExportOptions();
    virtual ~TAbstractTTFExportOptions() = default;

    // ".otf" for CFF outlines, else ".ttf".
    QString GetFileExtension() const;

    TGlyphNameStyle IncludeGlyphNames = gnsNone;
    bool ExportAsCFF = false;
    TComponentAction ComponentAction = comNoChange;
    TContourAction ContourAction = conNoChange;
    TTTFEIncludeHinting IncludeHinting = tsvDefault;
    TColorFormat ColorFormat = cfNone;
    QString Folder;
    QString FileName;
    // When set, the family name the export is written under.
    QString FontFamily;
    TExportAutoCalcs AutoCalcs;
    TGlyphExportOption ExportOption = eoAll;
    TOpenContours OpenContours = ocClose;
    // No (1,0) cmap and name platform, no DSIG.
    bool ExcludeLegacyFontData = false;
    bool ExcludeMacMappings = false;
    bool ExcludeDSIG = false;
    TFontDestination FontDestination = fdDesktop;
    TExportVar ExportVar = evVariable;
    TExistingFileAction ExistingFiles = efaRenameExisting;
    // 0 both WOFF and WOFF2, 1 WOFF only, 2 WOFF2 only.
    int32_t WOFFVersions = 0;
};

// The options a caller sets itself.
class TCustomTTFExportOptions : public TAbstractTTFExportOptions {};

// Options read from an export section ("options.ttf", "options.woff") and the
// shared section "options" of an INI file.
class TIniFileTTFExportOptions : public TAbstractTTFExportOptions {
public:
    TIniFileTTFExportOptions(const TMemIniFile& aSettings, const QString& aSection);
};

}  // namespace qm
