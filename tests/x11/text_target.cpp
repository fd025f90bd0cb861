// A window for the text-capture test: white, at a known place, showing either
// a line of large black text or a QR code, or (--page) a page of small text
// that fills the screen but a margin of 20 pixels, as much as a recognition
// can be given. Prints "ready" once it is on screen.
//
//   text_target --text "Vexlin 2026 OCR" | --qr https://example.org/x | --page SEED
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdio>
#include <iterator>

namespace {

// Where the test drags: the window's content fills this rectangle.
constexpr int targetLeft = 200, targetTop = 200, targetWidth = 900, targetHeight = 400;
constexpr int pageMargin = 20;

// Lines of made-up words from `seed`, enough to fill a 4K page at 16 pixels.
QString pageText(unsigned seed) {
    static const char* const syllables[] = {"ka",  "ven", "lo",  "tri", "mus", "dor", "pe",
                                            "sal", "ri",  "gon", "te",  "vex", "lin", "bar"};
    QStringList lines;
    for (int line = 0; line < 110; ++line) {
        QStringList words;
        while (words.join(QLatin1Char(' ')).size() < 330) {
            QString word;
            for (int part = 0, parts = 1 + int(seed % 3); part < parts; ++part) {
                seed = seed * 1103515245u + 12345u;
                word += QLatin1String(syllables[(seed >> 16) % std::size(syllables)]);
            }
            words.append(word);
        }
        lines.append(words.join(QLatin1Char(' ')));
    }
    return lines.join(QLatin1Char('\n'));
}

QImage qrCode(const QString& payload) {
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setMargin(0)
                                        .encode(payload.toStdString(), 0, 0);
    // Eight pixels a module, as a phone screen or a printout would show it.
    constexpr int module = 8;
    QImage image(matrix.width() * module, matrix.height() * module, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            if (matrix.get(x, y)) {
                painter.fillRect(x * module, y * module, module, module, Qt::black);
            }
        }
    }
    return image;
}

class Target : public QWidget {
public:
    Target(QString text, QImage code, int pixelSize)
        : text_(std::move(text)), code_(std::move(code)), pixelSize_(pixelSize) {
        setWindowTitle(QStringLiteral("text target"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!code_.isNull()) {
            painter.drawImage((targetWidth - code_.width()) / 2,
                              (targetHeight - code_.height()) / 2, code_);
            return;
        }
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixelSize_);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }
    void showEvent(QShowEvent*) override {
        // Once the window manager has placed it and it has painted.
        QTimer::singleShot(500, this, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }

private:
    QString text_;
    QImage code_;
    int pixelSize_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString kind = arguments.size() == 3 ? arguments[1] : QString();
    if (kind != QLatin1String("--text") && kind != QLatin1String("--qr") &&
        kind != QLatin1String("--page")) {
        std::fprintf(stderr, "usage: text_target --text TEXT | --qr PAYLOAD | --page SEED\n");
        return 2;
    }
    const bool isCode = kind == QLatin1String("--qr");
    const bool isPage = kind == QLatin1String("--page");
    const QString text = isCode   ? QString()
                         : isPage ? pageText(arguments[2].toUInt())
                                  : arguments[2];
    Target target(text, isCode ? qrCode(arguments[2]) : QImage(), isPage ? 16 : 72);
    target.setWindowFlags(Qt::FramelessWindowHint);
    if (isPage) {
        target.setGeometry(QApplication::primaryScreen()->geometry().adjusted(
            pageMargin, pageMargin, -pageMargin, -pageMargin));
    } else {
        target.setGeometry(targetLeft, targetTop, targetWidth, targetHeight);
    }
    target.show();
    return app.exec();
}
