/*
 * Moves bytes between callers and either a QByteArray or a QFile through one stream interface. The
 * base class builds exact transfers, copying, position and size on the virtual calls Read, Write
 * and Seek, so a new kind of stream gets these from them. Both concrete streams track their own
 * fPosition, and the file stream sets the QFile to it before each transfer. A short count from
 * Read or Write becomes an exception in ReadBuffer and WriteBuffer.
 */
#include "rtl/Streams.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <limits>

#include "rtl/Exceptions.h"

namespace qm {

namespace {

// Where a seek lands. A position before the start, or one no 64-bit position can
// hold, is refused, and the stream stays where it was.
int64_t SeekTarget(int64_t aPosition, int64_t aSize, int64_t aOffset, TSeekOrigin aOrigin) {
    int64_t base = 0;
    switch (aOrigin) {
        case TSeekOrigin::soBeginning:
            break;
        case TSeekOrigin::soCurrent:
            base = aPosition;
            break;
        case TSeekOrigin::soEnd:
            base = aSize;
            break;
    }
    int64_t target = 0;
    // The sum is checked for overflow before its sign. From position 10, an offset of -4 with
    // soCurrent gives 6, while -11 gives -1 and raises; the callers assign fPosition only from a
    // returned value, so it keeps 10.
    if (__builtin_add_overflow(base, aOffset, &target) || target < 0)
        throw EStreamError(QStringLiteral("Stream position out of range"));
    return target;
}

}  // namespace

TStream::~TStream() = default;

void TStream::ReadBuffer(void* aBuffer, int64_t aCount) {
    // A count of 0 succeeds without calling Read, so aBuffer is not touched then. After a short
    // read the exception leaves the position wherever Read moved it; nothing is rolled back.
    if (aCount < 0 || (aCount > 0 && Read(aBuffer, aCount) != aCount))
        throw EReadError(QString::fromLatin1(SReadError));
}

void TStream::WriteBuffer(const void* aBuffer, int64_t aCount) {
    if (aCount < 0 || (aCount > 0 && Write(aBuffer, aCount) != aCount))
        throw EWriteError(QString::fromLatin1(SWriteError));
}

int64_t TStream::Position() {
    return Seek(0, TSeekOrigin::soCurrent);
}

void TStream::SetPosition(int64_t aPosition) {
    Seek(aPosition, TSeekOrigin::soBeginning);
}

int64_t TStream::Size() {
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t) {
    throw EStreamError(QStringLiteral("Stream size cannot be changed"));
}

int64_t TStream::Remaining() {
    // Never more than the size, whatever position a stream of another kind reports.
    const int64_t size = Size();
    return std::max<int64_t>(0, size - std::clamp<int64_t>(Position(), 0, size));
}

int64_t TStream::CopyFrom(TStream& aSource, int64_t aCount) {
    // A caller whose computed count may come out as 0 must test for it first, since 0 rewinds the
    // source and copies all of it.
    if (aCount == 0) {
        aSource.SetPosition(0);
        aCount = aSource.Size();
    }
    constexpr int64_t kChunk = 64 * 1024;
    // One buffer of at most a chunk serves the whole copy: 150000 bytes go as 65536, 65536 and
    // 18928. When the source runs short, ReadBuffer raises, and the chunks already written stay in
    // this stream.
    QByteArray buffer(int(std::min(aCount, kChunk)), Qt::Uninitialized);
    int64_t left = aCount;
    while (left > 0) {
        const int64_t n = std::min(left, kChunk);
        aSource.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.constData(), n);
        left -= n;
    }
    return aCount;
}

QByteArray TStream::ReadAll() {
    const int64_t count = Remaining();
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    ReadBuffer(bytes.data(), count);
    return bytes;
}

// ---------------------------------------------------------------------------

TMemoryStream::TMemoryStream() = default;

TMemoryStream::TMemoryStream(const QByteArray& aBytes) : fData(aBytes) {}

TMemoryStream::~TMemoryStream() = default;

int64_t TMemoryStream::Read(void* aBuffer, int64_t aCount) {
    if (aCount <= 0 || fPosition < 0 || fPosition >= fData.size()) return 0;
    const int64_t n = std::min<int64_t>(aCount, fData.size() - fPosition);
    std::memcpy(aBuffer, fData.constData() + fPosition, size_t(n));
    fPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* aBuffer, int64_t aCount) {
    int64_t end = 0;
    if (aCount <= 0 || fPosition < 0 || __builtin_add_overflow(fPosition, aCount, &end)) return 0;
    // Size 10, position 8 and 5 bytes give end 13: the data grows to 13 and the copy below covers
    // the new bytes. From position 12, SetSize zeroes the gap first. An end beyond the size limit
    // also goes to SetSize, which raises. fPosition is below end, so SetSize does not move it.
    if (end > fData.size()) {
        // Only a gap between the old end and the position needs zeros: the
        // rest of the growth is written at once.
        if (fPosition > fData.size() || end > std::numeric_limits<qsizetype>::max() / 2)
            SetSize(end);
        else
            fData.resize(qsizetype(end));
    }
    // Non-const data() detaches from a QByteArray that shares these bytes, so the other holder
    // does not see the write.
    std::memcpy(fData.data() + fPosition, aBuffer, size_t(aCount));
    fPosition = end;
    return aCount;
}

