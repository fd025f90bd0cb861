// Content for the editor from captures and files, and where it opens.
#include "EditorWindowFixture.h"

#include "annotation/Renderer.h"
#include "app/AppPresence.h"
#include "app/ContentKey.h"
#include "app/ImageFileRead.h"

#include <QDir>
#include <QFile>

#include <limits>

#include <sys/stat.h>

namespace {

using namespace editortest;

// The expectations pin the rules: the frame is never smaller than 860 wide, nor smaller than 617
// high with the strip or 520 without (the empty cases), and never taller than 0.85 of the visible
// height (0.85 × 875 = 743.75). A picture that fits is shown at its own size plus the window's
// chrome: 1200 wide on the desktop becomes 1256. A zero height must not divide by zero; it falls
// to the minimum frame.
TEST(EditorInitialFrame, FitsThePictureWithoutEverEnlargingIt) {
    const QRectF laptop(0, 0, 1440, 875);
    const QRectF desktop(100, 30, 1920, 1050);
    const struct {
        const char* name;
        QSizeF content;
        QRectF visible;
        bool strip;
        QSizeF size;
    } cases[] = {
        {"empty, strip", {}, laptop, true, {860, 617}},
        {"empty, no strip", {}, laptop, false, {860, 520}},
        // 4000 × 3000 pixels at scale 2: k = 490.75 / 1500.
        {"large capture", {2000, 1500}, laptop, true, {860, 743.75}},
        {"large capture, no strip", {2000, 1500}, laptop, false, {860, 743.75}},
        {"small capture", {300, 200}, laptop, true, {860, 617}},
        {"wide capture", {1200, 300}, desktop, true, {1256, 617}},
        {"tall capture",
         {500, 1400},
         desktop,
         false,
         {std::max(860.0, 500 * (0.85 * 1050 - 156) / 1400 + 56), 0.85 * 1050}},
        {"zero height", {500, 0}, laptop, true, {860, 617}},
    };
    // Each frame is also centred on the visible rectangle; the desktop's origin at (100, 30) shows
    // the centre follows the rectangle's offset and is not computed from the origin.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF frame = EditorWindowController::initialFrame(c.content, c.visible, c.strip);
        EXPECT_NEAR(frame.width(), c.size.width(), 1e-9);
        EXPECT_NEAR(frame.height(), c.size.height(), 1e-9);
        EXPECT_NEAR(frame.center().x(), c.visible.center().x(), 1e-9);
        EXPECT_NEAR(frame.center().y(), c.visible.center().y(), 1e-9);
    }
}

TEST_F(EditorWindows, ContentGoesToTheFirstEmptyEditorElseToANewWindow) {
    // The presence count is shared by the whole process, so it is compared against its value
    // before the test and not against zero.
    const int windowsBefore = app::AppPresence::shared().openAppWindowCount();
    EditorWindowController* full =
        EditorWindowController::open(EditorContent::forCapture(captureOf(solid(10, 10))));
    // Opening without content makes an editor with no document; these two are the empty ones the
    // content below is meant for.
    EditorWindowController* firstEmpty = EditorWindowController::open(std::nullopt);
    EditorWindowController* secondEmpty = EditorWindowController::open(std::nullopt);
    ASSERT_EQ(editors().size(), 3u);
    EXPECT_EQ(calls.opened, 3);
    EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), windowsBefore + 3);
    EXPECT_TRUE(firstEmpty->window()->isVisible());

    // Content goes to the first empty editor in the order they were opened, so secondEmpty stays
    // empty and the full editor keeps its 10 × 10 picture.
    EditorWindowController::openContent(EditorContent::forCapture(captureOf(solid(20, 20))));
    ASSERT_NE(firstEmpty->model().document(), nullptr);
    EXPECT_EQ(firstEmpty->model().document()->capture().image.width(), 20);
    EXPECT_EQ(secondEmpty->model().document(), nullptr);
    EXPECT_EQ(full->model().document()->capture().image.width(), 10);

    // A file opens the same way.
    EditorWindowController::open(writeFile(QStringLiteral("shot.png"), pngAt(72, solid(30, 30))));
    // A file is read in the background; until the loads finish, no editor has its document, so
    // every check of file content follows finishLoads.
    finishLoads();
    ASSERT_NE(secondEmpty->model().document(), nullptr);
    EXPECT_EQ(secondEmpty->model().document()->capture().image.width(), 30);
    // The file filled the remaining empty editor instead of opening a window.
    EXPECT_EQ(editors().size(), 3u);

    // Every editor shows something now: the next capture gets a window.
    EditorWindowController::openContent(EditorContent::forCapture(captureOf(solid(40, 40))));
    // With no empty editor left, openContent opens a fourth window, appended last in editors().
    ASSERT_EQ(editors().size(), 4u);
    EXPECT_EQ(editors().back()->model().document()->capture().image.width(), 40);
    EXPECT_EQ(calls.opened, 4);
    EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), windowsBefore + 4);

    // Closing every window must bring the presence count back to its starting value and report
    // each of the four closes.
    closeAll();
    EXPECT_TRUE(editors().empty());
    EXPECT_EQ(calls.closed, 4);
    EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), windowsBefore);
}

