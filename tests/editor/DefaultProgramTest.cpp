// Asking the desktop for a file type's program with a fake xdg-mime on PATH:
// the answer comes later while the main thread keeps running, a program
// named or none, and no xdg-mime leaves it to the launcher.
#include "editor/DefaultProgram.h"

#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace editor {
namespace {

using testsupport::waitFor;

struct Case {
    const char* name;
    // What the fake prints; none: there is no xdg-mime.
    std::optional<QString> output;
    // The fake answers only once the main thread has written a file.
    bool waitsForMainThread;
    bool named;
};

// PATH set to one folder for the test's time.
class PathOf {
public:
    explicit PathOf(const QString& folder) : saved_(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(folder));
    }
    ~PathOf() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

TEST(DefaultProgram, AnswersLaterWhatXdgMimeSays) {
    const Case cases[] = {
        {"a viewer named", QStringLiteral("viewer.desktop"), false, true},
        {"none named", QString(), false, false},
        {"no xdg-mime", std::nullopt, false, true},
        {"slow, answering once the main thread has run", QString(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QDir dir(folder.path());
        const QString asked = dir.filePath(QStringLiteral("asked"));
        const QString go = dir.filePath(QStringLiteral("go"));
        if (c.output) {
            QFile fake(dir.filePath(QStringLiteral("xdg-mime")));
            ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
            QString script =
                QStringLiteral("#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$@\" > '%1'\n").arg(asked);
            if (c.waitsForMainThread) {
                // Ten seconds at most, should nobody write it.
                script += QStringLiteral("i=0\nwhile [ ! -e '%1' ] && [ $i -lt 200 ]; do sleep "
                                         "0.05; i=$((i+1)); done\n")
                              .arg(go);
            }
            script += QStringLiteral("printf '%s\\n' '%1'\n").arg(*c.output);
            fake.write(script.toUtf8());
            fake.close();
            fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const PathOf path(folder.path());

        std::optional<bool> named;
        askDefaultProgram(dir.filePath(QStringLiteral("loop.gif")),
                          [&named](bool answer) { named = answer; });
        EXPECT_FALSE(named) << "answered before the question was asked";
        // The main thread's own work, which the fake waits for.
        QTimer::singleShot(0, [go] {
            QFile file(go);
            file.open(QIODevice::WriteOnly);
        });
        ASSERT_TRUE(waitFor(30000, [&] { return named.has_value(); }));
        EXPECT_EQ(*named, c.named);
        if (c.output) {
            QFile question(asked);
            ASSERT_TRUE(question.open(QIODevice::ReadOnly));
            EXPECT_EQ(question.readAll().trimmed(), QByteArray("query default image/gif"));
        }
    }
}

} // namespace
} // namespace editor
