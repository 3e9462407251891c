/*
 * Emulates overlapped pipe operations on local sockets without any background thread. ReadNP and
 * WriteNP make one attempt that never blocks. What they can't finish stays pending in the status
 * object of its direction, and UpdateReadResult or UpdateWriteResult tries again once the
 * descriptor to poll is ready. A direction therefore stays busy until its update method has been
 * called, even when the first attempt completed. The client hands its connected descriptor to
 * Attach, while the listener returns bare descriptors to its caller. The socket state has no lock,
 * so callers must serialise their calls on one socket.
 */
#include "core/ipc/NamedPipes.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

namespace qm {

namespace {

// Memory for a read is tried again a few times before giving up: a short
// shortage should not end a child's output.
constexpr int kAllocRetries = 10;
// Ten attempts have nine pauses between them, so a failing allocation holds the calling thread for
// about 0.9 seconds before it throws.
constexpr auto kAllocRetryDelay = std::chrono::milliseconds(100);

bool InvalidPipeName(const QString& aName) {
    return aName.isEmpty() || aName.contains(u'\\');
}

// The socket address of "\\.\pipe\" + aName in the abstract namespace. False
// when the name does not fit.
bool PipeAddress(const QString& aName, sockaddr_un& aAddress, socklen_t& aLength) {
    // The limit counts UTF-8 bytes, not characters. With the 108 bytes that Linux gives sun_path,
    // the leading zero and the 9 bytes of the folder leave 98 bytes for aName.
    const QByteArray path = (QString::fromUtf16(SPipeFolder) + aName).toUtf8();
    if (path.size() + 1 > qsizetype(sizeof aAddress.sun_path)) return false;
    std::memset(&aAddress, 0, sizeof aAddress);
    aAddress.sun_family = AF_UNIX;
    // A leading zero byte puts the name in the abstract namespace: no file,
    // and the name goes away with the last socket.
    std::memcpy(aAddress.sun_path + 1, path.constData(), size_t(path.size()));
    // Every byte within the length belongs to an abstract name, so passing the size of the whole
    // structure would name a different socket. For "abc" the length is the offset of sun_path plus
    // 1 + 12.
    aLength = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
    return true;
}

uint32_t CurrentThreadId() {
    return uint32_t(gettid());
}

}  // namespace

QString SystemErrorMessage(int aError) {
    char buffer[256];
    // The GNU variant returns the text, which may or may not be in the buffer.
    return QString::fromLocal8Bit(strerror_r(aError, buffer, sizeof buffer));
}

// ---------------------------------------------------------------------------

TNamedPipeRWStatus::TNamedPipeRWStatus() = default;
TNamedPipeRWStatus::~TNamedPipeRWStatus() = default;

// Frees only memory the status owns; a caller's buffer is merely forgotten.
void TNamedPipeRWStatus::FreeBuffer() {
    fOwnedBuffer.reset();
    fBuffer = nullptr;
    fBufferSize = 0;
}

void TNamedPipeRWStatus::SetBuffer(TPipeBuffer aBuffer, uint32_t aBufferSize) {
    if (!aBuffer)
        RaiseError(QStringLiteral("Buffer (SetBuffer) is nil while expecting %d bytes!"),
                   {aBufferSize});
    // Must come before the new values are stored, because it clears the pointer and the size.
    FreeBuffer();
    fOwnedBuffer = std::move(aBuffer);
    fBuffer = fOwnedBuffer.get();
    fBufferSize = aBufferSize;
}

// Null is refused even for a size of 0, so an empty write still needs a non-null pointer.
void TNamedPipeRWStatus::SetBuffer(const uint8_t* aBuffer, uint32_t aBufferSize) {
    if (!aBuffer)
        RaiseError(QStringLiteral("Buffer (SetBuffer) is nil while expecting %d bytes!"),
                   {aBufferSize});
    FreeBuffer();
    fBuffer = aBuffer;
    fBufferSize = aBufferSize;
}

// The size returned is that of the buffer, not of the data: a read that asked for 4096 bytes and
// got 10 reports 4096 here and 10 in BytesTransferred.
const uint8_t* TNamedPipeRWStatus::GetBuffer(uint32_t& aBufferSize) const {
    if (!fBuffer)
        RaiseError(QStringLiteral("Buffer (GetBuffer) is nil while expecting %d bytes!"),
                   {fBytesTransferred});
    aBufferSize = fBufferSize;
    return fBuffer;
}

TPipeBuffer TNamedPipeRWStatus::TakeBuffer(uint32_t& aBufferSize) {
    if (!fBuffer)
        RaiseError(QStringLiteral("Buffer (GetBuffer) is nil while expecting %d bytes!"),
                   {fBytesTransferred});
    aBufferSize = fBufferSize;
    TPipeBuffer result;
    if (fOwnedBuffer) {
        result = std::move(fOwnedBuffer);
    } else {
        // The result is released with free, so a borrowed buffer is copied into malloc memory. At
        // least one byte is requested because malloc(0) may return null, which would look like a
        // lack of memory.
        result.reset(static_cast<uint8_t*>(std::malloc(std::max<size_t>(fBufferSize, 1))));
        if (!result) throw EOutOfMemory(QStringLiteral("Out of memory"));
        std::memcpy(result.get(), fBuffer, fBufferSize);
    }
    // After the move above, fBuffer still points to the memory that now belongs to the caller;
    // this clears it without freeing anything.
    FreeBuffer();
    return result;
}

// Leaves the buffer alone, so that has to be set first. Resetting the event keeps the completion
// of an earlier request from waking a waiter for this one.
void TNamedPipeRWStatus::BeginRequest(uint32_t aSize) {
    fOpCompleted.ResetEvent();
    fBytesRequested = aSize;
    fBytesTransferred = 0;
    fErrorCode = 0;
    fErrorMsg.clear();
    fResult = false;
    fStatus = ssBusy;
    fAsyncRequest = true;
}

// ---------------------------------------------------------------------------

TNamedPipeSocket::TNamedPipeSocket()
    : fReadStatus(std::make_unique<TNamedPipeRWStatus>()),
      fWriteStatus(std::make_unique<TNamedPipeRWStatus>()) {}

TNamedPipeSocket::~TNamedPipeSocket() {
    if (Connected()) Disconnect();
}

void TNamedPipeSocket::RaiseException(const QString& aMessage) const {
    throw ENamedPipeSocketException(aMessage);
}

// Takes over the descriptor without closing a previous one, so the socket must be disconnected
// when this is called. Both directions start idle, which also clears an error left by an earlier
// connection.
void TNamedPipeSocket::Attach(int aHandle, bool aMessageType, bool aMessageRead,
                              TPipeAccess aAccess) {
    fHandle = aHandle;
    fMessageType = aMessageType;
    fMessageRead = aMessageRead;
    fAccess = aAccess;
    fPending.clear();
    fSocketError.clear();
    for (TNamedPipeRWStatus* status : {fReadStatus.get(), fWriteStatus.get()}) {
        status->fStatus = ssIdle;
        status->fAsyncRequest = false;
        status->fOpCompleted.ResetEvent();
    }
}

void TNamedPipeSocket::NoteActiveThread() {
    if (fActiveThreadId == 0) fActiveThreadId = CurrentThreadId();
}

// A busy direction still uses its buffer, and an error lasts until Disconnect or Attach resets it.
// Ready is accepted, so the next operation can follow a collected one directly. Only the given
// direction is checked: one read and one write may be pending together.
void TNamedPipeSocket::CheckIdle(const TNamedPipeRWStatus& aStatus, const QString& aMessage) const {
    if (!Connected()) throw ENamedPipeNotConnected(QStringLiteral("Not connected"));
    if (aStatus.fStatus == ssBusy || aStatus.fStatus == ssError) RaiseError(aMessage);
}

uint8_t* TNamedPipeSocket::AllocateReadBuffer(uint32_t aSize) {
    TNamedPipeRWStatus& status = *fReadStatus;
    for (int attempt = 0;; ++attempt) {
        TPipeBuffer buffer(static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(aSize, 1))));
        if (buffer) {
            // Fetched before the move, which empties the local pointer. The status keeps
            // ownership, so the returned address is valid only until its buffer is replaced or
            // taken.
            uint8_t* data = buffer.get();
            status.SetBuffer(std::move(buffer), aSize);
            return data;
        }
        if (attempt + 1 >= kAllocRetries) throw EOutOfMemory(QStringLiteral("Out of memory"));
        std::this_thread::sleep_for(kAllocRetryDelay);
    }
}

