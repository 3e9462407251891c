#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "core/crash/ExceptionUploader.h"
#include "core/system/SystemUtils.h"
#include "rtl/StringList.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// A loopback HTTP server for one test: answers the offers with the given
// replies in turn (the last one repeats), stores every upload and logs each
// request as a line of JSON. It ends itself after five minutes at the latest.
const char* const kServer = R"PY(
import email.parser, email.policy, http.server, json, signal, sys, time, urllib.parse
signal.alarm(300)
replies = sys.argv[1].split(',')
log = open(sys.argv[2], 'a')
delay = float(sys.argv[3])
offers = [0]

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def answer(self, text):
        body = text.encode()
        self.send_response(200)
        self.send_header('Content-Type', 'text/plain')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def record(self, entry):
        entry['agent'] = self.headers.get('User-Agent')
        log.write(json.dumps(entry) + '\n')
        log.flush()
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        self.record({'method': 'GET', 'path': url.path, 'query': query})
        reply = replies[min(offers[0], len(replies) - 1)]
        offers[0] += 1
        time.sleep(delay)
        self.answer(reply)
    def do_POST(self):
        body = self.rfile.read(int(self.headers['Content-Length']))
        head = b'Content-Type: ' + self.headers['Content-Type'].encode() + b'\r\n\r\n'
        form = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        fields = {part.get_param('name', header='content-disposition'):
                  part.get_payload(decode=True).decode('utf-8') for part in form.iter_parts()}
        self.record({'method': 'POST', 'path': self.path, 'type': form.get_content_type(),
                     'fields': fields})
        self.answer('Stored as #%d' % offers[0])

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class LoopbackServer {
public:
    explicit LoopbackServer(const QString& aReplies, double aDelay = 0) {
        fLog = QDir(test::TempDir()).filePath(QStringLiteral("requests.log"));
        fProcess.start(test::PythonPath(), {QStringLiteral("-c"), QString::fromUtf8(kServer),
                                            aReplies, fLog, QString::number(aDelay)});
        if (fProcess.waitForStarted(10000) && fProcess.waitForReadyRead(30000))
            fPort = fProcess.readLine().trimmed().toInt();
    }
    ~LoopbackServer() {
        fProcess.kill();
        fProcess.waitForFinished(10000);
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(fPort); }
    bool Running() const { return fPort > 0; }
    QList<QJsonObject> Requests() const {
        QList<QJsonObject> requests;
        QFile file(fLog);
        if (!file.open(QIODevice::ReadOnly)) return requests;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty()) requests << QJsonDocument::fromJson(line).object();
        return requests;
    }

private:
    QProcess fProcess;
    QString fLog;
    int fPort = 0;
};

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
    while (uploader->Passes() < 1 && !uploader->Finished() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return uploader;
}

class ExceptionUploaderTest : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_PYTHON_MODULE("http.server"); }
    QString folder = test::TempDir();
};

TEST_F(ExceptionUploaderTest, AcceptedReportsArePostedAsFormData) {
    LoopbackServer server(QStringLiteral("Accept"));
    ASSERT_TRUE(server.Running());
    WriteReport(folder, QStringLiteral("a"), 3);
    WriteReport(folder, QStringLiteral("b"), 4096);
    WriteReport(folder, QStringLiteral("c"), 4097);
    auto uploader = RunPass(folder, server.Url());
    EXPECT_EQ(uploader->Uploads(), 2);

    const QList<QJsonObject> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4);
    const QString agent = QStringLiteral("Mozilla/5.0 (compatible; Orvanta)");
    const int sizes[] = {3, 4096};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject offer = requests[2 * i];
        const QJsonObject upload = requests[2 * i + 1];
        const QString text = ReportText(sizes[i]);
        EXPECT_EQ(offer[QStringLiteral("method")].toString(), QStringLiteral("GET"));
        EXPECT_EQ(offer[QStringLiteral("path")].toString(), QStringLiteral("/error.php"));
        EXPECT_EQ(offer[QStringLiteral("agent")].toString(), agent);
        const QJsonObject query = offer[QStringLiteral("query")].toObject();
        EXPECT_EQ(query[QStringLiteral("app")].toString(), TSystemUtils::AppName());
        EXPECT_EQ(query[QStringLiteral("ver")].toString(), TSystemUtils::AppVersion());
        EXPECT_EQ(query[QStringLiteral("size")].toString(), QString::number(text.size()));

        EXPECT_EQ(upload[QStringLiteral("method")].toString(), QStringLiteral("POST"));
        EXPECT_EQ(upload[QStringLiteral("path")].toString(), QStringLiteral("/error.php"));
        EXPECT_EQ(upload[QStringLiteral("agent")].toString(), agent);
        EXPECT_EQ(upload[QStringLiteral("type")].toString(), QStringLiteral("multipart/form-data"));
        const QJsonObject fields = upload[QStringLiteral("fields")].toObject();
        EXPECT_EQ(fields.keys(), QStringList({"app", "data", "ver"}));
        EXPECT_EQ(fields[QStringLiteral("app")].toString(), TSystemUtils::AppName());
        EXPECT_EQ(fields[QStringLiteral("ver")].toString(), TSystemUtils::AppVersion());
        EXPECT_EQ(fields[QStringLiteral("data")].toString(), text);
    }
    // The server's reply to the upload is the marker.
    EXPECT_EQ(Marker(folder, QStringLiteral("a")), QStringLiteral("Stored as #1"));
    EXPECT_EQ(Marker(folder, QStringLiteral("b")), QStringLiteral("Stored as #2"));
    EXPECT_EQ(Marker(folder, QStringLiteral("c")), QStringLiteral("Ignored - Too Large"));
}

