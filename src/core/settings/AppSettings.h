#pragma once

#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

class QSaveFile;

#include "core/system/ImageFrames.h"
#include "rtl/DateTime.h"

class QJsonObject;
class QJsonValue;

namespace qm {

// How a field is kept in the settings file.
enum class TSettingKind { Boolean, Integer, Double, String, Color, DateTime };

// The storage of one field in the settings object.
template <typename TOwner>
using TSettingMember =
    std::variant<bool TOwner::*, int32_t TOwner::*, double TOwner::*, QString TOwner::*>;

// A settings object kept as one JSON file: every public field is a member of the
// file's object under the field's own name. Loading and saving never raise.
class TBaseAppSettings {
public:
    struct TField {
        const char* Key;
        TSettingKind Kind;
        TSettingMember<TBaseAppSettings> Member;
    };

    TBaseAppSettings();
    virtual ~TBaseAppSettings() = default;
    TBaseAppSettings(const TBaseAppSettings&) = default;
    TBaseAppSettings& operator=(const TBaseAppSettings&) = default;

    // The settings folder joined with "settings.json".
    static QString SettingsFileName();

    // How a load ended.
    struct TLoadResult {
        // The file exists but could not be read or parsed.
        bool Unreadable = false;
        // Why, in one line (English, for the log).
        QString Reason;
        // The copy of the unreadable file kept beside it; empty when none could
        // be made.
        QString KeptCopy;
    };

    // Reads the file into the fields; a missing file leaves the defaults. Every
    // member is read on its own: one that is missing, of the wrong type or holding
    // a value the program cannot use leaves its field as it was, and the others
    // are still read. A file that cannot be read or parsed leaves every field and
    // skips the after-load hook; as the next save would replace it, it is first
    // copied beside itself under a name of its own (UnreadableCopyName) and the
    // failure is logged.
    TLoadResult LoadFromFile();
    // Writes the fields as indented UTF-8 JSON with a byte-order mark. The text
    // goes to a temporary file in the settings folder that then replaces the old
    // file, so a failure at any point leaves the previous file whole. True when
    // the new file is in place; else aReason (when given) says why.
    bool SaveToFile(QString* aReason = nullptr);

    // The name an unreadable settings file is kept under: "settings.unreadable.json"
    // in the settings folder, or with "-2", "-3" ... before ".json" when taken.
    static QString UnreadableCopyName();

    // The object's fields and their keys, the base class's first.
    virtual std::vector<TField> Fields() const;

    // Days between automatic update checks; 0 = never.
    int32_t UpdateCheckInterval = 7;
    bool FactoryDefaults = false;
    bool FirstRun = true;
    TDateTime FirstRunDate = 0;
    int32_t RunCounter = 0;

protected:
    virtual void AfterLoad() {}
    virtual void BeforeSave() {}
    // Whether a number read from the file may stand in the field of aKey.
    virtual bool IsAcceptable(const char* aKey, double aValue) const;
    // Puts the written file in place of the settings file.
    virtual bool CommitFile(QSaveFile& aFile);

    // Member pointers of a derived class, for its Fields().
    template <typename TDerived, typename T>
    static TSettingMember<TBaseAppSettings> Member(T TDerived::*aMember) {
        return static_cast<T TBaseAppSettings::*>(aMember);
    }

private:
    void ReadFields(const QJsonObject& aObject);
    void ReadField(const TField& aField, const QJsonValue& aValue);
    void WriteField(const TField& aField, QJsonObject& aObject) const;
};

// The program's settings. Fields are read by every part of the program on the
// main thread; workers read a few while the main thread waits in a modal window.
// Changes that touch several fields at once go through the operations below; a
// dialog's page binds its controls to the fields it shows (TSettingBindings).
class TAppSettings : public TBaseAppSettings {
public:
    // What the main window keeps of its views when it closes.
    struct TViewState {
        int32_t PreviewFontSize = 18;
        int32_t EmptyZoom = 100;
        int32_t EmptyZoomState = 0;
        int32_t CompletedZoom = 100;
        int32_t CompletedZoomState = 0;
        // The sample list as kept in the file: Base64 of its serialised form.
        QString SampleText;
    };

