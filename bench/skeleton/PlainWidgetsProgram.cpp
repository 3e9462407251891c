// The reference of the start-up benchmark: a plain Qt Widgets program of the
// main window's skeleton (menu bar with three menus, a vertical tool bar of
// three checkable buttons with SVG pictures, a stacked widget of four pages, a
// status bar), writing the same trace lines as the program at its first paint
// and its first idle moment.
#include <sys/resource.h>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>

namespace {

std::chrono::steady_clock::time_point gStart;

void Trace(const char* aPhase, bool aWithRss) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gStart)
            .count();
    if (aWithRss) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "qm-startup %.1f %s peak-rss-kib %ld\n", ms, aPhase, usage.ru_maxrss);
    } else {
        std::fprintf(stderr, "qm-startup %.1f %s\n", ms, aPhase);
    }
    std::fflush(stderr);
}

class TWindow : public QMainWindow {
public:
    TWindow() {
        for (const char* title : {"&File", "&View", "&Help"})
            menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
        auto* bar = new QToolBar(this);
        bar->setOrientation(Qt::Vertical);
        bar->setIconSize(QSize(48, 48));
        addToolBar(Qt::LeftToolBarArea, bar);
        auto* group = new QButtonGroup(this);
        for (const char* caption : {"Empty Template", "Completed Template", "Font"}) {
            auto* button = new QToolButton(bar);
            button->setText(QString::fromLatin1(caption));
            button->setIcon(QIcon(QStringLiteral(QM_STEP_PICTURE)));
            button->setCheckable(true);
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setMinimumSize(120, 150);
            group->addButton(button);
            bar->addWidget(button);
        }
        auto* pages = new QStackedWidget(this);
        for (const char* header : {"Empty Template", "Completed Template - Single Page",
                                   "Completed Template - Multi Page", "Font"}) {
            auto* page = new QWidget(pages);
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(new QLabel(QString::fromLatin1(header), page));
            layout->addStretch();
            pages->addWidget(page);
        }
        setCentralWidget(pages);
        statusBar()->addWidget(new QLabel(this), 1);
    }

protected:
    void paintEvent(QPaintEvent* aEvent) override {
        QMainWindow::paintEvent(aEvent);
        if (fPainted) return;
        fPainted = true;
        Trace("first-paint", false);
        QTimer::singleShot(0, this, [] { Trace("first-idle", true); });
    }

private:
    bool fPainted = false;
};

}  // namespace

int main(int argc, char** argv) {
    gStart = std::chrono::steady_clock::now();
    Trace("process-start", false);
    QApplication app(argc, argv);
    Trace("application", false);
    TWindow window;
    window.resize(1728, 972);
    window.show();
    return app.exec();
}
