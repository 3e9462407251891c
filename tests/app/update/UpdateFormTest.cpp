// The update check against a loopback HTTP server in the test: the request,
// the interval, the window's pages and texts, failures and links.
#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/components/RichUBBParser.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/window/MainFormQuillmark.h"
#include "app/update/UpdateForm.h"
#include "app/update/UpdateRegistry.h"
#include "app/update/UpdateRequest.h"
#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// An HTTP server on the loopback interface, served by the test's own event
// loop. It answers every request with one status and body, or (silent) reads
// the request and never answers. It keeps each request's target.
class TLoopbackServer {
public:
    // Listens without naming a port, so the system picks a free one and Address() must be asked
    // for it. Requests are served only while the test runs the event loop, as test::WaitFor does.
    TLoopbackServer(int aStatus, QByteArray aBody, bool aSilent = false)
        : fStatus(aStatus), fBody(std::move(aBody)), fSilent(aSilent) {
        fServer.listen(QHostAddress::LocalHost);
        QObject::connect(&fServer, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = fServer.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { Serve(socket); });
        });
    }
    QString Address() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(fServer.serverPort());
    }
    // The raw request targets ("/process.php?plt=...").
    QStringList Targets;

private:
    // A request can arrive in pieces, so each socket's bytes are gathered until the blank line
    // that ends the headers. Of "GET /process.php?plt=other HTTP/1.1", split at the blanks, part 1
    // is the target.
    void Serve(QTcpSocket* aSocket) {
        QByteArray& buffer = fBuffers[aSocket];
        buffer += aSocket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        Targets.append(QString::fromLatin1(requestLine.value(1)));
        // Emptied once the target is kept, so that further data on this socket does not record the
        // same request twice.
        buffer.clear();
        if (fSilent) return;
        // Content-Length counts the body's bytes and the connection closes after the answer, so
        // each check comes in on a connection of its own.
        aSocket->write("HTTP/1.1 " + QByteArray::number(fStatus) +
                       " Answer\r\nContent-Length: " + QByteArray::number(fBody.size()) +
                       "\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + fBody);
        aSocket->disconnectFromHost();
    }

    QTcpServer fServer;
    int fStatus;
    QByteArray fBody;
    bool fSilent;
    std::map<QTcpSocket*, QByteArray> fBuffers;
};

// Records what would have been handed to the desktop.
class TLaunchRecorder {
public:
    // The launcher captures this and is reset in the destructor. It returns true, so the program
    // takes the launch as done while nothing is started; an entry reads "program argument
    // argument".
    TLaunchRecorder() {
        TSystemUtils::SetLauncher([this](const QString& aProgram, const QStringList& aArguments) {
            Launched.append(aProgram + u' ' + aArguments.join(u' '));
            return true;
        });
    }
    ~TLaunchRecorder() { TSystemUtils::SetLauncher(nullptr); }
    QStringList Launched;
};

// The three installers differ in their address: id 2 is https, id 3 plain http, id 4 a local file.
// The link test depends on just the first being opened. The note sits in CDATA, so its markup
// needs no escaping but it must not contain "]]>".
QByteArray Reply(bool aHaveUpdate, const char* aNote = "[h2]Quillmark 9.1[/h2]Better tracing.") {
    return QByteArray("<?xml version=\"1.0\"?><versioninfo version=\"0.1\"><haveupdate>") +
           (aHaveUpdate ? "true" : "false") + "</haveupdate><updateinfo><![CDATA[" + aNote +
           "]]></updateinfo>"
           "<installer id=\"2\" version=\"9.1.0.0\"><url>https://dl.example.org/q%20s.run</url>"
           "<signature>00ff</signature></installer>"
           "<installer id=\"3\" version=\"9.1.0.0\"><url>http://dl.example.org/plain.run</url>"
           "<signature>00ff</signature></installer>"
           "<installer id=\"4\" version=\"9.1.0.0\"><url>file:///usr/bin/xterm</url>"
           "<signature>00ff</signature></installer></versioninfo>";
}

