/*
 * Walks the crash-report folder on a background thread, asks a web server about each ".dat" file
 * that has no ".prd" marker, and posts the text of those it accepts. Construction starts the
 * worker, Execute makes the passes, and one verdict variable carries the server's last answer from
 * file to file and from pass to pass. Offer and Upload turn HTTP failures into a verdict or a
 * text, so a refused connection does not end the thread by an exception. The markers on disk are
 * the memory between runs, while the upload count and the verdict last for one run.
 */
#include "core/crash/ExceptionUploader.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "core/desktop/HttpHooks.h"
#include "core/system/SystemUtils.h"
#include "qm_version.h"
#include "rtl/Format.h"
#include "rtl/StringList.h"

namespace qm {

const char* const SErrorServer = QM_ERROR_SERVER;

namespace {

constexpr int32_t kMaxUploads = 10;
constexpr int kMaxReportLines = 4096;
constexpr uint32_t kPassInterval = 600000;

THttpRequest MakeRequest(THttpRequest::TMethod aMethod, const QUrl& aUrl,
                         const TUploadTimeouts& aTimeouts) {
    THttpRequest request;
    request.Method = aMethod;
    request.Url = aUrl;
    request.UserAgent = QString::fromLatin1(SUploadUserAgent);
    request.StallMs = aTimeouts.Stall;
    request.TotalMs = aTimeouts.Total;
    return request;
}

}  // namespace

TExceptionUploaderInstance::TExceptionUploaderInstance()
    : TExceptionUploaderInstance(
          QDir(TSystemUtils::GetPublicPath()).filePath(QStringLiteral("Orvanta/Errors")),
          ConfiguredServer()) {}

TExceptionUploaderInstance::TExceptionUploaderInstance(const QString& aFolder,
                                                       const QString& aServer,
                                                       const TUploadTimeouts& aTimeouts)
    : TThreadEx(QStringLiteral("TExceptionUploaderInstance"), false, false),
      fFolder(aFolder),
      fServer(aServer),
      fTimeouts(aTimeouts),
      fWaitSignal(CreateObjectEvent(this, QStringLiteral("fWaitSignal"))) {
    // Fully built (the class is final): the worker may start.
    AfterConstruction();
}

// Terminate must precede BeforeDestruction, and both belong in this destructor because the worker
// uses the members of this class until it has ended.
TExceptionUploaderInstance::~TExceptionUploaderInstance() {
    // A request in progress ends within its time-outs, so this wait ends too.
    Terminate();
    BeforeDestruction();
}

QString TExceptionUploaderInstance::ConfiguredServer() {
    const QString server = qEnvironmentVariable(SErrorServerVariable);
    return server.isEmpty() ? QString::fromLatin1(SErrorServer) : server;
}

// Wakes the worker from the wait at the end of a pass, so that ending the thread does not have to
// sit out the 600000 ms interval.
void TExceptionUploaderInstance::SignalTerminate() {
    fWaitSignal->SetEvent();
}

void TExceptionUploaderInstance::Execute() {
    if (fServer.isEmpty()) return;
    // Declared outside the loop on purpose: ovFailed ends the outer loop, and an ovDiscarded from
    // an earlier file still holds in later passes.
    TOfferVerdict verdict = ovNone;
    while (!CheckTerminated() && fUploads.load() < kMaxUploads && verdict != ovFailed) {
        const QDir folder(fFolder);
        if (folder.exists()) {
            // Name order: the listing's own order differs between file systems.
            const QStringList files =
                folder.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
            for (const QString& name : files) {
                // Checked before each file as well as before each pass, because one folder can
                // hold more reports than the run may still upload.
                if (CheckTerminated() || fUploads.load() >= kMaxUploads) break;
                const QString report = folder.filePath(name);
                // The marker replaces the last suffix, so "a.b.dat" is paired with "a.b.prd".
                const QString marker =
                    folder.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".prd"));
                if (QFileInfo::exists(marker)) continue;
                TStringList lines;
                try {
                    lines.LoadFromFile(report);
                } catch (const std::exception&) {
                    // Unreadable now (still being written, say): next pass.
                    continue;
                }
                // A report of 4096 lines is still offered, one of 4097 is marked without asking
                // the server. The marker keeps later passes from loading it again.
                if (lines.Count() > kMaxReportLines) {
                    WriteMarker(marker, QStringLiteral("Ignored - Too Large"));
                    continue;
                }
                QStringList text;
                for (int i = 0; i < lines.Count(); ++i)
                    text << lines[i];
                const QString data = text.join(QStringLiteral("\r\n"));
                // The numeric order of TOfferVerdict matters here. ovNone (0) and ovAccepted (1)
                // lead to a new offer for each report, but after ovDiscarded (3) no more requests
                // are made and the remaining reports are marked "Ignored" for the rest of the run.
                if (verdict < ovFailed) verdict = Offer(data);
                if (verdict == ovAccepted) {
                    // The marker is written whatever Upload returns, so a failed post leaves its
                    // "Error: " text there, counts as one of the 10 uploads and is not repeated.
                    WriteMarker(marker, Upload(data));
                    ++fUploads;
                } else if (verdict == ovFailed) {
                    // No marker is written here, so the report is offered again in the next run.
                    break;
                } else if (verdict == ovDiscarded) {
                    WriteMarker(marker, QStringLiteral("Ignored"));
                }
            }
        }
        ++fPasses;
        fWaitSignal->WaitFor(kPassInterval);
    }
}

