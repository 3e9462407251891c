// The launcher progress on a private session bus of the test's own.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "PrivateSessionBus.h"
#include "app/desktop/GlobalDatamodule.h"
#include "app/desktop/LauncherEntry.h"
#include "core/desktop/ApplicationProgress.h"
#include "core/desktop/TaskbarProgress.h"

namespace qm {

// Records the LauncherEntry signals it hears.
class TLauncherListener : public QObject {
    Q_OBJECT
public:
    // In order of arrival, so last() is the newest state sent.
    QList<QDBusMessage> Heard;

public slots:
    // Taking the whole message leaves the arguments packed; the tests read the application's URI
    // from argument 0 and the property map from argument 1.
    void Received(const QDBusMessage& aMessage) { Heard.append(aMessage); }
};

namespace {

// Drives TTaskbarProgress and reads the result from a second connection, so the signal has to
// cross the bus daemon instead of being observed inside the sender.
TEST(LauncherEntry, ProgressReachesTheBus) {
    QM_REQUIRE_TOOL("dbus-daemon");
    const test::TPrivateSessionBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    const QString& address = bus.Address();
    {
        // The two connections need different names: connectToBus returns the existing connection
        // when a name is already in use.
        QDBusConnection sender =
            QDBusConnection::connectToBus(address, QStringLiteral("qm-sender"));
        QDBusConnection hearer =
            QDBusConnection::connectToBus(address, QStringLiteral("qm-hearer"));
        ASSERT_TRUE(sender.isConnected());
        TLauncherListener listener;
        // The empty service name accepts signals from any sender. Subscribing comes before the
        // first progress call, since a signal sent earlier would not be delivered later.
        ASSERT_TRUE(hearer.connect(QString(), QStringLiteral("/com/orvanta/Quillmark"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                   QStringLiteral("Update"), &listener,
                                   SLOT(Received(QDBusMessage))));
        {
            TLauncherEntry entry(sender);
            // The backend is set before the progress object is made and cleared while entry still
            // exists, so the global pointer does not outlive the object it points to.
            SetTaskbarBackend(&entry);
            {
                TTaskbarProgress progress;
                EXPECT_TRUE(progress.Available());
                progress.SetState(pbsNormal);
                progress.Progress(40, 100);
                // Delivery is asynchronous and each call may send its own signal, so this waits
                // until the newest one matches. Comparing doubles exactly works here: 40.0 / 100
                // and the literal 0.4 are the same double, and D-Bus carries it unchanged.
                ASSERT_TRUE(test::WaitFor([&] {
                    if (listener.Heard.isEmpty()) return false;
                    const QVariantMap properties =
                        qdbus_cast<QVariantMap>(listener.Heard.last().arguments().value(1));
                    return properties.value(QStringLiteral("progress")).toDouble() == 0.4;
                }));
                const QDBusMessage last = listener.Heard.last();
                // A dock matches the signal to an icon by this desktop file name, the same one the
                // installation test expects under share/applications.
                EXPECT_EQ(last.arguments().value(0).toString(),
                          QStringLiteral("application://com.orvanta.Quillmark.desktop"));
                EXPECT_TRUE(qdbus_cast<QVariantMap>(last.arguments().value(1))
                                .value(QStringLiteral("progress-visible"))
                                .toBool());
            }
            SetTaskbarBackend(nullptr);
        }
        // A connection closes only when its name is released and its last QDBusConnection object
        // is gone. The inner block ends those objects before the bus itself is destroyed.
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-sender"));
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-hearer"));
    }
}

// The global data module follows the application progress that the
// generation and progress dialogs drive: the icon shows the operation from its
// begin, moves with it, turns to an error at full length (a dock draws it red
// or asks for attention) and lets go at the end.
TEST(GlobalDatamodule, TheLauncherIconShowsTheApplicationProgress) {
    QM_REQUIRE_TOOL("dbus-daemon");
    const test::TPrivateSessionBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    const QString& address = bus.Address();
    {
        QDBusConnection sender =
            QDBusConnection::connectToBus(address, QStringLiteral("qm-global-sender"));
        QDBusConnection hearer =
            QDBusConnection::connectToBus(address, QStringLiteral("qm-global-hearer"));
        TLauncherListener listener;
        ASSERT_TRUE(hearer.connect(QString(), QStringLiteral("/com/orvanta/Quillmark"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                   QStringLiteral("Update"), &listener,
                                   SLOT(Received(QDBusMessage))));
        // Whether the last signal heard shows this.
        const auto shows = [&](double aProgress, bool aVisible, bool aUrgent) {
            // Waits for the state and gives false if it does not arrive in time. A key absent from
            // the map reads as 0 or false, so a signal without "urgent" counts as not urgent.
            return test::WaitFor([&] {
                if (listener.Heard.isEmpty()) return false;
                const QVariantMap shown =
                    qdbus_cast<QVariantMap>(listener.Heard.last().arguments().value(1));
                return shown.value(QStringLiteral("progress")).toDouble() == aProgress &&
                       shown.value(QStringLiteral("progress-visible")).toBool() == aVisible &&
                       shown.value(QStringLiteral("urgent")).toBool() == aUrgent;
            });
        };
        {
            TLauncherEntry entry(sender);
            SetTaskbarBackend(&entry);
            // Counted before the data module exists and compared after it is gone: a listener left
            // behind would be called by later progress.
            const size_t listeners = ApplicationProgress()->Listeners().size();
            {
                const TdmGlobal global;
                TApplicationProgress& progress = *ApplicationProgress();
                progress.BeginProgress();
                // The position is a percentage, so 40 is expected on the bus as 0.4.
                progress.SetProgress(QStringLiteral("Page 1"), 40);
                EXPECT_TRUE(shows(0.4, true, false));
                progress.SetProgress(QStringLiteral("Page 2"), 70);
                EXPECT_TRUE(shows(0.7, true, false));
                progress.SetProgressState(apsError);
                // The length jumps from 0.7 to 1.0 although no new position was set.
                EXPECT_TRUE(shows(1.0, true, true));
                EXPECT_EQ(global.TaskbarProgress().State(), pbsError);
                progress.EndProgress();
                // Ending hides the bar and clears the urgency, while the length keeps its last
                // value of 1.0.
                EXPECT_TRUE(shows(1.0, false, false));
                // A new operation starts from nothing, without the error.
                progress.BeginProgress();
                EXPECT_TRUE(shows(0.0, true, false));
                // ApplicationProgress is shared by the whole process, so the second operation is
                // ended too.
                progress.EndProgress();
            }
            EXPECT_EQ(ApplicationProgress()->Listeners().size(), listeners);
            SetTaskbarBackend(nullptr);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-global-sender"));
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-global-hearer"));
    }
}

// Connecting to a socket path that does not exist gives a disconnected connection. Progress calls
// on it do nothing, whereas CreateList returns false and fills in an error text.
TEST(LauncherEntry, WithoutABusThereIsNoProgress) {
    QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("qm-none"));
    TLauncherEntry entry(none);
    EXPECT_FALSE(entry.ProgressAvailable());
    entry.SetProgressValue(1, 2);  // nothing to send to, nothing raised
    QString error;
    EXPECT_FALSE(entry.CreateList(QStringLiteral("x"), error));
    EXPECT_FALSE(error.isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("qm-none"));
}

}  // namespace
}  // namespace qm

#include "LauncherEntryTest.moc"
