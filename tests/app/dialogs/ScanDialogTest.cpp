// The scan dialog over SANE's "test" backend.
#include <dlfcn.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "app/dialogs/ScanDialog.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

#ifdef __SANITIZE_ADDRESS__
// SANE's test backend leaves buffers behind when a scan is cancelled or fails;
// the sanitizer build must not report them as ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libsane-test.so\n";
}
#endif

namespace qm {
namespace {

class ScanDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded for good, so that a leak report can name the backend.
        const QDir lib(QStringLiteral("/usr/lib"));
        for (const QString& folder : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString path = lib.filePath(folder + QStringLiteral("/sane/libsane-test.so.1"));
            if (QFile::exists(path))
                dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_NODELETE);
        }
        const QString folder = QDir(test::TempDir()).filePath(QStringLiteral("sane"));
        QDir().mkpath(folder);
        QFile config(QDir(folder).filePath(QStringLiteral("dll.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("test\n");
        config.close();
        qputenv("SANE_CONFIG_DIR", folder.toUtf8());
    }
    void TearDown() override { qunsetenv("SANE_CONFIG_DIR"); }
};

TEST_F(ScanDialogTest, ListsTheTestDeviceAndScansTheWholeBed) {
    QM_REQUIRE_TOOL("scanimage");
    TScanDialog dialog(ListScanners(), nullptr);
    QComboBox* devices = dialog.DeviceBox();
    int test0 = -1;
    for (int i = 0; i < devices->count(); ++i)
        if (devices->itemText(i).endsWith(QStringLiteral("(test:0)"))) test0 = i;
    ASSERT_GE(test0, 0);
    EXPECT_TRUE(dialog.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    devices->setCurrentIndex(test0);
    // The defaults: colour at 300 dpi.
    const TScanRequest request = dialog.Request();
    EXPECT_EQ(request.Device, QStringLiteral("test:0"));
    EXPECT_EQ(request.Color, TScanColor::Color);
    EXPECT_EQ(request.Resolution, 300);

    TScanCancel cancel;
    const QImage page = ScanPage(request, cancel);
    // SANE's announcement of the same scan, as scanimage writes it in its header.
    const test::ProcessResult scan =
        test::RunProcess(QStringLiteral("scanimage"),
                         {"-d", "test:0", "--format=pnm", "--mode", "Color", "--resolution", "300",
                          "-l", "0", "-t", "0", "-x", "200", "-y", "200"});
    ASSERT_EQ(scan.ExitCode, 0) << scan.StdErr.toStdString();
    const QList<QByteArray> header = scan.StdOut.left(200).split('\n');
    QList<QByteArray> size;
    for (const QByteArray& line : header)
        if (!line.startsWith('#') && !line.startsWith('P') && size.isEmpty())
            size = line.split(' ');
    ASSERT_EQ(size.size(), 2);
    EXPECT_EQ(page.size(), QSize(size[0].toInt(), size[1].toInt()));
    EXPECT_EQ(page.format(), QImage::Format_RGB32);

    dialog.GrayButton()->setChecked(true);
    dialog.ResolutionBox()->setValue(150);
    EXPECT_EQ(dialog.Request().Color, TScanColor::Gray);
    EXPECT_EQ(dialog.Request().Resolution, 150);
}

TEST_F(ScanDialogTest, WithoutAScannerNothingCanBeScanned) {
    TScanDialog dialog({}, nullptr);
    EXPECT_FALSE(dialog.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_FALSE(dialog.DeviceBox()->isEnabled());
    EXPECT_EQ(dialog.Request().Device, QString());
}

}  // namespace
}  // namespace qm