// The day the tests' clock shows, and that clock: a quarter past the day's
// start, so that rounding gives the day itself.
constexpr int64_t kToday = 46000;
// No delay before the request and a fixed clock of 46000.25, which the program records as day
// 46000.
TUpdateCheckOptions Options(const TLoopbackServer& aServer) {
    TUpdateCheckOptions options;
    options.Server = aServer.Address();
    options.DelayMs = 0;
    options.Clock = [] { return double(kToday) + 0.25; };
    return options;
}

const QString kLastCheck = QStringLiteral("LastUpdateCheck");

// Writes a text that is no number, so that ReadInt(kLastCheck, -1) gives its default of -1, which
// the tests take as "no check recorded".
void ForgetLastCheck() {
    TUpdateRegistry().WriteString(kLastCheck, QStringLiteral("none"));
}

// The spy counts only signals sent after it is built, so call this before events run that could
// finish the check; a check already finished would be waited for until the deadline.
bool WaitForCheck(TUpdateForm& aForm) {
    QSignalSpy finished(&aForm, &TUpdateForm::CheckFinished);
    return test::WaitFor([&] { return finished.count() > 0; });
}

// The query's keys in order and their decoded values.
QList<std::pair<QString, QString>> QueryItems(const QString& aTarget) {
    QList<std::pair<QString, QString>> items;
    const QString query = aTarget.mid(aTarget.indexOf(u'?') + 1);
    for (const QString& item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        items.append(
            {item.left(equals), QUrl::fromPercentEncoding(item.mid(equals + 1).toLatin1())});
    }
    return items;
}

// Each test starts with no check recorded. TearDown deletes the form still open, if there is one,
// while fSettings, which the form was given, is still alive.
class UpdateFormTest : public ::testing::Test {
protected:
    void SetUp() override { ForgetLastCheck(); }
    void TearDown() override { delete TUpdateForm::Current(); }
    TAppSettings fSettings;
};

TEST_F(UpdateFormTest, RequestCarriesTheKeysInOrderEncoded) {
    TLoopbackServer server(200, Reply(false));
    // Holds the characters that would damage a query if sent raw: a blank, "&", "=", "+", "%" and
    // a letter outside ASCII. The value must come back unchanged from QueryItems below.
    fSettings.Language = QStringLiteral("pt BR&x=1+2 \u00fc%");
    TUpdateForm* form = TUpdateForm::CreateFormEx(nullptr, fSettings, false, Options(server));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitForCheck(*form));
    ASSERT_EQ(server.Targets.size(), 1);
    const QString target = server.Targets[0];
    EXPECT_TRUE(target.startsWith(QStringLiteral("/process.php?"))) << target.toStdString();
    // Nothing the server would split on or read as a blank stays unencoded.
    EXPECT_FALSE(target.contains(u' ') || target.contains(u'+'));
    // A key without a value is sent all the same, so the list of keys does not depend on what is
    // known.
    EXPECT_TRUE(target.contains(QStringLiteral("&pltver=&")));
    const auto items = QueryItems(target);
    QStringList keys;
    for (const auto& item : items)
        keys.append(item.first);
    EXPECT_EQ(keys, QStringList({"plt", "pltver", "pltverbld", "pltversp", "pltlng", "app", "edn",
                                 "ver", "tar", "arc", "lng", "lid", "sid", "mod", "hash"}));
    // The map loses the order, so the keys are compared as a list before this.
    std::map<QString, QString> value(items.begin(), items.end());
    EXPECT_EQ(value["plt"], QStringLiteral("other"));
    EXPECT_EQ(value["pltver"], QString());
    EXPECT_EQ(value["pltlng"].size(), 2);
    EXPECT_EQ(value["app"], QStringLiteral("qm"));
    EXPECT_EQ(value["edn"].size(), 1);
    EXPECT_EQ(value["ver"], TSystemUtils::AppVersion());
    EXPECT_EQ(value["tar"], BuildArchitecture());
    EXPECT_EQ(value["arc"], SystemArchitecture());
    EXPECT_EQ(value["lng"], fSettings.Language);
    EXPECT_EQ(value["mod"], QStringLiteral("0"));
    EXPECT_EQ(value["hash"], TSystemUtils::ModuleHash());
    EXPECT_EQ(value["sid"], LocalMachineIdHash());
    // The raw machine id must not appear in the request, only its hash. Where the file cannot be
    // read or is empty, this part is passed over.
    QFile machineId(QStringLiteral("/etc/machine-id"));
    if (machineId.open(QIODevice::ReadOnly)) {
        const QByteArray id = machineId.readAll().trimmed();
        if (!id.isEmpty()) {
            EXPECT_FALSE(target.contains(QString::fromLatin1(id)));
        }
    }
}

