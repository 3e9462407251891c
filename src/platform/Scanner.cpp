/*
 * Lists scanners and scans one page into a QImage through SANE. ScanPage holds TSaneInit for the
 * whole use, opens a TScanSession, sets the options, reads one to three frames and assembles them
 * into an image. Errors travel as EScanError, while a cancelled scan returns a null image.
 * TScanCancel shares the open device handle with the session under its own lock, so another thread
 * can stop a scan. The function at the end changes how threads in this process can be cancelled,
 * which the SANE backends depend on.
 */
#include "platform/Scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <dlfcn.h>
#include <pthread.h>

#include <QByteArray>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qm {

namespace {

// SANE keeps process-wide state between sane_init and sane_exit: one use at a
// time.
std::mutex gSaneLock;

// The buffer size for one sane_read, and so also the longest stretch of data between two looks at
// the cancel flag.
constexpr SANE_Int kReadChunk = 64 * 1024;

QString StatusText(SANE_Status aStatus) {
    return QString::fromLocal8Bit(sane_strstatus(aStatus));
}

[[noreturn]] void Fail(SANE_Status aStatus) {
    throw EScanError(StatusText(aStatus));
}

QString Text(SANE_String_Const aText) {
    return aText ? QString::fromLocal8Bit(aText) : QString();
}

// sane_init and sane_exit around one use, under the process's lock.
class TSaneInit {
public:
    // Waits for any other use to finish. The lock is not recursive, so a progress callback must
    // not call ListScanners or ScanPage. When sane_init fails, the constructor throws, the
    // destructor does not run, and the guard still releases the lock.
    TSaneInit() : fGuard(gSaneLock) {
        SANE_Int version = 0;
        const SANE_Status status = sane_init(&version, nullptr);
        if (status != SANE_STATUS_GOOD) Fail(status);
    }
    // The destructor body runs before the members are destroyed, so sane_exit is still under the
    // lock.
    ~TSaneInit() { sane_exit(); }
    TSaneInit(const TSaneInit&) = delete;
    TSaneInit& operator=(const TSaneInit&) = delete;

private:
    std::lock_guard<std::mutex> fGuard;
};

// One frame as the device sent it.
struct TFrame {
    SANE_Parameters Params{};
    QByteArray Data;
    // Counted from the data received, because the device may announce an unknown number of lines.
    int Lines = 0;
};

// The value of sample aIndex of a line, reduced to 8 bits.
uint8_t Sample(const uint8_t* aLine, int aIndex, int aDepth) {
    switch (aDepth) {
        case 1:
            // One-bit samples are packed with the leftmost in the highest bit: sample 10 is in
            // byte 1, shifted down by 5.
            return (aLine[aIndex >> 3] >> (7 - (aIndex & 7))) & 1 ? 255 : 0;
        case 16: {
            uint16_t value;
            std::memcpy(&value, aLine + 2 * aIndex, 2);  // the machine's byte order
            // Keeps the high byte, so 0xABCD becomes 0xAB.
            return uint8_t(value >> 8);
        }
        default:
            return aLine[aIndex];
    }
}

int64_t BytesForSamples(int64_t aSamples, int aDepth) {
    // One-bit lines are rounded up to whole bytes: 10 samples take 2 bytes at depth 1, 10 at depth
    // 8 and 20 at depth 16.
    return aDepth == 1 ? (aSamples + 7) / 8 : aSamples * (aDepth / 8);
}

}  // namespace

// --- Cancel ---

void TScanCancel::Cancel() {
    // The flag and the handle change under one lock. Detach has to wait until sane_cancel returns,
    // so the session cannot close the handle in the middle of this call.
    std::lock_guard<std::mutex> guard(fLock);
    fCancelled = true;
    if (fHandle) sane_cancel(static_cast<SANE_Handle>(fHandle));
}

bool TScanCancel::Cancelled() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fCancelled;
}

void TScanCancel::Attach(void* aHandle) {
    std::lock_guard<std::mutex> guard(fLock);
    fHandle = aHandle;
    // A cancel that came before the handle was known had nothing to stop, so it is passed on now.
    if (fCancelled) sane_cancel(static_cast<SANE_Handle>(fHandle));
}

void TScanCancel::Detach() {
    std::lock_guard<std::mutex> guard(fLock);
    fHandle = nullptr;
}