TEST_F(ExceptionUploaderTest, ADiscardMarksEveryReportWithoutAskingAgain) {
    LoopbackServer server(QStringLiteral("Discard,Accept"));
    ASSERT_TRUE(server.Running());
    for (const char* name : {"a", "b", "c"})
        WriteReport(folder, QString::fromLatin1(name), 2);
    auto uploader = RunPass(folder, server.Url());
    EXPECT_EQ(server.Requests().size(), 1);
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(Marker(folder, QString::fromLatin1(name)), QStringLiteral("Ignored")) << name;
    EXPECT_EQ(uploader->Uploads(), 0);
}

TEST_F(ExceptionUploaderTest, HandledReportsAreNeverOfferedAgain) {
    LoopbackServer server(QStringLiteral("Accept"));
    ASSERT_TRUE(server.Running());
    WriteReport(folder, QStringLiteral("a"), 2);
    QFile marker(QDir(folder).filePath(QStringLiteral("a.prd")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("Ignored\r\n");
    marker.close();
    auto uploader = RunPass(folder, server.Url());
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_EQ(Marker(folder, QStringLiteral("a")), QStringLiteral("Ignored"));
}

TEST_F(ExceptionUploaderTest, AtMostTenUploadsARun) {
    LoopbackServer server(QStringLiteral("Accept"));
    ASSERT_TRUE(server.Running());
    for (int i = 0; i < 12; ++i)
        WriteReport(folder, QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), 1);
    auto uploader = RunPass(folder, server.Url());
    EXPECT_EQ(uploader->Passes(), 1);
    EXPECT_EQ(uploader->Uploads(), 10);
    EXPECT_EQ(server.Requests().size(), 20);
    EXPECT_EQ(Marker(folder, QStringLiteral("r09")), QStringLiteral("Stored as #10"));
    EXPECT_EQ(Marker(folder, QStringLiteral("r10")), QStringLiteral("<none>"));
    EXPECT_EQ(Marker(folder, QStringLiteral("r11")), QStringLiteral("<none>"));
}

TEST_F(ExceptionUploaderTest, AFailedOfferStopsTheRun) {
    struct Case {
        const char* Reply;
        bool Serve;
    };
    // An unexpected reply, a reply of another case, and no server at all.
    const Case cases[] = {{"Maybe", true}, {"accept", true}, {"", false}};
    for (const Case& c : cases) {
        const QString reports = test::TempDir();
        WriteReport(reports, QStringLiteral("a"), 2);
        WriteReport(reports, QStringLiteral("b"), 2);
        QString url = QStringLiteral("http://127.0.0.1:9");
        std::unique_ptr<LoopbackServer> server;
        if (c.Serve) {
            server = std::make_unique<LoopbackServer>(QString::fromLatin1(c.Reply));
            ASSERT_TRUE(server->Running());
            url = server->Url();
        }
        auto uploader = RunPass(reports, url);
        EXPECT_EQ(uploader->Passes(), 1) << c.Reply;
        if (server) {
            EXPECT_EQ(server->Requests().size(), 1) << c.Reply;
        }
        EXPECT_EQ(Marker(reports, QStringLiteral("a")), QStringLiteral("<none>")) << c.Reply;
        EXPECT_EQ(Marker(reports, QStringLiteral("b")), QStringLiteral("<none>")) << c.Reply;
        // It now waits ten minutes; shutting down ends the wait at once.
        EXPECT_FALSE(uploader->Finished());
        uploader.reset();
    }
}

TEST_F(ExceptionUploaderTest, ShutDownDuringAStalledRequestEndsWithItsTimeOut) {
    LoopbackServer server(QStringLiteral("Accept"), 120);
    ASSERT_TRUE(server.Running());
    WriteReport(folder, QStringLiteral("a"), 2);
    auto uploader = std::make_unique<TExceptionUploaderInstance>(folder, server.Url(),
                                                                 TUploadTimeouts{300, 1000});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (server.Requests().isEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.Requests().size(), 1);
    // The server never answers in time: the offer fails and the uploader ends.
    uploader.reset();
    EXPECT_EQ(Marker(folder, QStringLiteral("a")), QStringLiteral("<none>"));
}

TEST(ExceptionUploaderConfig, TheEnvironmentNamesTheServer) {
    const QByteArray saved = qgetenv(SErrorServerVariable);
    qputenv(SErrorServerVariable, "http://127.0.0.1:8080");
    EXPECT_EQ(TExceptionUploaderInstance::ConfiguredServer(),
              QStringLiteral("http://127.0.0.1:8080"));
    qunsetenv(SErrorServerVariable);
    EXPECT_EQ(TExceptionUploaderInstance::ConfiguredServer(), QString::fromLatin1(SErrorServer));
    if (!saved.isNull()) qputenv(SErrorServerVariable, saved);
}

}  // namespace
}  // namespace qm
