// The save folder and the Save As panel, with scripted panels in place of
// the dialogs.
#include "app/FileDialogPanels.h"
#include "app/FilePanels.h"
#include "app/ImageFiles.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"
#include "app/SavePanel.h"
#include "app/Workspace.h"

#include "platform/SafeFile.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace app;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Answers each panel from a script and records what was asked.
class ScriptedPanels : public FilePanels {
public:
    // Consumed front-first by chooseFolder; once it is empty, every further chooser call answers
    // nullopt, which the code treats as the user cancelling.
    std::deque<std::optional<QString>> folderAnswers;
    std::optional<QString> saveAnswer;
    // One entry per chooseFolder call, so its size counts how often the chooser was shown and its
    // entries say where each one started.
    std::vector<std::optional<QString>> folderStarts;
    std::vector<SaveRequest> saveRequests;
    // The description text of each error passed to showError, in order; tests count these to tell
    // a silent outcome from an alert.
    std::vector<QString> alerts;

    // Calls done before returning, so any callback given to saveImageWithPanel has already run
    // when that call comes back; a nullopt saveAnswer stands for a cancelled panel.
    void runSavePanel(const SaveRequest& request, QWidget*, SaveDone done) override {
        saveRequests.push_back(request);
        done(saveAnswer);
    }
    std::optional<QString> chooseFolder(const std::optional<QString>& start) override {
        folderStarts.push_back(start);
        if (folderAnswers.empty()) {
            return std::nullopt;
        }
        std::optional<QString> answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    }
    // No test here picks an image to annotate, so this always cancels.
    std::optional<QString> chooseImageToAnnotate() override { return std::nullopt; }
    void showError(QWidget*, const FileError& error) override {
        alerts.push_back(error.description());
    }
};

class SaveFolderTest : public ::testing::Test {
protected:
    // Members are built in declaration order, not in this list's order: dir_ exists before
    // preferences_ reads its config file from it. services_ comes after preferences_ and opened_,
    // and usePanels_ after panels_. The folder opener passed to services_ records each folder and
    // reports success.
    SaveFolderTest()
        : preferences_(dir_.file("config/VexlinCapture.conf"))
        , services_({&preferences_,
                     [this](const QString& folder) {
                         opened_.push_back(folder);
                         return true;
                     }})
        , usePanels_(panels_) {}

    // Only builds a path under the temporary directory; nothing is created on disk.
    QString folder(const QString& name) const { return dir_.file(name); }
    // Runs a body in the save folder that records the folder it was given.
    Result<QString> work() {
        // The body hands back the folder it received, so result.value() shows which folder
        // withFolder settled on, and ran_ shows whether the body ran at all.
        return SaveLocation::withFolder([this](const QString& folder) -> Result<QString> {
            ran_.push_back(folder);
            return folder;
        });
    }

    testsupport::TempDir dir_;
    Preferences preferences_;
    std::vector<QString> opened_;
    std::vector<QString> ran_;
    SaveLocation::ScopedServices services_;
    ScriptedPanels panels_;
    // Installs panels_ for the fixture's lifetime; destroyed before panels_ because it is declared
    // after it.
    ScopedFilePanels usePanels_;
};

// A small image of one colour; the tests depend only on it being non-null and encodable.
QImage sample() {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(qRgb(90, 80, 70));
    return image;
}

// A fixed capture time, so the expected file names can be written out in full.
const QDateTime captureDate(QDate(2026, 12, 8), QTime(14, 5, 9));

} // namespace

// With no bookmark stored, nothing resolves. withFolder shows the chooser once, with no start
// folder; the empty script cancels it, so the body never runs, the error counts as the user's
// cancellation, and nothing is stored.
TEST_F(SaveFolderTest, WithoutAFolderTheChooserIsShownAndCancellingIsSilent) {
    EXPECT_FALSE(SaveLocation::resolvedFolder());
    EXPECT_FALSE(SaveLocation::beginAccess());
    const Result<QString> result = work();
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(SaveLocation::isUserCancellation(result.error()));
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(1u, panels_.folderStarts.size());
    EXPECT_EQ(std::nullopt, panels_.folderStarts.front());
    EXPECT_FALSE(preferences_.saveFolderBookmark());
}