// --- Session: an open device ---

class TScanSession {
public:
    // Keeps references to the request and the cancel object, so both must outlive the session. If
    // sane_open fails the constructor throws and the destructor does not run, so no handle is
    // cancelled or closed that was never opened.
    TScanSession(const TScanRequest& aRequest, TScanCancel& aCancel)
        : fRequest(aRequest), fCancel(aCancel) {
        const QByteArray name = aRequest.Device.toLocal8Bit();
        const SANE_Status status = sane_open(name.constData(), &fHandle);
        if (status != SANE_STATUS_GOOD) Fail(status);
    }
    ~TScanSession() {
        // Comes before sane_close: from here on Cancel can only set its flag and no longer reaches
        // the handle.
        fCancel.Detach();
        // Ends the scan in every case: SANE wants a cancel after the last frame.
        sane_cancel(fHandle);
        sane_close(fHandle);
    }
    TScanSession(const TScanSession&) = delete;
    TScanSession& operator=(const TScanSession&) = delete;

    void SetOptions();
    QImage Scan(const TScanProgress& aProgress);

private:
    // The option's number and descriptor; 0 when the device has none of that
    // name or it is inactive or not settable.
    SANE_Int FindOption(const char* aName, const SANE_Option_Descriptor*& aDescriptor) const;
    SANE_Status SetValue(SANE_Int aOption, void* aValue);
    void SetMode();
    void SetResolution();
    void SetGeometry(const char* aName, bool aMaximum);
    void SetNamedOption(const QString& aName, const QString& aValue);
    // False when the scan was cancelled.
    bool ReadFrame(TFrame& aFrame, int64_t& aBytesSoFar, const TScanProgress& aProgress);
    QImage Assemble(std::vector<TFrame>& aFrames) const;
    EScanError LimitError() const {
        return EScanError(
            QStringLiteral("The scan is larger than %1 MB.").arg(fRequest.ByteLimit >> 20));
    }

    const TScanRequest& fRequest;
    TScanCancel& fCancel;
    SANE_Handle fHandle = nullptr;
};

SANE_Int TScanSession::FindOption(const char* aName,
                                  const SANE_Option_Descriptor*& aDescriptor) const {
    // Option 0 holds the number of options in SANE, so the search starts at 1 and ends at the
    // first missing descriptor. aDescriptor is written only on success; callers test the returned
    // number before using it.
    for (SANE_Int n = 1;; ++n) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(fHandle, n);
        if (!descriptor) return 0;
        if (!descriptor->name || std::strcmp(descriptor->name, aName) != 0) continue;
        if (!SANE_OPTION_IS_ACTIVE(descriptor->cap) || !SANE_OPTION_IS_SETTABLE(descriptor->cap))
            return 0;
        aDescriptor = descriptor;
        return n;
    }
}

SANE_Status TScanSession::SetValue(SANE_Int aOption, void* aValue) {
    // What SANE reports here about changed options is not used. Each setter looks up its own
    // descriptor again, so it sees the state left by the settings before it.
    SANE_Int info = 0;
    return sane_control_option(fHandle, aOption, SANE_ACTION_SET_VALUE, aValue, &info);
}

void TScanSession::SetOptions() {
    // The mode first: it decides which other options are active.
    SetMode();
    // The request's own options come before resolution and geometry, so a resolution or corner
    // named there is set again by the calls below.
    for (const auto& [name, value] : fRequest.Options)
        SetNamedOption(name, value);
    SetResolution();
    // The upper left corner goes to its minimum and the lower right to its maximum, which selects
    // the whole scan area.
    SetGeometry(SANE_NAME_SCAN_TL_X, false);
    SetGeometry(SANE_NAME_SCAN_TL_Y, false);
    SetGeometry(SANE_NAME_SCAN_BR_X, true);
    SetGeometry(SANE_NAME_SCAN_BR_Y, true);
}

