// The scan dialog over SANE's "test" backend.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "app/dialogs/ScanDialog.h"
#include "rtl/Sanitizer.h"
#include "support/ExternalTools.h"
#include "support/SaneTestBackend.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

#if QM_ADDRESS_SANITIZER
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
    void SetUp() override { ASSERT_TRUE(test::UseSaneTestBackend()); }
    void TearDown() override { test::LeaveSaneTestBackend(); }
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
    const QSize announced = test::ScanimageColorPageSize(300);
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(page.size(), announced);
    EXPECT_EQ(page.format(), QImage::Format_RGB32);

    // Grey at half the resolution: a grey page of half the size each way.
    dialog.GrayButton()->setChecked(true);
    dialog.ResolutionBox()->setValue(150);
    EXPECT_EQ(dialog.Request().Color, TScanColor::Gray);
    EXPECT_EQ(dialog.Request().Resolution, 150);
    const QImage grey = ScanPage(dialog.Request(), cancel);
    EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_NEAR(grey.width(), page.width() / 2.0, 1.0);
    EXPECT_NEAR(grey.height(), page.height() / 2.0, 1.0);
}

TEST_F(ScanDialogTest, WithoutAScannerNothingCanBeScanned) {
    TScanDialog dialog({}, nullptr);
    EXPECT_FALSE(dialog.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_FALSE(dialog.DeviceBox()->isEnabled());
    EXPECT_EQ(dialog.Request().Device, QString());
}

}  // namespace
}  // namespace qm
