// Another program that takes drops, for the end-to-end tests: a borderless
// window at X Y W H (pixels) that accepts whatever is dropped on it, prints
// "ready" once it is mapped, and for every drop one line "dropped PATH" for
// each local file it carries (read only once the drop has come, as a file
// manager or a mail program reads it) and "suggested NAME" for the name the
// source would like the file to get.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class DropTarget : public QWidget {
public:
    DropTarget() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("Drop Target"));
        setAutoFillBackground(true);
        setPalette(QPalette(QColor(40, 40, 40)));
    }

protected:
    void showEvent(QShowEvent*) override {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    // Said once the drag over the window is accepted: the answer is on its way
    // to the dragging program, ahead of a release that comes after.
    void dragMoveEvent(QDragMoveEvent* event) override {
        event->acceptProposedAction();
        if (!accepted_) {
            accepted_ = true;
            std::printf("accepted\n");
            std::fflush(stdout);
        }
    }
    void dropEvent(QDropEvent* event) override {
        const QMimeData* data = event->mimeData();
        for (const QUrl& url : data->urls()) {
            std::printf("dropped %s\n", qPrintable(url.toLocalFile()));
        }
        const QByteArray name = data->data(QStringLiteral("application/x-kde-suggestedfilename"));
        if (!name.isEmpty()) {
            std::printf("suggested %s\n", name.constData());
        }
        std::printf("drop over\n");
        std::fflush(stdout);
        event->acceptProposedAction();
    }

private:
    bool accepted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: drop_target X Y W H\n");
        return 2;
    }
    DropTarget target;
    target.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                       std::atoi(argv[4]));
    target.show();
    return app.exec();
}