TOfferVerdict TExceptionUploaderInstance::Offer(const QString& aText) {
    try {
        // Name and version go into a query string, where a space or "&" would break it; "a b"
        // becomes "a%20b". fromEncoded then takes the address as already encoded.
        const auto encoded = [](const QString& aValue) {
            return QString::fromLatin1(QUrl::toPercentEncoding(aValue));
        };
        // The size counts UTF-16 units of the joined text, not bytes: the lines "ab" and "c" give
        // "ab\r\nc", size 5.
        const QString query = Format(QStringLiteral("?app=%s&ver=%s&size=%d"),
                                     {encoded(TSystemUtils::AppName()),
                                      encoded(TSystemUtils::AppVersion()), int32_t(aText.size())});
        const QUrl url =
            QUrl::fromEncoded((fServer + QStringLiteral("/error.php") + query).toUtf8());
        const THttpResult result = HttpRequest(MakeRequest(THttpRequest::hmGet, url, fTimeouts));
        if (!result.Ok) return ovFailed;
        // The answer must match exactly, including case; an answer such as "accept" counts as a
        // failure and stops uploading for the run.
        if (result.Body == "Accept") return ovAccepted;
        if (result.Body == "Discard") return ovDiscarded;
        return ovFailed;
    } catch (...) {
        return ovFailed;
    }
}

// Returns the text for the marker: the server's answer, or "Error: " and the reason.
QString TExceptionUploaderInstance::Upload(const QString& aText) {
    try {
        THttpRequest request = MakeRequest(THttpRequest::hmPost,
                                           QUrl(fServer + QStringLiteral("/error.php")), fTimeouts);
        request.Form = {{QStringLiteral("app"), TSystemUtils::AppName()},
                        {QStringLiteral("ver"), TSystemUtils::AppVersion()},
                        {QStringLiteral("data"), aText}};
        const THttpResult result = HttpRequest(request);
        if (!result.Ok) return QStringLiteral("Error: ") + result.Error;
        return QString::fromUtf8(result.Body);
    } catch (const std::exception& e) {
        return QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
}

void TExceptionUploaderInstance::WriteMarker(const QString& aFileName, const QString& aText) {
    try {
        TStringList marker;
        marker.Add(aText);
        marker.SaveToFile(aFileName, TTextEncoding::Windows1252);
    } catch (...) {
        // The report stays unmarked and is offered again later.
    }
}

void ExceptionUploaderInitializerProc(TInitializerEvent aEvent) {
    switch (aEvent) {
        case ieRegister:
            TUnitInitializer::Register(ExceptionUploaderInitializerProc, 9);
            break;
        case ieInitialize:
            // The call is made for its side effect: creating the instance starts the worker.
            TExceptionUploader::Instance();
            break;
        case ieFinalize:
            TExceptionUploader::FreeInstance();
            break;
    }
}

}  // namespace qm