// The chosen folder did not exist before; withFolder creates it, stores its UTF-8 bytes as the
// bookmark and runs the body in it within the same call.
TEST_F(SaveFolderTest, AChosenFolderIsRememberedAndUsedInTheSameCall) {
    panels_.folderAnswers = {folder("Screenshots")};
    const Result<QString> result = work();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(folder("Screenshots"), result.value());
    EXPECT_TRUE(QFileInfo(folder("Screenshots")).isDir());
    EXPECT_EQ(folder("Screenshots").toUtf8(), preferences_.saveFolderBookmark());

    // Next time the folder is known: no chooser, and it is where a new
    // chooser would start.
    ASSERT_TRUE(work().ok());
    EXPECT_EQ(1u, panels_.folderStarts.size());
    // With an empty script this second chooser is cancelled, so chooseFolder returns false; its
    // start is the remembered folder, and cancelling leaves the bookmark as it was.
    EXPECT_TRUE(SaveLocation::chooseFolder() == false);
    EXPECT_EQ(folder("Screenshots"), panels_.folderStarts.back());
    EXPECT_EQ(folder("Screenshots").toUtf8(), preferences_.saveFolderBookmark());
}

// remember stores the path without creating it. withFolder then creates all three levels, and the
// chooser is never shown.
TEST_F(SaveFolderTest, AMissingFolderIsMadeAgainWithItsParents) {
    ASSERT_TRUE(SaveLocation::remember(folder("gone/deeper/Screenshots")));
    ASSERT_TRUE(work().ok());
    EXPECT_TRUE(QFileInfo(folder("gone/deeper/Screenshots")).isDir());
    EXPECT_TRUE(panels_.folderStarts.empty());

    // After the whole tree is removed, beginAccess makes it again. A plain path gives an access
    // that is not scoped.
    QDir(folder("gone")).removeRecursively();
    const std::optional<SaveLocation::Access> access = SaveLocation::beginAccess();
    ASSERT_TRUE(access.has_value());
    EXPECT_EQ(folder("gone/deeper/Screenshots"), access->url);
    EXPECT_FALSE(access->isScoped);
    EXPECT_TRUE(QFileInfo(access->url).isDir());
}

