// Copy, save, save as, pin, share and drag of an editor's document, with the
// window, the panels and the clock played by the test.
#include "editor/export/EditorExport.h"
#include "editor/EditorContent.h"
#include "editor/export/SaveDecision.h"

#include "annotation/CustomColors.h"
#include "annotation/EditStore.h"
#include "annotation/EditorDocument.h"
#include "annotation/Renderer.h"
#include "app/AlertPresenter.h"
#include "app/CaptureFileName.h"
#include "app/ContentKey.h"
#include "app/FilePanels.h"
#include "app/ImageEncoding.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"

#include "support/ManualScheduler.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QRandomGenerator>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace editor;
using annotation::Annotation;
using annotation::EditorDocument;
using annotation::EditorState;
using annotation::EditStore;
using annotation::Rect;
using annotation::Shape;
using annotation::ShapeKind;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Every capture here carries this date, and the file names the tests expect, such as captureName,
// follow from it.
const QDateTime captureDate(QDate(2026, 12, 8), QTime(14, 5, 9));
const QString captureName = QStringLiteral("Vexlin Capture 2026-12-08 at 14.05.09");

// Answers each panel from a script and records the alerts.
class ScriptedPanels : public app::FilePanels {
public:
    // What chooseFolder answers; nullopt plays a closed folder chooser.
    std::optional<QString> folderAnswer;
    // What the save panel answers; nullopt plays a cancelled panel.
    std::optional<QString> saveAnswer;
    // Counts every save panel shown, so a test can prove none was opened.
    int saveRequests = 0;
    // Every error the export reports goes here, never to a real dialog.
    std::vector<app::FileError> alerts;

    // The answer comes back before runSavePanel returns, so saveAs completes within the call;
    // LatePanels below holds it back instead.
    void runSavePanel(const SaveRequest&, QWidget*, SaveDone done) override {
        ++saveRequests;
        done(saveAnswer);
    }
    std::optional<QString> chooseFolder(const std::optional<QString>&) override {
        return folderAnswer;
    }
    std::optional<QString> chooseImageToAnnotate() override { return std::nullopt; }
    void showError(QWidget*, const app::FileError& error) override { alerts.push_back(error); }
};

// The editor window as the export sees it.
class FakeWindow : public ExportHost {
public:
    // The shown document; null plays an empty editor, which every export must treat as nothing to
    // do.
    std::unique_ptr<EditorDocument> shown;
    std::optional<EditorFile> editorFile;
    int textEditingFinished = 0;
    int closed = 0;

    EditorDocument* document() const override { return shown.get(); }
    const std::optional<EditorFile>& file() const override { return editorFile; }
    void setFile(const std::optional<EditorFile>& file) override { editorFile = file; }
    // No real window: panels and alerts get a null parent.
    QWidget* window() const override { return nullptr; }
    void finishTextEditing() override { ++textEditingFinished; }
    void closeAfterExport() override { ++closed; }
};

// A single known colour lets the tests tell the red marks from the picture at chosen pixels.
QImage picture(int width = 60, int height = 40) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 120, 200));
    return image;
}

// Pixels no encoder can squeeze: a file larger than a small disk.
QImage noise(int side) {
    // The fixed seed gives the same pixels each run, and each pixel is made opaque by setting the
    // alpha byte.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            image.setPixel(x, y, random.generate() | 0xff000000u);
        }
    }
    return image;
}

app::Capture makeCapture(const QImage& image, double scale = 2) {
    app::Capture capture;
    capture.id = QUuid::createUuid();
    capture.image = image;
    capture.scale = scale;
    capture.date = captureDate;
    return capture;
}

// A red block at image points (2, 2)–(12, 10): pixels (4, 4)–(24, 20) at scale 2.
Annotation redBlock() {
    return Annotation{QUuid::createUuid(),
                      Shape::area(ShapeKind::filledRectangle, Rect(2, 2, 10, 8)),
                      app::RGBA::fromBytes(255, 0, 0),
                      5,
                      false,
                      annotation::TextStyle::plain};
}

bool isJpeg(const QByteArray& bytes) {
    // Only the leading signature is checked, not that the rest decodes.
    return bytes.startsWith("\xFF\xD8\xFF");
}
bool isPng(const QByteArray& bytes) {
    return bytes.startsWith("\x89PNG");
}

