/*
 * Keeps a settings object in one JSON file, driven by a table that pairs each key with a kind and
 * a member pointer. Loading parses the whole file, passes each listed key it finds to a reader
 * that assigns only values of a fitting type and range, and then lets the derived class fill gaps.
 * Saving runs the same table the other way into a fresh object and swaps the finished file in.
 * Failures to read or write the file come back as a reason text. A field has to be in the table to
 * survive a restart.
 */
#include "core/settings/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/Singleton.h"
#include "core/crash/LogCollector.h"
#include "core/system/SystemUtils.h"
#include "core/system/UnreadableFile.h"
#include "rtl/Encoding.h"
#include "rtl/MathUtils.h"
#include "rtl/SaveFileCommit.h"

namespace qm {

namespace {

// Must produce exactly the 23 characters TryParseDateTime accepts, or saved dates would be ignored
// at the next load. Minutes are "nn" because "mm" is the month, and the T is quoted to be taken
// literally.
const char kDateTimePattern[] = "yyyy-mm-dd\"T\"hh:nn:ss.zzz";

// "yyyy-mm-ddThh:mm:ss.zzz", exactly as written.
bool TryParseDateTime(const QString& aText, TDateTime& aValue) {
    // The length is tested first, which keeps every index used below inside the text.
    if (aText.size() != 23 || aText[4] != u'-' || aText[7] != u'-' || aText[10] != u'T' ||
        aText[13] != u':' || aText[16] != u':' || aText[19] != u'.')
        return false;
    // Accepts ASCII digits only, so a sign, a space or a digit of another script fails the whole
    // date. The text "045" gives 45, and the longest part, four digits, is at most 9999 and fits
    // 16 bits.
    auto number = [&](int aFrom, int aLength, uint16_t& aOut) {
        int value = 0;
        for (int i = aFrom; i < aFrom + aLength; ++i) {
            if (aText[i] < u'0' || aText[i] > u'9') return false;
            value = value * 10 + (aText[i].unicode() - u'0');
        }
        aOut = uint16_t(value);
        return true;
    };
    uint16_t year, month, day, hour, minute, second, milli;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second) || !number(20, 3, milli))
        return false;
    // The digit checks alone would let month 13 through; whether the parts form a date is left to
    // this call.
    return TryEncodeDateTime(year, month, day, hour, minute, second, milli, aValue);
}

// A JSON number that is a whole number within the range of a 32-bit integer.
bool TryGetInt32(const QJsonValue& aValue, int32_t& aResult) {
    if (!aValue.isDouble()) return false;
    const double number = aValue.toDouble();
    // The range is checked on the double because converting one that does not fit an int32_t is
    // undefined. 7.0 passes as 7, while 7.5 and 2147483648 are refused.
    if (!std::isfinite(number) || std::floor(number) != number ||
        number < double(std::numeric_limits<int32_t>::min()) ||
        number > double(std::numeric_limits<int32_t>::max()))
        return false;
    aResult = int32_t(number);
    return true;
}

}  // namespace

// A TDateTime counts days with the time of day as the fraction, so rounding leaves a date without
// a time. It stands until a load or RecordStart replaces it.
TBaseAppSettings::TBaseAppSettings() : FirstRunDate(double(Round(Now()))) {}

QString TBaseAppSettings::SettingsFileName() {
    return TSystemUtils::GetSettingsFolder() + QStringLiteral("/settings.json");
}

// The kind has to match the type behind the member pointer: ReadField and WriteField pick the
// variant's alternative by kind, and std::get throws when the variant holds another one. Integer
// and Color both need an int32_t, Double and DateTime both a double.
std::vector<TBaseAppSettings::TField> TBaseAppSettings::Fields() const {
    return {
        {"UpdateCheckInterval", TSettingKind::Integer, &TBaseAppSettings::UpdateCheckInterval},
        {"FactoryDefaults", TSettingKind::Boolean, &TBaseAppSettings::FactoryDefaults},
        {"FirstRun", TSettingKind::Boolean, &TBaseAppSettings::FirstRun},
        {"FirstRunDate", TSettingKind::DateTime, &TBaseAppSettings::FirstRunDate},
        {"RunCounter", TSettingKind::Integer, &TBaseAppSettings::RunCounter},
    };
}

