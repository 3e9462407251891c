/*
 * Checks which log calls reach the crash report and the error log, and how log records are packed
 * and sent over a pipe. The collector tests swap in a writer that appends to a global list, so the
 * fixture empties that list first and puts the former writer back afterwards. The pipe tests
 * encode an entry and read its fields back at fixed little-endian offsets. The last one sends a
 * record over a Unix socket to a server thread in the same process, which answers with the count
 * it decoded.
 */
#include <gtest/gtest.h>

#include <QtEndian>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/crash/LogCollector.h"
#include "core/crash/LogPipeClient.h"
#include "core/crash/LogPipeTypes.h"
#include "support/LogCapture.h"

using namespace qm;

namespace {

// Has to be global: the writer is installed as a plain function address, which can carry no state
// of its own.
QStringList gFatalEntries;
void CaptureFatal(const QString& aMessage) {
    gFatalEntries.append(aMessage);
}

class LogCollectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        gFatalEntries.clear();
        // The setter returns the writer it replaces. TearDown hands that one back, so later tests
        // do not write into gFatalEntries.
        fPrevious = TLogCollector::SetCrashReportWriter(&CaptureFatal);
    }
    void TearDown() override { TLogCollector::SetCrashReportWriter(fPrevious); }

private:
    TCrashReportWriter fPrevious = nullptr;
};

TEST_F(LogCollectorTest, OnlyFatalEntriesReachTheCrashReport) {
    TLogCollector::LogError(QStringLiteral("error"));
    TLogCollector::LogError(QStringLiteral("%d"), {1});
    TLogCollector::LogWarning(QStringLiteral("warning"));
    TLogCollector::LogWarning(QStringLiteral("%d"), {QStringLiteral("x")});
    TLogCollector::LogString(QStringLiteral("info"), 0);
    TLogCollector::LogAlert(QStringLiteral("alert"), 0);
    TLogCollector::LogCommand(QStringLiteral("cmd"), 0);
    // The check follows CleanUp, so an entry that CleanUp itself passed to the writer would fail
    // it too.
    TLogCollector::CleanUp();
    EXPECT_TRUE(gFatalEntries.isEmpty());

    TLogCollector::LogFatal(QStringLiteral("disk gone"));
    TLogCollector::LogFatal(QStringLiteral("glyph %d"), {12});
    // The text argument does not fit %d. The entry must still be written, with the conversion
    // error and the format string in place of the message.
    TLogCollector::LogFatal(QStringLiteral("glyph %d"), {QStringLiteral("twelve")});
    ASSERT_EQ(gFatalEntries.size(), 3);
    EXPECT_EQ(gFatalEntries[0], "disk gone");
    EXPECT_EQ(gFatalEntries[1], "glyph 12");
    EXPECT_TRUE(
        gFatalEntries[2].startsWith("Format raised an EConvertError exception for glyph %d"));
}

TEST_F(LogCollectorTest, ErrorsAndWarningsReachTheLog) {
    // Must exist before the first log call. Exactly two lines are expected below, so the info and
    // fatal entries must not show up here.
    const test::TLogCapture log;
    TLogCollector::LogError(QStringLiteral("disk full"));
    TLogCollector::LogWarning(QStringLiteral("page %d"), {3});
    TLogCollector::LogString(QStringLiteral("info"), 0);
    TLogCollector::LogFatal(QStringLiteral("fatal"));
    EXPECT_EQ(log.Lines(), QStringList({"error: disk full", "warning: page 3"}));
}

TEST_F(LogCollectorTest, WriterCanBeRestored) {
    // Null does not leave the writer empty: the next call gets back a writer that is neither null
    // nor CaptureFatal.
    EXPECT_EQ(TLogCollector::SetCrashReportWriter(nullptr), &CaptureFatal);
    const TCrashReportWriter standardError = TLogCollector::SetCrashReportWriter(&CaptureFatal);
    EXPECT_NE(standardError, nullptr);
    EXPECT_NE(standardError, &CaptureFatal);
}

