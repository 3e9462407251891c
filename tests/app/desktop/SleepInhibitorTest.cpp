// The sleep inhibitor against a stand-in for logind on a private bus.
#include <poll.h>
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QStringList>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "PrivateSessionBus.h"
#include "app/desktop/SleepInhibitor.h"

namespace qm {

// Hands out the write end of a pipe as logind hands out its inhibitor; the
// read end hangs up once every copy of the write end is closed.
class TFakeLogin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QList<QStringList> Calls;
    int ReadEnd = -1;

    ~TFakeLogin() override {
        if (ReadEnd >= 0) ::close(ReadEnd);
    }
    bool Released() const {
        pollfd p{ReadEnd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& aWhat, const QString& aWho, const QString& aWhy,
                                    const QString& aMode) {
        Calls.append({aWhat, aWho, aWhy, aMode});
        int ends[2];
        if (::pipe(ends) != 0) return {};
        ReadEnd = ends[0];
        // The descriptor object keeps a copy of its own.
        const QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }
};

namespace {

TEST(SleepInhibitor, HoldsOneLockWhileAwakeAndClosesItAfter) {
    QM_REQUIRE_TOOL("dbus-daemon");
    const test::TPrivateSessionBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    const QString& address = bus.Address();
    {
        QDBusConnection service = QDBusConnection::connectToBus(address, "qm-login");
        QDBusConnection client = QDBusConnection::connectToBus(address, "qm-client");
        TFakeLogin login;
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &login,
                                           QDBusConnection::ExportAllSlots));
        TSleepInhibitor inhibitor(client);
        // Jobs ask from their own threads, again with every report; the
        // stand-in answers on this one.
        const auto askFromAJob = [&](TSleepInhibitor& aInhibitor) {
            std::atomic<bool> done{false};
            std::thread job([&] {
                aInhibitor.Update(true);
                aInhibitor.Update(true);
                done = true;
            });
            const bool finished = test::WaitFor([&] { return done.load(); });
            job.join();
            return finished;
        };
        ASSERT_TRUE(askFromAJob(inhibitor));
        ASSERT_EQ(login.Calls.size(), 1);
        EXPECT_EQ(login.Calls[0],
                  QStringList({"sleep:idle", "Quillmark", "A font is being made", "block"}));
        EXPECT_TRUE(inhibitor.Held());
        EXPECT_FALSE(login.Released());
        inhibitor.Update(false);
        EXPECT_FALSE(inhibitor.Held());
        EXPECT_TRUE(test::WaitFor([&] { return login.Released(); }));
        // A bus without the service: nothing is held and the job runs on.
        TSleepInhibitor refused(client, QStringLiteral("org.example.NoLogin"));
        ASSERT_TRUE(askFromAJob(refused));
        EXPECT_FALSE(refused.Held());
        EXPECT_EQ(login.Calls.size(), 1);
        service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("qm-login"));
    QDBusConnection::disconnectFromBus(QStringLiteral("qm-client"));
}

}  // namespace
}  // namespace qm

#include "SleepInhibitorTest.moc"