// A save folder that cannot take captures is named in the alert, with what is
// really wrong with it; the body does not run where the folder is no folder.
TEST_F(SaveFolderTest, AnUnusableSaveFolderSaysWhatIsWrongWithItsPath) {
    // The fixtures for the cases: a regular file where a folder is expected, and a symlink
    // pointing at a name that does not exist.
    writeAll(folder("plain-file"), "not a folder");
    ASSERT_EQ(0, ::symlink(QFile::encodeName(folder("nowhere")).constData(),
                           QFile::encodeName(folder("dangling")).constData()));
    using Code = FileError::Code;
    // codes is a set because writing under /proc may fail either way. bodyRuns tells whether the
    // folder passed the checks that withFolder makes before running the body.
    struct Case {
        QString folder;
        std::set<Code> codes;
        bool bodyRuns;
    };
    const Case cases[] = {
        {folder("plain-file"), {Code::notAFolder}, false},
        {"/dev/null", {Code::notAFolder}, false},
        {folder("dangling"), {Code::notAFolder}, false},
        {folder("plain-file/Screenshots"), {Code::folderNotWritable}, false},
        {"/proc/vexlin-no-such-folder", {Code::folderNotWritable}, false},
        // A folder that exists but takes no files.
        {"/proc", {Code::folderNotWritable, Code::writeFailed}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        ran_.clear();
        // remember accepts each of these absolute paths, unusable or not; the problem only shows
        // when a capture is written.
        ASSERT_TRUE(SaveLocation::remember(c.folder));
        const Result<QString> saved =
            SaveLocation::withFolder([this](const QString& folder) -> Result<QString> {
                ran_.push_back(folder);
                return writeUniqueFile("bytes", folder, captureDate, ImageFormat::png);
            });
        ASSERT_FALSE(saved.ok());
        EXPECT_TRUE(c.codes.count(saved.error().code())) << int(saved.error().code());
        EXPECT_EQ(c.bodyRuns, !ran_.empty());
        const QString text = saved.error().description();
        EXPECT_TRUE(text.contains(c.folder)) << text.toStdString();
        // The description must tell what is really wrong, not fall back to wording about a missing
        // folder or an existing file.
        EXPECT_FALSE(text.contains("doesn’t exist")) << text.toStdString();
        EXPECT_FALSE(text.contains("File exists")) << text.toStdString();
    }
    // No folder was created through the dangling link, and the plain file still holds its text.
    EXPECT_FALSE(QFileInfo::exists(folder("nowhere")));
    EXPECT_EQ("not a folder", readAll(folder("plain-file")));
}

// The bookmark holds the path's bytes, which need not be UTF-8: captures
// land in exactly that folder, and the file keeps those bytes when other
// settings change.
TEST(SaveFolderBytes, ALatin1FolderIsUsedAndKeptByteForByte) {
    // Builds its own preferences, panels and services instead of the fixture's, because the
    // settings file has to be written by hand before Preferences reads it.
    testsupport::TempDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    // The folder name ends in a single Latin-1 byte, so the path is held as bytes rather than as a
    // QString.
    const QByteArray latin1 = base + "/caf\xe9";
    ASSERT_EQ(0, ::mkdir(latin1.constData(), 0755));
    const QString settings = dir.file("VexlinCapture.conf");
    // As a person or a script writes it, and in the form QSettings writes bytes.
    const QByteArray forms[] = {
        "[General]\nplaySounds=true\nsaveFolderBookmark=" + latin1 + "\nsaveToDisk=true\n",
        "[General]\nsaveFolderBookmark=\"@ByteArray(" + base + "/caf\\xe9)\"\n",
    };
    for (const QByteArray& form : forms) {
        SCOPED_TRACE(form.toStdString());
        writeAll(settings, form);
        Preferences preferences(settings);
        ASSERT_EQ(latin1, preferences.saveFolderBookmark());
        ScriptedPanels panels;
        const ScopedFilePanels usePanels(panels);
        // No folder opener is given; nothing in this test opens a folder.
        const SaveLocation::ScopedServices services({&preferences, {}});

        const Result<QString> saved = SaveLocation::withFolder([](const QString& folder) {
            return writeUniqueFile("capture", folder, captureDate, ImageFormat::png);
        });
        ASSERT_TRUE(saved.ok()) << saved.error().description().toStdString();
        // Expected name: a fixed prefix, the capture time in date-then-time form, and the
        // extension of the PNG format.
        const QByteArray file = latin1 + "/Vexlin Capture 2026-12-08 at 14.05.09.png";
        EXPECT_EQ(file, platform::pathBytes(saved.value()));
        struct stat info {};
        EXPECT_EQ(0, ::stat(file.constData(), &info));
        EXPECT_TRUE(panels.folderStarts.empty());
        // Nothing next to it under a damaged name.
        EXPECT_EQ(QStringList({"VexlinCapture.conf"}),
                  QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));

        // Changing other settings makes Preferences write the file again; this checks that the
        // rewrite keeps the bookmark.
        preferences.setPlaySounds(false);
        preferences.setCaptureTimer(5);
        const QByteArray after = readAll(settings);
        // Takes the bookmark line exactly as this form wrote it, from its key to the line break,
        // and expects that same text in the rewritten file. The raw form must stay raw and the
        // escaped form must stay escaped.
        EXPECT_TRUE(after.contains(form.mid(form.indexOf("saveFolderBookmark")).split('\n')[0]));
        EXPECT_EQ(latin1, Preferences(settings).saveFolderBookmark());
        // Removes the capture so the next form finds the same name free in the same folder.
        ASSERT_EQ(0, ::unlink(file.constData()));
    }
    ASSERT_EQ(0, ::rmdir(latin1.constData()));
}

