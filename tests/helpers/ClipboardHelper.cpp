// A second program for the clipboard tests: puts a picture on the clipboard,
// says "ready" on standard output and keeps the clipboard until its standard
// input closes.
#include <unistd.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QSocketNotifier>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(20, 120, 220));
    QGuiApplication::clipboard()->setImage(picture);
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QGuiApplication::quit();
    });
    return app.exec();
}