TEST_F(EditorWindows, ACaptureSavedBeforeComesWithItsFile) {
    // The file's bytes are kept so its content key and originalData can be compared with exactly
    // what lies on disk.
    const QByteArray bytes = pngAt(144, solid(8, 6));
    app::Capture saved = captureOf(solid(8, 6), 2);
    saved.filePath = writeFile(QStringLiteral("saved.png"), bytes);
    const EditorContent content = EditorContent::forCapture(saved);
    ASSERT_TRUE(content.file);
    EXPECT_EQ(content.file->path, *saved.filePath);
    EXPECT_EQ(content.file->key, app::contentKey(bytes));
    EXPECT_EQ(content.file->savedState, annotation::EditorState{});
    EXPECT_EQ(content.file->originalData, bytes);
    // A capture that was only saved, never annotated, starts with an empty state both in the
    // document and as the file's saved state.
    EXPECT_EQ(content.state, annotation::EditorState{});

    // A file that went away: the capture opens as if never saved.
    app::Capture gone = saved;
    // gone.png is never written, so the capture's path points at nothing and no EditorFile is made
    // for it.
    gone.filePath = dir.file(QStringLiteral("gone.png"));
    EXPECT_FALSE(EditorContent::forCapture(gone).file);
}

TEST_F(EditorWindows, AFileOpensWithTheEditsStoredForItsBytes) {
    const QImage original = solid(60, 40, Qt::red);
    annotation::EditorState state;
    state.annotations.push_back(rectangleMark());
    state.background.isEnabled = true;
    const QByteArray flattened = pngAt(144, solid(60, 40, Qt::green));
    const QString path = writeFile(QStringLiteral("edited.png"), flattened);
    // The record keeps a red original while the file holds a green flattening; opening in red
    // below proves the editor rebuilt the document from the record found under the key of the
    // file's bytes.
    store.save({captureOf(original, 2), encode(original, "PNG"), state, flattened, path,
                std::nullopt, QDateTime::currentDateTime()});

    EditorWindowController::open(path);
    finishLoads();
    ASSERT_EQ(editors().size(), 1u);
    EditorWindowController* editor = editors().front();
    const EditorDocument* document = editor->model().document();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->state(), state);
    EXPECT_EQ(document->capture().image.pixelColor(30, 20), QColor(Qt::red));
    EXPECT_EQ(document->capture().scale, 2);
    EXPECT_EQ(document->capture().filePath, path);
    ASSERT_TRUE(editor->model().file());
    // The file's key is that of the flattened bytes on disk, not of the original kept in the
    // record.
    EXPECT_EQ(*editor->model().file(),
              (EditorFile{path, app::contentKey(flattened), state, std::nullopt}));
    // The stored marks are where it starts: nothing to lose yet.
    EXPECT_FALSE(editor->hasUnsavedChanges());
    EXPECT_FALSE(editor->window()->isWindowModified());
    EXPECT_TRUE(editor->window()->close());
    flush();
    EXPECT_TRUE(editors().empty());

    // Changed by another program since: a plain image with its own pixels.
    const QByteArray changed = pngAt(72, solid(60, 40, Qt::green));
    // New bytes mean a new content key, so the record saved above is no longer found and the file
    // opens with no marks and its own green pixels.
    testsupport::writeAll(path, changed);
    EditorWindowController::open(path);
    finishLoads();
    ASSERT_EQ(editors().size(), 1u);
    document = editors().front()->model().document();
    EXPECT_EQ(document->state(), annotation::EditorState{});
    EXPECT_EQ(document->capture().image.pixelColor(30, 20), QColor(Qt::green));
    EXPECT_EQ(editors().front()->model().file()->originalData, changed);
}