TEST(LogClient, RegisteredNamesNumberFrom1000) {
    TLogClient client;
    EXPECT_TRUE(client.Active());
    // Names ignore case, so "READER" gets the 1000 of "Reader" and uses up no new number.
    EXPECT_EQ(client.LogRegTag(QStringLiteral("Reader")), 1000);
    EXPECT_EQ(client.LogRegTag(QStringLiteral("Writer")), 1001);
    EXPECT_EQ(client.LogRegTag(QStringLiteral("READER")), 1000);
    EXPECT_EQ(TLogCollector::RegLogTag(QStringLiteral("Twice")),
              TLogCollector::RegLogTag(QStringLiteral("twice")));
}

TEST(PipeClient, PipeNames) {
    EXPECT_EQ(TPipeClient(QString(), QStringLiteral("OV_LogServer_1")).PipeName(),
              "\\\\.\\pipe\\OV_LogServer_1");
    EXPECT_EQ(TPipeClient(QStringLiteral("host"), QStringLiteral("p")).PipeName(),
              "\\\\host\\pipe\\p");
}

struct TDecodedRecord {
    uint32_t Size, ConnectID, ThreadID;
    double Time;
    uint16_t MessageType;
    int32_t Tag, Count;
    QString Text;
};

// The fields are packed without padding: 4-byte values at 0, 4 and 8, the 8-byte time at 12, the
// 2-byte type at 20, 4-byte values at 22 and 26, text from 30. The record must hold 30 bytes plus
// 2 for each counted character, as no length is checked here.
TDecodedRecord Decode(const QByteArray& aRecord) {
    const char* p = aRecord.constData();
    TDecodedRecord r{qFromLittleEndian<uint32_t>(p),      qFromLittleEndian<uint32_t>(p + 4),
                     qFromLittleEndian<uint32_t>(p + 8),  qFromLittleEndian<double>(p + 12),
                     qFromLittleEndian<uint16_t>(p + 20), qFromLittleEndian<int32_t>(p + 22),
                     qFromLittleEndian<int32_t>(p + 26),  {}};
    r.Text = QString::fromUtf16(reinterpret_cast<const char16_t*>(p + 30), r.Count);
    return r;
}

TEST(PipeClient, RecordLayout) {
    // The four bytes of the ID all differ, so a wrong byte order would show. The accented letter
    // is one UTF-16 unit, giving 30 + 2 * 2 = 34 bytes.
    TNamedPipeObject entry{0x01020304, 77, 45000.25, mtAlert, -5, QStringLiteral("h\u00e9")};
    const QByteArray record = TPipeClient::EncodeRecord(entry);
    ASSERT_EQ(record.size(), 34);
    const TDecodedRecord r = Decode(record);
    EXPECT_EQ(r.Size, 34u);
    EXPECT_EQ(r.ConnectID, 0x01020304u);
    EXPECT_EQ(r.ThreadID, 77u);
    EXPECT_EQ(r.Time, 45000.25);
    EXPECT_EQ(r.MessageType, uint16_t(mtAlert));
    EXPECT_EQ(r.Tag, -5);
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(r.Text, entry.LogMessage);
}

