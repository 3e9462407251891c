/*
 * Compresses what is written to it with the streaming Brotli encoder and passes the result to a
 * destination stream. Write feeds input and Finish ends the data; both drive the encoder through
 * Run and move its output on with Flush. The destination must outlive this object, because the
 * destructor may still write to it.
 */
#include "fontio/woff/BrotliCompressionStream.h"

#include <brotli/encode.h>

namespace qm {

namespace {

[[noreturn]] void RaiseCompressionError() {
    throw EBrotliCompressionError(QStringLiteral("Brotli compression error"));
}

[[noreturn]] void RaiseInvalidOperation() {
    throw EBrotliCompressionError(QStringLiteral("Invalid Brotli stream operation"));
}

uint32_t Quality(TBrotliCompressionLevel aLevel) {
    switch (aLevel) {
        case TBrotliCompressionLevel::bcMin:
            return 0;
        case TBrotliCompressionLevel::bcGood:
            return 4;
        case TBrotliCompressionLevel::bcBetter:
            return 8;
        case TBrotliCompressionLevel::bcMax:
            return 11;
    }
    return 4;
}

}  // namespace

// Output begins at the destination's current position, so data already before it is kept.
TCustomBrotliStream::TCustomBrotliStream(TStream& aStream)
    : FStream(&aStream), FStreamPos(aStream.Position()) {}

TBrotliCompressionStream::TBrotliCompressionStream(TStream& aDest)
    : TBrotliCompressionStream(aDest, TBrotliCompressionLevel::bcGood, 22) {}

TBrotliCompressionStream::TBrotliCompressionStream(TStream& aDest,
                                                   TBrotliCompressionLevel aCompressionLevel,
                                                   int32_t aWindowBits)
    : TCustomBrotliStream(aDest) {
    FState = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    if (FState == nullptr) RaiseCompressionError();
    if (BrotliEncoderSetParameter(FState, BROTLI_PARAM_QUALITY, Quality(aCompressionLevel)) ==
            BROTLI_FALSE ||
        aWindowBits < 0 ||
        BrotliEncoderSetParameter(FState, BROTLI_PARAM_LGWIN, uint32_t(aWindowBits)) ==
            BROTLI_FALSE) {
        // The destructor does not run when a constructor throws, so the encoder is freed here.
        BrotliEncoderDestroyInstance(FState);
        RaiseCompressionError();
    }
}

TBrotliCompressionStream::~TBrotliCompressionStream() {
    try {
        if (!FFinished) Finish();
    } catch (...) {
        // A destructor never throws; Finish reports the failure to a caller that asks.
    }
    BrotliEncoderDestroyInstance(FState);
}

void TBrotliCompressionStream::Flush() {
    size_t size = 0;
    // The bytes stay in the encoder's memory only until its next call, so they are written out at
    // once.
    const uint8_t* output = BrotliEncoderTakeOutput(FState, &size);
    if (size == 0) return;
    // Allows for other code having moved the destination since the last block.
    if (FStream->Position() != FStreamPos) FStream->SetPosition(FStreamPos);
    FStream->WriteBuffer(output, int64_t(size));
    FStreamPos += int64_t(size);
    FTotalOut += uint32_t(size);
}

void TBrotliCompressionStream::Run(int aOperation, const uint8_t*& aNext, size_t& aAvailable) {
    // With no output space the encoder holds its output until Flush takes it. The references let
    // it advance the caller's input.
    size_t availableOut = 0;
    if (BrotliEncoderCompressStream(FState, BrotliEncoderOperation(aOperation), &aAvailable, &aNext,
                                    &availableOut, nullptr, nullptr) == BROTLI_FALSE)
        RaiseCompressionError();
}

int64_t TBrotliCompressionStream::Write(const void* aBuffer, int64_t aCount) {
    if (FFinished) RaiseInvalidOperation();
    if (aCount <= 0) return 0;
    const uint8_t* next = static_cast<const uint8_t*>(aBuffer);
    size_t available = size_t(aCount);
    // One call may take only part of the input: with 1000 bytes offered and 400 left, FTotalIn
    // grows by 600.
    while (available > 0) {
        const size_t before = available;
        Run(BROTLI_OPERATION_PROCESS, next, available);
        FTotalIn += uint32_t(before - available);
        if (BrotliEncoderHasMoreOutput(FState) == BROTLI_TRUE) {
            Flush();
            if (OnProgress) OnProgress(*this);
        }
    }
    return aCount;
}

void TBrotliCompressionStream::Finish() {
    if (FFinished) return;
    const uint8_t* next = nullptr;
    size_t available = 0;
    // Ending can take several rounds. FFinished is set only after the last, so the destructor
    // tries again after a failure.
    while (BrotliEncoderIsFinished(FState) == BROTLI_FALSE) {
        Run(BROTLI_OPERATION_FINISH, next, available);
        Flush();
    }
    FFinished = true;
}

int64_t TBrotliCompressionStream::Read(void*, int64_t) {
    RaiseInvalidOperation();
}

int64_t TBrotliCompressionStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    if (aOffset != 0 || aOrigin != TSeekOrigin::soCurrent) RaiseInvalidOperation();
    return FTotalIn;
}

// The percentage saved: 1000 bytes in and 250 out give 75. It is negative when the output is
// larger.
double TBrotliCompressionStream::CompressionRate() const {
    if (FTotalIn == 0) return 0;
    return (1.0 - double(FTotalOut) / double(FTotalIn)) * 100.0;
}

}  // namespace qm
