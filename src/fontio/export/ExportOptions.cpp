/*
 * Fills the font export options from the program settings and from a settings file. The program
 * settings decide whether legacy data and Mac mappings are left out. The choices of format,
 * outlines, names and files come from the section given by the caller, and the automatic
 * calculations from a section with a fixed name.
 */
#include "fontio/export/ExportOptions.h"

#include "core/settings/AppSettings.h"
#include "rtl/IniFiles.h"

namespace qm {

namespace {

// An ordinal beyond the enumeration would give a value no code handles; it
// gives the key's default instead.
template <typename E>
void ReadOrdinal(const TMemIniFile& aIni, const QString& aSection, const char* aKey,
                 int32_t aDefault, E aLast, E& aValue) {
    // With a default of 2 and a last ordinal of 4, a stored 7 or -1 gives 2, as does a missing
    // key. The default itself is not checked, so it must lie within the enumeration.
    const int32_t value = aIni.ReadInteger(aSection, QLatin1String(aKey), aDefault);
    aValue = E(value >= 0 && value <= int32_t(aLast) ? value : aDefault);
}

}  // namespace

TAbstractTTFExportOptions::TAbstractTTFExportOptions() {
    const bool excludeLegacy = ProgramSettings().FontExportExcludeLegacy;
    ExcludeLegacyFontData = excludeLegacy;
    ExcludeMacMappings = excludeLegacy;
}

QString TAbstractTTFExportOptions::GetFileExtension() const {
    return ExportAsCFF ? QStringLiteral(".otf") : QStringLiteral(".ttf");
}

TIniFileTTFExportOptions::TIniFileTTFExportOptions(const TMemIniFile& aSettings,
                                                   const QString& aSection) {
    ExportVar =
        ExportVarFromSetting(aSettings.ReadInteger(aSection, QStringLiteral("instances"), 0));
    ExportAsCFF = aSettings.ReadInteger(aSection, QStringLiteral("outlinefmt"), 0) == 1;
    // The file holds the ordinal itself for keys read this way, so reordering such an enumeration
    // changes the meaning of saved settings.
    ReadOrdinal(aSettings, aSection, "components", 2, comDecomposeAll, ComponentAction);
    ReadOrdinal(aSettings, aSection, "contours", 0, conRemoveOverlap, ContourAction);
    // The color codes are mapped one by one and do not depend on the order of the enumeration.
    // Code 0, a missing key or an unlisted number leaves ColorFormat as it was.
    switch (aSettings.ReadInteger(aSection, QStringLiteral("color"), 0)) {
        case 1:
            ColorFormat = cfCOLR;
            break;
        case 2:
            ColorFormat = cfSVG;
            break;
        case 3:
            ColorFormat = cfSVGCPAL;
            break;
        case 4:
            ColorFormat = cfBoth;
            break;
        default:
            break;
    }
    ReadOrdinal(aSettings, aSection, "psnames", 0, gnsProduction, IncludeGlyphNames);
    // A missing key reads as 0 and so turns hinting off; numbers other than 0 and 1 leave the
    // option as it was.
    switch (aSettings.ReadInteger(aSection, QStringLiteral("hinting"), 0)) {
        case 0:
            IncludeHinting = tsvNever;
            break;
        case 1:
            IncludeHinting = tsvAlways;
            break;
        default:
            break;
    }
    ReadOrdinal(aSettings, aSection, "opencontours", 0, ocDoubleStroke, OpenContours);
    Folder = aSettings.ReadString(aSection, QStringLiteral("path"), QString());
    ReadOrdinal(aSettings, aSection, "files", 0, efaForceUnique, ExistingFiles);
    WOFFVersions = aSettings.ReadInteger(aSection, QStringLiteral("versions"), 0);

    // These switches do not depend on aSection. A missing key counts as on except for autometrics,
    // and a false value only skips the Include, it does not remove a flag already set.
    const QString shared = QStringLiteral("options");
    if (aSettings.ReadBool(shared, QStringLiteral("automodified"), true))
        AutoCalcs.Include(eacModified);
    if (aSettings.ReadBool(shared, QStringLiteral("autocharranges"), true))
        AutoCalcs.Include(eacCharRanges);
    if (aSettings.ReadBool(shared, QStringLiteral("autocalcnaming"), true))
        AutoCalcs.Include(eacExtendedNames);
    if (aSettings.ReadBool(shared, QStringLiteral("autocalcnaming2"), true))
        AutoCalcs.Include(eacFamilyNames);
    if (aSettings.ReadBool(shared, QStringLiteral("autometrics"), false))
        AutoCalcs.Include(eacMetrics);
}

}  // namespace qm
