// libFuzzer target: random sets of quadratic contours go through the union.
// Every call must return or raise one of the engine's numbered errors; any
// other exception, a crash or a sanitizer report is a finding. With
// QM_FUZZ_STRICT=1 a result the engine's own check rejects (E8133) counts as
// a finding too.
#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "outline/boolean/ContoursMSI.h"
#include "outline/contours/OutlineContours.h"

using namespace qm;

namespace {

struct TStats {
    uint64_t Runs = 0;
    uint64_t Succeeded = 0;
    uint64_t Nothing = 0;
    // E8131 to E8140.
    uint64_t Errors[10] = {};

    ~TStats() {
        std::fprintf(stderr, "boolean fuzz: %llu runs, %llu results, %llu empty inputs",
                     (unsigned long long)Runs, (unsigned long long)Succeeded,
                     (unsigned long long)Nothing);
        for (int i = 0; i < 10; ++i)
            if (Errors[i] != 0)
                std::fprintf(stderr, ", E81%d: %llu", 31 + i, (unsigned long long)Errors[i]);
        std::fprintf(stderr, "\n");
    }
};
TStats gStats;

class TReader {
public:
    TReader(const uint8_t* aData, size_t aSize) : fData(aData), fSize(aSize) {}
    bool AtEnd() const { return fPos >= fSize; }
    uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
    int16_t Short() {
        const uint16_t hi = Byte();
        return int16_t(uint16_t(hi << 8 | Byte()));
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    TReader in(aData, aSize);
    const uint8_t header = in.Byte();
    const int contours = 1 + header % 6;
    // Fine coordinates make crossings land close to knots and to each other.
    const double scale = header & 0x80 ? 1.0 / 64 : (header & 0x40 ? 1.0 : 1.0 / 4);
    TOutlineContours source;
    for (int c = 0; c < contours && !in.AtEnd(); ++c) {
        auto contour = std::make_unique<TContour>(bcQuadraticTTF);
        const int points = 1 + in.Byte() % 24;
        for (int p = 0; p < points && !in.AtEnd(); ++p) {
            const double x = in.Short() * scale;
            const double y = in.Short() * scale;
            contour->AddNewPointDouble(x, y, in.Byte() & 1);
        }
        source.Add(std::move(contour));
    }
    ++gStats.Runs;
    // A clock that counts its reads keeps every run reproducible.
    auto reads = std::make_shared<uint64_t>(0);
    TContourMSIManager manager(bcQuadraticTTF, 0, [reads] { return (*reads)++ / 1000; });
    try {
        if (manager.OverlapAdd(source, opUnion))
            ++gStats.Succeeded;
        else
            ++gStats.Nothing;
    } catch (const Exception& e) {
        static const QRegularExpression numbered(QStringLiteral("\\[Error E81(3[1-9]|40)\\]$"));
        const QRegularExpressionMatch match = numbered.match(e.Message());
        if (!match.hasMatch()) {
            std::fprintf(stderr, "unexpected error: %s\n", e.what());
            std::abort();
        }
        const int code = match.captured(1).toInt();
        ++gStats.Errors[code - 31];
        if (code == 33 && std::getenv("QM_FUZZ_STRICT") != nullptr) {
            std::fprintf(stderr, "engine gave up: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