// A relative path, bytes given by length, and an empty value each count as no folder. work() shows
// the chooser, which the empty script cancels, and the stored bytes are left untouched.
TEST_F(SaveFolderTest, StoredBytesThatAreNoFolderCountAsNoFolder) {
    for (const QByteArray& bytes :
         {QByteArray("relative/path"), QByteArray("\xff\xfe\x00", 3), QByteArray()}) {
        preferences_.setSaveFolderBookmark(bytes);
        EXPECT_FALSE(SaveLocation::resolvedFolder());
        EXPECT_FALSE(SaveLocation::contains("/anything/x.png"));
        EXPECT_FALSE(work().ok());
        // The bytes stay, as an unresolvable bookmark does.
        EXPECT_EQ(bytes, preferences_.saveFolderBookmark());
    }
    // One chooser for each of the three stored values.
    EXPECT_EQ(3u, panels_.folderStarts.size());
    // remember itself refuses a relative path.
    EXPECT_FALSE(SaveLocation::remember("relative"));
}

// After normalisation, only direct children count. "Shots/sub/../a.png" reduces to "Shots/a.png".
// The folder itself does not count, nor does "Shots2", whose path merely starts with the same
// text.
TEST_F(SaveFolderTest, ContainsOnlyFilesDirectlyInTheFolder) {
    ASSERT_TRUE(SaveLocation::remember(folder("Shots")));
    EXPECT_TRUE(SaveLocation::contains(folder("Shots/a.png")));
    EXPECT_TRUE(SaveLocation::contains(folder("Shots/sub/../a.png")));
    EXPECT_FALSE(SaveLocation::contains(folder("Shots/sub/a.png")));
    EXPECT_FALSE(SaveLocation::contains(folder("Shots")));
    EXPECT_FALSE(SaveLocation::contains(folder("Shots2/a.png")));
}

// With no folder stored, openFolder first shows the chooser, then passes the chosen folder to the
// opener and reports the opener's true.
TEST_F(SaveFolderTest, OpenFolderAsksForOneFirstAndOpensIt) {
    panels_.folderAnswers = {folder("Pictures")};
    const Result<bool> opened = SaveLocation::openFolder();
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened.value());
    EXPECT_EQ(std::vector<QString>({folder("Pictures")}), opened_);

    // Clearing the bookmark makes openFolder ask again; the empty script cancels, and the opener
    // is not called a second time.
    preferences_.setSaveFolderBookmark(std::nullopt);
    const Result<bool> cancelled = SaveLocation::openFolder();
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(SaveLocation::isUserCancellation(cancelled.error()));
    EXPECT_EQ(1u, opened_.size());
}

// folderChooserStart takes the existence test as a parameter, so these cases need no real folders.
TEST(FolderChooserStart, CurrentFolderElsePicturesElseHome) {
    const QString current = "/home/ann/Shots";
    const QString pictures = "/home/ann/Pictures";
    const QString home = "/home/ann";
    struct Case {
        std::optional<QString> current;
        std::set<QString> folders; // what exists
        QString start;
    };
    // Order of preference: the current folder if it exists, else Pictures if it exists, else home.
    // An empty QString as the current folder acts like none.
    const Case cases[] = {
        {current, {current, pictures, home}, current},
        {std::nullopt, {current, pictures, home}, pictures},
        {current, {pictures, home}, pictures}, // the save folder was deleted
        {std::nullopt, {home}, home},          // no Pictures folder made
        {current, {home}, home},
        {QString(), {pictures, home}, pictures},
    };
    for (const Case& c : cases) {
        const auto isFolder = [&c](const QString& path) { return c.folders.count(path) > 0; };
        EXPECT_EQ(folderChooserStart(c.current, pictures, home, isFolder), c.start)
            << c.current.value_or("none").toStdString() << " " << c.folders.size();
    }
    // No Pictures location known at all.
    EXPECT_EQ(
        folderChooserStart(std::nullopt, QString(), home, [](const QString&) { return true; }),
        home);
}

