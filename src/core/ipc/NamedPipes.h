#pragma once

#include <poll.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "core/ObjectEx.h"
#include "platform/WaitableEvent.h"
#include "rtl/Exceptions.h"
#include "rtl/Set.h"

namespace qm {

// Named pipes of this program are local stream or sequenced-packet sockets in
// the abstract namespace, named by the pipe's full path "\\.\pipe\<name>". A
// byte pipe is a stream socket; a message pipe keeps each write as one message.
// Reads and writes work in the overlapped style of the pipe API: start an
// operation, wait for its completion descriptor, then collect the result.

enum TNamedPipeSocketStatus : uint8_t { ssIdle, ssReady, ssBusy, ssError };
enum TPipeMode : uint8_t { pmMessage, pmByte };
enum TPipeBlockingMode : uint8_t { pbmBlocking, pbmNonBlocking };
enum TPipeOpMode : uint8_t { pomAsynchronous, pomSynchronous };
enum TPipeAccessRight : uint8_t { parRead, parWrite };
using TPipeAccess = TSet<TPipeAccessRight>;

QM_DECLARE_EXCEPTION(ENamedPipeSocketException, Exception);
QM_DECLARE_EXCEPTION(ENamedPipeNotConnected, ENamedPipeSocketException);

// "\\.\pipe\": the folder every pipe name lives in.
inline constexpr const char16_t* SPipeFolder = u"\\\\.\\pipe\\";

struct TFreeDeleter {
    void operator()(void* aBuffer) const { std::free(aBuffer); }
};
// A buffer that a read allocates and may pass on to its caller.
using TPipeBuffer = std::unique_ptr<uint8_t[], TFreeDeleter>;

// The state of one direction (read or write) of a socket.
class TNamedPipeRWStatus : public TObjectEx {
public:
    TNamedPipeRWStatus();
    ~TNamedPipeRWStatus() override;

    // Takes an allocated buffer and owns it, freeing an owned previous one.
    void SetBuffer(TPipeBuffer aBuffer, uint32_t aBufferSize);
    // Refers to the caller's buffer (a write), freeing an owned previous one.
    void SetBuffer(const uint8_t* aBuffer, uint32_t aBufferSize);
    const uint8_t* GetBuffer(uint32_t& aBufferSize) const;
    // Passes the buffer to the caller and empties the status. A buffer the
    // status only refers to is copied.
    TPipeBuffer TakeBuffer(uint32_t& aBufferSize);

    bool AsyncRequest() const { return fAsyncRequest; }
    uint32_t BufferSize() const { return fBufferSize; }
    uint32_t BytesRequested() const { return fBytesRequested; }
    uint32_t BytesTransferred() const { return fBytesTransferred; }
    uint32_t ErrorCode() const { return fErrorCode; }
    const QString& ErrorMsg() const { return fErrorMsg; }
    TWaitableEvent& OpCompleted() { return fOpCompleted; }
    bool Result() const { return fResult; }
    TNamedPipeSocketStatus Status() const { return fStatus; }

private:
    friend class TNamedPipeSocket;
    void FreeBuffer();
    // Starts a request of aSize bytes: busy, nothing done yet, event reset.
    void BeginRequest(uint32_t aSize);

    // True while the operation waits for the socket to become ready.
    bool fAsyncRequest = false;
    const uint8_t* fBuffer = nullptr;
    uint32_t fBufferSize = 0;
    TPipeBuffer fOwnedBuffer;
    uint32_t fBytesRequested = 0;
    uint32_t fBytesTransferred = 0;
    uint32_t fErrorCode = 0;
    QString fErrorMsg;
    TWaitableEvent fOpCompleted{true, false};
    bool fResult = false;
    TNamedPipeSocketStatus fStatus = ssIdle;
};

class TNamedPipeConfig {
public:
    void Assign(const TNamedPipeConfig& aSource) { *this = aSource; }

