#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>

#include <mutex>
#include <optional>

// The frames' own account of a recording, which the recorder tells at its
// end: ticks a late grab ran past, or left out while the encoder was behind,
// are the machine's, not the recorder's. One at a time.
class FramesAccount {
public:
    struct Ticks {
        int due = 0;
        int grabbed = 0;
        int leftOut = 0;
        int runPast = 0;
        int failed = 0;
    };

    FramesAccount() {
        QLoggingCategory::setFilterRules(QStringLiteral("vexlin.recording.info=true"));
        previous() = qInstallMessageHandler(&FramesAccount::heard);
    }
    ~FramesAccount() {
        qInstallMessageHandler(previous());
        QLoggingCategory::setFilterRules(QString());
    }
    FramesAccount(const FramesAccount&) = delete;
    FramesAccount& operator=(const FramesAccount&) = delete;

    // From the last account told; nothing before one.
    std::optional<Ticks> ticks() const {
        static const QRegularExpression account(
            QStringLiteral("(\\d+) ticks due, (\\d+) grabbed, (\\d+) left out [^,]*, (\\d+) run "
                           "past [^,]*, (\\d+) grabs failed"));
        std::lock_guard lock(mutex());
        const QRegularExpressionMatch match = account.match(told());
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        return Ticks{match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt(), match.captured(4).toInt(),
                     match.captured(5).toInt()};
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QString& told() {
        static QString text;
        return text;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void heard(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (QByteArray(context.category) == "vexlin.recording" &&
            message.startsWith(QLatin1String("frames:"))) {
            std::lock_guard lock(mutex());
            told() = message;
            return;
        }
        if (previous() != nullptr) {
            previous()(type, context, message);
        }
    }
};
