/*
 * Runs the HTTP client against a real server on the loopback address, a Python script in a child
 * process. The script writes each request to a log before it answers, so a test can check both
 * what the client returned and what arrived. The script picks a free port and prints it, and a
 * test has to see Running() before it uses the address. The last test goes through the whole
 * chain: a report file, the uploader's thread, the installed client, the server and the marker
 * file with its reply.
 */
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

#include "app/network/HttpClient.h"
#include "core/crash/ExceptionUploader.h"
#include "core/desktop/HttpHooks.h"
#include "rtl/StringList.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// A loopback HTTP server for one test: answers GET with the given reply after
// the given delay in seconds, POST with "Stored as #<GETs so far>", and a path
// "/status/<n>" with that status. Every request is logged as a line of JSON.
// It ends itself after five minutes at the latest.
const char* const kServer = R"PY(
import email.parser, email.policy, http.server, json, signal, sys, time, urllib.parse
signal.alarm(300)
reply = sys.argv[1]
log = open(sys.argv[2], 'a')
delay = float(sys.argv[3])
offers = [0]

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def answer(self, text, status=200):
        body = text.encode()
        self.send_response(status)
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
        if url.path.startswith('/status/'):
            return self.answer('status', int(url.path[8:]))
        offers[0] += 1
        time.sleep(delay)
        self.answer(reply)
    def do_POST(self):
        body = self.rfile.read(int(self.headers['Content-Length']))
        head = b'Content-Type: ' + self.headers['Content-Type'].encode() + b'\r\n\r\n'
        form = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        fields = [[part.get_param('name', header='content-disposition'),
                   part.get_payload(decode=True).decode('utf-8')] for part in form.iter_parts()]
        self.record({'method': 'POST', 'path': self.path, 'type': form.get_content_type(),
                     'fields': fields})
        self.answer('Stored as #%d' % offers[0])

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Owns the server process for one test. The constructor returns once the script has printed its
// port or the waiting has failed; the destructor ends the process.
class LoopbackServer {
public:
    explicit LoopbackServer(const QString& aReply, double aDelay = 0) {
        fLog = QDir(test::TempDir()).filePath(QStringLiteral("requests.log"));
        // With "-c" the script's sys.argv[0] is "-c" itself, so the reply, the log and the delay
        // arrive as arguments 1 to 3.
        fProcess.start(test::PythonPath(), {QStringLiteral("-c"), QString::fromUtf8(kServer),
                                            aReply, fLog, QString::number(aDelay)});
        // The port is printed after the socket is bound and listening, so a client may connect as
        // soon as it is read. On a failed start or a line that is no number fPort stays 0, and
        // Running() is false.
        if (fProcess.waitForStarted(10000) && fProcess.waitForReadyRead(30000))
            fPort = fProcess.readLine().trimmed().toInt();
    }
    ~LoopbackServer() {
        // The script serves without end, so it has to be killed; the wait lets QProcess see the
        // end before it is destroyed.
        fProcess.kill();
        fProcess.waitForFinished(10000);
    }
    // Has no slash at the end; callers append a path that begins with one.
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(fPort); }
    bool Running() const { return fPort > 0; }
    // Reads the log anew on each call. A request that has been answered is already in it, because
    // the script flushes the line first. The last line break leaves an empty piece after it, which
    // is skipped.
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

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_PYTHON_MODULE("http.server"); }
};

// Fills in only what the tests share; form fields and time limits keep their defaults unless a
// test sets them afterwards.
THttpRequest Request(THttpRequest::TMethod aMethod, const QString& aUrl) {
    THttpRequest request;
    request.Method = aMethod;
    request.Url = QUrl(aUrl);
    request.UserAgent = QStringLiteral("Quillmark test");
    return request;
}