QStringList filesIn(const QString& folder) {
    // Hidden files are listed too, so a temporary dot-file left in the folder after a write would
    // make the file-list checks fail.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class ExportTest : public testing::Test {
protected:
    ExportTest() {
        // The folder is stored as a bookmark of the path's UTF-8 bytes and made at once, so saves
        // find it existing unless a test removes it.
        preferences.setSaveFolderBookmark(saveFolder().toUtf8());
        QDir().mkpath(saveFolder());
        // The folder the temporary path is redirected to; drag and share files are written under
        // it.
        QDir().mkpath(dir.file("tmp"));
    }

    // Each service only records what it was given; the clock is fixed so nothing depends on the
    // time the test runs.
    ExportServices services() {
        ExportServices s;
        s.copyImage = [this](const QImage& image, double scale) {
            copied.push_back(image);
            copiedScale = scale;
        };
        s.pin = [this](const app::Capture& capture) { pinned.push_back(capture); };
        s.share = [this](const QString& file, QWidget* anchor) {
            sharedFiles.push_back(file);
            shareAnchor = anchor;
        };
        s.refreshRecent = [this] { ++refreshed; };
        s.editStore = &store;
        s.now = [] { return QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5)); };
        return s;
    }

    QString saveFolder() const { return dir.file("Captures"); }
    QString inSaveFolder(const QString& name) const { return saveFolder() + "/" + name; }

    // Opens a capture (with the file it came from) in the window.
    EditorDocument& open(const app::Capture& capture,
                         const std::optional<EditorFile>& file = std::nullopt) {
        // Replaces any document shown before, destroying it; the file given, or none, becomes the
        // editor's file.
        window.shown = std::make_unique<EditorDocument>(capture, EditorState{}, &colours);
        window.editorFile = file;
        return *window.shown;
    }
    // A file on disk opened in the editor, as loading makes its EditorFile.
    EditorDocument& openFile(const QString& path, const QByteArray& bytes,
                             const QImage& image = picture()) {
        writeAll(path, bytes);
        app::Capture capture = makeCapture(image);
        capture.filePath = path;
        // As loading would, the file's key and originalData come from the bytes written; the shown
        // picture need not match them, so the bytes can even be plain text.
        return open(capture, EditorFile{path, app::contentKey(bytes), EditorState{}, bytes});
    }
    EditorDocument& document() { return *window.shown; }
    void mark() { document().addAnnotation(redBlock()); }
    // The document counts as exported once the state last exported equals the current one.
    bool exported() { return document().exportedState() == document().state(); }

    QByteArray rendering(app::ImageFormat format = app::ImageFormat::png) {
        const std::optional<QImage> image =
            annotation::renderer::render(document().state(), document().sources());
        // The bytes a save of the current document is expected to write, encoded at the capture's
        // scale, so tests can compare a file byte for byte.
        return *app::encodeImage(*image, format, document().capture().scale);
    }

    // Members are built in declaration order: the folder first, since the paths below use it, and
    // the exporter last, since it takes the window, the badge and services bound to the store.
    testsupport::TempDir dir;
    // Redirects the temporary path into the test's folder for the fixture's lifetime.
    const testsupport::TempPathOverride temporary{dir.file("tmp")};
    app::Preferences preferences{dir.file("config/VexlinCapture.conf")};
    // Makes the save location read these preferences.
    app::SaveLocation::ScopedServices location{{&preferences, {}}};
    ScriptedPanels panels;
    // Installs the scripted panels until the fixture is destroyed.
    app::ScopedFilePanels usePanels{panels};
    EditStore store{dir.file("Edits")};
    // Time moves only when a test advances the scheduler, so the badge stays until then.
    testsupport::ManualScheduler scheduler;
    ConfirmationBadgeModel badge{scheduler};
    annotation::CustomColors colours{nullptr};
    FakeWindow window;

    std::vector<QImage> copied;
    double copiedScale = 0;
    std::vector<app::Capture> pinned;
    std::vector<QString> sharedFiles;
    QWidget* shareAnchor = nullptr;
    int refreshed = 0;

    EditorExport exporter{window, badge, services()};
};

// ---- the save decision -------------------------------------------------------

TEST(SaveDecisionTest, ChoosesBetweenNothingOverwriteAndANewFile) {
    EditorState marked;
    marked.annotations.push_back(redBlock());
    // Keys of 64 characters, one for the file's recorded bytes and one for bytes some other
    // program wrote.
    const QString key = QString(64, QLatin1Char('a'));
    const QString otherKey = QString(64, QLatin1Char('b'));
    const auto fileAt = [&](const QString& path) {
        return EditorFile{path, key, marked, std::nullopt};
    };
    using Action = SaveDecision::Action;
    using app::ImageFormat;
    struct Case {
        const char* what;
        std::optional<EditorFile> file;
        EditorState state;
        FileOnDisk disk;
        SaveDecision expected;
    };
    // The file's saved state is marked: an unchanged document with the same bytes needs nothing,
    // other or unreadable bytes are written over in the file's own format, and a missing file, an
    // unknown extension or a document never saved gets a new file in the preferred format.
    const Case cases[] = {
        {"never saved", std::nullopt, marked, {}, {Action::newFile, ImageFormat::jpeg}},
        {"unchanged, same bytes",
         fileAt("/a/shot.png"),
         marked,
         {true, key},
         {Action::nothing, ImageFormat::jpeg}},
        {"unchanged, replaced by another program",
         fileAt("/a/shot.png"),
         marked,
         {true, otherKey},
         {Action::overwrite, ImageFormat::png}},
        {"unchanged, unreadable",
         fileAt("/a/shot.png"),
         marked,
         {true, std::nullopt},
         {Action::overwrite, ImageFormat::png}},
        {"unchanged, deleted",
         fileAt("/a/shot.png"),
         marked,
         {false, std::nullopt},
         {Action::newFile, ImageFormat::jpeg}},
        {"changed PNG",
         fileAt("/a/shot.png"),
         EditorState{},
         {true, key},
         {Action::overwrite, ImageFormat::png}},
        {"changed, upper-case JPEG",
         fileAt("/a/shot.JPEG"),
         EditorState{},
         {true, key},
         {Action::overwrite, ImageFormat::jpeg}},
        {"changed, deleted JPG",
         fileAt("/a/shot.jpg"),
         EditorState{},
         {false, std::nullopt},
         {Action::newFile, ImageFormat::jpeg}},
        {"changed HEIC",
         fileAt("/a/shot.heic"),
         EditorState{},
         {true, key},
         {Action::newFile, ImageFormat::jpeg}},
        {"unchanged HEIC, same bytes",
         fileAt("/a/shot.heic"),
         marked,
         {true, key},
         {Action::nothing, ImageFormat::jpeg}},
        {"changed, no extension",
         fileAt("/a/shot"),
         EditorState{},
         {true, key},
         {Action::newFile, ImageFormat::jpeg}},
    };
    for (const Case& c : cases) {
        // JPEG is passed as the preferred format, so a PNG in the result can only come from the
        // file's extension.
        EXPECT_EQ(c.expected, decideSave(c.file, c.state, c.disk, ImageFormat::jpeg)) << c.what;
    }
}

