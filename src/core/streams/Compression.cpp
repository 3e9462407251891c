/*
 * Packs and unpacks bytes with zlib in two framings: a memory stream is replaced in place by a
 * length-prefixed zlib stream, and byte arrays are turned into gzip and back. Both compressors
 * make a single deflate call into a buffer sized by deflateBound. Both decompressors inflate in
 * steps of at most kChunk, adding up the bytes produced and stopping at a cap. zlib failures
 * surface as EZCompressionError or EZDecompressionError.
 */
#include "core/streams/Compression.h"

#include <zlib.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "rtl/Streams.h"

namespace qm {

namespace {

// Deflate never expands more than this: a 258-byte match costs at least two bits.
constexpr int64_t kMaxDeflateRatio = 1032;
constexpr int64_t kChunk = int64_t(1) << 20;

// zlib leaves msg null for some failures; the general text for the code is used then.
QString ZMessage(const z_stream& aZ, int aCode) {
    return QString::fromLatin1(aZ.msg ? aZ.msg : zError(aCode));
}

[[noreturn]] void RaiseReadError() {
    throw EReadError(QString::fromLatin1(SReadError));
}

// Shifting the unsigned value makes the byte order independent of the host: 1000 (0x3E8) is stored
// as E8 03 00 00.
void PutInt32LE(char* aDest, int32_t aValue) {
    const auto v = uint32_t(aValue);
    for (int i = 0; i < 4; ++i)
        aDest[i] = char((v >> (8 * i)) & 0xFF);
}

int32_t GetInt32LE(const char* aSource) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(aSource[i])) << (8 * i);
    return int32_t(v);
}

}  // namespace