TEST(UpdateRequest, SiteIdIsAKeyedHashOfTheMachineId) {
    // Python's hmac, with the program's key, is the oracle.
    const QByteArray id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
    const test::ProcessResult python =
        test::RunPython(QStringLiteral("import hashlib, hmac, sys\n"
                                       "print(hmac.new(b'Quillmark update check site id v1', "
                                       "sys.argv[1].encode(), hashlib.sha256).hexdigest())"),
                        {QString::fromLatin1(id)});
    ASSERT_EQ(python.ExitCode, 0) << python.StdErr.toStdString();
    EXPECT_EQ(MachineIdHash(id), QString::fromLatin1(python.StdOut.trimmed()));
    // An empty id gives an empty hash, not the hash of nothing, which would look like a real site.
    EXPECT_EQ(MachineIdHash(QByteArray()), QString());
}

// The region is dropped ("pt_BR" gives "pt"), and locales that name no language, the empty one
// included, count as English.
TEST(UpdateRequest, LocaleLanguageCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE", "de"}, {"pt_BR", "pt"}, {"C", "en"}, {"POSIX", "en"}, {"", "en"}, {"fr", "fr"}};
    for (const auto& [locale, code] : cases)
        EXPECT_EQ(LocaleLanguageCode(QString::fromLatin1(locale)), QString::fromLatin1(code))
            << locale;
}

// The interval counts whole days and includes its last one: with 7, a check on day 45993 is due on
// day 46000 and one on 45994 is not. A first run only records the day, and an interval of 0 turns
// checks off and leaves the record alone.
TEST_F(UpdateFormTest, BackgroundCheckWaitsForTheInterval) {
    struct TCase {
        const char* Name;
        int Interval;
        int64_t LastCheck;  // -1: none recorded
        bool Asks;
        int64_t RecordedAfter;  // -1: none
    };
    const TCase cases[] = {
        {"seven days ago", 7, kToday - 7, true, kToday},
        {"six days ago", 7, kToday - 6, false, kToday - 6},
        {"first run", 7, -1, false, kToday},
        {"checks switched off", 0, kToday - 30, false, kToday - 30},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoopbackServer server(200, Reply(false));
        TUpdateRegistry registry;
        if (c.LastCheck >= 0)
            registry.WriteInt(kLastCheck, c.LastCheck);
        else
            ForgetLastCheck();
        fSettings.UpdateCheckInterval = c.Interval;
        TUpdateForm* form = TUpdateForm::CreateFormEx(nullptr, fSettings, true, Options(server));
        ASSERT_NE(form, nullptr);
        // Read straight after creation, before any event is served, so a due check is still
        // pending even with a delay of 0.
        EXPECT_EQ(form->CheckPending(), c.Asks);
        if (c.Asks) {
            ASSERT_TRUE(WaitForCheck(*form));
            EXPECT_EQ(server.Targets.size(), 1);
            // The background check sends mod=1; the one asked for by the user sends mod=0, as the
            // request test expects.
            EXPECT_TRUE(server.Targets.value(0).contains(QStringLiteral("&mod=1&")));
        }
        EXPECT_EQ(registry.ReadInt(kLastCheck, -1), c.RecordedAfter);
        // The server reports no update, so a background form stays hidden whether it asked or not.
        EXPECT_FALSE(form->isVisible());
    }
}