void TScanSession::SetMode() {
    const SANE_Option_Descriptor* descriptor = nullptr;
    const SANE_Int option = FindOption(SANE_NAME_SCAN_MODE, descriptor);
    // A device without a list of modes keeps the mode it has; the frame format it later sends
    // decides how the image is built.
    if (!option || descriptor->type != SANE_TYPE_STRING ||
        descriptor->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return;
    const bool color = fRequest.Color == TScanColor::Color;
    const QString wanted = color ? QStringLiteral(SANE_VALUE_SCAN_MODE_COLOR)
                                 : QStringLiteral(SANE_VALUE_SCAN_MODE_GRAY);
    // The standard name, else a name that says it in other words ("Colour",
    // "24bit Color", "Grey").
    const QStringList hints = color ? QStringList{QStringLiteral("color"), QStringLiteral("colour")}
                                    : QStringList{QStringLiteral("gray"), QStringLiteral("grey")};
    const char* chosen = nullptr;
    for (const SANE_String_Const* item = descriptor->constraint.string_list; *item; ++item) {
        const QString name = Text(*item);
        // An exact match ends the search and replaces an earlier match by hint. Otherwise the
        // first name containing a hint stays: "24bit Color" is taken for colour unless plain
        // "Color" follows.
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            chosen = *item;
            break;
        }
        if (!chosen)
            for (const QString& hint : hints)
                if (name.contains(hint, Qt::CaseInsensitive)) chosen = *item;
    }
    // A string option is passed in a buffer of the size the descriptor gives, including the
    // closing zero, so a name as long as the buffer does not fit.
    if (!chosen || std::strlen(chosen) >= size_t(descriptor->size)) return;
    std::vector<char> value(size_t(descriptor->size), 0);
    std::memcpy(value.data(), chosen, std::strlen(chosen));
    SetValue(option, value.data());
}

// Picks the value nearest to the wanted resolution that the device's constraint allows. Without a
// range or a list the wanted value is passed on unchanged.
void TScanSession::SetResolution() {
    const SANE_Option_Descriptor* descriptor = nullptr;
    const SANE_Int option = FindOption(SANE_NAME_SCAN_RESOLUTION, descriptor);
    if (!option || (descriptor->type != SANE_TYPE_INT && descriptor->type != SANE_TYPE_FIXED))
        return;
    const bool fixed = descriptor->type == SANE_TYPE_FIXED;
    // Fixed-point options store their range, step and list in fixed point too, so all of them are
    // converted to dpi before comparing.
    const auto toDpi = [fixed](SANE_Word aWord) {
        return fixed ? SANE_UNFIX(aWord) : double(aWord);
    };
    const double wanted = fRequest.Resolution;
    double best = wanted;
    if (descriptor->constraint_type == SANE_CONSTRAINT_RANGE) {
        const SANE_Range& range = *descriptor->constraint.range;
        best = std::clamp(wanted, toDpi(range.min), toDpi(range.max));
        if (range.quant > 0) {
            const double quant = toDpi(range.quant);
            // Rounds to the nearest step counted from the minimum, halves upwards. With a range of
            // 50 to 600 in steps of 100, a wish for 600 gives 650, which is over the maximum and
            // drops back to 550.
            best = toDpi(range.min) + std::floor((best - toDpi(range.min)) / quant + 0.5) * quant;
            if (best > toDpi(range.max)) best -= quant;
        }
    } else if (descriptor->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word* list = descriptor->constraint.word_list;
        double distance = std::numeric_limits<double>::infinity();
        // The first word is the number of entries, so the values start at 1. On equal distance the
        // earlier entry stays: for 250 in a list of 200, 300 and 600 that is 200.
        for (SANE_Int i = 1; i <= list[0]; ++i) {
            const double dpi = toDpi(list[i]);
            if (std::fabs(dpi - wanted) < distance) {
                distance = std::fabs(dpi - wanted);
                best = dpi;
            }
        }
    }
    SANE_Word value = fixed ? SANE_FIX(best) : SANE_Word(std::lround(best));
    SetValue(option, &value);
}

void TScanSession::SetGeometry(const char* aName, bool aMaximum) {
    const SANE_Option_Descriptor* descriptor = nullptr;
    const SANE_Int option = FindOption(aName, descriptor);
    if (!option || descriptor->constraint_type != SANE_CONSTRAINT_RANGE ||
        (descriptor->type != SANE_TYPE_INT && descriptor->type != SANE_TYPE_FIXED))
        return;
    SANE_Word value =
        aMaximum ? descriptor->constraint.range->max : descriptor->constraint.range->min;
    SetValue(option, &value);
}