// Ends the operation in either direction. With fAsyncRequest cleared, the completion methods
// return the event instead of the socket, so the event has to be set here or the waiter would
// never learn of the failure.
void TNamedPipeSocket::SetOpError(TNamedPipeRWStatus& aStatus, int aError) {
    fSocketError = SystemErrorMessage(aError);
    aStatus.fErrorCode = uint32_t(aError);
    aStatus.fErrorMsg = fSocketError;
    aStatus.fStatus = ssError;
    aStatus.fResult = false;
    aStatus.fAsyncRequest = false;
    // A waiter polls the completion event once nothing is pending on the socket.
    aStatus.fOpCompleted.SetEvent();
}

void TNamedPipeSocket::ReadNP(uint32_t aSize) {
    CheckIdle(*fReadStatus, QStringLiteral("Read: Socket is not idle or ready"));
    NoteActiveThread();
    TNamedPipeRWStatus& status = *fReadStatus;
    // Allocated before the request begins: if this throws, the status has not become busy.
    AllocateReadBuffer(aSize);
    status.BeginRequest(aSize);
    TryRead();
}

// One attempt to complete the pending read without blocking. Completion sets
// the event; nothing available leaves the read pending on the socket.
void TNamedPipeSocket::TryRead() {
    TNamedPipeRWStatus& status = *fReadStatus;
    if (!fAccess.Contains(parRead)) return SetOpError(status, EBADF);
    uint8_t* buffer = const_cast<uint8_t*>(status.fBuffer);
    const uint32_t wanted = status.fBytesRequested;

    // Leaves fStatus at busy on purpose; UpdateReadResult turns it into ready when the caller
    // collects the result.
    auto complete = [&](uint32_t aCount) {
        status.fBytesTransferred = aCount;
        status.fResult = true;
        status.fAsyncRequest = false;
        status.fOpCompleted.SetEvent();
    };

    // A recv of 0 bytes on a stream returns 0, which the code below would take for the end of the
    // connection.
    if (wanted == 0) return complete(0);
    // The rest of an earlier message goes out before the socket is read again, which keeps the
    // bytes in order. Such a read is not topped up from the next message.
    if (!fPending.isEmpty()) {
        const uint32_t count = std::min<uint32_t>(wanted, uint32_t(fPending.size()));
        std::memcpy(buffer, fPending.constData(), count);
        fPending.remove(0, count);
        return complete(count);
    }

    if (!fMessageType) {
        const ssize_t n = recv(fHandle, buffer, wanted, MSG_DONTWAIT);
        if (n > 0) return complete(uint32_t(n));
        if (n == 0) return SetOpError(status, EPIPE);  // the other end has gone
        // The request stays pending, and the next UpdateReadResult tries again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        return SetOpError(status, errno);
    }

    // A message pipe: a read takes at most one message, so learn its length first.
    char probe;
    // MSG_TRUNC makes recv return the full length of the message although only one byte fits the
    // probe, and MSG_PEEK leaves the message queued for the real read.
    const ssize_t length = recv(fHandle, &probe, 1, MSG_DONTWAIT | MSG_PEEK | MSG_TRUNC);
    if (length < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        return SetOpError(status, errno);
    }
    // A message pipe reports the end of the connection as an empty read; empty
    // messages are never sent (see TrySend).
    if (length == 0) return SetOpError(status, EPIPE);
    if (uint32_t(length) <= wanted) {
        const ssize_t n = recv(fHandle, buffer, wanted, MSG_DONTWAIT);
        if (n < 0) return SetOpError(status, errno);
        return complete(uint32_t(n));
    }
    if (fMessageRead) {
        // The message does not fit: the read takes its whole rest behind the
        // part the caller asked for.
        ReadMoreData(uint32_t(length));
        // ReadMoreData has replaced the read buffer, so the local pointer refers to freed memory
        // from here on. BytesTransferred may exceed the size the caller asked for.
        return complete(uint32_t(length));
    }
    // Byte reads of a message pipe hand out the message in pieces.
    QByteArray message(length, Qt::Uninitialized);
    // A sequenced-packet socket discards whatever part of a message a recv does not take, so the
    // whole message is fetched at once and the remainder kept.
    const ssize_t n = recv(fHandle, message.data(), size_t(length), MSG_DONTWAIT);
    if (n < 0) return SetOpError(status, errno);
    std::memcpy(buffer, message.constData(), wanted);
    // For a 10-byte message and reads of 4 bytes, this keeps 6; the next read returns 4 and the
    // one after it 2.
    fPending = message.mid(wanted, n - wanted);
    complete(wanted);
}

