/*
 * Sends one log record to a local server over a Unix stream socket and returns the text of its
 * reply. SendMessage opens a new socket for each record, connects, sends the encoded bytes, reads
 * the reply and decodes it; between calls just the pipe name is kept. The socket is non-blocking
 * and its waits go through poll with a deadline, so a silent server costs a bounded time. Failures
 * on the way come back as an empty text.
 */
#include "core/crash/LogPipeClient.h"

#include <QtEndian>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/crash/LogPipeTypes.h"

namespace qm {

namespace {

constexpr int cReplyBufferSize = 16222;
constexpr int cWaitForPipeMs = 1000;
constexpr int cTransactionMs = 500;

using TClock = std::chrono::steady_clock;

// Callers name the type explicitly because it fixes the width in the record: Put<uint16_t> of
// 0x1234 writes the bytes 34 12. The buffer must already reach past the offset plus that width.
// Unaligned offsets are fine.
template <typename V>
void Put(QByteArray& aBuffer, int aOffset, V aValue) {
    qToLittleEndian(aValue, aBuffer.data() + aOffset);
}

// Closes the socket on every way out.
class TSocket {
public:
    explicit TSocket(int aFd) : fFd(aFd) {}
    ~TSocket() {
        if (fFd >= 0) ::close(fFd);
    }
    // A copy would close the same descriptor a second time.
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Fd() const { return fFd; }

private:
    int fFd;
};

int MsLeft(TClock::time_point aDeadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(aDeadline - TClock::now());
    // Clamped at zero because poll takes a negative time-out as "wait for ever".
    return left.count() > 0 ? int(left.count()) : 0;
}

// True means that the next call on the socket will not block, not that it will succeed: poll also
// returns for errors and hang-ups. After an interrupting signal the time left is worked out anew,
// so signals do not extend the deadline.
bool WaitFor(int aFd, short aEvents, TClock::time_point aDeadline) {
    for (;;) {
        pollfd p{aFd, aEvents, 0};
        int n = ::poll(&p, 1, MsLeft(aDeadline));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

// The pipe lives in the abstract socket namespace under its own name, so nothing
// is left behind in the file system.
bool Connect(int aFd, const QString& aPipeName) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QByteArray name = aPipeName.toUtf8();
    // The extra byte is the leading zero that marks an abstract name; address{} has already set
    // it.
    if (name.size() + 1 > int(sizeof(address.sun_path))) return false;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    // In an abstract name the length counts and zeros are part of the name, so the exact length is
    // passed. The 23 bytes of "\\.\pipe\OV_LogServer_1" give 2 + 1 + 23 = 26 on Linux.
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (::connect(aFd, reinterpret_cast<sockaddr*>(&address), length) == 0) return true;
    if (errno != EINPROGRESS && errno != EAGAIN) return false;
    if (!WaitFor(aFd, POLLOUT, TClock::now() + std::chrono::milliseconds(cWaitForPipeMs))) {
        return false;
    }
    int error = 0;
    socklen_t errorLength = sizeof(error);
    return ::getsockopt(aFd, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0 && error == 0;
}

// One send may take just part of the data, so the loop goes on from the bytes already sent.
// MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, which by default ends
// the process.
bool SendAll(int aFd, const QByteArray& aData, TClock::time_point aDeadline) {
    qsizetype sent = 0;
    while (sent < aData.size()) {
        if (!WaitFor(aFd, POLLOUT, aDeadline)) return false;
        ssize_t n =
            ::send(aFd, aData.constData() + sent, size_t(aData.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
        if (n > 0) sent += n;
    }
    return true;
}

// Reads until the record's own size, the buffer's end or the server closes.
QByteArray ReceiveReply(int aFd, TClock::time_point aDeadline) {
    QByteArray reply(cReplyBufferSize, '\0');
    qsizetype received = 0;
    qsizetype expected = cReplyBufferSize;
    while (received < expected) {
        if (!WaitFor(aFd, POLLIN, aDeadline)) return {};
        ssize_t n = ::recv(aFd, reply.data() + received, size_t(expected - received), 0);
        // A server that closes early ends the reply without an error; what has arrived is kept,
        // whereas a time-out discards it.
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return {};
        }
        received += n;
        // The first four bytes hold the size of the whole record. If it says 130 and 100 bytes are
        // here, 30 more are awaited; a size above the buffer is cut to 16222.
        if (expected == cReplyBufferSize && received >= 4) {
            uint32_t size = qFromLittleEndian<uint32_t>(reply.constData());
            expected = qsizetype(std::min<uint32_t>(size, cReplyBufferSize));
        }
    }
    reply.truncate(received);
    return reply;
}

}  // namespace

// An empty server name becomes ".", the local machine. Both parts are filled in by one arg call,
// so a "%2" inside the server name is not replaced.
TPipeClient::TPipeClient(const QString& aServer, const QString& aPipe)
    : fPipeName(QStringLiteral("\\\\%1\\pipe\\%2")
                    .arg(aServer.isEmpty() ? QStringLiteral(".") : aServer, aPipe)) {}

QByteArray TPipeClient::EncodeRecord(const TNamedPipeObject& aNamedPipeObject) {
    // The text is cut to the limit first and then at its first zero character, and count is taken
    // after both, so size, count and characters agree.
    QString text = aNamedPipeObject.LogMessage.left(cMaxLogMessageChars);
    qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) text.truncate(nul);
    const int count = int(text.size());
    QByteArray record(cLogRecordHeaderSize + 2 * count, '\0');
    // The fields follow each other without padding, hence the tag at 22 right after the two bytes
    // at 20. The size includes the header: "Hi" gives the header size plus 4.
    Put<uint32_t>(record, 0, uint32_t(record.size()));
    Put<uint32_t>(record, 4, aNamedPipeObject.ConnectID);
    Put<uint32_t>(record, 8, aNamedPipeObject.ThreadID);
    Put<double>(record, 12, aNamedPipeObject.Time);
    Put<uint16_t>(record, 20, aNamedPipeObject.MessageType);
    Put<int32_t>(record, 22, aNamedPipeObject.Tag);
    Put<int32_t>(record, 26, count);
    for (int i = 0; i < count; ++i) {
        Put<uint16_t>(record, cLogRecordHeaderSize + 2 * i, text.at(i).unicode());
    }
    return record;
}

QString TPipeClient::DecodeReplyText(const QByteArray& aReply) {
    if (aReply.size() < cLogRecordHeaderSize) return {};
    int32_t count = qFromLittleEndian<int32_t>(aReply.constData() + 26);
    const qsizetype available = (aReply.size() - cLogRecordHeaderSize) / 2;
    // The count comes from the other side, so it is limited to the characters that are really
    // there: 5 bytes after the header hold 2, and a count of 10 becomes 2. A negative count gives
    // an empty text.
    count = int32_t(
        std::clamp<qsizetype>(count, 0, std::min<qsizetype>(available, cMaxLogMessageChars)));
    QString text(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        text[i] =
            QChar(qFromLittleEndian<uint16_t>(aReply.constData() + cLogRecordHeaderSize + 2 * i));
    }
    return text;
}

QString TPipeClient::SendMessage(const TNamedPipeObject& aNamedPipeObject) const {
    TSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.Fd() < 0 || !Connect(socket.Fd(), fPipeName)) return {};
    // Set after connecting, so a slow connect does not use up the 500 ms that sending and
    // receiving share.
    const auto deadline = TClock::now() + std::chrono::milliseconds(cTransactionMs);
    if (!SendAll(socket.Fd(), EncodeRecord(aNamedPipeObject), deadline)) return {};
    return DecodeReplyText(ReceiveReply(socket.Fd(), deadline));
}

}  // namespace qm
