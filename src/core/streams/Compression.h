#pragma once

#include <QByteArray>
#include <cstdint>
#include <limits>

#include "rtl/Exceptions.h"

namespace qm {

class TMemoryStream;

QM_DECLARE_EXCEPTION(EZLibError, Exception);
QM_DECLARE_EXCEPTION(EZCompressionError, EZLibError);
QM_DECLARE_EXCEPTION(EZDecompressionError, EZLibError);

// The size-prefixed compressed form of a memory stream: its uncompressed length as a
// signed 32-bit little-endian integer, then a zlib stream (RFC 1950) of the bytes at
// the fastest level.

// Replaces the whole content (taken from its start) by its compressed form; the
// position is left at the end. Content beyond the signed 32-bit range raises
// EZCompressionError.
void CompressMemoryStream(TMemoryStream& aStream);

// Replaces the compressed form by the recorded number of inflated bytes and rewinds.
// Corrupt zlib data raises EZDecompressionError; a stream shorter than its length
// prefix, a stream that yields fewer bytes than recorded, a negative length, a
// length beyond aMaxSize and a length the compressed bytes could never produce
// raise EReadError "Stream read error", the last three before inflating anything.
// The bytes inflate straight into the stream, which grows with what actually
// inflates, so a hostile length allocates nothing up front and the output is
// never copied. On an error the stream is left cleared.
void DecompressMemoryStream(TMemoryStream& aStream,
                            int64_t aMaxSize = std::numeric_limits<int32_t>::max());

// gzip members (RFC 1952) as SVG glyph documents store them. Compression raises
// EZCompressionError on a zlib failure.
QByteArray GzipCompress(const QByteArray& aData, int aLevel);
// Inflates into aResult. False, with aResult empty, when the data would inflate
// beyond aMaxSize bytes: the output grows only with what actually inflates, so a
// small bomb never allocates its claimed size. Corrupt data raises
// EZDecompressionError.
bool GzipDecompress(const QByteArray& aData, QByteArray& aResult, int64_t aMaxSize);

}  // namespace qm
