/*
 * Runs the crash report uploader end to end against a temporary folder, with a recording HTTP
 * client in place of the network. Reports go in as .dat files, the uploader offers each one with a
 * GET and sends accepted ones with a POST, and its verdicts come back as .prd marker files beside
 * the reports. The tests judge a run by the recorded requests, those markers and the uploader's
 * own counters. The fake client has to be installed before the uploader starts and has to outlive
 * it, so each test that uses both declares the client first.
 */
#include <QDir>
#include <QFile>
#include <QMap>
#include <QUrlQuery>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/crash/ExceptionUploader.h"
#include "core/desktop/HttpHooks.h"
#include "core/system/SystemUtils.h"
#include "rtl/StringList.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// The program's HTTP client replaced by a recording one: offers are answered
// with the given replies in turn (the last one repeats), uploads with "Stored as
// #<offers so far>". An empty reply list fails every request as a dead server.
class FakeHttpClient {
public:
    explicit FakeHttpClient(const QStringList& aReplies) : fReplies(aReplies) {
        // The hook captures this, so the object must stay alive and in place while an uploader can
        // still send requests.
        SetHttpRequestProc([this](const THttpRequest& aRequest) { return Answer(aRequest); });
    }
    ~FakeHttpClient() { SetHttpRequestProc(nullptr); }
    QList<THttpRequest> Requests() const {
        // Requests arrive while the test thread is polling, so the list is copied out under the
        // same lock that guards its growth.
        std::lock_guard lock(fLock);
        return fRequests;
    }

private:
    THttpResult Answer(const THttpRequest& aRequest) {
        std::lock_guard lock(fLock);
        // Recorded before any reply is chosen, so a request that fails still counts in Requests().
        fRequests << aRequest;
        if (fReplies.isEmpty()) return {false, {}, QStringLiteral("Connection refused")};
        // An upload leaves fOffers alone and reports its current value. The first offer raises it
        // to 1, so the upload that follows is answered "Stored as #1".
        if (aRequest.Method == THttpRequest::hmPost)
            return {true, QStringLiteral("Stored as #%1").arg(fOffers).toUtf8(), {}};
        // The index stops at the last reply: with two replies, offers 0, 1 and 2 get entries 0, 1
        // and 1.
        const QString reply = fReplies[std::min<qsizetype>(fOffers, fReplies.size() - 1)];
        ++fOffers;
        return {true, reply.toUtf8(), {}};
    }

    mutable std::mutex fLock;
    QStringList fReplies;
    QList<THttpRequest> fRequests;
    int fOffers = 0;
};

// QMap sorts by key, so comparing keys() does not depend on the parameter order in the URL. A
// repeated key keeps its last value.
QMap<QString, QString> Query(const QUrl& aUrl) {
    QMap<QString, QString> query;
    for (const auto& [key, value] : QUrlQuery(aUrl).queryItems(QUrl::FullyDecoded))
        query.insert(key, value);
    return query;
}

// Writes a report as the crash handler does: UTF-16 with a byte-order mark.
QString WriteReport(const QString& aFolder, const QString& aName, int aLines) {
    TStringList report;
    for (int i = 0; i < aLines; ++i)
        report.Add(QStringLiteral("line %1 \u00e9").arg(i));
    const QString path = QDir(aFolder).filePath(aName + QStringLiteral(".dat"));
    report.SetWriteBOM(true);
    report.SaveToFile(path, TTextEncoding::UTF16LE);
    return path;
}

QString Marker(const QString& aFolder, const QString& aName) {
    const QString path = QDir(aFolder).filePath(aName + QStringLiteral(".prd"));
    if (!QFile::exists(path)) return QStringLiteral("<none>");
    TStringList marker;
    marker.LoadFromFile(path);
    return marker.Count() > 0 ? marker[0] : QString();
}

