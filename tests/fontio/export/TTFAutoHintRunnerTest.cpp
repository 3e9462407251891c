/*
 * Checks how TTTFAutoHintRunner turns an options file into program arguments and how it picks
 * progress values out of the program's output. The first half compares the whole list from
 * ReadParameters with a default list, or with a copy changed in one respect. The second half feeds
 * chunks of text by hand and collects what the two callbacks receive.
 */
#include <gtest/gtest.h>

#include "fontio/export/TTFAutoHintRunner.h"
#include "rtl/IniFiles.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

const QString kSection = QStringLiteral("autohinting");

// The lists are compared in order, and the test below changes copies by position: index 1 is the
// hinting limit.
const QStringList kDefaults{QStringLiteral("--verbose"),
                            QStringLiteral("--hinting-limit=200"),
                            QStringLiteral("--ignore-restrictions"),
                            QStringLiteral("--hinting-range-min=8"),
                            QStringLiteral("--hinting-range-max=50"),
                            QStringLiteral("--no-info"),
                            QStringLiteral("--stem-width-mode=qsq"),
                            QStringLiteral("--increase-x-height=14")};

TEST(TTFAutoHintRunnerTest, ParametersWithoutOptionsFile) {
    EXPECT_EQ(TTTFAutoHintRunner::ReadParameters(TMemIniFile()), kDefaults);
}

TEST(TTFAutoHintRunnerTest, OptionsFileChangesParameters) {
    struct Case {
        const char* Key;
        const char* Value;
        QStringList Expected;
    };
    QStringList fallback = kDefaults;
    // The fallback script is expected directly after "--verbose", which moves the hinting limit to
    // index 2.
    fallback.insert(1, QStringLiteral("--fallback-script=latn"));
    QStringList restricted = kDefaults;
    restricted.removeAll(QStringLiteral("--ignore-restrictions"));
    QStringList limits = kDefaults;
    limits[1] = QStringLiteral("--hinting-limit=0");
    QStringList extra = kDefaults;
    extra << QStringLiteral("--windows-compatibility")
          << QStringLiteral("--x-height-snapping-exceptions=6, 13-17");
    // "TRUE" turns an option on while "yes" leaves the defaults. In extraparams the quotes hold
    // "6, 13-17" together as part of one argument and are then dropped; a value of blanks adds
    // nothing.
    const std::vector<Case> cases{
        // The program has no "--latin-fallback"; the fallback script asks for the same.
        {"latin-fallback", "TRUE", fallback},
        {"latin-fallback", "yes", kDefaults},
        {"ignore-restrictions", "false", restricted},
        {"hinting-limit", "0", limits},
        // Started without a shell, so each option is its own argument.
        {"extraparams", "  --windows-compatibility \"--x-height-snapping-exceptions=6, 13-17\"  ",
         extra},
        {"extraparams", "   ", kDefaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
        TMemIniFile ini;
        ini.WriteString(kSection, QLatin1String(c.Key), QLatin1String(c.Value));
        EXPECT_EQ(TTTFAutoHintRunner::ReadParameters(ini), c.Expected);
    }
}

class OutputRunner : public TTTFAutoHintRunner {
public:
    // Passes a chunk straight to DoOutput, so the test decides where the output is split.
    void Feed(const QByteArray& aData) { DoOutput(aData); }
};

TEST(TTFAutoHintRunnerTest, ProgressTokensOfOneOrSeveralChunks) {
    struct Case {
        std::vector<QByteArray> Chunks;
        std::vector<int> Progress;
    };
    // Two-digit percentages are reported; "5%" and "100%" are not, nor is the glyph count in "6253
    // glyphs".
    const std::vector<Case> cases{
        {{"  10%  20%  30%"}, {10, 20, 30}},
        {{"45%", ""}, {45}},
        {{"5%", ""}, {}},
        {{"100%", ""}, {}},
        {{"6253 glyphs\n", "  10%", "  20%\n"}, {10, 20}},
    };
    for (const Case& c : cases) {
        TThreadExPtr<OutputRunner> runner(new OutputRunner);
        std::vector<int> progress;
        QList<QByteArray> written;
        runner->fOnHintingProgress = [&](uint8_t aValue) { progress.push_back(aValue); };
        runner->fWriteComplete = [&](const QByteArray& aData) { written << aData; };
        for (const QByteArray& chunk : c.Chunks)
            runner->Feed(chunk);
        // One more blank chunk ends each case, and it must not add a progress value.
        runner->Feed(" ");
        EXPECT_EQ(progress, c.Progress);
        // The text is passed on even when it holds no progress value, as with "5%".
        EXPECT_FALSE(written.isEmpty());
    }
}

}  // namespace
}  // namespace qm
