#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class QFile;

namespace qm {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// The byte stream family of the engine, with Delphi's semantics: Read and Write
// return the count actually moved, ReadBuffer and WriteBuffer raise EReadError
// "Stream read error" and EWriteError "Stream write error" when that count falls
// short, and Seek may place the position past the end (a later Write grows the
// stream, a later Read returns 0). A seek before the start raises EStreamError
// "Stream position out of range" and leaves the position as it was.
class TStream {
public:
    virtual ~TStream();

    virtual int64_t Read(void* aBuffer, int64_t aCount) = 0;
    virtual int64_t Write(const void* aBuffer, int64_t aCount) = 0;
    virtual int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) = 0;

    void ReadBuffer(void* aBuffer, int64_t aCount);
    void WriteBuffer(const void* aBuffer, int64_t aCount);

    int64_t Position();
    void SetPosition(int64_t aPosition);
    virtual int64_t Size();
    virtual void SetSize(int64_t aSize);
    // Bytes between the position and the end; 0 when the position is past it,
    // never more than Size().
    int64_t Remaining();

    // Copies aCount bytes from aSource at its position (the whole source from its
    // start when aCount is 0) and returns the count copied.
    int64_t CopyFrom(TStream& aSource, int64_t aCount);
    // Reads everything from the position to the end.
    QByteArray ReadAll();
    void WriteBytes(const QByteArray& aBytes) { WriteBuffer(aBytes.constData(), aBytes.size()); }
};

// A stream over memory it owns. The bytes are a QByteArray, so a TBytesStream is
// the same object with a constructor that adopts given bytes.
class TMemoryStream : public TStream {
public:
    TMemoryStream();
    explicit TMemoryStream(const QByteArray& aBytes);
    ~TMemoryStream() override;

    int64_t Read(void* aBuffer, int64_t aCount) override;
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    int64_t Size() override { return fData.size(); }
    void SetSize(int64_t aSize) override;

    void Clear();
    const char* Memory() const { return fData.constData(); }
    char* Memory() { return fData.data(); }
    // The stored bytes, exactly Size() of them.
    const QByteArray& Bytes() const { return fData; }

    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream);
    void LoadFromFile(const QString& aFileName);
    void SaveToFile(const QString& aFileName);

private:
    QByteArray fData;
    int64_t fPosition = 0;
};

class TBytesStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
};

// File open modes; fmCreate creates or truncates.
enum TFileMode : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// A stream on a file. Opening failures raise EFOpenError or EFCreateError with
// the file name and the system's reason.
class TFileStream : public TStream {
public:
    TFileStream(const QString& aFileName, uint16_t aMode);
    ~TFileStream() override;

    int64_t Read(void* aBuffer, int64_t aCount) override;
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    int64_t Size() override;
    void SetSize(int64_t aSize) override;

    const QString& FileName() const { return fFileName; }

private:
    QString fFileName;
    std::unique_ptr<QFile> fFile;
    int64_t fPosition = 0;
};

}  // namespace qm