// The base class sets no limits. ReadField asks this for numbers only; booleans, strings and dates
// do not pass through here.
bool TBaseAppSettings::IsAcceptable(const char*, double) const {
    return true;
}

// Assigns only after every check has passed, so a refused value leaves the field with its default
// or earlier value. Nothing is converted between types: a RunCounter stored as the text "12" is
// ignored.
void TBaseAppSettings::ReadField(const TField& aField, const QJsonValue& aValue) {
    switch (aField.Kind) {
        case TSettingKind::Boolean:
            if (aValue.isBool())
                this->*std::get<bool TBaseAppSettings::*>(aField.Member) = aValue.toBool();
            break;
        case TSettingKind::Integer:
        case TSettingKind::Color: {
            int32_t number;
            // The order matters: number is set only when TryGetInt32 succeeds, and the range check
            // must not run before that.
            if (TryGetInt32(aValue, number) && IsAcceptable(aField.Key, number))
                this->*std::get<int32_t TBaseAppSettings::*>(aField.Member) = number;
            break;
        }
        case TSettingKind::Double:
            if (aValue.isDouble() && std::isfinite(aValue.toDouble()) &&
                IsAcceptable(aField.Key, aValue.toDouble()))
                this->*std::get<double TBaseAppSettings::*>(aField.Member) = aValue.toDouble();
            break;
        case TSettingKind::String:
            if (aValue.isString())
                this->*std::get<QString TBaseAppSettings::*>(aField.Member) = aValue.toString();
            break;
        case TSettingKind::DateTime: {
            TDateTime date;
            if (aValue.isString() && TryParseDateTime(aValue.toString(), date))
                this->*std::get<double TBaseAppSettings::*>(aField.Member) = date;
            break;
        }
    }
}

// Writes each kind in the form ReadField expects back, so a change to one needs the same change in
// the other. Colors are stored as plain numbers and dates as text.
void TBaseAppSettings::WriteField(const TField& aField, QJsonObject& aObject) const {
    const QString key = QString::fromLatin1(aField.Key);
    switch (aField.Kind) {
        case TSettingKind::Boolean:
            aObject.insert(key, this->*std::get<bool TBaseAppSettings::*>(aField.Member));
            break;
        case TSettingKind::Integer:
        case TSettingKind::Color:
            aObject.insert(key, this->*std::get<int32_t TBaseAppSettings::*>(aField.Member));
            break;
        case TSettingKind::Double:
            aObject.insert(key, this->*std::get<double TBaseAppSettings::*>(aField.Member));
            break;
        case TSettingKind::String:
            aObject.insert(key, this->*std::get<QString TBaseAppSettings::*>(aField.Member));
            break;
        case TSettingKind::DateTime:
            aObject.insert(
                key, FormatDateTime(QString::fromLatin1(kDateTimePattern),
                                    this->*std::get<double TBaseAppSettings::*>(aField.Member)));
            break;
    }
}

// Walks the table and not the file's members, so keys the table does not list are ignored. Since
// Fields is virtual, a derived class gets its own fields read here too.
void TBaseAppSettings::ReadFields(const QJsonObject& aObject) {
    for (const TField& field : Fields()) {
        const auto member = aObject.constFind(QString::fromLatin1(field.Key));
        if (member != aObject.constEnd()) ReadField(field, *member);
    }
}

// Counts upwards until a name is free, so copies kept earlier are not overwritten: with the plain
// name and "-2" taken, the result ends in "-3.json". The name is only tested, not reserved, so two
// calls in a row can return the same one.
QString TBaseAppSettings::UnreadableCopyName() {
    const QString folder = TSystemUtils::GetSettingsFolder();
    for (int n = 1;; ++n) {
        const QString name =
            folder + (n == 1 ? QStringLiteral("/settings.unreadable.json")
                             : QStringLiteral("/settings.unreadable-%1.json").arg(n));
        if (!QFileInfo::exists(name)) return name;
    }
}