TEST(SaveDecisionTest, ProbingReadsTheBytesOnlyWhenAsked) {
    testsupport::TempDir dir;
    writeAll(dir.file("a.png"), "bytes");
    // Asked for the key, the probe reads the file and keys its bytes; not asked, it only reports
    // that the file exists.
    const FileOnDisk keyed = probeFile(dir.file("a.png"), true);
    EXPECT_TRUE(keyed.exists);
    EXPECT_EQ(app::contentKey("bytes"), keyed.key);
    EXPECT_FALSE(probeFile(dir.file("a.png"), false).key);
    EXPECT_FALSE(probeFile(dir.file("b.png"), true).exists);
}

// ---- save --------------------------------------------------------------------

TEST_F(ExportTest, ANeverSavedCaptureBecomesANewFileInTheSaveFolder) {
    open(makeCapture(picture()));
    mark();
    preferences.setImageFormat(app::ImageFormat::jpeg);
    // A file of another program already holds the capture's name, so the save must pick the next
    // free name and leave that file alone.
    writeAll(inSaveFolder(captureName + ".jpg"), "someone else's");

    exporter.save();

    const QString path = inSaveFolder(captureName + " (2).jpg");
    ASSERT_TRUE(window.editorFile);
    EXPECT_EQ(path, window.editorFile->path);
    const QByteArray written = readAll(path);
    EXPECT_TRUE(isJpeg(written));
    EXPECT_EQ("someone else's", readAll(inSaveFolder(captureName + ".jpg")));
    EXPECT_EQ(app::contentKey(written), window.editorFile->key);
    EXPECT_EQ(document().state(), window.editorFile->savedState);
    // A file made from a marked document keeps no original of its own; the unedited picture lives
    // in the record.
    EXPECT_FALSE(window.editorFile->originalData);
    // The marks are in the file.
    const QImage image = QImage::fromData(written);
    // Pixel (10, 10) falls in the red block and (40, 30) in the blue picture, which has little
    // red.
    EXPECT_GT(image.pixelColor(10, 10).red(), 200);
    EXPECT_LT(image.pixelColor(40, 30).red(), 80);
    EXPECT_TRUE(exported());
    EXPECT_EQ(1, refreshed);
    ASSERT_TRUE(badge.confirmation());
    EXPECT_EQ(EditorExport::savedText(), badge.confirmation()->text);
    EXPECT_GE(window.textEditingFinished, 1);
    EXPECT_TRUE(panels.alerts.empty());
    // Editable later: the record keeps the unedited picture and the marks.
    const std::optional<EditStore::Edit> edit = store.load(window.editorFile->key);
    ASSERT_TRUE(edit);
    EXPECT_EQ(document().state(), edit->state);
    // The record holds the capture's own pixels, blue at a point the block covers in the file.
    EXPECT_EQ(QColor(30, 120, 200), edit->capture.image.pixelColor(10, 10));
}

TEST_F(ExportTest, SavingTwiceWithoutAChangeWritesOnceAndSaysSavedTwice) {
    open(makeCapture(picture()));
    mark();
    exporter.save();
    const QString path = window.editorFile->path;
    const QByteArray first = readAll(path);
    // A write would change the file's inode (it is replaced atomically).
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);
    // Lets the first badge expire, so the one checked after the second save can only come from
    // that save.
    scheduler.advance(ConfirmationBadgeModel::visibleFor);
    ASSERT_FALSE(badge.confirmation());

    exporter.save();

    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(first, readAll(path));
    EXPECT_EQ(QStringList({QFileInfo(path).fileName()}), filesIn(saveFolder()));
    ASSERT_TRUE(badge.confirmation());
    EXPECT_EQ(EditorExport::savedText(), badge.confirmation()->text);
    // Nothing written, so the recent list is not refreshed a second time.
    EXPECT_EQ(1, refreshed);
}

TEST_F(ExportTest, AnUnchangedDocumentIsWrittenAgainOverAFileAnotherProgramReplaced) {
    open(makeCapture(picture()));
    mark();
    exporter.save();
    const QString path = window.editorFile->path;
    const QByteArray ours = readAll(path);
    // The saved state still matches the document, but the bytes no longer match the key, so the
    // decision is to write over them.
    writeAll(path, "another program's picture");

    exporter.save();

    EXPECT_EQ(ours, readAll(path));
    EXPECT_EQ(path, window.editorFile->path);
    EXPECT_EQ(app::contentKey(ours), window.editorFile->key);
    EXPECT_EQ(1, filesIn(saveFolder()).size());
    EXPECT_TRUE(panels.alerts.empty());
}