// Sets an option the caller asked for by name. Unlike the mode, resolution and geometry setters,
// it treats a missing option or a refused value as an error.
void TScanSession::SetNamedOption(const QString& aName, const QString& aValue) {
    const QByteArray name = aName.toLatin1();
    const SANE_Option_Descriptor* descriptor = nullptr;
    const SANE_Int option = FindOption(name.constData(), descriptor);
    if (!option) throw EScanError(QStringLiteral("The scanner has no option \"%1\".").arg(aName));
    // Starts as a failure, so a number that does not parse, a text that is too long and an option
    // type not handled below all end in the same exception.
    SANE_Status status = SANE_STATUS_INVAL;
    bool ok = true;
    switch (descriptor->type) {
        case SANE_TYPE_BOOL: {
            // Exactly these three spellings switch the option on; any other text, "Yes" included,
            // switches it off.
            SANE_Word value = aValue == QLatin1String("yes") || aValue == QLatin1String("true") ||
                                      aValue == QLatin1String("1")
                                  ? SANE_TRUE
                                  : SANE_FALSE;
            status = SetValue(option, &value);
            break;
        }
        case SANE_TYPE_INT: {
            SANE_Word value = aValue.toInt(&ok);
            if (ok) status = SetValue(option, &value);
            break;
        }
        case SANE_TYPE_FIXED: {
            SANE_Word value = SANE_FIX(aValue.toDouble(&ok));
            if (ok) status = SetValue(option, &value);
            break;
        }
        case SANE_TYPE_STRING: {
            const QByteArray text = aValue.toLocal8Bit();
            if (text.size() >= descriptor->size) break;
            std::vector<char> value(size_t(descriptor->size), 0);
            std::memcpy(value.data(), text.constData(), size_t(text.size()));
            status = SetValue(option, value.data());
            break;
        }
        default:
            break;
    }
    if (status != SANE_STATUS_GOOD)
        throw EScanError(QStringLiteral("%1: %2").arg(aName, StatusText(status)));
}

// Reads one frame up to its end into aFrame.Data. The parameters are checked first, because the
// length checks here and the sample access in Assemble rely on them. aBytesSoFar carries the total
// over several passes, so the limit holds for the whole page.
bool TScanSession::ReadFrame(TFrame& aFrame, int64_t& aBytesSoFar, const TScanProgress& aProgress) {
    const SANE_Parameters& p = aFrame.Params;
    // An RGB frame carries three samples per pixel; grey frames and single-colour passes carry
    // one.
    const int samples = p.format == SANE_FRAME_RGB ? 3 : 1;
    if (p.format > SANE_FRAME_BLUE)
        throw EScanError(
            QStringLiteral("The scanner sends a frame format this program cannot read."));
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        throw EScanError(QStringLiteral("The scanner sends %1 bits per sample.").arg(p.depth));
    // Lines may be padded but not too short: 2480 one-bit pixels need 310 bytes, so 312 is
    // accepted and 309 is refused.
    if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 ||
        p.bytes_per_line < BytesForSamples(int64_t(p.pixels_per_line) * samples, p.depth))
        throw EScanError(StatusText(SANE_STATUS_INVAL));
    // A negative line count means the device does not know the length; -1 then switches off the
    // checks against an announced size. For 7440 bytes per line and 3508 lines the product is
    // 26099520, worked out in 64 bits so that large pages do not overflow.
    const int64_t expected = p.lines >= 0 ? int64_t(p.bytes_per_line) * p.lines : -1;
    if (expected > fRequest.ByteLimit - aBytesSoFar) throw LimitError();
    // Reserved only after the limit check, so an oversized announcement allocates nothing.
    if (expected > 0) aFrame.Data.reserve(qsizetype(expected));
    std::vector<SANE_Byte> chunk(kReadChunk);
    for (;;) {
        SANE_Int length = 0;
        const SANE_Status status = sane_read(fHandle, chunk.data(), kReadChunk, &length);
        if (status == SANE_STATUS_EOF) break;
        if (status == SANE_STATUS_CANCELLED) return false;
        if (status != SANE_STATUS_GOOD) Fail(status);
        // Notices a cancel even while the device keeps delivering data.
        if (fCancel.Cancelled()) return false;
        // The length is checked before the buffer is read by it.
        if (length < 0 || length > kReadChunk) Fail(SANE_STATUS_IO_ERROR);
        // More than the device announced is as broken as less.
        if (expected >= 0 && aFrame.Data.size() + int64_t(length) > expected)
            Fail(SANE_STATUS_IO_ERROR);
        // Needed for frames of unknown length, which the check before the loop lets through.
        // Subtracting on the right gives what earlier passes have left of the limit.
        if (aFrame.Data.size() + int64_t(length) > fRequest.ByteLimit - aBytesSoFar)
            throw LimitError();
        aFrame.Data.append(reinterpret_cast<const char*>(chunk.data()), length);
        // Progress counts within one frame, so it starts again with each pass, and is not reported
        // when the length is unknown. With 13000000 of 26099520 bytes it is 49.
        if (aProgress && expected > 0) aProgress(int(100 * aFrame.Data.size() / expected));
    }
    // A cancelled scan may also end like a finished frame, so the flag is looked at before a short
    // page is called an error.
    if (fCancel.Cancelled()) return false;
    // A page that ends early, or in the middle of a line, is no page.
    if ((expected >= 0 && aFrame.Data.size() != expected) ||
        aFrame.Data.size() % p.bytes_per_line != 0 || aFrame.Data.isEmpty())
        Fail(SANE_STATUS_IO_ERROR);
    aFrame.Lines = int(aFrame.Data.size() / p.bytes_per_line);
    aBytesSoFar += aFrame.Data.size();
    return true;
}