// A non-empty Reason is what marks a failure inside the first block; everything after it depends
// on that. A missing file sets no reason and goes on to AfterLoad like a successful read, which is
// how a first start gets its folders filled in.
TBaseAppSettings::TLoadResult TBaseAppSettings::LoadFromFile() {
    TLoadResult result;
    const QString fileName = SettingsFileName();
    try {
        QFile file(fileName);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                result.Reason = file.errorString();
            } else {
                // The bytes are decoded to text and encoded again because the JSON parser takes
                // UTF-8 bytes only.
                const QString text = DecodeTextWithPreamble(file.readAll(), TTextEncoding::UTF8);
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
                // Fields are touched only once the whole document has parsed. A file holding just
                // an array is valid JSON and gives no parse error, hence the separate test for an
                // object.
                if (error.error != QJsonParseError::NoError)
                    result.Reason = error.errorString();
                else if (!document.isObject())
                    result.Reason = QStringLiteral("the file holds no settings object");
                else
                    ReadFields(document.object());
            }
        }
    } catch (const std::exception& e) {
        result.Reason = QString::fromLocal8Bit(e.what());
    }
    // By now the QFile has gone out of scope and closed the file, which matters on Windows, where
    // a file still open usually cannot be renamed.
    if (!result.Reason.isEmpty()) {
        result.Unreadable = true;
        // The next save replaces the file: the user's settings are kept aside
        // first. A file that cannot be read can still be renamed.
        result.KeptCopy = TUnreadableFile::KeepAside(
            fileName, UnreadableCopyName(),
            QStringLiteral("The settings file %1 could not be read (%2); the defaults are used.")
                .arg(fileName, result.Reason));
        return result;
    }
    // Guarded separately from the reading: the fields are already loaded here, so a failing hook
    // is logged and the load still counts as good, with no copy set aside.
    try {
        AfterLoad();
    } catch (const std::exception& e) {
        TLogCollector::LogError(QStringLiteral("The settings could not be completed: %1")
                                    .arg(QString::fromLocal8Bit(e.what())));
    }
    return result;
}

// Until this succeeds the new text exists only in QSaveFile's temporary file. A derived class can
// override the step without repeating the rest of SaveToFile.
bool TBaseAppSettings::CommitFile(QSaveFile& aFile) {
    return CommitSaveFile(aFile);
}