TEST_F(ExportTest, AFileDeletedBetweenTwoSavesIsWrittenAnewInTheSaveFolder) {
    open(makeCapture(picture()));
    mark();
    exporter.save();
    const QString first = window.editorFile->path;
    // A deleted file is written again as a new file in the save folder; the name it had is free
    // again, so it comes back at the same path.
    QFile::remove(first);

    exporter.save();

    EXPECT_EQ(first, window.editorFile->path); // the name is free again
    EXPECT_EQ(rendering(), readAll(first));
}

TEST_F(ExportTest, AnEditedFileIsWrittenOverInItsOwnFormatAndKeepsItsRecord) {
    // A screenshot saved into the save folder when it was taken.
    const QString path = inSaveFolder(captureName + ".png");
    // Encoded at scale 2, as a capture saved when taken would be.
    const QByteArray unedited = *app::encodeImage(picture(), app::ImageFormat::png, 2);
    openFile(path, unedited);
    mark();

    exporter.save();

    EXPECT_EQ(path, window.editorFile->path);
    EXPECT_EQ(rendering(), readAll(path));
    EXPECT_EQ(QStringList({QFileInfo(path).fileName()}), filesIn(saveFolder()));
    const QString key = app::contentKey(readAll(path));
    EXPECT_EQ(key, window.editorFile->key);
    // Reopening the file finds the marks over the unedited picture.
    EXPECT_EQ(unedited, readAll(store.recordFolder(key) + "/original"));
    ASSERT_TRUE(store.load(key));
    EXPECT_EQ(document().state(), store.load(key)->state);

    // A further change moves the record to the new bytes' key.
    document().addAnnotation(redBlock());
    // The written bytes change, so the record moves from the old key to the new one instead of
    // leaving a copy behind.
    exporter.save();
    const QString newKey = window.editorFile->key;
    EXPECT_NE(key, newKey);
    EXPECT_FALSE(QFileInfo::exists(store.recordFolder(key)));
    EXPECT_EQ(unedited, readAll(store.recordFolder(newKey) + "/original"));
}

TEST_F(ExportTest, EachExtensionDecidesBetweenWritingOverAndANewFile) {
    struct Case {
        const char* name;
        bool overwritten;
        bool jpeg;
    };
    // Extensions are matched without regard to case: JPEG ones are written over as JPEG and PNG as
    // PNG, while HEIC and TIFF leave the file alone and get a new PNG in the save folder.
    const Case cases[] = {
        {"photo.jpeg", true, true},   {"photo.JPG", true, true},    {"photo.Png", true, false},
        {"photo.heic", false, false}, {"photo.tiff", false, false},
    };
    QDir().mkpath(dir.file("elsewhere"));
    for (const Case& c : cases) {
        const QString path = dir.file(QStringLiteral("elsewhere/") + c.name);
        openFile(path, "the opened file's bytes");
        mark();
        exporter.save();
        ASSERT_TRUE(window.editorFile) << c.name;
        if (c.overwritten) {
            EXPECT_EQ(path, window.editorFile->path) << c.name;
            EXPECT_EQ(c.jpeg, isJpeg(readAll(path))) << c.name;
            EXPECT_EQ(!c.jpeg, isPng(readAll(path))) << c.name;
        } else {
            EXPECT_EQ("the opened file's bytes", readAll(path)) << c.name;
            EXPECT_EQ(saveFolder(), QFileInfo(window.editorFile->path).absolutePath()) << c.name;
            EXPECT_TRUE(isPng(readAll(window.editorFile->path))) << c.name;
            // Removing the new file gives each case an empty save folder, so the next one gets the
            // same name and not a numbered one.
            QFile::remove(window.editorFile->path);
        }
        EXPECT_TRUE(exported()) << c.name;
    }
    EXPECT_TRUE(panels.alerts.empty());
}

TEST_F(ExportTest, AnUneditedSaveKeepsNoRecordAndIsItsOwnOriginal) {
    open(makeCapture(picture()));
    // Without marks there is nothing for a record to keep.
    exporter.save();
    ASSERT_TRUE(window.editorFile);
    const QByteArray written = readAll(window.editorFile->path);
    // The written bytes are the unedited picture, so they are kept as the file's original.
    EXPECT_EQ(written, window.editorFile->originalData);
    EXPECT_FALSE(QFileInfo::exists(store.recordFolder(window.editorFile->key)));
}

TEST_F(ExportTest, WithoutAFolderAndTheChooserClosedNothingHappens) {
    // Without a saved folder, the folder chooser is asked, and its nullopt answer ends the save
    // with no alert.
    preferences.setSaveFolderBookmark(std::nullopt);
    open(makeCapture(picture()));
    mark();
    EXPECT_FALSE(exporter.writeImage());
    EXPECT_TRUE(panels.alerts.empty());
    EXPECT_FALSE(window.editorFile);
    EXPECT_FALSE(exported());
    EXPECT_EQ(0, refreshed);
}