// A background check shows its window only for an update, a check the user asked for in either
// case. The day is recorded whatever the answer says.
TEST_F(UpdateFormTest, WindowShowsForAnUpdateOrWhenAsked) {
    struct TCase {
        const char* Name;
        bool Background;
        bool HaveUpdate;
        bool Shown;
    };
    const TCase cases[] = {
        {"background, update", true, true, true},
        {"background, none", true, false, false},
        {"asked, none", false, false, true},
        {"asked, update", false, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoopbackServer server(200, Reply(c.HaveUpdate));
        // The interval is left at the settings' default here, so the background rounds need ten
        // days to be enough for a check to be due.
        TUpdateRegistry().WriteInt(kLastCheck, kToday - 10);
        TUpdateForm* form =
            TUpdateForm::CreateFormEx(nullptr, fSettings, c.Background, Options(server));
        ASSERT_TRUE(WaitForCheck(*form));
        EXPECT_EQ(form->isVisible(), c.Shown);
        EXPECT_EQ(TUpdateRegistry().ReadInt(kLastCheck, -1), kToday);
        if (c.Shown) {
            EXPECT_EQ(form->CurrentPage(), TUpdateForm::pgUpdateText);
            EXPECT_EQ(form->StatusText(), QStringLiteral("[h2]Quillmark 9.1[/h2]Better tracing."));
            EXPECT_TRUE(form->Content()->toPlainText().contains(QStringLiteral("Better tracing.")));
            EXPECT_EQ(form->CancelButton()->text(), QStringLiteral("&Close"));
            EXPECT_TRUE(form->isModal());
        }
    }
}

// The 500 and 404 rounds send a valid document with an update, so the status alone must make them
// fail. The document errors come with status 200: a format version of 0.2 where Reply has 0.1, and
// a missing haveupdate.
TEST_F(UpdateFormTest, FailuresShowTheCheckFailedText) {
    struct TCase {
        const char* Name;
        int Status;
        QByteArray Body;
        const char* Error;
    };
    const TCase cases[] = {
        {"newer document", 200,
         "<versioninfo version=\"0.2\"><haveupdate>true</haveupdate>"
         "<updateinfo>x</updateinfo></versioninfo>",
         "Unsupported versioninfo format"},
        {"no haveupdate", 200,
         "<versioninfo version=\"0.1\"><updateinfo>x</updateinfo></versioninfo>",
         "Invalid versioninfo format"},
        {"server error", 500, Reply(true), "Failed to get response from update url."},
        {"not found", 404, Reply(true), "Failed to get response from update url."},
        {"too long", 200, Reply(true, QByteArray(2000, 'x').constData()),
         "The update server's answer is too long."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoopbackServer server(c.Status, c.Body);
        ForgetLastCheck();
        TUpdateCheckOptions options = Options(server);
        // Small enough for the 2000-character note to break it, while the other bodies stay below
        // it and reach the check they are meant for.
        options.ReplyLimit = 1000;
        TUpdateForm* form = TUpdateForm::CreateFormEx(nullptr, fSettings, false, options);
        ASSERT_TRUE(WaitForCheck(*form));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->CurrentPage(), TUpdateForm::pgUpdateText);
        EXPECT_TRUE(form->StatusText().startsWith(
            QStringLiteral("[h2]Update check failed[/h2][br][br]Cannot check for updates. "
                           "Please make sure that:")));
        EXPECT_TRUE(form->StatusText().endsWith(QStringLiteral("The error was:[br][br]") +
                                                QString::fromLatin1(c.Error)))
            << form->StatusText().toStdString();
        EXPECT_TRUE(form->Content()->toPlainText().contains(QString::fromLatin1(c.Error)));
        if (c.Status == 500) test::GrabWindow(form, QStringLiteral("update-check-failed"));
        // A failed check is no check: the next start asks again.
        EXPECT_EQ(TUpdateRegistry().ReadInt(kLastCheck, -1), -1);
    }
}

// The ticker shares the thread with the form, so it can only go on counting if the wait for the
// answer leaves the event loop running.
TEST_F(UpdateFormTest, SilentServerTimesOutWhileTheWindowGoesOn) {
    TLoopbackServer server(200, QByteArray(), true);
    TUpdateCheckOptions options = Options(server);
    // Short, so that the check fails by its own time limit long before WaitFor's 60 seconds.
    options.TimeoutMs = 300;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(5);
    TUpdateForm* form = TUpdateForm::CreateFormEx(nullptr, fSettings, false, options);
    // The request is on its way and the check window is up, not blocked.
    ASSERT_TRUE(test::WaitFor([&] { return !server.Targets.isEmpty(); }));
    EXPECT_EQ(form->CurrentPage(), TUpdateForm::pgCheck);
    EXPECT_EQ(form->CheckLabel()->text(), QStringLiteral("Connecting to update server"));
    // Taken once the request has arrived, so that ticks from before it do not count towards the
    // proof.
    const int ticksAtRequest = ticks;
    ASSERT_TRUE(WaitForCheck(*form));
    EXPECT_GT(ticks, ticksAtRequest);
    EXPECT_TRUE(
        form->StatusText().endsWith(QStringLiteral("The update server did not answer in time.")));
}

// The silent server keeps the check running, so the window is tried while it waits. Neither
// close() nor reject() may end it then; only the button does.
TEST_F(UpdateFormTest, WindowClosesThroughItsButtonOnly) {
    TLoopbackServer server(200, QByteArray(), true);
    QPointer<TUpdateForm> form =
        TUpdateForm::CreateFormEx(nullptr, fSettings, false, Options(server));
    ASSERT_TRUE(test::WaitFor([&] { return !server.Targets.isEmpty(); }));
    form->close();
    form->reject();
    EXPECT_TRUE(form->isVisible());
    // Cancel ends the running request and the window, which frees itself.
    form->CancelButton()->click();
    EXPECT_FALSE(form->isVisible());
    // The form is freed by a deferred delete, which needs to be carried out by hand here because
    // control does not go back to an event loop. The QPointer then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(TUpdateForm::Current(), nullptr);
}

// Link numbers follow the order in the text, from 0 to 8. Numbers 0, 1, 6 and 8 open: a web page,
// installer 2, the same in capitals, and a mail address. The others must do nothing: a malformed
// id, the http and file installers, a direct file link and an unknown id.
TEST_F(UpdateFormTest, LinksOpenPagesAndInstallerPagesOnly) {
    TLaunchRecorder recorder;
    TLoopbackServer server(
        200, Reply(true,
                   "[a=https://www.orvanta.com/news]zero[/a] [a=$install$2]one[/a] "
                   "[a=$install$x]two[/a] [a=$install$3]three[/a] [a=$install$4]four[/a] "
                   "[a=file:///usr/bin/xterm]five[/a] [a=$INSTALL$2]six[/a] "
                   "[a=$install$9]seven[/a] [a=mailto:a@example.org]eight[/a]"));
    TUpdateForm* form = TUpdateForm::CreateFormEx(nullptr, fSettings, false, Options(server));
    ASSERT_TRUE(WaitForCheck(*form));
    ASSERT_EQ(form->URLs().size(), 9);
    // A move to the 200 % screen renders the text again: the numbers hold.
    QScreen* left = nullptr;
    // The name comes from the screen list that the test program's main sets up, so this test needs
    // that main.
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String("Left")) left = screen;
    ASSERT_NE(left, nullptr);
    form->windowHandle()->setScreen(left);
    form->move(left->geometry().topLeft() + QPoint(50, 50));
    ASSERT_TRUE(test::WaitFor([&] { return form->screen() == left; }));
    // Still nine after the second rendering: the list is built anew and not added to, so a link
    // keeps its number.
    ASSERT_EQ(form->URLs().size(), 9);
    for (int i = 0; i < 9; ++i)
        form->ClickLink(i);
    // Goes the way of a real click in the text, through the anchor made for link 1, and accounts
    // for the fifth launch below. The "%20" in the address has to stay encoded on its way to the
    // desktop.
    emit form->Content()->anchorClicked(QUrl(TRichUBBParser::LinkAnchor(1)));
    EXPECT_EQ(recorder.Launched, QStringList({"xdg-open https://www.orvanta.com/news",
                                              "xdg-open https://dl.example.org/q%20s.run",
                                              "xdg-open https://dl.example.org/q%20s.run",
                                              "xdg-open mailto:a@example.org",
                                              "xdg-open https://dl.example.org/q%20s.run"}));
    test::GrabWindow(form, QStringLiteral("update-release-note"));
}

