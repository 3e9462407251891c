#pragma once

#include <cstdint>
#include <functional>

#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

struct BrotliEncoderStateStruct;

namespace qm {

QM_DECLARE_EXCEPTION(EBrotliError, Exception);
QM_DECLARE_EXCEPTION(EBrotliCompressionError, EBrotliError);

// Brotli quality 0, 4, 8 and 11.
enum class TBrotliCompressionLevel { bcMin, bcGood, bcBetter, bcMax };

class TCustomBrotliStream : public TStream {
public:
    // Fired after each block of compressed output a Write passes on.
    std::function<void(TStream& aSender)> OnProgress;

protected:
    explicit TCustomBrotliStream(TStream& aStream);

    TStream* FStream;
    // Where the next compressed byte goes in the destination.
    int64_t FStreamPos;
    uint32_t FTotalOut = 0;
};

// A write-only stream: everything written to it is compressed into one brotli
// stream in the destination (not owned).
//
// The encoder is the streaming one, which keeps the window within the 24 bits a
// standard decoder accepts whatever the window parameter asks for; a larger
// window would need large-window mode, which browsers refuse.
class TBrotliCompressionStream : public TCustomBrotliStream {
public:
    explicit TBrotliCompressionStream(TStream& aDest);
    TBrotliCompressionStream(TStream& aDest, TBrotliCompressionLevel aCompressionLevel,
                             int32_t aWindowBits);
    // Finishes the stream when Finish was not called; a failure there is
    // swallowed (the destination then ends early): call Finish to learn of it.
    ~TBrotliCompressionStream() override;

    // Every call appends to what earlier calls produced.
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    // Raises "Invalid Brotli stream operation".
    int64_t Read(void* aBuffer, int64_t aCount) override;
    // Only (0, soCurrent), which answers the bytes accepted so far.
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    int64_t Size() override { return FTotalIn; }

    // Writes the end of the brotli stream; later writes raise. Raises on failure.
    void Finish();
    double CompressionRate() const;
    uint32_t TotalIn() const { return FTotalIn; }
    uint32_t TotalOut() const { return FTotalOut; }

private:
    void Run(int aOperation, const uint8_t*& aNext, size_t& aAvailable);
    void Flush();

    BrotliEncoderStateStruct* FState = nullptr;
    uint32_t FTotalIn = 0;
    bool FFinished = false;
};

}  // namespace qm