// A tall picture framed by a background widened to 16:9 asks for more pixels
// than the editor makes: Copy and Save say so and change nothing; a drag
// carries nothing, silently.
TEST_F(ExportTest, APictureTooLargeToMakeIsSaidAndChangesNothing) {
    struct Alerts : app::AlertPresenter {
        std::vector<app::Alert> shown;
        // The presenter records the alert and answers its first button.
        int run(const app::Alert& alert) override {
            shown.push_back(alert);
            return 0;
        }
    } alerts;
    const app::ScopedAlertPresenter answering{alerts};
    // 10 × 8500 pixels at scale 1, to be framed below.
    EditorDocument& doc = open(makeCapture(picture(10, 8500), 1));
    EditorState framed = doc.state();
    framed.background.isEnabled = true;
    framed.background.padding = 140;
    framed.background.aspect = annotation::BackgroundAspect::sixteenNine;
    doc.setState(framed);

    exporter.copy();
    exporter.save();
    // One alert each for Copy and Save, both the too-large warning.
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[0].message, annotation::describe(annotation::RenderFailure::tooLarge));
    EXPECT_TRUE(alerts.shown[0].warning);
    EXPECT_TRUE(copied.empty());
    EXPECT_TRUE(filesIn(saveFolder()).isEmpty());
    EXPECT_FALSE(window.editorFile);
    EXPECT_FALSE(exported());
    EXPECT_FALSE(badge.confirmation());

    // The drag fails as well, but adds no third alert.
    EXPECT_FALSE(exporter.dragData()->hasUrls());
    EXPECT_EQ(alerts.shown.size(), 2u);
}

TEST_F(ExportTest, AnEmptyEditorHasNothingToExport) {
    EXPECT_FALSE(exporter.writeImage());
    exporter.save();
    exporter.copy();
    exporter.saveAs();
    exporter.pin();
    exporter.share(nullptr);
    // A drag from an empty editor carries no formats at all.
    EXPECT_TRUE(exporter.dragData()->formats().isEmpty());
    EXPECT_FALSE(badge.confirmation());
    EXPECT_TRUE(copied.empty() && pinned.empty() && sharedFiles.empty());
    // Save As with nothing shown does not even show the panel.
    EXPECT_EQ(0, panels.saveRequests);
}

// ---- bad input -----------------------------------------------------------------

// Whatever went wrong: an alert, the old file as it was, nothing marked
// exported and the editor's file unchanged.
class FailedSaveTest : public ExportTest {
protected:
    // Records the editor's file first, so it can check that the failed save did not replace it.
    void expectFailedSave(const QString& path, const QByteArray& old, app::FileError::Code code) {
        const std::optional<EditorFile> before = window.editorFile;
        EXPECT_FALSE(exporter.writeImage());
        ASSERT_EQ(1u, panels.alerts.size());
        EXPECT_EQ(code, panels.alerts[0].code()) << panels.alerts[0].description().toStdString();
        // An empty path means no file existed to keep unchanged.
        if (!path.isEmpty()) {
            EXPECT_EQ(old, readAll(path));
        }
        EXPECT_FALSE(exported());
        EXPECT_EQ(before, window.editorFile);
        EXPECT_EQ(0, refreshed);
        EXPECT_FALSE(badge.confirmation());
    }
};

TEST_F(FailedSaveTest, AReadOnlyFileIsNotWrittenOver) {
    const QString path = dir.file("kept.png");
    openFile(path, "old bytes");
    // Read-only for everyone, so the save refuses the file instead of writing over it, and makes
    // no new file in its place.
    ASSERT_EQ(0, ::chmod(QFile::encodeName(path).constData(), 0444));
    mark();
    expectFailedSave(path, "old bytes", app::FileError::Code::readOnlyFile);
    EXPECT_TRUE(filesIn(saveFolder()).isEmpty());
}

// A named pipe put in the place of the editor's file: Save neither waits for
// a writer to read the bytes the file holds, nor pours the picture into the
// pipe or replaces it, edited or not. It says why, and Save As still works.
TEST_F(FailedSaveTest, APipeInTheFilesPlaceIsNeitherWaitedForNorWrittenOver) {
    // Unchanged, deciding would read the pipe to compare its bytes with the key, which would
    // block; edited, writing over would replace the pipe. Both must end in a notAFile alert.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "unchanged");
        panels.alerts.clear();
        const QString path = dir.file(edited ? "edited.png" : "unchanged.png");
        openFile(path, "old bytes");
        if (edited) {
            mark();
        }
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_EQ(0, ::mkfifo(QFile::encodeName(path).constData(), 0600));

        EXPECT_FALSE(exporter.writeImage());

        ASSERT_EQ(1u, panels.alerts.size());
        EXPECT_EQ(app::FileError::Code::notAFile, panels.alerts[0].code());
        // The alert names the file it refused.
        EXPECT_TRUE(panels.alerts[0].description().contains(QFileInfo(path).fileName()));
        struct stat info {};
        ASSERT_EQ(0, ::lstat(QFile::encodeName(path).constData(), &info));
        // lstat is used so the entry itself, not what it points to, must still be the pipe.
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_EQ(path, window.editorFile->path);
        EXPECT_EQ(0, refreshed);
        EXPECT_FALSE(badge.confirmation());
        EXPECT_TRUE(filesIn(saveFolder()).isEmpty());
    }
}

