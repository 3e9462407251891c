#pragma once

#include <QString>
#include <memory>

#include "core/threading/ProgressThread.h"

namespace qm {

class TAbstractTTFExportOptions;
class TFontContainer;
class TMemIniFile;
class TMemoryStream;
class TOpenTypeExporter;

// One export of a font on a worker thread, for the progress dialog: into a
// memory stream, a file or a folder, as the options say. The font is the
// caller's; the options, the exporter and the stream belong to the thread.
class TAbstractFontExportThread : public TProgressThreadEx {
public:
    ~TAbstractFontExportThread() override;

    TAbstractTTFExportOptions& Options() const { return *fOptions; }
    TOpenTypeExporter& Exporter() const { return *fExporter; }
    // Export into Stream() rather than to the options' file or folder.
    bool ExportToStream() const { return fExportToStream; }
    void SetExportToStream(bool aValue) { fExportToStream = aValue; }
    TMemoryStream& Stream() const { return *fStream; }

    // Also stops the exporter at its next check.
    void Abort() override;
    bool HinterFailed() const;
    // "(00000002) <the hinter's message>": the exit code in eight hex digits.
    QString HinterFailMsg() const;
    // After the worker has ended: when the hinter failed (and the export was
    // not cancelled), offers the forum page in a warning; the font was still
    // written, without hinting.
    void CheckStatus();

protected:
    // Options from aSection of aExportSettings when given, else defaults.
    TAbstractFontExportThread(TFontContainer* aFontContainer, const TMemIniFile* aExportSettings,
                              const QString& aSection, const QString& aName);
    void DoExecute() override;

private:
    std::unique_ptr<TAbstractTTFExportOptions> fOptions;
    bool fExportToStream = false;
    std::unique_ptr<TMemoryStream> fStream;
    std::unique_ptr<TOpenTypeExporter> fExporter;
    TFontContainer* fFontContainer;
};

// A desktop font (TrueType outlines, for installing).
class TTrueTypeFontExportThread final : public TAbstractFontExportThread {
public:
    explicit TTrueTypeFontExportThread(TFontContainer* aFontContainer,
                                       const TMemIniFile* aExportSettings = nullptr);
    ~TTrueTypeFontExportThread() override;
};

// A web font: no legacy data, no Macintosh mappings, no DSIG.
class TWoffExportThread final : public TAbstractFontExportThread {
public:
    explicit TWoffExportThread(TFontContainer* aFontContainer,
                               const TMemIniFile* aExportSettings = nullptr);
    ~TWoffExportThread() override;
};

inline constexpr const char* SHinterFailedName = "FontExport.HinterFailed";
inline constexpr const char* SHinterFailed =
    "The font file has been exported, but hinting could not be added. Do you want to go to our "
    "forum for possible solutions?\r\n\r\nThe error message was: %s";

}  // namespace qm