// The empty script cancels the chooser that showFolder opens with no folder stored, and neither
// the opener nor an alert follows.
TEST_F(SaveFolderTest, ShowFolderAlertsWithThePathWhenNoProgramOpensIt) {
    // Cancelling the chooser stays silent.
    SaveLocation::showFolder();
    EXPECT_TRUE(panels_.alerts.empty());
    EXPECT_TRUE(opened_.empty());

    ASSERT_TRUE(SaveLocation::remember(folder("Shots")));
    SaveLocation::showFolder();
    EXPECT_EQ(std::vector<QString>{folder("Shots")}, opened_);
    EXPECT_TRUE(panels_.alerts.empty());

    // The desktop's own launcher, as when no file manager is installed.
    std::vector<QUrl> launched;
    // Replaces the fixture's services for the rest of the test with ones that have no opener, so
    // showFolder goes through the Workspace launcher.
    const SaveLocation::ScopedServices desktopOpener({&preferences_, {}});
    // The launcher records the URL and reports failure, which must lead to one alert naming the
    // folder in quotes.
    const Workspace::ScopedServices noLauncher({[&](const QUrl& url) {
                                                    launched.push_back(url);
                                                    return false;
                                                },
                                                {}});
    SaveLocation::showFolder();
    EXPECT_EQ(std::vector<QUrl>{QUrl::fromLocalFile(folder("Shots"))}, launched);
    ASSERT_EQ(1u, panels_.alerts.size());
    EXPECT_TRUE(panels_.alerts[0].contains("“" + folder("Shots") + "”"))
        << panels_.alerts[0].toStdString();

    // A folder that cannot be made is no alert about opening.
    writeAll(folder("plain-file"), "not a folder");
    // A folder under a regular file cannot be made. showFolder then neither launches anything nor
    // adds an alert, so both counts stay at one.
    ASSERT_TRUE(SaveLocation::remember(folder("plain-file/Shots")));
    SaveLocation::showFolder();
    EXPECT_EQ(1u, panels_.alerts.size());
    EXPECT_EQ(1u, launched.size());
}

// Only userCancelled is silent. Write failures, missing files and encoding failures are real
// errors.
TEST(SaveLocationCancellation, OnlyTheUsersCancellationCounts) {
    EXPECT_TRUE(SaveLocation::isUserCancellation(FileError::userCancelled()));
    EXPECT_FALSE(SaveLocation::isUserCancellation(
        FileError::writeFailed("/x", std::make_error_code(std::errc::file_exists))));
    EXPECT_FALSE(SaveLocation::isUserCancellation(FileError::noSuchFile("/x")));
    EXPECT_FALSE(SaveLocation::isUserCancellation(FileError::encodingFailed()));
}

// The proposed name uses the image format in the preferences at the time of the call. The
// directory is the remembered folder, or none once the bookmark is cleared, and the folder chooser
// is never shown.
TEST_F(SaveFolderTest, SavePanelProposesTheCaptureNameInTheSettingsFormat) {
    ASSERT_TRUE(SaveLocation::remember(folder("Shots")));
    preferences_.setImageFormat(ImageFormat::jpeg);
    saveImageWithPanel(sample(), captureDate, nullptr, 2.0, [](std::optional<QString>) {});
    preferences_.setImageFormat(ImageFormat::png);
    preferences_.setSaveFolderBookmark(std::nullopt);
    saveImageWithPanel(sample(), captureDate, nullptr, 2.0, [](std::optional<QString>) {});
    ASSERT_EQ(2u, panels_.saveRequests.size());
    EXPECT_EQ("Vexlin Capture 2026-12-08 at 14.05.09.jpg", panels_.saveRequests[0].fileName);
    EXPECT_EQ(folder("Shots"), panels_.saveRequests[0].directory);
    EXPECT_EQ("Vexlin Capture 2026-12-08 at 14.05.09.png", panels_.saveRequests[1].fileName);
    EXPECT_EQ(std::nullopt, panels_.saveRequests[1].directory);
    EXPECT_TRUE(panels_.folderStarts.empty());
}