TEST_F(EditorWindows, AnOpenedFilesScaleComesFromItsResolution) {
    QByteArray withoutPhys = pngAt(144);
    // indexOf finds the chunk's type; its 4-byte length comes just before it, hence the check that
    // it lies past the PNG signature.
    const qsizetype phys = withoutPhys.indexOf("pHYs");
    ASSERT_GT(phys, 8);
    // Removes the whole chunk: length, type, 9 bytes of data and CRC, 21 bytes from the length
    // onward.
    withoutPhys.remove(phys - 4, 4 + 4 + 9 + 4);
    const struct {
        const char* name;
        QByteArray bytes;
        double scale;
    } cases[] = {
        {"144 dpi", pngAt(144), 2},
        {"100 dpi rounds down", pngAt(100), 1},
        {"108 dpi is half way, away from zero", pngAt(108.01), 2},
        {"216 dpi", pngAt(216), 3},
        {"no resolution", withoutPhys, 1},
        // A damaged or absurd header must not blow the picture up to
        // nothing: the scale stays within 1…8.
        {"10,000 dpi", pngAt(10000), 8},
        {"largest pHYs", pngAt(std::numeric_limits<int>::max() * 0.0254), 8},
        {"1 dpi", pngAt(1), 1},
    };
    // The scale is the resolution over 72, rounded and kept within 1…8: 144 gives 2, 100 gives
    // 1.39 and so 1, 108.01 just passes 1.5 and gives 2, 216 gives 3, 10,000 would be 138.9 and
    // stops at 8, and 1 dpi stays at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(QStringLiteral("dpi.png"), c.bytes);
        const std::optional<EditorContent> content = EditorContent::fromFile(path, store);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->capture.scale, c.scale);
    }
    // The window opened for 10,000 dpi lays the picture out in points.
    EditorWindowController::open(
        writeFile(QStringLiteral("dense.png"), pngAt(10000, solid(80, 40))));
    finishLoads();
    ASSERT_EQ(editors().size(), 1u);
    // 80 × 40 pixels at scale 8 lay out as 10 × 5 points.
    EXPECT_EQ(editors().front()->model().document()->imageSize(), (annotation::Size{10, 5}));
}

// An image of more pixels than the renderer draws, in a small file.
QByteArray pastThePixelCap() {
    // A one-bit picture of 144,000,000 pixels in a single colour compresses to a small PNG, so
    // only the pixel count can refuse it, not the file's size.
    QImage huge(12000, 12000, QImage::Format_Mono);
    EXPECT_GT(qint64(huge.width()) * huge.height(), annotation::kMaxRenderPixels);
    huge.fill(0);
    return encode(huge, "PNG");
}

