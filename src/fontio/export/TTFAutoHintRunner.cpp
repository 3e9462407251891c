/*
 * Builds the command line of an external hinting program from an ini file, runs it on one font
 * file and turns its console output into events. HintFont adds the parameters and starts the run;
 * the output then reaches DoOutput in chunks, which gathers words in fWriteData until
 * CloseWriteData hands the text to the callbacks. DoAppTerminated flushes what is left before it
 * reports the end. Callbacks left unset are skipped, so set them before HintFont.
 */
#include "fontio/export/TTFAutoHintRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>

#include "core/system/SystemUtils.h"
#include "rtl/Format.h"
#include "rtl/IniFiles.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

const QString kProgram = QStringLiteral("ttfautohint");
const QString kSection = QStringLiteral("autohinting");

// Only the word "true", in any letter case, counts: "1" or "yes" reads as false, even where the
// default is "true".
bool IsTrue(const TMemIniFile& aIni, const char* aKey, const char* aDefault) {
    return aIni.ReadString(kSection, QLatin1String(aKey), QLatin1String(aDefault))
               .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The key doubles as the option's name: "hinting-limit" with no entry in the file gives
// "--hinting-limit=200".
QString UnsignedParameter(const TMemIniFile& aIni, const char* aKey, int32_t aDefault) {
    const int32_t value = aIni.ReadInteger(kSection, QLatin1String(aKey), aDefault);
    return Format(QStringLiteral("--%s=%u"), {QString::fromLatin1(aKey), uint32_t(value)});
}

}  // namespace

TTTFAutoHintRunner::TTTFAutoHintRunner() {
    // Without the program on PATH the bare name stays, and starting it fails
    // with "not found".
    const QString found = QStandardPaths::findExecutable(kProgram);
    SetFileName(found.isEmpty() ? kProgram : found);
    fCFGName = QDir(TSystemUtils::GetSettingsFolder()).filePath(kProgram + QStringLiteral(".ini"));
    LogString(QStringLiteral("Hinter created"));
}

TTTFAutoHintRunner::~TTTFAutoHintRunner() {
    LogString(QStringLiteral("Hinter destroyed"));
}

int32_t TTTFAutoHintRunner::GetLogTag() const {
    // One tag serves all runners of the process; 0 stands for not registered yet.
    static std::atomic<int32_t> tag{0};
    int32_t value = tag.load();
    if (value == 0) {
        value = RegLogTag(QStringLiteral("TTFAutoHint"));
        tag = value;
    }
    return value;
}

QStringList TTTFAutoHintRunner::ReadParameters(const TMemIniFile& aIni) {
    QStringList result{QStringLiteral("--verbose")};
    // The program knows no "--latin-fallback"; the fallback script says the same.
    if (IsTrue(aIni, "latin-fallback", "false")) result << QStringLiteral("--fallback-script=latn");
    result << UnsignedParameter(aIni, "hinting-limit", 200);
    if (IsTrue(aIni, "ignore-restrictions", "true"))
        result << QStringLiteral("--ignore-restrictions");
    result << UnsignedParameter(aIni, "hinting-range-min", 8);
    result << UnsignedParameter(aIni, "hinting-range-max", 50);
    if (IsTrue(aIni, "no-info", "true")) result << QStringLiteral("--no-info");
    result << Format(
        QStringLiteral("--stem-width-mode=%s"),
        {aIni.ReadString(kSection, QStringLiteral("stem-width-mode"), QStringLiteral("qsq"))});
    result << UnsignedParameter(aIni, "increase-x-height", 14);
    // The child is started without a shell, so several options in one text
    // become separate arguments here, quotes kept together.
    const QString extra = Trim(aIni.ReadString(kSection, QStringLiteral("extraparams"), QString()));
    if (!extra.isEmpty()) result << QProcess::splitCommand(extra);
    return result;
}

void TTTFAutoHintRunner::HintFont(const QString& aInputFileName, const QString& aOutputFileName) {
    LogString(Format(QStringLiteral("HintFont %s -> %s"), {aInputFileName, aOutputFileName}));
    // The file is looked for at each call, so SetCFGName takes effect when called before HintFont.
    const TMemIniFile ini(QFileInfo::exists(fCFGName) ? fCFGName : QString());
    Parameters() << ReadParameters(ini) << aInputFileName << aOutputFileName;
    Start();
}

void TTTFAutoHintRunner::DoOutput(const QByteArray& aData) {
    // The program reports its progress as blank-separated "NN%" tokens, several
    // in one chunk or one per chunk; each token closes the text before it.
    const QList<QByteArray> tokens = aData.simplified().split(' ');
    // A chunk of nothing but blanks or line ends closes the pending text. The test is needed
    // because splitting an empty array still yields one empty token.
    if (aData.trimmed().isEmpty()) {
        CloseWriteData();
        return;
    }
    for (const QByteArray& token : tokens) {
        if (token.endsWith('%')) {
            // "Hinting 45% 46%" leaves here as three texts, "Hinting", "45%" and "46%", the last
            // two also as progress.
            CloseWriteData();
            fWriteData = token;
            CloseWriteData();
        } else {
            if (!fWriteData.isEmpty()) fWriteData += ' ';
            fWriteData += token;
        }
    }
}

void TTTFAutoHintRunner::CloseWriteData() {
    if (fWriteData.isEmpty()) return;
    if (fWriteComplete) fWriteComplete(fWriteData);
    // Two digits and the sign make a progress value: "45%" reports 45. "100%" has four characters
    // and passes as text only; the final 100 comes from DoAppTerminated.
    if (fWriteData.size() == 3 && fWriteData[2] == '%') {
        bool ok = false;
        const int value = fWriteData.left(2).toInt(&ok);
        DoHintingProgress(uint8_t(ok ? value : 0));
    }
    fWriteData.clear();
}

void TTTFAutoHintRunner::DoAppTerminated(uint32_t aExitCode, const QString& aMessage) {
    // Text still waiting for a closing token has to reach its callback before the end is reported.
    CloseWriteData();
    LogString(QStringLiteral("AppTerminated"));
    if (aExitCode == 0) DoHintingProgress(100);
    DoHintingDone(aExitCode, aMessage);
}

void TTTFAutoHintRunner::DoHintingDone(uint32_t aCode, const QString& aMsg) {
    if (fOnHintingDone) fOnHintingDone(aCode, aMsg);
}

void TTTFAutoHintRunner::DoHintingProgress(uint8_t aProgress) {
    if (fOnHintingProgress) fOnHintingProgress(aProgress);
}

}  // namespace qm
