// libFuzzer target: the big-endian stream primitives and the numeric lists
// read from them, in an order and with counts and positions the input chooses.
#include "FuzzSupport.h"
#include "fontdata/ByteReader.h"
#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"stream primitives"};
}

// The input is a list of steps followed by the data they read. One byte gives the number of steps,
// 1 to 8, and each step takes ten bytes: one for the operation, four for the count and five for
// the seek. A first byte of 2 means three steps, so the data starts after 31 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    fuzz::TCursor in(aData, aSize);
    const int steps = 1 + in.Byte() % 8;
    uint8_t ops[8];
    int32_t counts[8];
    int64_t seeks[8];
    for (int i = 0; i < steps; ++i) {
        ops[i] = in.Byte();
        counts[i] = int32_t(in.Long());
        // The 32-bit value is widened before it is multiplied, so the product can reach 2^47 in
        // size, far past any 32-bit position, without overflowing.
        seeks[i] = int64_t(int32_t(in.Long())) * (in.Byte() & 1 ? 65536 : 1);
    }
    // One stream serves all steps, so each starts where the one before left it. It is empty when
    // the step list used up the input.
    TBytesStream stream(in.Rest());
    for (int i = 0; i < steps; ++i) {
        // Each step has its own guard: a refusal ends that step only, and one run can add several
        // refusals to the count.
        fuzz::Guard(gStats, [&] {
            // The top bit asks for a seek, and the two bits below it choose the origin: 0x80 gives
            // 4 % 3 = 1, 0xA0 gives 2, 0xC0 gives 0 and 0xE0 gives 1 again.
            if (ops[i] & 0x80) stream.Seek(seeks[i], TSeekOrigin((ops[i] >> 5) % 3));
            if (stream.Remaining() > stream.Size()) fuzz::Finding("more bytes left than the size");
            switch (ops[i] % 10) {
                case 0:
                    ReadUInt16BE(stream);
                    ReadInt16BE(stream);
                    break;
                case 1:
                    ReadUInt32BE(stream);
                    ReadDouble(stream);
                    break;
                case 2:
                    ReadAnsiStringN(stream, counts[i]);
                    break;
                case 3:
                    ReadUTF16BEString(stream, counts[i]);
                    // Bit 0x10 picks between two readers within one case: 13 and 23 both leave 3
                    // modulo 10, but only 23 (0x17) has the bit set.
                    if (ops[i] & 0x10)
                        ReadUnicodeString(stream);
                    else
                        ReadUTF16BEStringWithLength(stream);
                    break;
                case 4: {
                    TIntegerList list;
                    list.LoadFromStream(stream);
                    break;
                }
                case 5: {
                    TIntegerList list;
                    list.LoadFromStreamGY13(stream);
                    break;
                }
                case 6: {
                    // The offsets from the stream's position on, as a table hands them over.
                    TStreamTail tail(stream);
                    TByteReader reader = tail.Reader();
                    TOffsets offsets;
                    offsets.LoadFromFontStream(reader, counts[i],
                                               ops[i] & 0x10 ? ofuint32 : ofuint16);
                    // The reader works on its own cursor, so the stream has to be moved past what
                    // it took before the next step reads. A load that raises skips this.
                    tail.Advance(reader);
                    offsets.Finalize();
                    break;
                }
                case 7: {
                    TVarCoordinates coordinates;
                    coordinates.LoadFromStreamGY14(stream);
                    break;
                }
                case 8: {
                    TVarTuple tuple;
                    // The mask keeps the count within 0 to 65535. The string and offset cases pass
                    // theirs on unmasked, negative values included.
                    tuple.LoadFromStream(stream, counts[i] & 0xFFFF);
                    break;
                }
                default: {
                    TVarTuple tuple;
                    if (ops[i] & 0x10)
                        tuple.LoadFromStreamEx2(stream);
                    else
                        tuple.LoadFromStreamExOld(stream);
                    break;
                }
            }
        });
    }
    return 0;
}