    TPipeAccess Access() const { return fAccess; }
    void SetAccess(TPipeAccess aValue) { fAccess = aValue; }
    TPipeBlockingMode BlockMode() const { return fBlockMode; }
    void SetBlockMode(TPipeBlockingMode aValue) { fBlockMode = aValue; }
    uint32_t DefaultWait() const { return fDefaultWait; }
    void SetDefaultWait(uint32_t aValue) { fDefaultWait = aValue; }
    TPipeOpMode OpMode() const { return fOpMode; }
    void SetOpMode(TPipeOpMode aValue) { fOpMode = aValue; }
    TPipeMode ReadMode() const { return fReadMode; }
    void SetReadMode(TPipeMode aValue) { fReadMode = aValue; }
    uint32_t ReadSize() const { return fReadSize; }
    void SetReadSize(uint32_t aValue) { fReadSize = aValue; }
    TPipeMode WriteMode() const { return fWriteMode; }
    void SetWriteMode(TPipeMode aValue) { fWriteMode = aValue; }
    uint32_t WriteSize() const { return fWriteSize; }
    void SetWriteSize(uint32_t aValue) { fWriteSize = aValue; }

private:
    TPipeAccess fAccess{parRead, parWrite};
    TPipeBlockingMode fBlockMode = pbmBlocking;
    uint32_t fDefaultWait = 0;
    TPipeOpMode fOpMode = pomAsynchronous;
    TPipeMode fReadMode = pmByte;
    uint32_t fReadSize = 0;
    TPipeMode fWriteMode = pmByte;
    uint32_t fWriteSize = 0;
};

// One connected end of a pipe.
class TNamedPipeSocket : public TObjectEx {
public:
    TNamedPipeSocket();
    ~TNamedPipeSocket() override;

    bool Connected() const { return fHandle >= 0; }
    // Starts a read of up to aSize bytes into a new buffer of the read status.
    void ReadNP(uint32_t aSize);
    // Collects the read after its completion descriptor became ready: Ready with
    // the bytes, Error (the other end has gone or the socket failed), or still
    // Busy when the wake-up found no data after all.
    void UpdateReadResult();
    // Starts writing the caller's buffer, which must live until the write completes.
    void WriteNP(const uint8_t* aBuffer, uint32_t aSize);
    void UpdateWriteResult();
    void Disconnect();

    // What a waiter polls for the completion of the current read or write: the
    // socket while the operation waits for it, else the completion event.
    pollfd ReadCompletion() const;
    pollfd WriteCompletion() const;

    TNamedPipeRWStatus& ReadStatus() { return *fReadStatus; }
    TNamedPipeRWStatus& WriteStatus() { return *fWriteStatus; }
    const QString& SocketError() const { return fSocketError; }
    int Handle() const { return fHandle; }
    uint32_t ActiveThreadId() const { return fActiveThreadId; }
    // True for a message pipe (each write one message), False for a byte pipe.
    bool MessageType() const { return fMessageType; }

    std::function<void(TNamedPipeSocket* aSender)> OnError;

protected:
    void RaiseException(const QString& aMessage) const override;
    // Takes a connected descriptor; aMessageRead selects message read mode.
    void Attach(int aHandle, bool aMessageType, bool aMessageRead, TPipeAccess aAccess);

    QString fSocketError;

private:
    void TryRead();
    void TrySend();
    void ReadMoreData(uint32_t aAvailable);
    void SetOpError(TNamedPipeRWStatus& aStatus, int aError);
    void NoteActiveThread();
    uint8_t* AllocateReadBuffer(uint32_t aSize);
    void CheckIdle(const TNamedPipeRWStatus& aStatus, const QString& aMessage) const;

    int fHandle = -1;
    bool fMessageType = false;
    bool fMessageRead = false;
    TPipeAccess fAccess{parRead, parWrite};
    // Bytes of a message that a byte-mode read could not take yet.
    QByteArray fPending;
    std::unique_ptr<TNamedPipeRWStatus> fReadStatus;
    std::unique_ptr<TNamedPipeRWStatus> fWriteStatus;
    uint32_t fActiveThreadId = 0;
};

class TNamedPipeClientSocket : public TNamedPipeSocket {
public:
    TNamedPipeClientSocket();
    ~TNamedPipeClientSocket() override;

    // Connects to the pipe "\\.\pipe\" + aName; False when there is none.
    bool Connect(const QString& aName);

    const QString& PipeName() const { return fPipeName; }
    TNamedPipeConfig& Config() { return *fConfig; }

private:
    QString fPipeName;
    std::unique_ptr<TNamedPipeConfig> fConfig;
};

// The server side of a pipe: listens under a name (one instance: a second
// listener of the name fails) and hands out the server end of each connection.
class TNamedPipeListener {
public:
    TNamedPipeListener() = default;
    TNamedPipeListener(const TNamedPipeListener&) = delete;
    TNamedPipeListener& operator=(const TNamedPipeListener&) = delete;
    ~TNamedPipeListener();

    // aType: pmByte for a byte pipe, pmMessage for a message pipe. False with
    // Error() set when the name is taken or invalid.
    bool Listen(const QString& aName, TPipeMode aType);
    // The server end of the next connection of a process of this user, as a
    // descriptor the caller owns (close-on-exec), or -1 after aTimeout ms.
    int Accept(uint32_t aTimeout);
    void Close();

    const QString& Error() const { return fError; }

private:
    int fHandle = -1;
    QString fError;
};

// The system's text for an error number.
QString SystemErrorMessage(int aError);

}  // namespace qm