// The environment variable decides whether the program offers update checks at all. Without it
// there is no menu item and no form at start, and the loopback server, though running, must not be
// asked.
TEST(UpdateCommand, OnlyWithAServer) {
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    for (const bool withServer : {false, true}) {
        SCOPED_TRACE(withServer);
        TLoopbackServer server(200, Reply(false));
        if (withServer)
            qputenv(SUpdateServerVariable, server.Address().toUtf8());
        else
            qunsetenv(SUpdateServerVariable);
        // Day 1 makes a check due, so that in the round without a server only the missing variable
        // can hold it back.
        TUpdateRegistry().WriteInt(kLastCheck, 1);  // long ago
        {
            // Declared before the window, so the window goes first and never outlives its
            // document. The end of this block is what closes the form checked after it.
            TQuillmarkDocument document(settings);
            TMainFormQuillmark window(settings, document);
            auto* item = window.findChild<QAction*>(QStringLiteral("actHelpCheckForUpdates"));
            EXPECT_EQ(item != nullptr, withServer);
            if (item) {
                auto* help = window.findChild<QMenu*>(QStringLiteral("mnuHelp"));
                ASSERT_NE(help, nullptr);
                const QList<QAction*> actions = help->actions();
                const qsizetype at = actions.indexOf(item);
                // Above 0, since the next line reads the entry before it.
                ASSERT_GT(at, 0);
                EXPECT_TRUE(actions[at - 1]->isSeparator());
                EXPECT_EQ(actions.value(at + 1)->objectName(), QStringLiteral("actHelpWebSite"));
            }
            window.show();
            // The form is made by the time the window reports its first idle moment, so the test
            // waits for that signal before looking for one.
            QSignalSpy idle(&window, &TMainFormQuillmark::FirstIdleDone);
            ASSERT_TRUE(test::WaitFor([&] { return idle.count() > 0; }));
            TUpdateForm* form = TUpdateForm::Current();
            EXPECT_EQ(form != nullptr, withServer);
            if (form) {
                EXPECT_TRUE(form->InBackground());
                // The first idle moment only schedules the check; it has not finished when the
                // test looks.
                EXPECT_TRUE(form->CheckPending());
            }
        }
        EXPECT_EQ(TUpdateForm::Current(), nullptr);  // went with the main window
        // With a server, the window may close before or after the request goes out, so both
        // outcomes pass.
        EXPECT_TRUE(server.Targets.isEmpty() || withServer);
    }
    // The variable belongs to the whole process and would otherwise switch update checks on in
    // tests that run later.
    qunsetenv(SUpdateServerVariable);
}

}  // namespace
}  // namespace qm