int64_t TMemoryStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    fPosition = SeekTarget(fPosition, fData.size(), aOffset, aOrigin);
    return fPosition;
}

void TMemoryStream::SetSize(int64_t aSize) {
    if (aSize < 0 || aSize > std::numeric_limits<qsizetype>::max() / 2)
        throw EStreamError(QStringLiteral("Out of memory while expanding memory stream"));
    const qsizetype old = fData.size();
    fData.resize(qsizetype(aSize));
    // Grown memory reads as zeros, never as leftovers.
    if (aSize > old) std::memset(fData.data() + old, 0, size_t(aSize - old));
    if (fPosition > aSize) fPosition = aSize;
}

void TMemoryStream::Clear() {
    fData.clear();
    fPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& aStream) {
    aStream.SetPosition(0);
    const int64_t size = aStream.Size();
    if (auto* memory = dynamic_cast<TMemoryStream*>(&aStream)) {
        // The bytes are shared until either stream writes; the source ends
        // after them, as a read leaves it.
        fData = memory->fData;
        memory->fPosition = size;
    } else {
        if (size < 0 || size > std::numeric_limits<qsizetype>::max() / 2)
            throw EStreamError(QStringLiteral("Out of memory while expanding memory stream"));
        // Filled by the read, not zeroed first; a failed read leaves the stream
        // as it was.
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        if (size > 0) aStream.ReadBuffer(bytes.data(), size);
        fData = std::move(bytes);
    }
    fPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& aStream) {
    if (!fData.isEmpty()) aStream.WriteBuffer(fData.constData(), fData.size());
}

void TMemoryStream::LoadFromFile(const QString& aFileName) {
    TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const QString& aFileName) {
    TFileStream file(aFileName, fmCreate);
    SaveToStream(file);
}

// ---------------------------------------------------------------------------

TFileStream::TFileStream(const QString& aFileName, uint16_t aMode)
    : fFileName(aFileName), fFile(std::make_unique<QFile>(aFileName)) {
    if (aMode == fmCreate || (aMode & 0xFF00) == fmCreate) {
        if (!fFile->open(QIODevice::ReadWrite | QIODevice::Truncate))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(aFileName, fFile->errorString()));
        return;
    }
    QIODevice::OpenMode mode;
    // Only the low two bits choose the access: fmOpenRead | fmShareDenyWrite is 0x0020, whose low
    // bits are 0, so it opens read-only through the default case.
    switch (aMode & 0x0003) {
        case fmOpenWrite:
            mode = QIODevice::WriteOnly | QIODevice::ExistingOnly;
            break;
        // ExistingOnly makes a missing file fail to open instead of being created.
        case fmOpenReadWrite:
            mode = QIODevice::ReadWrite | QIODevice::ExistingOnly;
            break;
        default:
            mode = QIODevice::ReadOnly;
            break;
    }
    if (!fFile->open(mode))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, fFile->errorString()));
}

// Defined here because the header only forward-declares QFile, and unique_ptr needs the complete
// type to delete it. Deleting the QFile closes it.
TFileStream::~TFileStream() = default;

int64_t TFileStream::Read(void* aBuffer, int64_t aCount) {
    if (aCount <= 0 || fPosition < 0 || fPosition >= fFile->size()) return 0;
    if (!fFile->seek(fPosition)) return 0;
    const int64_t n = fFile->read(static_cast<char*>(aBuffer), aCount);
    // QFile returns -1 on an error; it is reported as 0 so that callers see a plain short count,
    // and fPosition stays.
    if (n <= 0) return 0;
    fPosition += n;
    return n;
}

int64_t TFileStream::Write(const void* aBuffer, int64_t aCount) {
    int64_t end = 0;
    if (aCount <= 0 || fPosition < 0 || __builtin_add_overflow(fPosition, aCount, &end)) return 0;
    // A position past the end, say 14 in a 10-byte file, first grows the file to 14, so the bytes
    // land at the position. If the write then fails, the file keeps that size.
    if (fPosition > fFile->size() && !fFile->resize(fPosition)) return 0;
    if (!fFile->seek(fPosition)) return 0;
    const int64_t n = fFile->write(static_cast<const char*>(aBuffer), aCount);
    if (n <= 0) return 0;
    fPosition += n;
    return n;
}

int64_t TFileStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    fPosition =
        SeekTarget(fPosition, aOrigin == TSeekOrigin::soEnd ? fFile->size() : 0, aOffset, aOrigin);
    return fPosition;
}

int64_t TFileStream::Size() {
    return fFile->size();
}

void TFileStream::SetSize(int64_t aSize) {
    if (aSize < 0 || !fFile->resize(aSize))
        throw EStreamError(QStringLiteral("Cannot change the size of \"%1\"").arg(fFileName));
    if (fPosition > aSize) fPosition = aSize;
}

}  // namespace qm
