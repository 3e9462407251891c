/*
 * Checks the client end of a named pipe against a plain socket descriptor held by the test.
 * PipePair listens, connects and accepts; then a read or write is started, its completion handle
 * is awaited, and an Update call settles the status as ssReady or ssError. The tests cover byte
 * and message pipes, refused connections, calls made in the wrong state, and who owns a status
 * buffer.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <QUuid>
#include <cstring>

#include <gtest/gtest.h>

#include "core/ipc/NamedPipes.h"

namespace qm {
namespace {

QString UniqueName() {
    return QUuid::createUuid().toString();
}

// A listener with one connected client; the server end is a plain descriptor.
struct PipePair {
    // Order matters: the name must be listened on before Connect, and the read mode set before it,
    // since Connect applies it. Accept can follow because the connection waits in the listener's
    // queue.
    explicit PipePair(TPipeMode aType, TPipeMode aReadMode = pmByte) {
        name = UniqueName();
        EXPECT_TRUE(listener.Listen(name, aType)) << listener.Error().toStdString();
        client.Config().SetReadMode(aReadMode);
        connected = client.Connect(name);
        server = listener.Accept(5000);
    }
    // A test that closes the server end itself must set server to -1, or the descriptor would be
    // closed twice.
    ~PipePair() {
        if (server >= 0) close(server);
    }
    void Send(const QByteArray& aData) {
        ASSERT_EQ(send(server, aData.constData(), size_t(aData.size()), MSG_NOSIGNAL),
                  ssize_t(aData.size()));
    }
    // Starts a read and waits for its completion; returns the bytes or, on
    // failure, nothing with the status left to inspect.
    QByteArray Read(uint32_t aSize) {
        client.ReadNP(aSize);
        return Collect();
    }
    // The completion handle is fetched anew in each round, because a pending read waits on the
    // socket while a failed one signals its event. Status ssBusy after the update means the wake
    // did not finish the read, so it waits again. The result is cut to BytesTransferred, as the
    // buffer can be larger: a read of 100 may bring 6 bytes.
    QByteArray Collect() {
        for (;;) {
            std::vector<pollfd> fds{client.ReadCompletion()};
            EXPECT_EQ(WaitForHandles(fds, 10000), 0);
            client.UpdateReadResult();
            const TNamedPipeRWStatus& status = client.ReadStatus();
            if (status.Status() == ssBusy) continue;
            if (status.Status() != ssReady) return QByteArray();
            uint32_t size = 0;
            const uint8_t* buffer = status.GetBuffer(size);
            return QByteArray(reinterpret_cast<const char*>(buffer), status.BytesTransferred());
        }
    }

    QString name;
    TNamedPipeListener listener;
    TNamedPipeClientSocket client;
    bool connected = false;
    int server = -1;
};

TEST(NamedPipes, ByteReadsDeliverWhatWasSentAndEndWithAnError) {
    PipePair pipe(pmByte);
    ASSERT_TRUE(pipe.connected);
    ASSERT_GE(pipe.server, 0);
    EXPECT_EQ(pipe.client.PipeName(), QStringLiteral("\\\\.\\pipe\\") + pipe.name);
    EXPECT_FALSE(pipe.client.MessageType());

    // Nothing there yet: the read waits on the socket, not on its event.
    pipe.client.ReadNP(16);
    EXPECT_EQ(pipe.client.ReadStatus().Status(), ssBusy);
    EXPECT_EQ(pipe.client.ReadCompletion().fd, pipe.client.Handle());
    pipe.Send("hello");
    EXPECT_EQ(pipe.Collect(), QByteArray("hello"));
    EXPECT_EQ(pipe.client.ReadStatus().Status(), ssReady);
    EXPECT_TRUE(pipe.client.ReadStatus().Result());

    pipe.Send("0123456789");
    EXPECT_EQ(pipe.Read(4), QByteArray("0123"));
    EXPECT_EQ(pipe.Read(100), QByteArray("456789"));

    // With the peer gone the read ends in ssError, and from then on ReadNP throws instead of
    // starting another.
    close(pipe.server);
    pipe.server = -1;
    EXPECT_EQ(pipe.Read(16), QByteArray());
    EXPECT_EQ(pipe.client.ReadStatus().Status(), ssError);
    EXPECT_FALSE(pipe.client.ReadStatus().Result());
    EXPECT_FALSE(pipe.client.SocketError().isEmpty());
    // A failed read completes through its event, so a waiter still wakes.
    EXPECT_TRUE(pipe.client.ReadStatus().OpCompleted().IsSet());
    EXPECT_THROW(pipe.client.ReadNP(16), ENamedPipeSocketException);
}

TEST(NamedPipes, MessageReadsTakeWholeMessagesByteReadsTakePieces) {
    {
        PipePair pipe(pmMessage, pmMessage);
        ASSERT_TRUE(pipe.connected);
        EXPECT_TRUE(pipe.client.MessageType());
        pipe.Send("first message");
        pipe.Send("second");
        // A buffer smaller than the message grows to hold all of it.
        EXPECT_EQ(pipe.Read(4), QByteArray("first message"));
        EXPECT_EQ(pipe.client.ReadStatus().BufferSize(), 13u);
        EXPECT_EQ(pipe.Read(100), QByteArray("second"));
    }
    {
        PipePair pipe(pmMessage, pmByte);
        ASSERT_TRUE(pipe.connected);
        pipe.Send("abcdefgh");
        pipe.Send("ij");
        // Eight bytes come out as 3, 3 and 2: the short third read stops at the message's end
        // rather than taking a byte from the next one.
        EXPECT_EQ(pipe.Read(3), QByteArray("abc"));
        EXPECT_EQ(pipe.Read(3), QByteArray("def"));
        EXPECT_EQ(pipe.Read(3), QByteArray("gh"));
        EXPECT_EQ(pipe.Read(3), QByteArray("ij"));
    }
}

TEST(NamedPipes, WritesReachTheServer) {
    PipePair pipe(pmMessage, pmMessage);
    ASSERT_TRUE(pipe.connected);
    const QByteArray data("a message to the server");
    pipe.client.WriteNP(reinterpret_cast<const uint8_t*>(data.constData()), uint32_t(data.size()));
    std::vector<pollfd> fds{pipe.client.WriteCompletion()};
    ASSERT_EQ(WaitForHandles(fds, 10000), 0);
    pipe.client.UpdateWriteResult();
    EXPECT_EQ(pipe.client.WriteStatus().Status(), ssReady);
    EXPECT_EQ(pipe.client.WriteStatus().BytesTransferred(), uint32_t(data.size()));
    // Zeroed so that the received bytes, which carry no terminator, can be read as a string below.
    char buffer[64] = {};
    EXPECT_EQ(recv(pipe.server, buffer, sizeof buffer, 0), ssize_t(data.size()));
    EXPECT_EQ(QByteArray(buffer), data);
    EXPECT_NE(pipe.client.ActiveThreadId(), 0u);
}

TEST(NamedPipes, ConnectChecksItsArguments) {
    TNamedPipeClientSocket client;
    try {
        client.Connect(QStringLiteral("a\\b"));
        // Without FAIL a Connect that returned normally would pass unnoticed, since the checks sit
        // in the handler.
        FAIL();
    } catch (const ENamedPipeSocketException& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TNamedPipeClientSocket.Connect: Invalid pipe name \"a\\b\""));
    }
    EXPECT_THROW(client.Connect(QString()), ENamedPipeSocketException);
    // Nobody listens.
    EXPECT_FALSE(client.Connect(UniqueName()));
    EXPECT_FALSE(client.Connected());

    PipePair twice(pmByte);
    ASSERT_TRUE(twice.connected);
    try {
        twice.client.Connect(twice.name);
        FAIL();
    } catch (const ENamedPipeSocketException& e) {
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(".Connect: Already connected")));
    }
}

TEST(NamedPipes, ReadModeRefusalNamesTheFailure) {
    TNamedPipeListener listener;
    const QString name = UniqueName();
    ASSERT_TRUE(listener.Listen(name, pmByte));
    TNamedPipeClientSocket client;
    // A byte pipe has no message boundaries to offer, so Connect throws here instead of returning
    // false. The opposite pairing, byte reads on a message pipe, is accepted.
    client.Config().SetReadMode(pmMessage);
    try {
        client.Connect(name);
        FAIL();
    } catch (const ENamedPipeSocketException& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Connect: Failed to set pipe read mode: ")));
    }
}

TEST(NamedPipes, OneListenerPerName) {
    TNamedPipeListener first;
    TNamedPipeListener second;
    const QString name = UniqueName();
    EXPECT_TRUE(first.Listen(name, pmByte));
    EXPECT_FALSE(second.Listen(name, pmByte));
    first.Close();
    EXPECT_TRUE(second.Listen(name, pmByte));
}

TEST(NamedPipes, OperationsNeedAConnectionAndAnIdleDirection) {
    TNamedPipeClientSocket client;
    EXPECT_THROW(client.ReadNP(8), ENamedPipeNotConnected);
    const uint8_t byte = 0;
    EXPECT_THROW(client.WriteNP(&byte, 1), ENamedPipeNotConnected);

    PipePair pipe(pmByte);
    ASSERT_TRUE(pipe.connected);
    // No data is sent, so this read stays pending and the second one finds the direction busy.
    pipe.client.ReadNP(8);
    try {
        pipe.client.ReadNP(8);
        FAIL();
    } catch (const ENamedPipeSocketException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Read: Socket is not idle or ready"));
    }
    EXPECT_THROW(pipe.client.UpdateWriteResult(), ENamedPipeSocketException);
    pipe.client.Disconnect();
    EXPECT_FALSE(pipe.client.Connected());
    // After Disconnect the missing connection is reported, not the read that was pending.
    EXPECT_THROW(pipe.client.ReadNP(8), ENamedPipeNotConnected);
}

TEST(NamedPipes, StatusBuffers) {
    // A status can point to the caller's bytes or own a TPipeBuffer, and TakeBuffer gives the
    // caller ownership in both cases. GetBuffer throws while no buffer is set, which is also the
    // state after TakeBuffer.
    TNamedPipeRWStatus status;
    try {
        status.SetBuffer(static_cast<const uint8_t*>(nullptr), 12);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Buffer (SetBuffer) is nil while expecting 12 bytes!"));
    }
    uint32_t size = 0;
    EXPECT_THROW(status.GetBuffer(size), Exception);

    const uint8_t bytes[3] = {1, 2, 3};
    status.SetBuffer(bytes, 3);
    EXPECT_EQ(status.GetBuffer(size), bytes);
    // A buffer the status only refers to is handed out as a copy.
    TPipeBuffer copy = status.TakeBuffer(size);
    ASSERT_TRUE(copy);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(copy.get(), bytes, 3), 0);
    EXPECT_THROW(status.GetBuffer(size), Exception);

    TPipeBuffer owned(static_cast<uint8_t*>(std::malloc(5)));
    // Kept because owned is empty after the move; the same address coming back proves that an
    // owned buffer is passed on without copying.
    uint8_t* raw = owned.get();
    status.SetBuffer(std::move(owned), 5);
    EXPECT_EQ(status.TakeBuffer(size).get(), raw);
}

}  // namespace
}  // namespace qm
