// What the reader fuzz targets share: a count of runs and of refusals printed
// when the target ends, and the rule that a reader either returns or raises
// one of the engine's exceptions. Any other exception, a crash, a sanitizer
// report, running out of memory or time is a finding.
#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "rtl/Exceptions.h"

namespace qm::fuzz {

struct TStats {
    const char* Name = "";
    uint64_t Runs = 0;
    uint64_t Refused = 0;

    ~TStats() {
        std::fprintf(stderr, "%s fuzz: %llu runs, %llu refused by the reader\n", Name,
                     (unsigned long long)Runs, (unsigned long long)Refused);
    }
};

// Runs one reader call. The engine's exceptions are the reader refusing bad
// input; anything else stops the fuzzer.
template <typename F>
bool Guard(TStats& aStats, F&& aCall) {
    try {
        aCall();
        return true;
    } catch (const Exception&) {
        ++aStats.Refused;
        return false;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "out of memory in a reader\n");
        std::abort();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
        std::abort();
    }
}

// A finding that is not a crash: a property of the round trip that broke.
[[noreturn]] inline void Finding(const char* aWhat) {
    std::fprintf(stderr, "finding: %s\n", aWhat);
    std::abort();
}

// Targets that read or paint images run in a GUI application on the offscreen
// platform, as the program does.
inline void StartGuiApplication(int* aArgc, char*** aArgv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*aArgc, *aArgv);
}

inline QByteArray Bytes(const uint8_t* aData, size_t aSize) {
    return QByteArray(reinterpret_cast<const char*>(aData), qsizetype(aSize));
}

// Reads selector bytes from the front of the input; 0 past its end.
class TCursor {
public:
    TCursor(const uint8_t* aData, size_t aSize) : fData(aData), fSize(aSize) {}
    uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
    uint16_t Word() {
        const uint16_t hi = Byte();
        return uint16_t(hi << 8 | Byte());
    }
    uint32_t Long() {
        const uint32_t hi = Word();
        return hi << 16 | Word();
    }
    // The input not yet taken.
    QByteArray Rest() const {
        return fPos < fSize ? Bytes(fData + fPos, fSize - fPos) : QByteArray();
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};

}  // namespace qm::fuzz
