#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/Singleton.h"
#include "core/UnitInitializer.h"
#include "core/threading/ThreadEx.h"

namespace qm {

// The error endpoint is "/error.php" on the server the build names (the CMake
// option QM_ERROR_SERVER, empty by default: reports then stay on this machine).
// The environment variable QM_ERROR_SERVER replaces it ("http://127.0.0.1:8080").
extern const char* const SErrorServer;
inline constexpr const char* SErrorServerVariable = "QM_ERROR_SERVER";
inline constexpr const char* SUploadUserAgent = "Mozilla/5.0 (compatible; Orvanta)";

// The server's verdict on an offered report.
enum TOfferVerdict : int32_t { ovNone = 0, ovAccepted = 1, ovFailed = 2, ovDiscarded = 3 };

// Limits of one HTTP request, in ms: a connection that makes no progress for
// Stall ms, or a request that takes longer than Total ms, fails. They keep a
// dead server from holding up the shut-down of the program.
struct TUploadTimeouts {
    uint32_t Stall = 15000;
    uint32_t Total = 60000;
};

// The background uploader of crash reports: a pass over the report folder when
// it starts and every 10 minutes, offering each report not yet handled to the
// server and uploading those it accepts. At most 10 uploads per run; a failed
// offer ends uploading for the run. A ".prd" marker beside a report records
// that it was handled. HTTP goes through the program's client (HttpHooks.h);
// without a server the uploader sends nothing and ends at once.
class TExceptionUploaderInstance final : public TThreadEx {
public:
    // The crash-report folder of the system paths and the configured server.
    TExceptionUploaderInstance();
    // Another folder and server, for tests.
    TExceptionUploaderInstance(const QString& aFolder, const QString& aServer,
                               const TUploadTimeouts& aTimeouts = TUploadTimeouts());
    ~TExceptionUploaderInstance() override;

    const QString& Folder() const { return fFolder; }
    const QString& Server() const { return fServer; }
    int32_t Uploads() const { return fUploads.load(); }
    // The number of passes made so far.
    int32_t Passes() const { return fPasses.load(); }

    // The configured server: QM_ERROR_SERVER, else SErrorServer (maybe empty).
    static QString ConfiguredServer();

protected:
    void Execute() override;
    void SignalTerminate() override;

private:
    TOfferVerdict Offer(const QString& aText);
    QString Upload(const QString& aText);
    static void WriteMarker(const QString& aFileName, const QString& aText);

    QString fFolder;
    QString fServer;
    TUploadTimeouts fTimeouts;
    std::unique_ptr<TEvent> fWaitSignal;
    std::atomic<int32_t> fUploads{0};
    std::atomic<int32_t> fPasses{0};
};

class TExceptionUploader : public TSingleton<TExceptionUploaderInstance> {};

// Starts the uploader on ieInitialize (the last service started) and stops it
// on ieFinalize (the first service stopped).
void ExceptionUploaderInitializerProc(TInitializerEvent aEvent);

}  // namespace qm
