// The sleep inhibitor against a stand-in for logind on a private bus.
#include <poll.h>
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "PrivateSessionBus.h"
#include "app/desktop/SleepInhibitor.h"
#include "core/threading/KeepAwakeJob.h"
#include "core/threading/ProgressThread.h"
#include "fontdata/ProgramResources.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/FontExportThread.h"
#include "glyph/container/FontContainer.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/generation/GenerationRunner.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {

// Hands out the write end of a pipe as logind hands out its inhibitor; the
// read end hangs up once every copy of the write end is closed. Answers on
// whichever thread it lives in.
class TFakeLogin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~TFakeLogin() override {
        for (const int readEnd : fReadEnds)
            ::close(readEnd);
    }
    QList<QStringList> Calls() const {
        std::lock_guard lock(fLock);
        return fCalls;
    }
    // Every inhibitor handed out has been let go.
    bool Released() const {
        std::lock_guard lock(fLock);
        for (const int readEnd : fReadEnds) {
            pollfd p{readEnd, POLLIN, 0};
            if (::poll(&p, 1, 0) != 1 || (p.revents & POLLHUP) == 0) return false;
        }
        return true;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& aWhat, const QString& aWho, const QString& aWhy,
                                    const QString& aMode) {
        std::lock_guard lock(fLock);
        fCalls.append({aWhat, aWho, aWhy, aMode});
        int ends[2];
        if (::pipe(ends) != 0) return {};
        fReadEnds.push_back(ends[0]);
        // The descriptor object keeps a copy of its own.
        const QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }

private:
    mutable std::mutex fLock;
    QList<QStringList> fCalls;
    std::vector<int> fReadEnds;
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
        ASSERT_EQ(login.Calls().size(), 1);
        EXPECT_EQ(login.Calls()[0],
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
        EXPECT_EQ(login.Calls().size(), 1);
        service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("qm-login"));
    QDBusConnection::disconnectFromBus(QStringLiteral("qm-client"));
}

// The program's wiring of its long jobs to the inhibitor, against the
// stand-in on a thread of its own: the main thread blocks in each job's
// WaitFor meanwhile, serving the job's synchronised calls only.
class SleepInhibitorJobs : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_TOOL("dbus-daemon");
        fBus = std::make_unique<test::TPrivateSessionBus>();
        ASSERT_FALSE(fBus->Address().isEmpty());
        fService.emplace(QDBusConnection::connectToBus(fBus->Address(), kServiceName));
        fClient.emplace(QDBusConnection::connectToBus(fBus->Address(), kClientName));
        fLoginThread.start();
        fLogin.moveToThread(&fLoginThread);
        ASSERT_TRUE(fService->registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(fService->registerObject(kLoginPath, &fLogin, QDBusConnection::ExportAllSlots));
        fInhibitor = std::make_unique<TSleepInhibitor>(*fClient);
        KeepAwakeThrough(*fInhibitor);
    }
    void TearDown() override {
        SetKeepAwakeHandler(nullptr);
        fInhibitor.reset();
        if (fService) fService->unregisterObject(kLoginPath);
        fService.reset();
        fClient.reset();
        QDBusConnection::disconnectFromBus(kServiceName);
        QDBusConnection::disconnectFromBus(kClientName);
        fLoginThread.quit();
        fLoginThread.wait();
    }

    // Whether the job holds the lock it took, and no other: checked wherever
    // a job stands, on any thread.
    bool HoldsItsOneLock(qsizetype aCallsBefore) const {
        return fInhibitor->Held() && fLogin.Calls().size() == aCallsBefore + 1;
    }
    // The lock went with the job, and nothing was asked after it.
    void ExpectLetGo(qsizetype aCalls) const {
        EXPECT_EQ(fLogin.Calls().size(), aCalls);
        EXPECT_FALSE(fInhibitor->Held());
        EXPECT_EQ(KeptAwakeJobs(), 0);
        EXPECT_TRUE(test::WaitFor([&] { return fLogin.Released(); }));
    }

    static inline const QString kServiceName = QStringLiteral("qm-login-jobs");
    static inline const QString kClientName = QStringLiteral("qm-client-jobs");
    static inline const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
    std::unique_ptr<test::TPrivateSessionBus> fBus;
    std::optional<QDBusConnection> fService;
    std::optional<QDBusConnection> fClient;
    QThread fLoginThread;
    TFakeLogin fLogin;
    std::unique_ptr<TSleepInhibitor> fInhibitor;
};