// The format follows the chosen extension regardless of case. An unknown extension, or none at
// all, gives PNG, and the file keeps exactly the chosen name.
TEST_F(SaveFolderTest, SavePanelWritesTheFormatOfTheChosenExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "PNG"},   {"b.jpg", "JPEG"}, {"c.JPG", "JPEG"},
        {"d.JPEG", "JPEG"}, {"e.tif", "PNG"},  {"f", "PNG"},
    };
    for (const auto& [name, format] : cases) {
        SCOPED_TRACE(name);
        panels_.saveAnswer = folder(name);
        std::optional<QString> result;
        int calls = 0;
        saveImageWithPanel(sample(), captureDate, nullptr, 2.0, [&](std::optional<QString> path) {
            result = path;
            ++calls;
        });
        EXPECT_EQ(1, calls);
        EXPECT_EQ(folder(name), result);
        const QByteArray bytes = readAll(folder(name));
        // Checks the leading signature bytes of the format expected for this name.
        const QByteArray magic =
            QByteArray(format) == "PNG" ? QByteArray("\x89PNG") : QByteArray("\xff\xd8\xff");
        EXPECT_TRUE(bytes.startsWith(magic));
        // With a scale of 2.0 the file must record 144 dots per inch; 0.0254 converts dots per
        // meter to dots per inch.
        EXPECT_EQ(144, qRound(QImage::fromData(bytes).dotsPerMeterX() * 0.0254));
    }
    EXPECT_TRUE(panels_.alerts.empty());
}

// A cancelled panel calls back exactly once, with nullopt, and shows no alert.
TEST_F(SaveFolderTest, SavePanelCancelledSaysNothingAndWritesNothing) {
    panels_.saveAnswer = std::nullopt;
    int calls = 0;
    saveImageWithPanel(sample(), captureDate, nullptr, 1.0, [&](std::optional<QString> path) {
        EXPECT_FALSE(path);
        ++calls;
    });
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(panels_.alerts.empty());
}

