// The reply document of the update server, the version and edition rules and
// the A/B slot's crash-report values.
#include <gtest/gtest.h>

#include "app/update/ABTestManager.h"
#include "app/update/UpdateInfo.h"
#include "app/update/UpdateRegistry.h"
#include "app/update/UpdateRequest.h"
#include "core/crash/ExceptionHandler.h"
#include "rtl/Exceptions.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// Neither argument is escaped, so aVersion must be fit for a quoted attribute and aBody must be
// well-formed XML by itself.
QByteArray Document(const char* aVersion, const char* aBody) {
    return QByteArray("<?xml version=\"1.0\"?><versioninfo version=\"") + aVersion + "\">" + aBody +
           "</versioninfo>";
}

TEST(UpdateInfo, RefusesWhatItCannotRead) {
    struct TCase {
        const char* Name;
        QByteArray Xml;
        const char* Message;
    };
    // Complete in itself, so in the cases that use it only the version or the root name can be the
    // reason for the refusal.
    const char* body = "<haveupdate>true</haveupdate><updateinfo>note</updateinfo>";
    // Both elements are required, and an empty haveupdate is refused just like a missing one
    // instead of being read as false.
    const TCase cases[] = {
        {"newer document", Document("0.2", body), "Unsupported versioninfo format"},
        // Compared as text: "0.10" sorts after "0.1".
        {"two-digit minor", Document("0.10", body), "Unsupported versioninfo format"},
        {"no version", QByteArray("<versioninfo>") + body + "</versioninfo>",
         "Unsupported versioninfo format"},
        {"other root", QByteArray("<versions version=\"0.1\">") + body + "</versions>",
         "Invalid versioninfo format"},
        {"no haveupdate", Document("0.1", "<updateinfo>note</updateinfo>"),
         "Invalid versioninfo format"},
        {"empty haveupdate", Document("0.1", "<haveupdate/><updateinfo>note</updateinfo>"),
         "Invalid versioninfo format"},
        {"no updateinfo", Document("0.1", "<haveupdate>true</haveupdate>"),
         "Invalid versioninfo format"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new object for each case, so nothing left from one refused document can affect the
        // next.
        TUpdateInfo info;
        EXPECT_EQ(test::MessageOf([&] { info.LoadFromStream(c.Xml); }),
                  QStringLiteral("Exception: ") + QString::fromLatin1(c.Message));
    }
    TUpdateInfo info;
    // The root is never closed, so the XML itself is malformed. The wording of that error is left
    // open: MessageOf gives "no exception" when the call returns normally, and any other text
    // passes.
    EXPECT_NE(test::MessageOf([&] { info.LoadFromStream("<versioninfo version=\"0.1\">"); }),
              QStringLiteral("no exception"));
}

TEST(UpdateInfo, ReadsNoteFlagAndCompleteInstallers) {
    TUpdateInfo info;
    // The version is compared as text here too: "0.09" sorts before "0.1" because the third
    // characters are 0 and 1, so the document is accepted.
    info.LoadFromStream(Document(
        "0.09",
        "<haveupdate>false</haveupdate>"
        "<updateinfo><![CDATA[  [h2]New[/h2] [a=$install$2]get it[/a]\n ]]></updateinfo>"
        "<installer id=\"2\" version=\"9.1.0.7\"><url>https://dl.example/q.run</url>"
        "<signature>abc</signature><nocache>77</nocache></installer>"
        "<installer id=\"x\" version=\"9.1\"><url>https://dl.example/x</url>"
        "<signature>d</signature></installer>"
        "<installer id=\"3\" version=\"9.1\"><url>https://dl.example/3</url></installer>"
        "<installer id=\"4\"><url>https://dl.example/4</url><signature>d</signature></installer>"
        "<installer id=\"5\" version=\"9.1\"><url/><signature>d</signature></installer>"));
    EXPECT_FALSE(info.HasUpdates());
    // White space around the note is trimmed, the line break included, while the bracket markup
    // and $install$2 come through unchanged.
    EXPECT_EQ(info.UpdateText(), QStringLiteral("[h2]New[/h2] [a=$install$2]get it[/a]"));
    // Five installers go in and two stay. Number 3 has no signature, 4 no version and 5 an empty
    // url, so each is dropped without failing the document. The one with id "x" has no nocache and
    // is still kept, so that element is optional.
    ASSERT_EQ(info.Installers().size(), 2u);
    const TInstallerInfo* two = info.GetInstallerInfo(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->Version, QStringLiteral("9.1.0.7"));
    EXPECT_EQ(two->URL, QStringLiteral("https://dl.example/q.run"));
    EXPECT_EQ(two->Signature, QStringLiteral("abc"));
    EXPECT_EQ(two->NoCache, QStringLiteral("77"));
    // An id that is no number reads as 0.
    ASSERT_NE(info.GetInstallerInfo(0), nullptr);
    EXPECT_EQ(info.GetInstallerInfo(0)->URL, QStringLiteral("https://dl.example/x"));
    EXPECT_EQ(info.GetInstallerInfo(3), nullptr);
    EXPECT_EQ(info.GetInstallerInfo(4), nullptr);
    EXPECT_EQ(info.GetInstallerInfo(5), nullptr);
}

// The data folders of a fresh user for the life of the object: a test that
// reads what was never written must not see what other tests of the same
// process wrote.
class TFreshDataRoot {
public:
    // The initializer saves the old value before the body replaces it.
    TFreshDataRoot() : fOld(qgetenv("QM_DATA_ROOT")) {
        qputenv("QM_DATA_ROOT", test::TempDir().toUtf8());
    }
    ~TFreshDataRoot() { qputenv("QM_DATA_ROOT", fOld); }

private:
    QByteArray fOld;
};

TEST(UpdateRegistry, MissingValuesReadAsTheirDefaults) {
    // Declared before the registry so that the new root is in place when the registry is built and
    // is put back only after the registry is gone.
    const TFreshDataRoot fresh;
    TUpdateRegistry registry;
    EXPECT_EQ(registry.ReadInt(QStringLiteral("NoSuchValue"), -1), -1);
    EXPECT_EQ(registry.ReadString(QStringLiteral("NoSuchValue"), QStringLiteral("NULL")),
              QStringLiteral("NULL"));
    // The whole text has to be a number: "12x" gives the caller's default 5, not the leading 12.
    registry.WriteString(QStringLiteral("Garbled"), QStringLiteral("12x"));
    EXPECT_EQ(registry.ReadInt(QStringLiteral("Garbled"), 5), 5);
    registry.WriteInt(QStringLiteral("LastUpdateCheck"), 46000);
    EXPECT_EQ(registry.ReadInt(QStringLiteral("LastUpdateCheck"), -1), 46000);
}

// Supplies only the id and the variant; the active flag comes from the base class and is off until
// SetActive(true).
class TColourTest final : public TAbstractABTest {
public:
    QString TestId() const override { return QStringLiteral("colour-17"); }
    QChar Variant() const override { return u'B'; }
};

QString InfoValue(const QString& aName) {
    for (const TInfoObject& info : TExceptionHandler::Infos())
        if (info.fName == aName) return info.fValue;
    return QStringLiteral("<none>");
}

TEST(ABTestSlot, RecordsTheTestInCrashReports) {
    // The infos are reached through static calls and outlive a single test, so they are cleared
    // here and again at the end.
    TExceptionHandler::ClearInfos();
    TABTestManager slot;
    EXPECT_EQ(slot.CurrentVariant(), QChar(u' '));
    slot.SetActiveTest(std::make_unique<TColourTest>());
    EXPECT_EQ(InfoValue(QStringLiteral("ab.id")), QStringLiteral("colour-17"));
    EXPECT_EQ(InfoValue(QStringLiteral("ab.active")), QStringLiteral("False"));
    EXPECT_EQ(InfoValue(QStringLiteral("ab.variant")), QStringLiteral("B"));
    EXPECT_EQ(slot.CurrentVariant(), QChar(u'B'));
    // Switching the test on after it was put in the slot still changes the recorded value, so the
    // report follows the flag and is not a copy taken by SetActiveTest.
    slot.ActiveTest()->SetActive(true);
    EXPECT_EQ(InfoValue(QStringLiteral("ab.active")), QStringLiteral("True"));
    // Null empties the slot, and the variant goes back to the blank that stands for no test.
    slot.SetActiveTest(nullptr);
    EXPECT_EQ(slot.ActiveTest(), nullptr);
    EXPECT_EQ(slot.CurrentVariant(), QChar(u' '));
    TExceptionHandler::ClearInfos();
}

}  // namespace
}  // namespace qm
