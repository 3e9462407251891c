// Renders the HTML manual into its PDF: RenderManual <manual.html> <manual.pdf>.
// Run at build time, so the help and the printable manual never differ. The
// pictures the HTML names are read relative to it; each is drawn as wide as it
// is on the screen, but never wider than the text, and stored without loss
// (pictures of windows are mostly text, which JPEG blurs).
#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {

// The document is laid out in pixels of a 96 dpi screen, the pictures' own
// density.
constexpr double kLayoutDpi = 96;

// The HTML with every picture given its size: as wide as on the screen, at most
// aTextWidth. False when a picture cannot be read.
bool SizePictures(QString& aHtml, const QDir& aFolder, double aTextWidth) {
    static const QRegularExpression kPicture(QStringLiteral(R"re(<img src="([^"]+)")re"));
    QList<QRegularExpressionMatch> matches;
    for (const QRegularExpressionMatch& match : kPicture.globalMatch(aHtml))
        matches.append(match);
    // From the end, so that the positions before stay where they are.
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch& match = matches[i];
        const QImage picture(aFolder.filePath(match.captured(1)));
        if (picture.isNull()) {
            std::fprintf(stderr, "RenderManual: cannot read the picture %s\n",
                         qPrintable(match.captured(1)));
            return false;
        }
        const double width = std::min<double>(picture.width(), aTextWidth);
        const double height = width * picture.height() / picture.width();
        aHtml.insert(
            match.capturedEnd(),
            QStringLiteral(R"( width="%1" height="%2")").arg(qRound(width)).arg(qRound(height)));
    }
    return true;
}

// The width of the text's lines: those of the first paragraph, which is text.
double TextWidth(QTextDocument& aDocument) {
    aDocument.documentLayout()->documentSize();  // lays the lines out
    const QTextLayout* first = aDocument.begin().layout();
    return first != nullptr && first->lineCount() > 0 ? first->lineAt(0).width()
                                                      : aDocument.pageSize().width();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: RenderManual <manual.html> <manual.pdf>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString sourceName = QString::fromLocal8Bit(argv[1]);
    QFile source(sourceName);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    const QFileInfo sourceFile(sourceName);
    document.setBaseUrl(QUrl::fromLocalFile(sourceFile.absoluteFilePath()));
    QString html = QString::fromUtf8(source.readAll());
    document.setHtml(html);
    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setTitle(QStringLiteral("Quillmark Manual"));
    writer.setCreator(QStringLiteral("Quillmark"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    const double scale = writer.resolution() / kLayoutDpi;
    const QRect paint = writer.pageLayout().paintRectPixels(writer.resolution());
    // The bottom line of every page carries its number.
    const QSizeF page(paint.width() / scale, paint.height() / scale - 24);
    document.setPageSize(page);
    if (!SizePictures(html, sourceFile.absoluteDir(), TextWidth(document))) return 1;
    document.setHtml(html);

    QPainter painter;
    if (!painter.begin(&writer)) return 1;
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.scale(scale, scale);
    QFont numbers = document.defaultFont();
    numbers.setPixelSize(11);
    painter.setFont(numbers);
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        const QRectF view(0, i * page.height(), page.width(), page.height());
        painter.save();
        painter.translate(0, -view.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        painter.setClipRect(view);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.drawText(QRectF(0, page.height(), page.width(), 24), Qt::AlignCenter,
                         QString::number(i + 1));
    }
    painter.end();
    return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