TEST_F(FailedSaveTest, AFileOnAReadOnlyDiskStaysAsItWas) {
    // A tmpfs of 256 kB; without root the test is skipped rather than failed.
    auto mount = testsupport::ScratchMount::make(dir.file("disk"), 256);
    if (!mount) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const QString path = mount->path() + "/shot.png";
    openFile(path, "old bytes");
    // Made read-only after the file is written, so the save finds the file present and the disk
    // refusing.
    ASSERT_TRUE(mount->makeReadOnly());
    mark();
    expectFailedSave(path, "old bytes", app::FileError::Code::writeFailed);
    EXPECT_TRUE(panels.alerts[0].description().contains("read-only"));
}

TEST_F(FailedSaveTest, AFullDiskDuringAnOverwriteKeepsTheOldFile) {
    auto mount = testsupport::ScratchMount::make(dir.file("disk"), 64);
    if (!mount) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const QString path = mount->path() + "/shot.png";
    const QByteArray old = *app::encodeImage(picture(), app::ImageFormat::png, 2);
    // The shown picture is noise that does not compress, so its PNG cannot fit on the disk, while
    // the old bytes on disk are only the small PNG.
    openFile(path, old, noise(200)); // about 160 kB of PNG for a 64 kB disk
    mark();
    expectFailedSave(path, old, app::FileError::Code::writeFailed);
    EXPECT_TRUE(panels.alerts[0].description().contains("enough space"));
    // The failed write leaves no partial or temporary file next to the old one.
    EXPECT_EQ(QStringList({"shot.png"}), filesIn(mount->path()));
}

TEST_F(FailedSaveTest, ASaveFolderThatCannotBeMadeAgainIsSaid) {
    open(makeCapture(picture()));
    mark();
    // The folder was deleted, and a file now stands where its parent was.
    QDir(saveFolder()).removeRecursively();
    preferences.setSaveFolderBookmark(dir.file("blocked/Captures").toUtf8());
    writeAll(dir.file("blocked"), "a file");
    expectFailedSave(QString(), {}, app::FileError::Code::folderNotWritable);
}

TEST_F(ExportTest, ADeletedSaveFolderIsMadeAgainForTheNewFile) {
    const QString path = inSaveFolder(captureName + ".png");
    openFile(path, *app::encodeImage(picture(), app::ImageFormat::png, 2));
    mark();
    QDir(saveFolder()).removeRecursively();

    // The opened file was deleted with its folder, so the save makes a new file in the save
    // folder, recreating it; its old name is free, so the path is the same.
    EXPECT_TRUE(exporter.writeImage());

    EXPECT_EQ(path, window.editorFile->path);
    EXPECT_EQ(rendering(), readAll(path));
    EXPECT_TRUE(panels.alerts.empty());
    EXPECT_TRUE(exported());
}

// ---- the record of a saved file --------------------------------------------------

TEST_F(ExportTest, RecordingASavedFileFollowsThePreviousRecordOrLeavesIt) {
    struct Case {
        const char* what;
        bool replacing;
        bool keepEditable;
        bool previousOriginalAtHand;
        bool previousRecordKept;
        bool newRecord;
    };
    const Case cases[] = {
        {"save over the file", true, true, false, false, true},
        // The original at hand: the document did not come from that record.
        {"save over, original at hand", true, true, true, true, true},
        {"save as elsewhere", false, true, false, true, true},
        {"not kept editable", true, false, false, true, false},
    };
    const QByteArray unedited = *app::encodeImage(picture(), app::ImageFormat::png, 2);
    for (const Case& c : cases) {
        // Each case starts with annotations kept editable and a record under the key of the
        // previous file's bytes, whose original is the unedited picture.
        preferences.setKeepAnnotationsEditable(true);
        // The editor's file was saved with marks: its record holds the
        // unedited original.
        const QString previousPath = dir.file(QStringLiteral("previous.png"));
        open(makeCapture(picture()));
        mark();
        writeAll(previousPath, "previous bytes");
        store.save(EditStore::Save{document().capture(), unedited, document().state(),
                                   "previous bytes", previousPath, std::nullopt, captureDate});
        const QString previousKey = app::contentKey("previous bytes");
        // With the original at hand, the document carries its own unedited bytes and did not come
        // from the previous record.
        window.editorFile = EditorFile{
            previousPath, previousKey, document().state(),
            c.previousOriginalAtHand ? std::optional<QByteArray>(unedited) : std::nullopt};
        // A further mark makes the document differ from the file's saved state.
        document().addAnnotation(redBlock());
        preferences.setKeepAnnotationsEditable(c.keepEditable);

        const QString path = dir.file(QStringLiteral("written.png"));
        writeAll(path, "written bytes");
        exporter.recordSavedFile(path, "written bytes", document(), document().state(),
                                 c.replacing);

        const QString key = app::contentKey("written bytes");
        // Whatever the case, the editor's file becomes the written one, with no original at hand,
        // since the record now carries it.
        EXPECT_EQ((EditorFile{path, key, document().state(), std::nullopt}), window.editorFile)
            << c.what;
        // Only saving over the file with no original at hand moves the previous record to the new
        // key; saving elsewhere or with the original at hand keeps it, and not keeping edits
        // leaves it too and makes no new record.
        EXPECT_EQ(c.previousRecordKept, QFileInfo::exists(store.recordFolder(previousKey)))
            << c.what;
        const std::optional<EditStore::Edit> edit = store.load(key);
        EXPECT_EQ(c.newRecord, edit.has_value()) << c.what;
        if (edit) {
            EXPECT_EQ(document().state(), edit->state) << c.what;
            EXPECT_EQ(unedited, readAll(store.recordFolder(key) + "/original")) << c.what;
        }
        // Clears every record so each case starts from the same store.
        store.removeAll();
    }
}

