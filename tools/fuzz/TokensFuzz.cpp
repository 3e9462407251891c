// libFuzzer target: the typed tokens of the framed binary form, read as the
// kinds they announce and as kinds the input asks for.
#include "FuzzSupport.h"
#include "core/streams/BinarySerializer.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"typed tokens"};

void ReadAs(TBinaryDeSerializer& aReader, uint8_t aKind) {
    switch (aKind % 17) {
        case 0:
            aReader.ReadAnsiChar();
            break;
        case 1:
            aReader.ReadAnsiString();
            break;
        case 2:
            aReader.ReadBoolean();
            break;
        case 3:
            aReader.ReadByte();
            break;
        case 4:
            aReader.ReadCardinal();
            break;
        case 5:
            aReader.ReadExtended();
            break;
        case 6:
            aReader.ReadInt64();
            break;
        case 7:
            aReader.ReadInteger();
            break;
        case 8:
            aReader.ReadRawByteString();
            break;
        case 9:
            aReader.ReadShortInt();
            break;
        case 10:
            aReader.ReadSingle();
            break;
        case 11:
            aReader.ReadSmallInt();
            break;
        case 12:
            aReader.ReadString();
            break;
        case 13:
            aReader.ReadUInt64();
            break;
        case 14:
            aReader.ReadWideChar();
            break;
        case 15:
            aReader.ReadWord();
            break;
        default: {
            char buffer[64];
            aReader.Read(buffer, aKind & 0x20 ? 64 : 8);
            break;
        }
    }
}

// The reader of the kind a type byte announces; an unknown byte picks one.
uint8_t KindOf(uint8_t aType) {
    const char* const kinds = "aAbBcEIirSfsUCwmx";
    for (uint8_t k = 0; kinds[k] != 0; ++k)
        if (uint8_t(kinds[k]) == aType) return k;
    return aType;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    if (aSize == 0) return 0;
    // The first byte chooses the kinds; the rest is the framed data.
    const uint8_t seed = aData[0];
    TBinaryDeSerializer reader(fuzz::Bytes(aData + 1, aSize - 1));
    for (int i = 0; i < 64 && reader.Position() < reader.Size(); ++i) {
        const int64_t before = reader.Position();
        const bool read = fuzz::Guard(gStats, [&] {
            if (seed & 1) {
                ReadAs(reader, uint8_t(seed + i * 7));
            } else {
                ReadAs(reader, KindOf(reader.NextTokenType()));
            }
        });
        if (reader.Position() < before || reader.Position() > reader.Size())
            fuzz::Finding("the cursor left the data");
        if (!read) break;
    }
    return 0;
}
