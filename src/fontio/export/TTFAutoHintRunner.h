#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "core/ipc/ConsoleAppRunner.h"

namespace qm {

class TMemIniFile;

using TOnWriteComplete = std::function<void(const QByteArray& aData)>;
using TOnHintingDone = std::function<void(uint32_t aCode, const QString& aMsg)>;
using TOnHintingProgress = std::function<void(uint8_t aProgress)>;

// Runs the external auto-hinter on one TrueType font file and writes a hinted
// copy. The program is the one on PATH; its options come from
// "ttfautohint.ini" in the settings folder, section "autohinting". Own it
// through TThreadExPtr; the events fire on the runner's thread.
class TTTFAutoHintRunner : public TThreadedConsoleAppRunner {
public:
    TTTFAutoHintRunner();
    ~TTTFAutoHintRunner() override;

    // Adds the options file's parameters, then the input and the output path,
    // after any parameter the caller added first (such as "--symbol"), and
    // starts the runner's thread.
    void HintFont(const QString& aInputFileName, const QString& aOutputFileName);

    const QString& CFGName() const { return fCFGName; }
    void SetCFGName(const QString& aValue) { fCFGName = aValue; }

    // The parameters the options file gives, in their order.
    static QStringList ReadParameters(const TMemIniFile& aIni);

    TOnWriteComplete fWriteComplete;
    TOnHintingDone fOnHintingDone;
    TOnHintingProgress fOnHintingProgress;

    int32_t GetLogTag() const override;

protected:
    void DoOutput(const QByteArray& aData) override;
    void DoAppTerminated(uint32_t aExitCode, const QString& aMessage) override;
    virtual void DoHintingDone(uint32_t aCode, const QString& aMsg);
    virtual void DoHintingProgress(uint8_t aProgress);

private:
    void CloseWriteData();

    QByteArray fWriteData;
    QString fCFGName;
};

}  // namespace qm