    TAppSettings();

    std::vector<TField> Fields() const override;
    void UpgradeToCurrentRelease() {}

    // Counts a start of the program; the first start also records its date.
    void RecordStart(TDateTime aNow);
    void StoreViewState(const TViewState& aState);

    int32_t NumberOfGeneratedFonts = 0;
    int32_t NumberOfStoredFonts = 0;
    bool OptionsOnStartupShowWelcome = true;
    bool WarnBeforeReplacePage = true;
    bool WarnInformLoad = true;
    bool WarnBeforeTemplatePageTooSmall = true;
    bool WarnAboutMissingPages = true;
    bool WarnBeforeEmptyTemplateChange = true;
    QString OpenDialogInitialDirNamingField;
    QString LastKnownFolderSaveTemplateEmpty;
    QString LastKnownFolderSaveTemplateCompleted;
    QString LastKnownFolderSaveFont;
    QString LastKnownFolderTemplateEditor;
    int32_t PreviewFontSize = 18;
    int32_t PreviewTemplateEmptyZoom = 100;
    int32_t PreviewTemplateEmptyZoomState = 0;
    int32_t PreviewTemplateCompletedZoom = 100;
    int32_t PreviewTemplateCompletedZoomState = 0;
    double TemplatePrintMarginTop = 1.0;
    double TemplatePrintMarginBottom = 1.0;
    double TemplatePrintMarginLeft = 0.75;
    double TemplatePrintMarginRight = 0.75;
    QString TemplateTitle;
    QString TemplateSubtitle;
    QString TemplateHeaderFont;
    int32_t TemplateCaptionFormat = 1;
    bool TemplateGuideLineAscenderInclude = false;
    TColor TemplateGuideLineAscenderColor = 0x0099FFFF;
    bool TemplateGuideLinexHeightInclude = false;
    TColor TemplateGuideLinexHeightColor = 0x0099FFFF;
    bool TemplateGuideLineBaselineInclude = false;
    TColor TemplateGuideLineBaselineColor = 0x0099FFFF;
    bool TemplateGuideLineDescenderInclude = false;
    TColor TemplateGuideLineDescenderColor = 0x0099FFFF;
    bool PrintGuideLinesPage = false;
    bool PrintFirstTime = true;
    bool IncludePredefinedDiacriticalMarks = true;
    bool IncludeAutoHinting = false;
    int32_t AutoMetricsOpticalFactor = 25;
    int32_t AutoMetricsOpticalFigures = 0;
    QString AutoMetricsOpticalPreview;
    int32_t FontEmbeddingItemIndex = 1;
    QString FontCopyright;
    QString FontTrademark;
    QString FontDesigner;
    QString FontDesignerLink;
    QString FontLicenseAgreement;
    QString FontLicenseAgreementLink;
    QString SampleText;
    QString TemplateLogoFilename;
    int32_t LastTemplateUsed = 0;
    QString Language;
    int32_t MeasurementUnit = 0;
    double FontGenerationScale = 100.0;
    int32_t FontGenerateBoldening = 0;
    int32_t FontGenerateThreshold = 0;
    int32_t FontGenerateFilter = 1;
    bool FontGenerateAdvanced = false;
    int32_t FontGenerateStyle = 0;
    bool FontExportCompressOTLF = false;
    bool FontExportCalcOverlap = false;
    bool FontExportExcludeLegacy = true;
    bool FontExportExcludeUnusedGlyphs = true;
    bool FontExportForceNotdef = true;
    bool FontExportFlattenComponents = true;

protected:
    // Points every empty folder field at the personal fonts folder, creating it.
    void AfterLoad() override;
    bool IsAcceptable(const char* aKey, double aValue) const override;
};

// The process's one settings object. The program's start (TProgramServices) loads
// the settings file into it and the windows change it; the engine's readers (the
// exporter, the layout writer, the glyph layers) read it here, so every key of
// the file reaches its reader. A process that loads no file has the defaults.
TAppSettings& ProgramSettings();

}  // namespace qm