// Reads the message from its start into a new buffer of the full size. If 100 bytes were asked for
// and the message has 250, BytesRequested becomes 250. Failures here raise an exception instead of
// putting the status into the error state.
void TNamedPipeSocket::ReadMoreData(uint32_t aAvailable) {
    TNamedPipeRWStatus& status = *fReadStatus;
    const uint32_t first = status.fBytesRequested;
    if (aAvailable <= first) RaiseError(QStringLiteral("ReadMoreData failed"));
    uint8_t* buffer = AllocateReadBuffer(aAvailable);
    status.fBytesRequested = aAvailable;
    const ssize_t n = recv(fHandle, buffer, aAvailable, MSG_DONTWAIT);
    if (n < 0) RaiseError(QStringLiteral("ReadMoreData, ReadFile failed ???"));
    if (uint32_t(n) != aAvailable)
        RaiseError(QStringLiteral("ReadMoreData: %d bytes avail, but %d bytes read??"),
                   {int(aAvailable - first), int(n - first)});
}

// Valid once per started read: calling it when idle or ready raises an error, while an error state
// is simply kept.
void TNamedPipeSocket::UpdateReadResult() {
    TNamedPipeRWStatus& status = *fReadStatus;
    if (status.fStatus == ssError) {
        status.fResult = false;
        return;
    }
    if (status.fStatus != ssBusy)
        RaiseError(QStringLiteral("UpdateReadResult: Socket is not in busy state!"));
    // Only a read still waiting for the socket is tried again; one that completed in ReadNP must
    // not take further data.
    if (status.fAsyncRequest) TryRead();
    if (status.fStatus == ssBusy && !status.fAsyncRequest) status.fStatus = ssReady;
}