// Runs the passes of one page. The handle is attached first, so a cancel can reach the device from
// here on; the destructor detaches it on every way out, exceptions included.
QImage TScanSession::Scan(const TScanProgress& aProgress) {
    fCancel.Attach(fHandle);
    std::vector<TFrame> frames;
    int64_t bytes = 0;
    // The device's estimate before the scan: a page too large for the limit
    // is refused before the device starts (and before anything is allocated).
    SANE_Parameters estimate{};
    if (sane_get_parameters(fHandle, &estimate) == SANE_STATUS_GOOD && estimate.lines > 0 &&
        estimate.bytes_per_line > 0 &&
        int64_t(estimate.bytes_per_line) * estimate.lines > fRequest.ByteLimit)
        throw LimitError();
    for (;;) {
        SANE_Status status = sane_start(fHandle);
        // The flag is tested even after a successful start, because a cancel may have arrived
        // before there was a scan to stop.
        if (status == SANE_STATUS_CANCELLED || fCancel.Cancelled()) return QImage();
        if (status != SANE_STATUS_GOOD) Fail(status);
        TFrame frame;
        // Asked again after the start, since only then do the values describe the frame that will
        // arrive and not an estimate.
        status = sane_get_parameters(fHandle, &frame.Params);
        if (status != SANE_STATUS_GOOD) Fail(status);
        if (!ReadFrame(frame, bytes, aProgress)) return QImage();
        const bool last = frame.Params.last_frame;
        frames.push_back(std::move(frame));
        // Three passes at most: a device that never ends is broken.
        if (last || frames.size() >= 3) break;
    }
    return Assemble(frames);
}

