#include "editor/DefaultProgram.h"

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <utility>

namespace editor {

namespace {

// How long xdg-mime may take before the launcher is left to decide.
constexpr int queryTimeoutMs = 3000;

} // namespace

void askDefaultProgram(const QString& path, std::function<void(bool named)> answer) {
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    // Parented to the application, which kills a query still running when it
    // ends.
    auto* query = new QProcess(QCoreApplication::instance());
    auto reply = std::make_shared<std::function<void(bool)>>(std::move(answer));
    const auto give = [query, reply](bool named) {
        query->deleteLater();
        if (*reply) {
            std::exchange(*reply, nullptr)(named);
        }
    };
    QObject::connect(query, &QProcess::finished, query,
                     [query, give](int, QProcess::ExitStatus status) {
                         // Killed for its slowness, or crashed: the launcher
                         // decides.
                         give(status != QProcess::NormalExit ||
                              !query->readAllStandardOutput().trimmed().isEmpty());
                     });
    QObject::connect(query, &QProcess::errorOccurred, query, [give](QProcess::ProcessError error) {
        // No xdg-mime: finished never comes.
        if (error == QProcess::FailedToStart) {
            give(true);
        }
    });
    QTimer::singleShot(queryTimeoutMs, query, [query] { query->kill(); });
    query->start(QStringLiteral("xdg-mime"),
                 {QStringLiteral("query"), QStringLiteral("default"), type});
}

} // namespace editor
