#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

struct TNamedPipeObject;

// Longest text a log record carries; longer messages are cut.
inline constexpr int cMaxLogMessageChars = 8096;
// Size of the record before its text.
inline constexpr int cLogRecordHeaderSize = 30;

// Client end of the log server's pipe: one request record, one reply record.
// Records are little-endian: size, connection id, thread id, time, message type,
// tag, character count, UTF-16 text.
class TPipeClient {
public:
    // aServer empty means this computer.
    TPipeClient(const QString& aServer, const QString& aPipe);

    const QString& PipeName() const { return fPipeName; }

    // Sends the record and returns the reply's text. Without a server, or when
    // either side times out, the reply is empty.
    QString SendMessage(const TNamedPipeObject& aNamedPipeObject) const;

    // The record of an entry: the text cut to cMaxLogMessageChars and at its
    // first NUL character.
    static QByteArray EncodeRecord(const TNamedPipeObject& aNamedPipeObject);
    // The text of a reply record; a reply shorter than its count claims gives
    // only the characters it holds.
    static QString DecodeReplyText(const QByteArray& aReply);

private:
    QString fPipeName;
};

}  // namespace qm