// Success returns from the middle; every failure, thrown or not, falls through to the end with its
// reason. On success aReason is left untouched, so callers should look at it only after false.
bool TBaseAppSettings::SaveToFile(QString* aReason) {
    QString reason;
    try {
        // Cleared before the fields are gathered, so the file always records false. The field
        // stays false in memory even if the save then fails.
        FactoryDefaults = false;
        const QString fileName = SettingsFileName();
        const QString folder = QFileInfo(fileName).path();
        // Succeeds when the folder already exists, so this is no obstacle on later saves.
        if (!QDir().mkpath(folder)) {
            reason = QStringLiteral("The folder %1 cannot be created.").arg(folder);
        } else {
            // Has to run before the fields are collected, so that what the hook changes still
            // reaches the file. If it throws, the old file has not been touched yet.
            BeforeSave();
            QJsonObject object;
            // The object starts empty, so members of the old file that are not in the table
            // disappear with this save.
            for (const TField& field : Fields())
                WriteField(field, object);
            const QByteArray text = Preamble(TTextEncoding::UTF8) +
                                    QJsonDocument(object).toJson(QJsonDocument::Indented);

            // As every other file the program saves: a file there keeps its
            // permissions, a link its target, and a failure the old file whole.
            QSaveFile file(fileName);
            if (!file.open(QIODevice::WriteOnly)) {
                reason = QStringLiteral("%1: %2").arg(fileName, file.errorString());
            } else if (file.write(text) != text.size() || !CommitFile(file)) {
                // Reached after a short write, which skips the commit, or after a failed commit.
                // An uncommitted QSaveFile discards its temporary file when destroyed, and the old
                // settings stay in place.
                reason = QStringLiteral("The new file could not replace %1.").arg(fileName);
                // The commit step can fail without the file object recording an error, so its text
                // is added only when there is one.
                if (file.error() != QFileDevice::NoError) reason += u' ' + file.errorString();
            } else {
                return true;
            }
        }
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (aReason != nullptr) *aReason = reason;
    return false;
}

TAppSettings& ProgramSettings() {
    return *TSingleton<TAppSettings>::Instance();
}

// These texts last until a load finds a string under their key. An empty string in the file is a
// valid value and replaces them.
TAppSettings::TAppSettings()
    : TemplateTitle(QStringLiteral("Quillmark - www.orvanta.com")),
      TemplateSubtitle(QStringLiteral("Add a personal touch to your computer")),
      AutoMetricsOpticalPreview(QStringLiteral("Preview Text")),
      FontCopyright(QStringLiteral("Copyright \u00A9 <year>. All Rights Reserved.")),
      Language(QStringLiteral("auto")) {}

std::vector<TBaseAppSettings::TField> TAppSettings::Fields() const {
    using K = TSettingKind;
    using S = TAppSettings;
    // Starting from the base list is required: without it the update interval, run counter and the
    // other base fields would be neither loaded nor saved.
    std::vector<TField> fields = TBaseAppSettings::Fields();
    // The keys are what files already on disk are searched by, so renaming one makes the stored
    // value unreachable and the field falls back to its default. Member casts each pointer to one
    // of the base class, which is valid only while it is applied to an object that really is a
    // TAppSettings.
    const std::vector<TField> own = {
        {"NumberOfGeneratedFonts", K::Integer, Member(&S::NumberOfGeneratedFonts)},
        {"NumberOfStoredFonts", K::Integer, Member(&S::NumberOfStoredFonts)},
        {"OptionsOnStartupShowWelcome", K::Boolean, Member(&S::OptionsOnStartupShowWelcome)},
        {"WarnBeforeReplacePage", K::Boolean, Member(&S::WarnBeforeReplacePage)},
        {"WarnInformLoad", K::Boolean, Member(&S::WarnInformLoad)},
        {"WarnBeforeTemplatePageTooSmall", K::Boolean, Member(&S::WarnBeforeTemplatePageTooSmall)},
        {"WarnAboutMissingPages", K::Boolean, Member(&S::WarnAboutMissingPages)},
        {"WarnBeforeEmptyTemplateChange", K::Boolean, Member(&S::WarnBeforeEmptyTemplateChange)},
        {"OpenDialogInitialDirNamingField", K::String, Member(&S::OpenDialogInitialDirNamingField)},
        {"LastKnownFolderSaveTemplateEmpty", K::String,
         Member(&S::LastKnownFolderSaveTemplateEmpty)},
        {"LastKnownFolderSaveTemplateCompleted", K::String,
         Member(&S::LastKnownFolderSaveTemplateCompleted)},
        {"LastKnownFolderSaveFont", K::String, Member(&S::LastKnownFolderSaveFont)},
        {"LastKnownFolderTemplateEditor", K::String, Member(&S::LastKnownFolderTemplateEditor)},
        {"PreviewFontSize", K::Integer, Member(&S::PreviewFontSize)},
        {"PreviewTemplateEmptyZoom", K::Integer, Member(&S::PreviewTemplateEmptyZoom)},
        {"PreviewTemplateEmptyZoomState", K::Integer, Member(&S::PreviewTemplateEmptyZoomState)},
        {"PreviewTemplateCompletedZoom", K::Integer, Member(&S::PreviewTemplateCompletedZoom)},
        {"PreviewTemplateCompletedZoomState", K::Integer,
         Member(&S::PreviewTemplateCompletedZoomState)},
        {"TemplatePrintMarginTop", K::Double, Member(&S::TemplatePrintMarginTop)},
        {"TemplatePrintMarginBottom", K::Double, Member(&S::TemplatePrintMarginBottom)},
        {"TemplatePrintMarginLeft", K::Double, Member(&S::TemplatePrintMarginLeft)},
        {"TemplatePrintMarginRight", K::Double, Member(&S::TemplatePrintMarginRight)},
        {"TemplateTitle", K::String, Member(&S::TemplateTitle)},
        {"TemplateSubtitle", K::String, Member(&S::TemplateSubtitle)},
        {"TemplateHeaderFont", K::String, Member(&S::TemplateHeaderFont)},
        {"TemplateCaptionFormat", K::Integer, Member(&S::TemplateCaptionFormat)},
        {"TemplateGuideLineAscenderInclude", K::Boolean,
         Member(&S::TemplateGuideLineAscenderInclude)},
        {"TemplateGuideLineAscenderColor", K::Color, Member(&S::TemplateGuideLineAscenderColor)},
        {"TemplateGuideLinexHeightInclude", K::Boolean,
         Member(&S::TemplateGuideLinexHeightInclude)},
        {"TemplateGuideLinexHeightColor", K::Color, Member(&S::TemplateGuideLinexHeightColor)},
        {"TemplateGuideLineBaselineInclude", K::Boolean,
         Member(&S::TemplateGuideLineBaselineInclude)},
        {"TemplateGuideLineBaselineColor", K::Color, Member(&S::TemplateGuideLineBaselineColor)},
        {"TemplateGuideLineDescenderInclude", K::Boolean,
         Member(&S::TemplateGuideLineDescenderInclude)},
        {"TemplateGuideLineDescenderColor", K::Color, Member(&S::TemplateGuideLineDescenderColor)},
        {"PrintGuideLinesPage", K::Boolean, Member(&S::PrintGuideLinesPage)},
        {"PrintFirstTime", K::Boolean, Member(&S::PrintFirstTime)},
        {"IncludePredefinedDiacriticalMarks", K::Boolean,
         Member(&S::IncludePredefinedDiacriticalMarks)},
        {"IncludeAutoHinting", K::Boolean, Member(&S::IncludeAutoHinting)},
        {"AutoMetricsOpticalFactor", K::Integer, Member(&S::AutoMetricsOpticalFactor)},
        {"AutoMetricsOpticalFigures", K::Integer, Member(&S::AutoMetricsOpticalFigures)},
        {"AutoMetricsOpticalPreview", K::String, Member(&S::AutoMetricsOpticalPreview)},
        {"FontEmbeddingItemIndex", K::Integer, Member(&S::FontEmbeddingItemIndex)},
        {"FontCopyright", K::String, Member(&S::FontCopyright)},
        {"FontTrademark", K::String, Member(&S::FontTrademark)},
        {"FontDesigner", K::String, Member(&S::FontDesigner)},
        {"FontDesignerLink", K::String, Member(&S::FontDesignerLink)},
        {"FontLicenseAgreement", K::String, Member(&S::FontLicenseAgreement)},
        {"FontLicenseAgreementLink", K::String, Member(&S::FontLicenseAgreementLink)},
        {"SampleText", K::String, Member(&S::SampleText)},
        {"TemplateLogoFilename", K::String, Member(&S::TemplateLogoFilename)},
        {"LastTemplateUsed", K::Integer, Member(&S::LastTemplateUsed)},
        {"Language", K::String, Member(&S::Language)},
        {"MeasurementUnit", K::Integer, Member(&S::MeasurementUnit)},
        {"FontGenerationScale", K::Double, Member(&S::FontGenerationScale)},
        {"FontGenerateBoldening", K::Integer, Member(&S::FontGenerateBoldening)},
        {"FontGenerateThreshold", K::Integer, Member(&S::FontGenerateThreshold)},
        {"FontGenerateFilter", K::Integer, Member(&S::FontGenerateFilter)},
        {"FontGenerateAdvanced", K::Boolean, Member(&S::FontGenerateAdvanced)},
        {"FontGenerateStyle", K::Integer, Member(&S::FontGenerateStyle)},
        {"FontExportCompressOTLF", K::Boolean, Member(&S::FontExportCompressOTLF)},
        {"FontExportCalcOverlap", K::Boolean, Member(&S::FontExportCalcOverlap)},
        {"FontExportExcludeLegacy", K::Boolean, Member(&S::FontExportExcludeLegacy)},
        {"FontExportExcludeUnusedGlyphs", K::Boolean, Member(&S::FontExportExcludeUnusedGlyphs)},
        {"FontExportForceNotdef", K::Boolean, Member(&S::FontExportForceNotdef)},
        {"FontExportFlattenComponents", K::Boolean, Member(&S::FontExportFlattenComponents)},
    };
    fields.insert(fields.end(), own.begin(), own.end());
    return fields;
}

// From the defaults, the first call gives a counter of 1, clears FirstRun and sets the date; a
// second gives 2 and keeps that date. Only memory changes here, so without a later save the next
// start counts as the first again.
void TAppSettings::RecordStart(TDateTime aNow) {
    ++RunCounter;
    if (FirstRun) {
        FirstRun = false;
        FirstRunDate = aNow;
    }
}

// Copies the values unchecked and in memory only; SaveToFile has to follow for them to last. None
// of these keys has a range in IsAcceptable, so on loading they are checked for type alone.
void TAppSettings::StoreViewState(const TViewState& aState) {
    PreviewFontSize = aState.PreviewFontSize;
    PreviewTemplateEmptyZoom = aState.EmptyZoom;
    PreviewTemplateEmptyZoomState = aState.EmptyZoomState;
    PreviewTemplateCompletedZoom = aState.CompletedZoom;
    PreviewTemplateCompletedZoomState = aState.CompletedZoomState;
    SampleText = aState.SampleText;
}

// A value out of range is dropped, not clamped: a FontGenerationScale of 250 in the file leaves
// the default of 100. The check covers loading only; assignments in memory and saves do not go
// through it.
bool TAppSettings::IsAcceptable(const char* aKey, double aValue) const {
    // Values the options and setup dialogs cannot produce: a scale of 0 would
    // collapse every glyph and a negative one mirror them; an index outside its
    // list would index past the dialogs' tables.
    struct TRange {
        const char* Key;
        double Low, High;
    };
    // Both bounds are allowed values. A key here must be spelled as in Fields, since one that
    // matches nothing would leave its field unchecked without any error. When a list in a dialog
    // grows, its upper bound has to grow too.
    static const TRange kRanges[] = {
        {"FontGenerationScale", 50, 200}, {"FontGenerateBoldening", -2, 2},
        {"FontGenerateThreshold", 0, 3},  {"FontGenerateFilter", 0, 3},
        {"FontGenerateStyle", 0, 3},      {"FontEmbeddingItemIndex", 0, 3},
        {"TemplateCaptionFormat", 0, 1},  {"AutoMetricsOpticalFigures", 0, 1},
        {"MeasurementUnit", 0, 2},
    };
    // Compares the text, since equal literals in two places need not share an address.
    for (const TRange& range : kRanges)
        if (std::strcmp(range.Key, aKey) == 0) return aValue >= range.Low && aValue <= range.High;
    // Keys without a range end up here and are accepted, so a negative RunCounter, for example,
    // would load.
    return TBaseAppSettings::IsAcceptable(aKey, aValue);
}

// Works through pointers so that the assignment changes the fields themselves. Once the folder
// exists, creating it again for the remaining fields simply succeeds.
void TAppSettings::AfterLoad() {
    for (QString* folder : {&OpenDialogInitialDirNamingField, &LastKnownFolderSaveTemplateEmpty,
                            &LastKnownFolderSaveTemplateCompleted, &LastKnownFolderSaveFont,
                            &LastKnownFolderTemplateEditor}) {
        // A folder that is already set is kept as it is, without testing whether it still exists.
        if (!folder->isEmpty()) continue;
        *folder = TSystemUtils::PersonalFontsFolder();
        // A folder that cannot be created leaves the field empty instead of pointing at a missing
        // place, and the next load tries again.
        if (!QDir().mkpath(*folder)) folder->clear();
    }
}

}  // namespace qm