TEST(PipeClient, TextIsCutAtTheLimitAndAtNul) {
    // The count is in UTF-16 units. Text of exactly 8096 is kept whole and 9000 is cut to 8096;
    // "ab", NUL, "cd" stops at 2, a record of 34 bytes.
    const struct {
        QString text;
        int count;
    } cases[] = {
        {QString(8096, u'a'), 8096},
        {QString(9000, u'a'), 8096},
        {QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd"), 2},
        {QString(), 0},
    };
    for (const auto& c : cases) {
        TNamedPipeObject entry;
        entry.LogMessage = c.text;
        const QByteArray record = TPipeClient::EncodeRecord(entry);
        EXPECT_EQ(record.size(), 30 + 2 * c.count);
        EXPECT_EQ(Decode(record).Count, c.count);
    }
}

TEST(PipeClient, ReplyTextNeverReadsPastTheReply) {
    TNamedPipeObject entry;
    entry.LogMessage = QStringLiteral("reply");
    QByteArray reply = TPipeClient::EncodeRecord(entry);
    EXPECT_EQ(TPipeClient::DecodeReplyText(reply), "reply");
    // 38 bytes leave 8 after the header, room for 4 characters although the count still says 5.
    EXPECT_EQ(TPipeClient::DecodeReplyText(reply.left(38)), "repl");
    // Overwrites the count field, so a negative count must give empty text.
    qToLittleEndian<int32_t>(-1, reply.data() + 26);
    EXPECT_EQ(TPipeClient::DecodeReplyText(reply), "");
    // One byte short of the 30-byte header, so the count itself is incomplete.
    EXPECT_EQ(TPipeClient::DecodeReplyText(reply.left(29)), "");
}

TEST(PipeClient, NoServerGivesAnEmptyReply) {
    // The process ID keeps test runs going on at the same time from sharing a name.
    TPipeClient client(QString(), QStringLiteral("qm-test-absent-%1").arg(::getpid()));
    TNamedPipeObject entry;
    entry.LogMessage = QStringLiteral("hello");
    EXPECT_EQ(client.SendMessage(entry), "");
}

// A one-shot log server: reads one record and answers with the character count it got.
class TLoopbackServer {
public:
    // Binds and listens before the thread starts, so a client may connect as soon as the
    // constructor returns, even if accept has not run yet.
    explicit TLoopbackServer(const QString& aPipeName) {
        fListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = aPipeName.toUtf8();
        // The first byte of sun_path stays zero, which on Linux selects the abstract namespace: no
        // file is created or left behind. Such a name has no terminator, so the length below
        // counts the zero byte and the name exactly. The name must fit in the rest of sun_path.
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
        EXPECT_EQ(::bind(fListener, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(fListener, 1), 0);
        fThread = std::thread([this] { Serve(); });
    }
    ~TLoopbackServer() {
        // Blocks until Serve returns, so a client has to connect once. The listener is closed only
        // afterwards because the thread uses it.
        fThread.join();
        ::close(fListener);
    }
    QByteArray Received;

private:
    void Serve() {
        const int peer = ::accept(fListener, nullptr, nullptr);
        if (peer < 0) return;
        char buffer[4096];
        // A stream may deliver the record in pieces. The loop first waits for the 4-byte size,
        // which counts the whole record, then for that many bytes: 8096 characters make 16222
        // bytes, at least four reads.
        while (Received.size() < 4 ||
               Received.size() < qFromLittleEndian<int32_t>(Received.constData())) {
            const ssize_t n = ::recv(peer, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            Received.append(buffer, n);
        }
        TNamedPipeObject reply;
        reply.LogMessage = QStringLiteral("got %1").arg(Decode(Received).Count);
        const QByteArray record = TPipeClient::EncodeRecord(reply);
        // MSG_NOSIGNAL turns a closed peer into a failed check instead of a signal that would end
        // the process.
        EXPECT_EQ(::send(peer, record.constData(), size_t(record.size()), MSG_NOSIGNAL),
                  record.size());
        ::close(peer);
    }

    int fListener = -1;
    std::thread fThread;
};

TEST(PipeClient, OneTransactionWithAServer) {
    const QString pipe = QStringLiteral("qm-test-log-%1").arg(::getpid());
    TPipeClient client(QString(), pipe);
    QString reply;
    TNamedPipeObject entry{9, 1, 0, mtInfo, 0, QString(10000, u'x')};
    {
        // The inner scope joins the server thread before the reply is compared.
        TLoopbackServer server(client.PipeName());
        reply = client.SendMessage(entry);
    }
    EXPECT_EQ(reply, "got 8096");
}

}  // namespace
