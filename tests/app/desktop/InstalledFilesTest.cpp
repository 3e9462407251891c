// The build installed into a temporary prefix, as scripts/install does, and
// checked by the desktop's own validators.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qm {
namespace {

// ExitCode keeps -1 when the program could not be started or ran past the time limit, so a check
// against 0 fails for those cases too.
struct TRun {
    int ExitCode = -1;
    QString Output;
};

// Blocks until the program ends, for at most 300000 ms (five minutes). Errors are merged into
// Output so that a failed check can print what the tool complained about.
TRun RunTool(const QString& aProgram, const QStringList& aArguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(aProgram, aArguments);
    TRun run;
    // Output stays empty here. Leaving the function destroys the QProcess, which kills a program
    // that is still running.
    if (!process.waitForFinished(300000)) return run;
    run.ExitCode = process.exitCode();
    run.Output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// One installation serves all the checks. Removing the files has to come last, because the checks
// before it read them.
TEST(InstalledFiles, TheDesktopsValidatorsAcceptThem) {
    QM_REQUIRE_TOOL("desktop-file-validate");
    QM_REQUIRE_TOOL("appstreamcli");
    QM_REQUIRE_TOOL("pdftotext");
    QM_REQUIRE_TOOL("pdfimages");
    QTemporaryDir prefix;
    // cmake also writes install_manifest.txt into the build folder during this step; the end of
    // the test reads it.
    const TRun install =
        RunTool(QStringLiteral(QM_CMAKE_COMMAND),
                {"--install", QStringLiteral(QM_BINARY_DIR), "--prefix", prefix.path()});
    ASSERT_EQ(install.ExitCode, 0) << install.Output.toStdString();
    const QDir root(prefix.path());

    const QString program = root.filePath(QStringLiteral("bin/quillmark"));
    EXPECT_TRUE(QFileInfo(program).isSymLink());
    // Both sides are resolved through links, so a relative and an absolute link pass alike. For a
    // missing file both paths would be empty and equal; the check for an executable below fails in
    // that case.
    EXPECT_EQ(
        QFileInfo(program).canonicalFilePath(),
        QFileInfo(root.filePath(QStringLiteral("lib/quillmark/quillmark"))).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("lib/quillmark/QuillmarkManual.html"))));
    // The program finds its font installer from its own folder.
    EXPECT_TRUE(
        QFileInfo(root.filePath(QStringLiteral("libexec/quillmark-fontinstall"))).isExecutable());
    EXPECT_TRUE(QFile::exists(root.filePath(
        QStringLiteral("share/icons/hicolor/scalable/apps/com.orvanta.Quillmark.svg"))));

    const TRun desktop = RunTool(
        QStringLiteral("desktop-file-validate"),
        {root.filePath(QStringLiteral("share/applications/com.orvanta.Quillmark.desktop"))});
    EXPECT_EQ(desktop.ExitCode, 0) << desktop.Output.toStdString();
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_TRUE(desktop.Output.trimmed().isEmpty()) << desktop.Output.toStdString();

    // --no-net keeps the result independent of whether remote addresses can be reached.
    const TRun metainfo = RunTool(
        QStringLiteral("appstreamcli"),
        {"validate", "--no-net", "--pedantic",
         root.filePath(QStringLiteral("share/metainfo/com.orvanta.Quillmark.metainfo.xml"))});
    EXPECT_EQ(metainfo.ExitCode, 0) << metainfo.Output.toStdString();

    // The printable manual is the help's text.
    const TRun pdf =
        RunTool(QStringLiteral("pdftotext"),
                {root.filePath(QStringLiteral("lib/quillmark/QuillmarkManual.pdf")), "-"});
    ASSERT_EQ(pdf.ExitCode, 0) << pdf.Output.toStdString();
    // The "-" argument sends the extracted text to standard output, where RunTool collects it.
    EXPECT_TRUE(pdf.Output.contains(QStringLiteral("Quillmark Manual")));
    EXPECT_TRUE(pdf.Output.contains(QStringLiteral("Step 3: the font")));

    // Every picture the manual names is installed beside it, and the PDF shows
    // each of them.
    QFile html(root.filePath(QStringLiteral("lib/quillmark/QuillmarkManual.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    QStringList pictures;
    // Finds only tags with src as the first attribute, in double quotes. A picture named twice is
    // listed twice.
    for (const QRegularExpressionMatch& match :
         QRegularExpression(QStringLiteral(R"re(<img src="([^"]+)")re")).globalMatch(text))
        pictures.append(match.captured(1));
    // Without a lower bound, a pattern that matches nothing would leave the loop below with
    // nothing to check.
    EXPECT_GE(pictures.size(), 9);
    for (const QString& picture : pictures) {
        const QImage image(root.filePath(QStringLiteral("lib/quillmark/") + picture));
        EXPECT_FALSE(image.isNull()) << picture.toStdString();
    }
    const TRun images =
        RunTool(QStringLiteral("pdfimages"),
                {"-list", root.filePath(QStringLiteral("lib/quillmark/QuillmarkManual.pdf"))});
    // Trimming drops the final newline, which would otherwise count as a line: nine images print
    // eleven lines, and 11 - 2 = 9.
    ASSERT_EQ(images.ExitCode, 0) << images.Output.toStdString();
    // Two header lines, then one line an image.
    EXPECT_EQ(images.Output.trimmed().split(u'\n').size() - 2, pictures.size())
        << images.Output.toStdString();

    // Uninstalling as README says, by removing every file cmake's manifest
    // lists, leaves no file behind (the link in bin among them).
    QFile manifest(QStringLiteral(QM_BINARY_DIR "/install_manifest.txt"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    // Splitting after a final newline yields an empty piece, which names no file.
    for (const QByteArray& line : manifest.readAll().split('\n'))
        if (!line.isEmpty()) QFile::remove(QFile::decodeName(line));
    QStringList left;
    // QDir::System makes the iterator list links whose target is gone, as the one in bin would be
    // if only the program were removed. Directories are not listed, so empty ones may remain.
    QDirIterator files(prefix.path(), QDir::Files | QDir::System | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        left.append(root.relativeFilePath(files.next()));
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

}  // namespace
}  // namespace qm