// The file's pixels already show a mark; the record under its key holds
// another picture but cannot be read, so the editor opens the file as it is.
TEST_F(ExportTest, AFileOpenedPastAnUnreadableRecordKeepsItsOwnPixelsAsTheOriginal) {
    preferences.setKeepAnnotationsEditable(true);
    QImage shown = picture();
    shown.fill(Qt::yellow);
    const QByteArray fileBytes = *app::encodeImage(shown, app::ImageFormat::png, 2);
    const QByteArray otherOriginal = *app::encodeImage(picture(), app::ImageFormat::png, 2);
    const QString path = inSaveFolder(QStringLiteral("marked.png"));
    const QString key = app::contentKey(fileBytes);
    struct Case {
        const char* what;
        // The lambdas capture nothing, so each converts to this plain function pointer.
        QByteArray (*record)(QByteArray written);
    };
    // One record is truncated partway through; the other claims a version that this code does not
    // read.
    const Case cases[] = {
        {"damaged", [](QByteArray) { return QByteArray(R"({"version":1,"scale":2,)"); }},
        {"from a newer version",
         [](QByteArray written) { return written.replace(R"("version":1)", R"("version":2)"); }},
    };
    for (const Case& c : cases) {
        writeAll(path, fileBytes);
        EditorState marked;
        marked.annotations.push_back(redBlock());
        store.save(EditStore::Save{makeCapture(picture()), otherOriginal, marked, fileBytes, path,
                                   std::nullopt, captureDate});
        const QString record = store.recordFolder(key) + "/edit.json";
        // The record is rewritten after saving, so it lies under the key of the file's bytes.
        writeAll(record, c.record(readAll(record)));

        // The record cannot be read, so the file opens as a plain image whose original is its own
        // bytes.
        const std::optional<EditorContent> opened = EditorContent::fromFile(path, store);
        ASSERT_TRUE(opened && opened->file) << c.what;
        window.shown = std::make_unique<EditorDocument>(opened->capture, opened->state, &colours);
        window.editorFile = opened->file;
        mark();
        exporter.save();

        // Reopened, the file shows its first pixels under the new mark.
        const std::optional<EditorContent> reopened = EditorContent::fromFile(path, store);
        ASSERT_TRUE(reopened && reopened->file) << c.what;
        EXPECT_EQ(document().state(), reopened->state) << c.what;
        // The new record must take the file's own bytes as the original, not otherOriginal from
        // the unreadable record.
        EXPECT_TRUE(fileBytes == readAll(store.recordFolder(reopened->file->key) + "/original"))
            << c.what << ": the record keeps another picture as the original";
        store.removeAll();
    }
    EXPECT_TRUE(panels.alerts.empty());
}

// ---- save as -------------------------------------------------------------------

TEST_F(ExportTest, SaveAsMakesTheChosenFileTheEditorsFile) {
    const QString opened = inSaveFolder(captureName + ".png");
    const QByteArray unedited = *app::encodeImage(picture(), app::ImageFormat::png, 2);
    openFile(opened, unedited);
    mark();
    QDir().mkpath(dir.file("elsewhere"));
    // A JPEG name chosen for a document opened from a PNG.
    panels.saveAnswer = dir.file("elsewhere/chosen.jpg");

    exporter.saveAs();

    const QString chosen = *panels.saveAnswer;
    EXPECT_TRUE(isJpeg(readAll(chosen)));
    // The file the editor had before is left as it was.
    EXPECT_EQ(unedited, readAll(opened));
    ASSERT_TRUE(window.editorFile);
    EXPECT_EQ(chosen, window.editorFile->path);
    EXPECT_EQ(app::contentKey(readAll(chosen)), window.editorFile->key);
    EXPECT_TRUE(store.load(window.editorFile->key));
    EXPECT_TRUE(exported());
    EXPECT_EQ(EditorExport::savedText(), badge.confirmation()->text);
    EXPECT_EQ(1, refreshed);

    // A further change and Save: the chosen file is written over, not the
    // one the editor had before.
    document().addAnnotation(redBlock());
    exporter.save();
    EXPECT_EQ(chosen, window.editorFile->path);
    // The later save follows the chosen file's format, JPEG.
    EXPECT_EQ(rendering(app::ImageFormat::jpeg), readAll(chosen));
    EXPECT_EQ(unedited, readAll(opened));
}

TEST_F(ExportTest, ACancelledSaveAsChangesNothing) {
    open(makeCapture(picture()));
    mark();
    exporter.saveAs();
    // The panel was shown once; its nullopt answer leaves the file, the exported state and the
    // badge as they were.
    EXPECT_EQ(1, panels.saveRequests);
    EXPECT_FALSE(window.editorFile);
    EXPECT_FALSE(exported());
    EXPECT_FALSE(badge.confirmation());
}