// Builds the text expected on the wire for a report from WriteReport with the same line count:
// CRLF between lines and none after the last. Three lines of 8 characters plus two breaks make 28,
// which is also the size the offer must state, since QString counts the accented letter as one.
QString ReportText(int aLines) {
    QStringList lines;
    for (int i = 0; i < aLines; ++i)
        lines << QStringLiteral("line %1 \u00e9").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

// Starts an uploader and waits for its first pass.
std::unique_ptr<TExceptionUploaderInstance> RunPass(
    const QString& aFolder, const QString& aServer,
    const TUploadTimeouts& aTimeouts = TUploadTimeouts()) {
    auto uploader = std::make_unique<TExceptionUploaderInstance>(aFolder, aServer, aTimeouts);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Finished() is checked too because an uploader without a server ends with no pass made. The
    // deadline keeps a stuck uploader from hanging the suite; the uploader is returned even then,
    // and the caller's checks have to notice.
    while (uploader->Passes() < 1 && !uploader->Finished() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return uploader;
}

TEST(ExceptionUploader, AcceptedReportsArePostedAsFormData) {
    const QString folder = test::TempDir();
    FakeHttpClient client({QStringLiteral("Accept")});
    WriteReport(folder, QStringLiteral("a"), 3);
    WriteReport(folder, QStringLiteral("b"), 4096);
    // One line more than report b, so the two sit on either side of the size limit.
    WriteReport(folder, QStringLiteral("c"), 4097);
    // Two different timeout values, so that swapping them on the way to the request would show.
    auto uploader =
        RunPass(folder, QStringLiteral("http://errors.test"), TUploadTimeouts{300, 1000});
    EXPECT_EQ(uploader->Uploads(), 2);

    const QList<THttpRequest> requests = client.Requests();
    // An offer and an upload each for a and b; c is turned down locally without a request. This
    // has to be an ASSERT because the loop indexes up to requests[3].
    ASSERT_EQ(requests.size(), 4);
    const QString agent = QStringLiteral("Mozilla/5.0 (compatible; Orvanta)");
    const int sizes[] = {3, 4096};
    for (int i = 0; i < 2; ++i) {
        const THttpRequest& offer = requests[2 * i];
        const THttpRequest& upload = requests[2 * i + 1];
        const QString text = ReportText(sizes[i]);
        EXPECT_EQ(offer.Method, THttpRequest::hmGet);
        EXPECT_EQ(offer.Url.adjusted(QUrl::RemoveQuery).toString(),
                  QStringLiteral("http://errors.test/error.php"));
        EXPECT_EQ(offer.UserAgent, agent);
        EXPECT_EQ(offer.StallMs, 300u);
        EXPECT_EQ(offer.TotalMs, 1000u);
        const QMap<QString, QString> query = Query(offer.Url);
        EXPECT_EQ(query.keys(), QStringList({"app", "size", "ver"}));
        EXPECT_EQ(query[QStringLiteral("app")], TSystemUtils::AppName());
        EXPECT_EQ(query[QStringLiteral("ver")], TSystemUtils::AppVersion());
        EXPECT_EQ(query[QStringLiteral("size")], QString::number(text.size()));

        EXPECT_EQ(upload.Method, THttpRequest::hmPost);
        // Compares the whole URL, so the upload must carry its fields in the form and none in the
        // query.
        EXPECT_EQ(upload.Url.toString(), QStringLiteral("http://errors.test/error.php"));
        EXPECT_EQ(upload.UserAgent, agent);
        ASSERT_EQ(upload.Form.size(), 3);
        EXPECT_EQ(upload.Form[0].Name, QStringLiteral("app"));
        EXPECT_EQ(upload.Form[0].Value, TSystemUtils::AppName());
        EXPECT_EQ(upload.Form[1].Name, QStringLiteral("ver"));
        EXPECT_EQ(upload.Form[1].Value, TSystemUtils::AppVersion());
        EXPECT_EQ(upload.Form[2].Name, QStringLiteral("data"));
        EXPECT_EQ(upload.Form[2].Value, text);
    }
    // The server's reply to the upload is the marker.
    EXPECT_EQ(Marker(folder, QStringLiteral("a")), QStringLiteral("Stored as #1"));
    EXPECT_EQ(Marker(folder, QStringLiteral("b")), QStringLiteral("Stored as #2"));
    EXPECT_EQ(Marker(folder, QStringLiteral("c")), QStringLiteral("Ignored - Too Large"));
}

TEST(ExceptionUploader, ADiscardMarksEveryReportWithoutAskingAgain) {
    const QString folder = test::TempDir();
    // The Accept is there to expose a second offer: if the uploader asked again after the Discard,
    // it would go on to upload a report.
    FakeHttpClient client({QStringLiteral("Discard"), QStringLiteral("Accept")});
    for (const char* name : {"a", "b", "c"})
        WriteReport(folder, QString::fromLatin1(name), 2);
    auto uploader = RunPass(folder, QStringLiteral("http://errors.test"));
    EXPECT_EQ(client.Requests().size(), 1);
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(Marker(folder, QString::fromLatin1(name)), QStringLiteral("Ignored")) << name;
    EXPECT_EQ(uploader->Uploads(), 0);
}

TEST(ExceptionUploader, HandledReportsAreNeverOfferedAgain) {
    const QString folder = test::TempDir();
    FakeHttpClient client({QStringLiteral("Accept")});
    WriteReport(folder, QStringLiteral("a"), 2);
    QFile marker(QDir(folder).filePath(QStringLiteral("a.prd")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("Ignored\r\n");
    // Closing flushes the marker to disk before the uploader scans the folder.
    marker.close();
    auto uploader = RunPass(folder, QStringLiteral("http://errors.test"));
    EXPECT_TRUE(client.Requests().isEmpty());
    EXPECT_EQ(Marker(folder, QStringLiteral("a")), QStringLiteral("Ignored"));
}

TEST(ExceptionUploader, AtMostTenUploadsARun) {
    const QString folder = test::TempDir();
    FakeHttpClient client({QStringLiteral("Accept")});
    // Zero padding makes name order match number order, r00 to r11; unpadded, r10 would sort
    // before r2.
    for (int i = 0; i < 12; ++i)
        WriteReport(folder, QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), 1);
    auto uploader = RunPass(folder, QStringLiteral("http://errors.test"));
    EXPECT_EQ(uploader->Passes(), 1);
    EXPECT_EQ(uploader->Uploads(), 10);
    // Ten reports at one offer and one upload each.
    EXPECT_EQ(client.Requests().size(), 20);
    // The tenth report in name order gets the tenth upload, and the two after it stay unmarked, so
    // they remain open for a later run.
    EXPECT_EQ(Marker(folder, QStringLiteral("r09")), QStringLiteral("Stored as #10"));
    EXPECT_EQ(Marker(folder, QStringLiteral("r10")), QStringLiteral("<none>"));
    EXPECT_EQ(Marker(folder, QStringLiteral("r11")), QStringLiteral("<none>"));
}

TEST(ExceptionUploader, AFailedOfferStopsTheRun) {
    // An unexpected reply, a reply of another case, and a dead server.
    for (const QStringList& replies : {QStringList{QStringLiteral("Maybe")},
                                       QStringList{QStringLiteral("accept")}, QStringList{}}) {
        const QString reports = test::TempDir();
        WriteReport(reports, QStringLiteral("a"), 2);
        WriteReport(reports, QStringLiteral("b"), 2);
        FakeHttpClient client(replies);
        auto uploader = RunPass(reports, QStringLiteral("http://errors.test"));
        EXPECT_EQ(uploader->Passes(), 1) << replies.join(QLatin1Char(',')).toStdString();
        // Only report a was offered: the failure ends the pass before b, and neither gets a
        // marker, so both can be offered again.
        EXPECT_EQ(client.Requests().size(), 1) << replies.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(Marker(reports, QStringLiteral("a")), QStringLiteral("<none>"));
        EXPECT_EQ(Marker(reports, QStringLiteral("b")), QStringLiteral("<none>"));
        // It now waits ten minutes; shutting down ends the wait at once.
        EXPECT_FALSE(uploader->Finished());
        // Destroys the uploader while it is waiting and while this round's client is still
        // installed.
        uploader.reset();
    }
}

TEST(ExceptionUploader, WithoutAServerNothingIsSentAndItEndsAtOnce) {
    const QString folder = test::TempDir();
    FakeHttpClient client({QStringLiteral("Accept")});
    WriteReport(folder, QStringLiteral("a"), 2);
    auto uploader = RunPass(folder, QString());
    // RunPass returned because the uploader had finished, not because a pass was made, hence the
    // zero below.
    EXPECT_TRUE(uploader->Finished());
    EXPECT_EQ(uploader->Passes(), 0);
    EXPECT_TRUE(client.Requests().isEmpty());
    EXPECT_EQ(Marker(folder, QStringLiteral("a")), QStringLiteral("<none>"));
}

// Installs no client and relies on every FakeHttpClient clearing the hook in its destructor.
TEST(ExceptionUploader, WithoutAnHttpClientEveryRequestFails) {
    const THttpResult result = HttpRequest(THttpRequest{});
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.isEmpty());
}

TEST(ExceptionUploaderConfig, TheEnvironmentNamesTheServer) {
    // The variable belongs to the whole process, so its value is kept and put back for whatever
    // runs later.
    const QByteArray saved = qgetenv(SErrorServerVariable);
    qputenv(SErrorServerVariable, "http://127.0.0.1:8080");
    EXPECT_EQ(TExceptionUploaderInstance::ConfiguredServer(),
              QStringLiteral("http://127.0.0.1:8080"));
    // With the variable gone, the built-in SErrorServer is the fallback.
    qunsetenv(SErrorServerVariable);
    EXPECT_EQ(TExceptionUploaderInstance::ConfiguredServer(), QString::fromLatin1(SErrorServer));
    // A null value means the variable was not set at the start, and the unset above has already
    // restored that state.
    if (!saved.isNull()) qputenv(SErrorServerVariable, saved);
}

}  // namespace
}  // namespace qm