TEST_F(HttpClientTest, GetAndPostReachTheServerAsDescribed) {
    LoopbackServer server(QStringLiteral("Accept"));
    ASSERT_TRUE(server.Running());
    // The %20 must reach the server still encoded; its query parser then turns it into the space
    // of "Q m".
    THttpResult offer = RunHttpRequest(
        Request(THttpRequest::hmGet, server.Url() + QStringLiteral("/error.php?app=Q%20m&size=3")));
    EXPECT_TRUE(offer.Ok) << offer.Error.toStdString();
    EXPECT_EQ(offer.Body, "Accept");

    THttpRequest post = Request(THttpRequest::hmPost, server.Url() + QStringLiteral("/error.php"));
    // The second value has a letter outside ASCII and a CR LF, which must come through the
    // multipart body unchanged.
    post.Form = {{QStringLiteral("app"), QStringLiteral("Quillmark")},
                 {QStringLiteral("data"), QStringLiteral("line 1 \u00e9\r\nline 2")}};
    const THttpResult upload = RunHttpRequest(post);
    EXPECT_TRUE(upload.Ok) << upload.Error.toStdString();
    // The number is the script's count of GETs so far, here the one offer above.
    EXPECT_EQ(upload.Body, "Stored as #1");

    const QList<QJsonObject> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0][QStringLiteral("method")].toString(), QStringLiteral("GET"));
    EXPECT_EQ(requests[0][QStringLiteral("agent")].toString(), QStringLiteral("Quillmark test"));
    const QJsonObject query = requests[0][QStringLiteral("query")].toObject();
    EXPECT_EQ(query[QStringLiteral("app")].toString(), QStringLiteral("Q m"));
    EXPECT_EQ(query[QStringLiteral("size")].toString(), QStringLiteral("3"));
    EXPECT_EQ(requests[1][QStringLiteral("method")].toString(), QStringLiteral("POST"));
    // The script logs the bare type, without the boundary parameter that the client chose.
    EXPECT_EQ(requests[1][QStringLiteral("type")].toString(),
              QStringLiteral("multipart/form-data"));
    EXPECT_EQ(requests[1][QStringLiteral("agent")].toString(), QStringLiteral("Quillmark test"));
    const QJsonArray fields = requests[1][QStringLiteral("fields")].toArray();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].toArray()[0].toString(), QStringLiteral("app"));
    EXPECT_EQ(fields[0].toArray()[1].toString(), QStringLiteral("Quillmark"));
    EXPECT_EQ(fields[1].toArray()[0].toString(), QStringLiteral("data"));
    EXPECT_EQ(fields[1].toArray()[1].toString(), QStringLiteral("line 1 \u00e9\r\nline 2"));
}

TEST_F(HttpClientTest, FailuresAreReportedNotRaised) {
    LoopbackServer server(QStringLiteral("Accept"));
    ASSERT_TRUE(server.Running());
    // A status outside 2xx, and a port nobody listens on.
    for (const QString& url :
         {server.Url() + QStringLiteral("/status/404"), QStringLiteral("http://127.0.0.1:9/")}) {
        // The 404 reply does have a body, the text "status", but a failed result must leave Body
        // empty and give the reason in Error.
        const THttpResult result = RunHttpRequest(Request(THttpRequest::hmGet, url));
        EXPECT_FALSE(result.Ok) << url.toStdString();
        EXPECT_FALSE(result.Error.isEmpty()) << url.toStdString();
        EXPECT_TRUE(result.Body.isEmpty()) << url.toStdString();
    }
}

TEST_F(HttpClientTest, AStalledServerFailsTheRequestByItsTimeOut) {
    // The script sleeps for 120 seconds before it replies, far longer than both limits below.
    LoopbackServer server(QStringLiteral("Accept"), 120);
    ASSERT_TRUE(server.Running());
    THttpRequest request =
        Request(THttpRequest::hmGet, server.Url() + QStringLiteral("/error.php"));
    // No byte arrives while the script sleeps, so either limit can end the request; the test does
    // not tell which one did.
    request.StallMs = 300;
    request.TotalMs = 1000;
    const THttpResult result = RunHttpRequest(request);
    EXPECT_FALSE(result.Ok);
    // The script logs a request before it sleeps, so the one entry shows that the request arrived
    // and was not sent a second time.
    EXPECT_EQ(server.Requests().size(), 1);
}

// The uploader on its own thread, through the installed client, to a real server.
TEST_F(HttpClientTest, TheUploaderSendsThroughTheInstalledClient) {
    LoopbackServer server(QStringLiteral("Accept"));
    ASSERT_TRUE(server.Running());
    const QString folder = test::TempDir();
    TStringList report;
    report.Add(QStringLiteral("line \u00e9"));
    report.SetWriteBOM(true);
    report.SaveToFile(QDir(folder).filePath(QStringLiteral("a.dat")), TTextEncoding::UTF16LE);
    // Installed before the uploader exists, since its thread may want to send as soon as it
    // starts.
    InstallHttpClient();
    auto uploader = std::make_unique<TExceptionUploaderInstance>(folder, server.Url());
    // Bounds the wait: if no pass is finished in two minutes, the checks below fail and the test
    // does not hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (uploader->Passes() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The uploader goes first, then the client it sends through; in the other order a pass could
    // find no client.
    uploader.reset();
    SetHttpRequestProc(nullptr);
    // One GET for the offer, answered with "Accept", and one POST with the report.
    EXPECT_EQ(server.Requests().size(), 2);
    TStringList marker;
    // The marker has the report's name with another extension and holds the server's reply as its
    // only line. The #1 in it shows that the offer came before the upload.
    marker.LoadFromFile(QDir(folder).filePath(QStringLiteral("a.prd")));
    ASSERT_EQ(marker.Count(), 1);
    EXPECT_EQ(marker[0], QStringLiteral("Stored as #1"));
}

}  // namespace
}  // namespace qm
