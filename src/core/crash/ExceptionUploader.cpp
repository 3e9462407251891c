#include "core/crash/ExceptionUploader.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "core/system/SystemUtils.h"
#include "rtl/Format.h"
#include "rtl/StringList.h"

namespace qm {

namespace {

constexpr int32_t kMaxUploads = 10;
constexpr int kMaxReportLines = 4096;
constexpr uint32_t kPassInterval = 600000;

struct THttpResult {
    bool Ok = false;
    QByteArray Body;
    QString Error;
};

// One request on the calling thread, which needs no event loop of its own:
// the request runs in a local loop that the reply or a time-out ends.
THttpResult RunRequest(
    const std::function<std::unique_ptr<QNetworkReply>(QNetworkAccessManager&)>& aSend,
    const TUploadTimeouts& aTimeouts) {
    THttpResult result;
    QNetworkAccessManager manager;
    const std::unique_ptr<QNetworkReply> reply = aSend(manager);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    deadline.start(int(aTimeouts.Total));
    if (!reply->isFinished()) loop.exec();
    deadline.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        result.Error = reply->errorString();
    } else if (status < 200 || status > 299) {
        result.Error = QStringLiteral("HTTP status %1").arg(status);
    } else {
        result.Ok = true;
        result.Body = reply->readAll();
    }
    return result;
}

QNetworkRequest MakeRequest(const QUrl& aUrl, const TUploadTimeouts& aTimeouts) {
    QNetworkRequest request(aUrl);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(SUploadUserAgent));
    // Also bounds the time to connect: no progress for this long fails.
    request.setTransferTimeout(int(aTimeouts.Stall));
    return request;
}

QHttpPart FormField(const QString& aName, const QString& aValue) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(aName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    part.setBody(aValue.toUtf8());
    return part;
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

TExceptionUploaderInstance::~TExceptionUploaderInstance() {
    // A request in progress ends within its time-outs, so this wait ends too.
    Terminate();
    BeforeDestruction();
}

QString TExceptionUploaderInstance::ConfiguredServer() {
    const QString server = qEnvironmentVariable(SErrorServerVariable);
    return server.isEmpty() ? QString::fromLatin1(SErrorServer) : server;
}

void TExceptionUploaderInstance::SignalTerminate() {
    fWaitSignal->SetEvent();
}

void TExceptionUploaderInstance::Execute() {
    TOfferVerdict verdict = ovNone;
    while (!CheckTerminated() && fUploads.load() < kMaxUploads && verdict != ovFailed) {
        const QDir folder(fFolder);
        if (folder.exists()) {
            // Name order: the listing's own order differs between file systems.
            const QStringList files =
                folder.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
            for (const QString& name : files) {
                if (CheckTerminated() || fUploads.load() >= kMaxUploads) break;
                const QString report = folder.filePath(name);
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
                if (lines.Count() > kMaxReportLines) {
                    WriteMarker(marker, QStringLiteral("Ignored - Too Large"));
                    continue;
                }
                QStringList text;
                for (int i = 0; i < lines.Count(); ++i)
                    text << lines[i];
                const QString data = text.join(QStringLiteral("\r\n"));
                if (verdict < ovFailed) verdict = Offer(data);
                if (verdict == ovAccepted) {
                    WriteMarker(marker, Upload(data));
                    ++fUploads;
                } else if (verdict == ovFailed) {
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
        const auto encoded = [](const QString& aValue) {
            return QString::fromLatin1(QUrl::toPercentEncoding(aValue));
        };
        const QString query = Format(QStringLiteral("?app=%s&ver=%s&size=%d"),
                                     {encoded(TSystemUtils::AppName()),
                                      encoded(TSystemUtils::AppVersion()), int32_t(aText.size())});
        const QUrl url =
            QUrl::fromEncoded((fServer + QStringLiteral("/error.php") + query).toUtf8());
        const THttpResult result = RunRequest(
            [&](QNetworkAccessManager& aManager) {
                return std::unique_ptr<QNetworkReply>(aManager.get(MakeRequest(url, fTimeouts)));
            },
            fTimeouts);
        if (!result.Ok) return ovFailed;
        if (result.Body == "Accept") return ovAccepted;
        if (result.Body == "Discard") return ovDiscarded;
        return ovFailed;
    } catch (...) {
        return ovFailed;
    }
}

QString TExceptionUploaderInstance::Upload(const QString& aText) {
    try {
        const QUrl url(fServer + QStringLiteral("/error.php"));
        const THttpResult result = RunRequest(
            [&](QNetworkAccessManager& aManager) {
                auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
                form->append(FormField(QStringLiteral("app"), TSystemUtils::AppName()));
                form->append(FormField(QStringLiteral("ver"), TSystemUtils::AppVersion()));
                form->append(FormField(QStringLiteral("data"), aText));
                std::unique_ptr<QNetworkReply> reply(
                    aManager.post(MakeRequest(url, fTimeouts), form.get()));
                form.release()->setParent(reply.get());  // the reply owns the form from here
                return reply;
            },
            fTimeouts);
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
            TExceptionUploader::Instance();
            break;
        case ieFinalize:
            TExceptionUploader::FreeInstance();
            break;
    }
}

}  // namespace qm