// A real generation of a two-page template asks logind once: from the first
// page read, through every traced cell (each tracer run inside the worker),
// to the spaced font; then a save and a kerning job on the new font, once
// each. Before and between the jobs nothing is asked and nothing held.
TEST_F(SleepInhibitorJobs, EachJobTakesOneLockForItsWholeRun) {
    const test::TProgramFontDataScope fontData;
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicAndExtendedCharacters());
    ASSERT_EQ(t->NumPages(), 2);
    QTemporaryDir dir;
    QStringList files;
    for (int page = 1; page <= 2; ++page) {
        files << dir.filePath(QStringLiteral("page%1.png").arg(page));
        ASSERT_TRUE(test::SynthesiseTemplatePage(*t, page, {}).Image.save(files.last()));
    }
    EXPECT_TRUE(fLogin.Calls().isEmpty());

    TFontContainer font;
    TGenerationOptions options = test::ReproducibleGeneration();
    options.Resources = &fontData.dm().orvResourceGroupInline1();
    std::atomic<int> stages{0};
    std::atomic<int> stagesWithoutTheLock{0};
    options.StageHook = [&](TTemplateToFontThread&, TTemplateToFontStage, int32_t) {
        ++stages;
        if (!HoldsItsOneLock(0)) ++stagesWithoutTheLock;
    };
    int cellsWithoutTheLock = 0;
    options.OnCell = [&](TTemplateToFontThread*, int) {
        if (!HoldsItsOneLock(0)) ++cellsWithoutTheLock;
    };
    const TGenerationResult run = RunGeneration(font, *t, nullptr, files, options);
    ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
    EXPECT_GT(run.Cells, 200);
    // Two pages decoded and searched, every cell, the side bearings.
    EXPECT_GT(stages.load(), run.Cells + 4);
    EXPECT_EQ(stagesWithoutTheLock.load(), 0);
    EXPECT_EQ(cellsWithoutTheLock, 0);
    ExpectLetGo(1);

    // A job of the progress dialog's kind holds the lock while it reports.
    int reportsWithoutTheLock = 0;
    int reports = 0;
    const auto runJob = [&](TProgressThreadEx& aJob, qsizetype aCallsBefore) {
        aJob.SetOnProgress([&, aCallsBefore](TProgressThreadEx*, const QString&, int32_t) {
            ++reports;
            if (!HoldsItsOneLock(aCallsBefore)) ++reportsWithoutTheLock;
        });
        aJob.Init();
        aJob.Start();
        aJob.WaitFor();
        TActionStatus status;
        ProgressStateToActionStatus(aJob.FinishedState(), status);
        return status;
    };
    {
        TTrueTypeFontExportThread save(&font);
        SetExportOptions(save.Options(), t.get());
        save.Options().FileName = dir.filePath(QStringLiteral("Test.ttf"));
        EXPECT_TRUE(runJob(save, 1).Succeeded());
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Test.ttf"))));
    ExpectLetGo(2);

    TKerningOptions kerning;
    kerning.Runner = [&](TProgressThreadEx& aWorker) { return runJob(aWorker, 2); };
    EXPECT_TRUE(AddKerning(font, kerning).Status.Succeeded());
    ExpectLetGo(3);
    EXPECT_GT(reports, 0);
    EXPECT_EQ(reportsWithoutTheLock, 0);
}

// A job whose work the test gives.
class TGivenWorkJob final : public TProgressThreadEx {
public:
    explicit TGivenWorkJob(std::function<void(TGivenWorkJob&)> aWork)
        : TProgressThreadEx(QStringLiteral("TGivenWorkJob")), fWork(std::move(aWork)) {}
    ~TGivenWorkJob() override { BeforeDestruction(); }

    using TProgressThreadEx::RaiseAborted;

protected:
    void DoExecute() override { fWork(*this); }

private:
    std::function<void(TGivenWorkJob&)> fWork;
};

// The lock goes as the work ends, however it ends, and before the end is
// reported: the dialog that shows a failure until the user closes it, and the
// owner that keeps the job (the scanner search, through the choice of a
// scanner) hold nothing.
TEST_F(SleepInhibitorJobs, TheLockGoesWhenTheWorkEnds) {
    struct TCase {
        const char* Name;
        std::function<void(TGivenWorkJob&)> End;
        TProgressThreadState State;
    };
    const TCase cases[] = {
        {"completes", [](TGivenWorkJob&) {}, tfCompleted},
        {"fails", [](TGivenWorkJob&) { throw Exception(QStringLiteral("disk full")); }, tfError},
        {"is cancelled", [](TGivenWorkJob& aJob) { aJob.RaiseAborted(); }, tfAbortedByUser},
    };
    qsizetype calls = 0;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        bool heldWhileWorking = false;
        std::optional<bool> heldWhenReported;
        TGivenWorkJob job([&](TGivenWorkJob& aJob) {
            heldWhileWorking = HoldsItsOneLock(calls);
            test.End(aJob);
        });
        job.SetOnFinished([&](TProgressThreadEx*, TProgressThreadState, const QString&) {
            heldWhenReported = fInhibitor->Held();
        });
        job.Start();
        ASSERT_TRUE(job.WaitFor());
        EXPECT_EQ(job.FinishedState(), test.State);
        EXPECT_TRUE(heldWhileWorking);
        EXPECT_EQ(heldWhenReported, std::optional<bool>(false));
        ExpectLetGo(++calls);
    }
}

}  // namespace
}  // namespace qm

#include "SleepInhibitorTest.moc"
