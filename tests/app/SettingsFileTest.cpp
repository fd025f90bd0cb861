// How the program reads its settings file: always what the file holds now.
#include "app/SettingsFile.h"
#include "app/Preferences.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace app;

namespace {

// A value written twice within one tick of the file system's clock leaves the
// file with the same size and modification time; QSettings took that for an
// unchanged file and gave the first value again. Every reader of the program
// gives the second, also while a store over the file stays open (the recent
// colours keep one for the program's life).
TEST(SettingsFileReading, AChangeThatKeepsTheFilesSizeAndTimeIsRead) {
    for (const bool storeOpen : {false, true}) {
        SCOPED_TRACE(storeOpen ? "with a store open" : "without a store open");
        const testsupport::TempDir dir;
        const QString path = dir.file(QStringLiteral("VexlinCapture.conf"));
        const QString key = QStringLiteral("captureTimer");
        // The same moment for every write, as two writes within one tick get.
        const timespec stamp[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        const auto writeAtTheSameMoment = [&](int seconds) {
            ASSERT_FALSE(settingsFile::writeValue(path, key, seconds));
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), stamp, 0), 0);
        };

        writeAtTheSameMoment(0);
        const std::unique_ptr<QSettings> store = storeOpen ? openSettingsFile(path) : nullptr;
        EXPECT_EQ(settingsFile::readValue(path, key), QVariant(QStringLiteral("0")));
        EXPECT_EQ(Preferences(path).captureTimer(), 0);

        writeAtTheSameMoment(3);
        EXPECT_EQ(settingsFile::readValue(path, key), QVariant(QStringLiteral("3")));
        const std::unique_ptr<const QSettings> settings = readSettingsFile(path);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->value(key), QVariant(QStringLiteral("3")));
        EXPECT_EQ(Preferences(path).captureTimer(), 3);
    }
}

// The copy the values are read from is gone once they are read.
TEST(SettingsFileReading, LeavesNothingInTheTemporaryFolder) {
    const testsupport::TempDir dir;
    const testsupport::TempDir temporary;
    const testsupport::TempPathOverride override(temporary.path());
    const QString path = dir.file(QStringLiteral("VexlinCapture.conf"));
    ASSERT_FALSE(settingsFile::writeValue(path, QStringLiteral("playSounds"), false));
    EXPECT_EQ(readSettingsFile(path)->value(QStringLiteral("playSounds")).toBool(), false);
    EXPECT_TRUE(QDir(temporary.path())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
}

} // namespace