TEST_F(EditorWindows, WhatCannotBeOpenedBeepsAndChangesNothing) {
    const QByteArray png = pngAt(72, [] {
        QImage noise(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) * 4));
            }
        }
        return noise;
    }());
    // A folder named like an image must be refused as a folder, not read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    // Neither of these ever ends: each must be refused without being read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(QStringLiteral("fifo.png"))).constData(), 0600),
              0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.file(QStringLiteral("zero.png"))));
    {
        // Sparse: larger than any image the editor takes, yet no disk used.
        QFile sparse(dir.file(QStringLiteral("giant.png")));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        sparse.write(png.left(64));
        // The first 64 bytes of a real PNG give the file a believable header, so only its size,
        // one byte past the limit, can make the editor refuse it.
        ASSERT_TRUE(sparse.resize(app::kMaxImageFileBytes + 1));
    }
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"truncated PNG", writeFile(QStringLiteral("cut.png"), png.left(png.size() * 2 / 3))},
        {"text named .png", writeFile(QStringLiteral("notes.png"), "just some words\n")},
        {"HEIC", writeFile(QStringLiteral("photo.heic"), QByteArray("\0\0\0\x18"
                                                                    "ftypheic\0\0\0\0mif1heic",
                                                                    24) +
                                                             QByteArray(200, '\x5a'))},
        {"past the pixel cap", writeFile(QStringLiteral("huge.png"), pastThePixelCap())},
        {"empty file", writeFile(QStringLiteral("empty.png"), {})},
        {"missing file", dir.file(QStringLiteral("missing.png"))},
        {"a folder", dir.file(QStringLiteral("folder.png"))},
        {"a FIFO nobody writes to", dir.file(QStringLiteral("fifo.png"))},
        {"a device that never ends", dir.file(QStringLiteral("zero.png"))},
        {"a file larger than any image the editor takes", dir.file(QStringLiteral("giant.png"))},
    };

    EditorWindowController* shown =
        EditorWindowController::open(EditorContent::forCapture(captureOf(solid(10, 10))));
    EditorWindowController* empty = EditorWindowController::open(std::nullopt);
    const EditorDocument* document = shown->model().document();
    // Every case is tried twice: opened as a new window and loaded into the editor that already
    // shows a picture.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(EditorContent::fromFile(c.path, store));

        int beeps = calls.beeps;
        EditorWindowController::open(c.path);
        finishLoads();
        // Exactly one beep for each failure; no window is added and the empty editor stays empty.
        EXPECT_EQ(calls.beeps, beeps + 1);
        EXPECT_EQ(editors().size(), 2u);
        EXPECT_EQ(empty->model().document(), nullptr);

        beeps = calls.beeps;
        shown->loadFile(c.path);
        finishLoads();
        EXPECT_EQ(calls.beeps, beeps + 1);
        // A failed load into a shown editor keeps its document and leaves it without a file.
        EXPECT_EQ(shown->model().document(), document);
        EXPECT_FALSE(shown->model().file());
    }
}

TEST_F(EditorWindows, TheOpenPanelsChoiceOpensInTheEmptyEditor) {
    EditorWindowController* empty = EditorWindowController::open(std::nullopt);

    // panels.image is not set yet, so the chooser answers nothing, as if cancelled.
    EditorWindowController::chooseImageToAnnotate(); // cancelled
    finishLoads();
    EXPECT_EQ(empty->model().document(), nullptr);

    panels.image = writeFile(QStringLiteral("chosen.png"), pngAt(144, solid(24, 12)));
    EditorWindowController::chooseImageToAnnotate();
    finishLoads();
    ASSERT_NE(empty->model().document(), nullptr);
    // The chosen 24 × 12 pixels at 144 dpi, scale 2, become 12 × 6 points in the editor already
    // open, not in a new window.
    EXPECT_EQ(empty->model().document()->imageSize(), (annotation::Size{12, 6}));
    EXPECT_EQ(editors().size(), 1u);
}

TEST_F(EditorWindows, OpenLatestShowsAnOpenEditorElseTheNewestImageElseAnEmptyOne) {
    // With no editor and no newest image, openLatest opens an empty editor.
    EditorWindowController::openLatest();
    finishLoads();
    ASSERT_EQ(editors().size(), 1u);
    EXPECT_EQ(editors().front()->model().document(), nullptr);
    // With an editor open it is brought forward; nothing new opens.
    calls.newest = writeFile(QStringLiteral("newest.png"), pngAt(72, solid(16, 16)));
    EditorWindowController::openLatest();
    finishLoads();
    EXPECT_EQ(editors().size(), 1u);
    closeAll();

    EditorWindowController::openLatest();
    finishLoads();
    ASSERT_EQ(editors().size(), 1u);
    ASSERT_NE(editors().front()->model().document(), nullptr);
    // With no editor open, the newest image is loaded and becomes the editor's file.
    EXPECT_EQ(editors().front()->model().file()->path, *calls.newest);
    closeAll();

    // A newest file that does not open gives the empty editor, silently.
    calls.newest = writeFile(QStringLiteral("broken.png"), "no image");
    EditorWindowController::openLatest();
    finishLoads();
    ASSERT_EQ(editors().size(), 1u);
    EXPECT_EQ(editors().front()->model().document(), nullptr);
    // The unreadable newest file leaves an empty editor and, unlike opening a file by hand, no
    // beep.
    EXPECT_EQ(calls.beeps, 0);
}

} // namespace