TEST_F(ExportTest, SaveAsForAnotherDocumentLeavesTheNewOneAlone) {
    open(makeCapture(picture()));
    mark();
    // The panel is answered after the window was given other content.
    std::optional<app::FilePanels::SaveDone> pending;
    class LatePanels : public ScriptedPanels {
    public:
        std::optional<SaveDone>* pending;
        // Keeps the completion without calling it, so the test can answer after the document
        // changed.
        void runSavePanel(const SaveRequest&, QWidget*, SaveDone done) override {
            *pending = std::move(done);
        }
    } late;
    late.pending = &pending;
    const app::ScopedFilePanels useLate(late);
    exporter.saveAs();
    ASSERT_TRUE(pending);
    // Replaces the document the panel was asked for.
    open(makeCapture(picture()));
    (*pending)(dir.file("chosen.png"));
    // The late answer is for a document no longer shown, so the new document gets neither a file
    // nor a badge.
    EXPECT_FALSE(window.editorFile);
    EXPECT_FALSE(badge.confirmation());
}

// ---- copy, pin, share, drag ------------------------------------------------------

TEST_F(ExportTest, CopyPutsTheRenderingOnTheClipboardAndMayCloseTheWindow) {
    open(makeCapture(picture()));
    mark();
    exporter.copy();
    ASSERT_EQ(1u, copied.size());
    // The rendered pixels go to the clipboard, 60 × 40, with the capture's scale of 2 passed
    // beside them.
    EXPECT_EQ(QSize(60, 40), copied[0].size());
    EXPECT_GT(copied[0].pixelColor(10, 10).red(), 200);
    EXPECT_EQ(2, copiedScale);
    EXPECT_TRUE(exported());
    EXPECT_EQ(EditorExport::copiedText(), badge.confirmation()->text);
    EXPECT_EQ(0, window.closed);
    // Copying makes no file for the editor.
    EXPECT_FALSE(window.editorFile);

    // With this preference, each Copy or Save that succeeds asks the window to close once.
    preferences.setCloseEditorAfterExport(true);
    exporter.copy();
    EXPECT_EQ(1, window.closed);
    exporter.save();
    EXPECT_EQ(2, window.closed);
}

TEST_F(ExportTest, PinAndShareLeaveTheDocumentUnexported) {
    // Scale 0.5 and a file path, both of which the pinned copy must not carry over.
    app::Capture capture = makeCapture(picture(), 0.5);
    capture.filePath = dir.file("shot.png");
    open(capture);
    mark();
    QWidget anchor;

    exporter.pin();
    exporter.share(&anchor);

    ASSERT_EQ(1u, pinned.size());
    // The pin gets a new id and scale 1, keeps the capture's date and has no file.
    EXPECT_NE(capture.id, pinned[0].id);
    EXPECT_EQ(1.0, pinned[0].scale);
    EXPECT_EQ(captureDate, pinned[0].date);
    EXPECT_FALSE(pinned[0].filePath);
    EXPECT_EQ(QSize(60, 40), pinned[0].image.size());
    ASSERT_EQ(1u, sharedFiles.size());
    EXPECT_EQ(&anchor, shareAnchor);
    EXPECT_EQ(captureName + ".png", QFileInfo(sharedFiles[0]).fileName());
    // Sharing writes a file named after the capture into a Drag- folder under the temporary path.
    EXPECT_TRUE(QFileInfo(sharedFiles[0]).absolutePath().startsWith(dir.file("tmp/Drag-")));
    EXPECT_FALSE(exported());
    EXPECT_FALSE(badge.confirmation());
}

TEST_F(ExportTest, ADragCarriesANewDragFileAndItsBytes) {
    open(makeCapture(picture()));
    mark();
    const std::unique_ptr<QMimeData> first = exporter.dragData();
    // Two drags of the same document are asked for to check each gets its own folder.
    const std::unique_ptr<QMimeData> second = exporter.dragData();

    ASSERT_EQ(1, first->urls().size());
    const QString file = first->urls()[0].toLocalFile();
    EXPECT_EQ(captureName + ".png", QFileInfo(file).fileName());
    EXPECT_TRUE(QFileInfo(file).absolutePath().startsWith(dir.file("tmp/Drag-")));
    EXPECT_TRUE(first->hasFormat("text/uri-list"));
    // The drag offers the same PNG bytes inline as in the file it points to, equal to a fresh
    // rendering.
    EXPECT_EQ(readAll(file), first->data("image/png"));
    EXPECT_EQ(rendering(), first->data("image/png"));
    // Each drag has its own folder.
    EXPECT_NE(QFileInfo(file).absolutePath(),
              QFileInfo(second->urls()[0].toLocalFile()).absolutePath());
    EXPECT_FALSE(exported());

    // Nowhere to write the file: the drag carries nothing.
    const testsupport::TempPathOverride nowhere(dir.file("missing"));
    // With the temporary path pointing at a folder that does not exist, the drag carries nothing
    // and the folder is not made.
    EXPECT_TRUE(exporter.dragData()->formats().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing")));
}

} // namespace