void TNamedPipeSocket::WriteNP(const uint8_t* aBuffer, uint32_t aSize) {
    CheckIdle(*fWriteStatus, QStringLiteral("Write: Socket is not idle or ready"));
    NoteActiveThread();
    TNamedPipeRWStatus& status = *fWriteStatus;
    status.SetBuffer(aBuffer, aSize);
    status.BeginRequest(aSize);
    TrySend();
}

void TNamedPipeSocket::TrySend() {
    TNamedPipeRWStatus& status = *fWriteStatus;
    if (!fAccess.Contains(parWrite)) return SetOpError(status, EBADF);
    // Nothing to write is done at once: on a message pipe an empty message
    // would read as the end of the connection.
    while (status.fBytesTransferred < status.fBytesRequested) {
        // The count lives in the status, so a later call resumes where this one stopped: if 6000
        // of 10000 bytes were accepted, the next send starts at offset 6000.
        const uint32_t done = status.fBytesTransferred;
        // Without MSG_NOSIGNAL, writing after the other end has gone would raise SIGPIPE, which
        // ends the process by default; with it the send fails with EPIPE.
        const ssize_t n = send(fHandle, status.fBuffer + done, status.fBytesRequested - done,
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            return SetOpError(status, errno);
        }
        status.fBytesTransferred += uint32_t(n);
    }
    status.fResult = true;
    status.fAsyncRequest = false;
    status.fOpCompleted.SetEvent();
}

// One wake-up may let only part of the data through. The status then stays busy, and the caller
// has to wait and call this again.
void TNamedPipeSocket::UpdateWriteResult() {
    TNamedPipeRWStatus& status = *fWriteStatus;
    if (status.fStatus == ssError) {
        status.fResult = false;
        return;
    }
    if (status.fStatus != ssBusy)
        RaiseError(QStringLiteral("UpdateWriteResult: Socket is not in busy state!"));
    if (status.fAsyncRequest) TrySend();
    if (status.fStatus == ssBusy && !status.fAsyncRequest) status.fStatus = ssReady;
}

// The descriptor depends on the state of the read, so ask for it again before each wait.
pollfd TNamedPipeSocket::ReadCompletion() const {
    if (fReadStatus->fStatus == ssBusy && fReadStatus->fAsyncRequest)
        return pollfd{fHandle, POLLIN, 0};
    return pollfd{fReadStatus->fOpCompleted.Handle(), POLLIN, 0};
}

pollfd TNamedPipeSocket::WriteCompletion() const {
    // Waiting for the socket means waiting for room to send, but the event signals through
    // readability, hence the different poll flags.
    if (fWriteStatus->fStatus == ssBusy && fWriteStatus->fAsyncRequest)
        return pollfd{fHandle, POLLOUT, 0};
    return pollfd{fWriteStatus->fOpCompleted.Handle(), POLLIN, 0};
}

// Drops a pending operation without reporting an error or setting its event. The buffers remain,
// so bytes of a finished read can still be taken afterwards.
void TNamedPipeSocket::Disconnect() {
    if (fHandle >= 0) close(fHandle);
    fHandle = -1;
    fPending.clear();
    for (TNamedPipeRWStatus* status : {fReadStatus.get(), fWriteStatus.get()}) {
        status->fStatus = ssIdle;
        status->fAsyncRequest = false;
        status->fOpCompleted.ResetEvent();
    }
}

// ---------------------------------------------------------------------------

TNamedPipeClientSocket::TNamedPipeClientSocket() : fConfig(std::make_unique<TNamedPipeConfig>()) {}