// Turns the frames into an 8-bit grey or RGB image. ReadFrame has made sure that a line holds all
// its samples and that the data is whole lines, so the loops can index without further checks.
QImage TScanSession::Assemble(std::vector<TFrame>& aFrames) const {
    const TFrame& first = aFrames.front();
    const SANE_Frame format = first.Params.format;
    const int width = first.Params.pixels_per_line;
    // A grey or RGB frame is a complete page by itself, so the first frame is enough.
    if (format == SANE_FRAME_GRAY || format == SANE_FRAME_RGB) {
        const int lines = first.Lines;
        const bool rgb = format == SANE_FRAME_RGB;
        QImage image(width, lines, rgb ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
        if (image.isNull()) throw EScanError(StatusText(SANE_STATUS_NO_MEM));
        for (int y = 0; y < lines; ++y) {
            // Input lines are stepped by the device's bytes_per_line and output lines fetched with
            // scanLine, because the two may be padded differently.
            const auto* line = reinterpret_cast<const uint8_t*>(first.Data.constData()) +
                               int64_t(y) * first.Params.bytes_per_line;
            if (rgb) {
                auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < width; ++x)
                    out[x] = qRgb(Sample(line, 3 * x, first.Params.depth),
                                  Sample(line, 3 * x + 1, first.Params.depth),
                                  Sample(line, 3 * x + 2, first.Params.depth));
            } else {
                uint8_t* out = image.scanLine(y);
                for (int x = 0; x < width; ++x) {
                    const uint8_t value = Sample(line, x, first.Params.depth);
                    // In a one-bit grey frame a set bit is black.
                    out[x] = first.Params.depth == 1 ? uint8_t(255 - value) : value;
                }
            }
        }
        return image;
    }
    // Three passes: one frame per colour, in the order the device chose.
    std::array<const TFrame*, 3> bands{};
    // Starts at the largest int and shrinks to the shortest pass, so every row of the image has
    // data in all three colours.
    int lines = std::numeric_limits<int>::max();
    for (const TFrame& frame : aFrames) {
        // The formats for red, green and blue are consecutive, so this gives 0, 1 or 2; a grey or
        // RGB frame among the passes falls outside and is refused.
        const int band = int(frame.Params.format) - int(SANE_FRAME_RED);
        if (band < 0 || band > 2 || frame.Params.pixels_per_line != width)
            throw EScanError(StatusText(SANE_STATUS_INVAL));
        bands[size_t(band)] = &frame;
        lines = std::min(lines, frame.Lines);
    }
    // Also catches a colour sent twice: the later frame replaces the earlier one and another
    // colour stays empty.
    if (!bands[0] || !bands[1] || !bands[2]) throw EScanError(StatusText(SANE_STATUS_INVAL));
    QImage image(width, lines, QImage::Format_RGB32);
    if (image.isNull()) throw EScanError(StatusText(SANE_STATUS_NO_MEM));
    for (int y = 0; y < lines; ++y) {
        std::array<const uint8_t*, 3> line;
        for (size_t b = 0; b < 3; ++b)
            line[b] = reinterpret_cast<const uint8_t*>(bands[b]->Data.constData()) +
                      int64_t(y) * bands[b]->Params.bytes_per_line;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = qRgb(Sample(line[0], x, bands[0]->Params.depth),
                          Sample(line[1], x, bands[1]->Params.depth),
                          Sample(line[2], x, bands[2]->Params.depth));
    }
    return image;
}

// --- Public calls ---

QList<TScannerDevice> ListScanners() {
    // Held until the list is built, because the device array and its strings belong to SANE; Text
    // copies the strings, so the result outlives sane_exit. The call waits while a scan is
    // running.
    TSaneInit sane;
    const SANE_Device** devices = nullptr;
    // SANE_FALSE asks for devices on the network too, not just those attached locally.
    const SANE_Status status = sane_get_devices(&devices, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) Fail(status);
    QList<TScannerDevice> result;
    for (const SANE_Device** device = devices; device && *device; ++device)
        result.append({Text((*device)->name), Text((*device)->vendor), Text((*device)->model),
                       Text((*device)->type)});
    return result;
}

QImage ScanPage(const TScanRequest& aRequest, TScanCancel& aCancel,
                const TScanProgress& aProgress) {
    // Checked before TSaneInit, so a scan that is already cancelled does not wait for the lock.
    if (aCancel.Cancelled()) return QImage();
    // The order of these two matters: locals are destroyed in reverse, so the session closes its
    // device before sane_exit runs.
    TSaneInit sane;
    TScanSession session(aRequest, aCancel);
    session.SetOptions();
    return session.Scan(aProgress);
}

}  // namespace qm

// SANE's backends stop their reader threads with pthread_cancel after asking
// for asynchronous cancellation. A thread stopped that way inside malloc or
// free keeps the allocator's lock, its own exit then waits on that lock, and
// sane_cancel, which joins it, never returns: a failed or cancelled scan hung
// the program about once in 200 scans under load. Deferred cancellation stops
// the reader at its next write or sleep instead, which is where it spends its
// time. The link exports this definition so that the backends, loaded at run
// time, call it.
extern "C" int pthread_setcanceltype(int aType, int* aOldType) {
    using TSetCancelType = int (*)(int, int*);
    // RTLD_NEXT finds the definition after this one, the thread library's own; an ordinary lookup
    // could find this function again and recurse without end. The static looks it up once.
    static const auto real =
        reinterpret_cast<TSetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (real == nullptr) return ENOSYS;
    (void)aType;
    // The requested type is dropped and deferred cancellation passed on, for every caller in the
    // process. The old type is still reported through aOldType.
    return real(PTHREAD_CANCEL_DEFERRED, aOldType);
}