void CompressMemoryStream(TMemoryStream& aStream) {
    const QByteArray source = aStream.Bytes();
    if (source.size() > std::numeric_limits<int32_t>::max())
        throw EZCompressionError(QStringLiteral("Stream too large to compress"));

    z_stream z{};
    int rc = deflateInit(&z, Z_BEST_SPEED);
    if (rc != Z_OK) throw EZCompressionError(ZMessage(z, rc));
    // deflateBound gives the worst-case output size for this state, which is what lets one
    // Z_FINISH call complete. The four extra bytes hold the length prefix.
    QByteArray out(qsizetype(4 + deflateBound(&z, uLong(source.size()))), Qt::Uninitialized);
    PutInt32LE(out.data(), int32_t(source.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.constData()));
    z.avail_in = uInt(source.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data() + 4);
    z.avail_out = uInt(out.size() - 4);
    rc = deflate(&z, Z_FINISH);
    const int64_t produced = int64_t(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw EZCompressionError(ZMessage(z, rc));
    out.truncate(qsizetype(4 + produced));

    // The old content is dropped only after compression has succeeded.
    aStream.Clear();
    aStream.WriteBuffer(out.constData(), out.size());
}

void DecompressMemoryStream(TMemoryStream& aStream, int64_t aMaxSize) {
    aStream.SetPosition(0);
    char prefix[4];
    const bool hasPrefix = aStream.Read(prefix, 4) == 4;
    const QByteArray compressed = hasPrefix ? aStream.ReadAll() : QByteArray();
    // Cleared ahead of the checks, so each error raised below leaves the stream empty. The
    // compressed bytes must be taken out before this.
    aStream.Clear();
    if (!hasPrefix) RaiseReadError();

    const int64_t expected = GetInt32LE(prefix);
    // The ratio test bounds the claim by the input: 10 compressed bytes can give at most 10 * 1032
    // = 10320 bytes, so a recorded length of 20000 is refused.
    if (expected < 0 || expected > aMaxSize ||
        expected > int64_t(compressed.size()) * kMaxDeflateRatio)
        RaiseReadError();

    z_stream z{};
    int rc = inflateInit(&z);
    if (rc != Z_OK) throw EZDecompressionError(ZMessage(z, rc));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    z.avail_in = uInt(compressed.size());

    // Inflated straight into the stream, which grows with what actually
    // inflates; the recorded length only caps it.
    int64_t done = 0;
    try {
        // A recorded length of 0 skips the loop and gives an empty stream.
        while (done < expected) {
            const int64_t step = std::min(kChunk, expected - done);
            aStream.SetSize(done + step);
            // Taken anew on each pass, because growing the stream may move its memory.
            z.next_out = reinterpret_cast<Bytef*>(aStream.Memory() + done);
            z.avail_out = uInt(step);
            rc = inflate(&z, Z_NO_FLUSH);
            // avail_out is the room inflate left unused. With a step of 1048576 and 48576 left,
            // done rises by 1000000.
            done += step - int64_t(z.avail_out);
            if (rc == Z_STREAM_END) break;
            if (rc == Z_OK) continue;
            if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // truncated input
            throw EZDecompressionError(ZMessage(z, rc));
        }
    } catch (...) {
        inflateEnd(&z);
        aStream.Clear();
        throw;
    }
    inflateEnd(&z);
    // Reached with too few bytes when the zlib data ended, or its input ran out, before the
    // recorded length.
    if (done < expected) {
        aStream.Clear();
        RaiseReadError();
    }
    aStream.SetSize(done);
    aStream.SetPosition(0);
}

namespace {
// zlib's window bits for a gzip wrapper instead of a zlib one.
constexpr int kGzipWindowBits = 15 + 16;
}  // namespace

// aLevel goes to zlib as given; a level that deflateInit2 rejects raises EZCompressionError.
QByteArray GzipCompress(const QByteArray& aData, int aLevel) {
    z_stream z{};
    int rc = deflateInit2(&z, aLevel, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw EZCompressionError(ZMessage(z, rc));
    QByteArray out(qsizetype(deflateBound(&z, uLong(aData.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData.constData()));
    z.avail_in = uInt(aData.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    rc = deflate(&z, Z_FINISH);
    const auto produced = qsizetype(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw EZCompressionError(ZMessage(z, rc));
    out.truncate(produced);
    return out;
}

bool GzipDecompress(const QByteArray& aData, QByteArray& aResult, int64_t aMaxSize) {
    aResult.clear();
    z_stream z{};
    int rc = inflateInit2(&z, kGzipWindowBits);
    if (rc != Z_OK) throw EZDecompressionError(ZMessage(z, rc));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData.constData()));
    z.avail_in = uInt(aData.size());
    int64_t done = 0;
    try {
        for (;;) {
            // One byte beyond the cap tells a document that fits exactly from a larger one.
            const int64_t step = std::min(kChunk, aMaxSize + 1 - done);
            // The step falls to 0 once aMaxSize + 1 bytes have come out and the end was not yet
            // seen. With a cap of 100 the first step is 101: a 100-byte document ends within it,
            // while a 101-byte one fills it and is refused here or by the test after the loop.
            if (step <= 0) {
                inflateEnd(&z);
                aResult.clear();
                return false;
            }
            aResult.resize(qsizetype(done + step));
            z.next_out = reinterpret_cast<Bytef*>(aResult.data() + done);
            z.avail_out = uInt(step);
            rc = inflate(&z, Z_NO_FLUSH);
            done += step - int64_t(z.avail_out);
            if (rc == Z_STREAM_END) break;
            if (rc == Z_OK) continue;
            // When input runs out after some progress, inflate first answers Z_OK; the next pass
            // can do nothing and gives Z_BUF_ERROR.
            if (rc == Z_BUF_ERROR && z.avail_in == 0)
                throw EZDecompressionError(QStringLiteral("unexpected end of compressed data"));
            throw EZDecompressionError(ZMessage(z, rc));
        }
    } catch (...) {
        inflateEnd(&z);
        aResult.clear();
        throw;
    }
    inflateEnd(&z);
    // Catches the document whose end arrived in the same call as the byte beyond the cap.
    if (done > aMaxSize) {
        aResult.clear();
        return false;
    }
    // The array was grown by a whole step, so what lies past done was never filled.
    aResult.truncate(qsizetype(done));
    return true;
}

}  // namespace qm