TNamedPipeClientSocket::~TNamedPipeClientSocket() = default;

// Raises an error for wrong use, such as an existing connection or an invalid name, and returns
// false with fSocketError set when the name is too long or no connection comes about.
bool TNamedPipeClientSocket::Connect(const QString& aName) {
    if (Connected()) RaiseError(ClassName() + QStringLiteral(".Connect: Already connected"));
    if (InvalidPipeName(aName))
        RaiseError(ClassName() + QStringLiteral(".Connect: Invalid pipe name \"%s\""), {aName});
    fPipeName = QString::fromUtf16(SPipeFolder) + aName;
    sockaddr_un address;
    socklen_t length;
    if (!PipeAddress(aName, address, length)) {
        fSocketError = SystemErrorMessage(ENAMETOOLONG);
        return false;
    }
    // The server decides between a byte and a message pipe, and the kernel
    // finds a listener only for a socket of its own kind: try both.
    bool messageType = false;
    int handle = -1;
    int firstError = 0;
    for (int type : {SOCK_STREAM, SOCK_SEQPACKET}) {
        handle = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (handle < 0) {
            if (firstError == 0) firstError = errno;
            break;
        }
        if (connect(handle, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            messageType = type == SOCK_SEQPACKET;
            break;
        }
        const int error = errno;
        close(handle);
        handle = -1;
        // The first error is the one reported, so the second attempt can't hide it. When that
        // attempt succeeds, the stored error is ignored.
        if (firstError == 0) firstError = error;
        // Only these two errors can mean that the listener is of the other kind; after another one
        // a second attempt is pointless.
        if (error != ECONNREFUSED && error != EPROTOTYPE) break;
    }
    if (handle < 0) {
        fSocketError = SystemErrorMessage(firstError);
        // Set again because closing the socket and building the message may have changed errno.
        errno = firstError;
        return false;
    }
    const bool messageRead = fConfig->ReadMode() == pmMessage;
    if (messageRead && !messageType) {
        // The descriptor has not been attached yet, so nothing else would close it.
        close(handle);
        RaiseError(QStringLiteral("Connect: Failed to set pipe read mode: %s"),
                   {SystemErrorMessage(EINVAL)});
    }
    Attach(handle, messageType, messageRead, fConfig->Access());
    return Connected();
}

// ---------------------------------------------------------------------------

TNamedPipeListener::~TNamedPipeListener() {
    Close();
}

// Connections already handed out by Accept have descriptors of their own and stay open.
void TNamedPipeListener::Close() {
    if (fHandle >= 0) close(fHandle);
    fHandle = -1;
}

bool TNamedPipeListener::Listen(const QString& aName, TPipeMode aType) {
    // Lets a listener be used again; the previous name is given up even if the new one fails.
    Close();
    sockaddr_un address;
    socklen_t length;
    if (InvalidPipeName(aName) || !PipeAddress(aName, address, length)) {
        fError = SystemErrorMessage(EINVAL);
        return false;
    }
    const int type = aType == pmMessage ? SOCK_SEQPACKET : SOCK_STREAM;
    // Non-blocking, so that accept4 returns at once when no one is waiting and Accept can keep to
    // its deadline.
    fHandle = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fHandle < 0 || bind(fHandle, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(fHandle, 4) != 0) {
        // Read errno before Close, which may overwrite it.
        fError = SystemErrorMessage(errno);
        Close();
        return false;
    }
    return true;
}

// Tries to accept before looking at the time, so a timeout of 0 still picks up a connection that
// is already queued. On Linux the returned descriptor does not inherit the listener's non-blocking
// mode.
int TNamedPipeListener::Accept(uint32_t aTimeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(aTimeout);
    while (fHandle >= 0) {
        const int handle = accept4(fHandle, nullptr, nullptr, SOCK_CLOEXEC);
        if (handle >= 0) {
            // The abstract namespace has no file permissions: only processes of
            // this user may talk to our pipes.
            ucred peer{};
            socklen_t size = sizeof peer;
            if (getsockopt(handle, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
                peer.uid == getuid())
                return handle;
            // A refused peer does not end the call; the loop goes on with the same deadline.
            close(handle);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            fError = SystemErrorMessage(errno);
            return -1;
        }
        // Rounded up so that a remaining 0.4 ms becomes a wait of 1 ms instead of counting as
        // expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || WaitForReadable({fHandle}, uint32_t(left.count())) != 0) {
            fError = SystemErrorMessage(ETIMEDOUT);
            return -1;
        }
    }
    // Reached only when the listener is not open; fError keeps its earlier text.
    return -1;
}

}  // namespace qm
