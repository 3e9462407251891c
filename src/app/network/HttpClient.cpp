/*
 * Performs one HTTP request synchronously. Send turns the request record into a GET or a multipart
 * POST, and RunHttpRequest waits for the reply and turns its outcome into a body or an error text.
 * Two limits apply, one on a stall and one on the whole exchange.
 */
#include "app/network/HttpClient.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

#include "core/desktop/HttpHooks.h"

namespace qm {

namespace {

QHttpPart FormField(const THttpFormField& aField) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(aField.Name));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    part.setBody(aField.Value.toUtf8());
    return part;
}

std::unique_ptr<QNetworkReply> Send(QNetworkAccessManager& aManager, const THttpRequest& aRequest) {
    QNetworkRequest request(aRequest.Url);
    if (!aRequest.UserAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, aRequest.UserAgent);
    // Also bounds the time to connect: no progress for this long fails.
    request.setTransferTimeout(int(aRequest.StallMs));
    if (aRequest.Method == THttpRequest::hmGet)
        return std::unique_ptr<QNetworkReply>(aManager.get(request));
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const THttpFormField& field : aRequest.Form)
        form->append(FormField(field));
    // The form is read while the transfer runs, so it must live as long as the reply; ownership
    // moves only once post has returned.
    std::unique_ptr<QNetworkReply> reply(aManager.post(request, form.get()));
    form.release()->setParent(reply.get());  // the reply owns the form from here
    return reply;
}

}  // namespace

THttpResult RunHttpRequest(const THttpRequest& aRequest) {
    THttpResult result;
    // Declared before the reply, so that it is destroyed after it.
    QNetworkAccessManager manager;
    const std::unique_ptr<QNetworkReply> reply = Send(manager, aRequest);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting makes the reply emit finished, so the deadline ends the loop the same way an answer
    // does.
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    deadline.start(int(aRequest.TotalMs));
    // A quit that comes before exec is lost, and the loop would then wait for a signal already
    // sent.
    if (!reply->isFinished()) loop.exec();
    deadline.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt reports a status such as 404 as an error itself; the next test catches what remains, such
    // as a reply without a status, which reads as 0.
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

void InstallHttpClient() {
    SetHttpRequestProc(RunHttpRequest);
}

}  // namespace qm