// A pipe chosen in the panel (asked to be replaced) is left a pipe: the
// picture neither waits for a reader nor takes the pipe's place.
TEST_F(SaveFolderTest, SavePanelLeavesAPipeChosenByNameAsItIs) {
    const QByteArray pipe = QFile::encodeName(folder("pipe.png"));
    ASSERT_EQ(0, ::mkfifo(pipe.constData(), 0600));
    panels_.saveAnswer = folder("pipe.png");
    // Preset to a non-null value, so the check below proves the callback ran and reported nullopt.
    std::optional<QString> result = QString("unset");
    saveImageWithPanel(sample(), captureDate, nullptr, 1.0,
                       [&](std::optional<QString> path) { result = path; });
    EXPECT_EQ(std::nullopt, result);
    ASSERT_EQ(1u, panels_.alerts.size());
    EXPECT_TRUE(panels_.alerts.back().contains("pipe.png”"));
    EXPECT_TRUE(panels_.alerts.back().contains("isn’t a file"));
    struct stat info {};
    // lstat, so the check sees the entry itself: it must still be a FIFO, not a regular file put
    // in its place.
    ASSERT_EQ(0, ::lstat(pipe.constData(), &info));
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Once the user confirmed the panel, any failure is shown: a write that fails
// and an image that cannot be encoded alike. The file there stays as it was.
TEST_F(SaveFolderTest, SavePanelShowsWriteAndEncodingFailures) {
    testsupport::TempDir scratch;
    // make returns nothing where a scratch mount cannot be made, and then the disk-full part is
    // skipped.
    auto mount = testsupport::ScratchMount::make(scratch.file("disk"), 64);
    if (mount) {
        // Filler that takes up most of the small mount before the save.
        writeAll(mount->path() + "/full.png", QByteArray(40 * 1024, 'o'));
        QImage noise(400, 400, QImage::Format_RGB32);
        // Pixel values vary with position so the encoded picture is not tiny, and the write runs
        // out of room as the assertions expect.
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 400; ++x) {
                noise.setPixel(x, y,
                               qRgb((x * 7919 + y * 104729) % 256, (x * y) % 256, (x ^ y) % 256));
            }
        }
        panels_.saveAnswer = mount->path() + "/full.png";
        std::optional<QString> result = QString("unset");
        saveImageWithPanel(noise, captureDate, nullptr, 1.0,
                           [&](std::optional<QString> path) { result = path; });
        EXPECT_EQ(std::nullopt, result);
        ASSERT_EQ(1u, panels_.alerts.size());
        EXPECT_TRUE(panels_.alerts.back().contains("enough space"));
        // The failed save leaves the existing file's bytes exactly as they were.
        EXPECT_EQ(QByteArray(40 * 1024, 'o'), readAll(mount->path() + "/full.png"));
    }

    panels_.alerts.clear();
    // Unlike withFolder, a panel save does not create missing parent folders; it reports that the
    // folder does not exist.
    panels_.saveAnswer = folder("missing/folder/x.png");
    std::optional<QString> result = QString("unset");
    saveImageWithPanel(sample(), captureDate, nullptr, 1.0,
                       [&](std::optional<QString> path) { result = path; });
    EXPECT_EQ(std::nullopt, result);
    ASSERT_EQ(1u, panels_.alerts.size());
    EXPECT_TRUE(panels_.alerts.back().contains("doesn’t exist"));

    panels_.alerts.clear();
    panels_.saveAnswer = folder("empty.png");
    // A null QImage cannot be encoded; that is reported and no file is left behind.
    saveImageWithPanel(QImage(), captureDate, nullptr, 1.0,
                       [&](std::optional<QString> path) { result = path; });
    EXPECT_EQ(std::nullopt, result);
    ASSERT_EQ(1u, panels_.alerts.size());
    EXPECT_TRUE(panels_.alerts.back().contains("couldn’t be encoded"));
    EXPECT_FALSE(QFileInfo::exists(folder("empty.png")));
}

// With the card still alive, its callback gets the saved path.
TEST_F(SaveFolderTest, QuickAccessSaveReportsOnlyToACardThatStillExists) {
    panels_.saveAnswer = folder("card.png");
    auto card = std::make_unique<QObject>();
    std::vector<std::optional<QString>> finished;
    saveQuickAccessImageWithPanel(sample(), captureDate, nullptr, card.get(), 1.0,
                                  [&](std::optional<QString> path) { finished.push_back(path); });
    EXPECT_EQ(std::vector<std::optional<QString>>({folder("card.png")}), finished);

    // A card that closed while its panel was open hears nothing.
    class ClosingPanels : public ScriptedPanels {
    public:
        std::unique_ptr<QObject>* card = nullptr;
        void runSavePanel(const SaveRequest& request, QWidget* window, SaveDone done) override {
            card->reset();
            ScriptedPanels::runSavePanel(request, window, std::move(done));
        }
    } closing;
    closing.card = &card;
    closing.saveAnswer = folder("late.png");
    // Puts these panels in place of the fixture's for the rest of the test.
    ScopedFilePanels useClosing(closing);
    card = std::make_unique<QObject>();
    saveQuickAccessImageWithPanel(sample(), captureDate, nullptr, card.get(), 1.0,
                                  [&](std::optional<QString> path) { finished.push_back(path); });
    // Still one entry: the closed card heard nothing from the second save.
    EXPECT_EQ(1u, finished.size());
}
