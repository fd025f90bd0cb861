// A Quick Access card's life on a clock the test moves: its timer, hover,
// confirmation and Save As, and what its actions leave on disk, on the
// clipboard and in alerts.
#include "QuickAccessFixture.h"

#include "app/ImageEncoding.h"
#include "app/SettingsFile.h"
#include "app/Workspace.h"
#include "delivery/QuickAccessCardView.h"
#include "delivery/QuickAccessCardWindow.h"

#include "support/ScratchMount.h"

#include <QClipboard>
#include <QDirIterator>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

using namespace quickaccesstest;
using delivery::QuickAccessCard;
using delivery::QuickAccessCardView;

namespace {

using CardTimer = QuickAccessTest;

TEST_F(CardTimer, RestingPointerHoldsTheCardAndLeavingStartsAFullInterval) {
    // The card is shown at time 0 on the test clock, and the pointer enters at 4, before the
    // default five seconds run out.
    QPointer<QuickAccessCard> card = show(capture());
    at(4);
    card->setPointerInside(true);
    // 13.999 is long past the default five seconds from showing, so only the resting pointer keeps
    // the card stacked here.
    at(13.999);
    EXPECT_TRUE(stacked(card));
    at(14);
    // Leaving starts a whole new interval counted from the leave, not what was left of the old
    // one: 14 + 5 puts the deadline at 19.
    card->setPointerInside(false);
    at(18.999);
    EXPECT_TRUE(stacked(card));
    at(19);
    // The boundary is exact: the card is still there a millisecond before 19 and is gone at 19
    // itself.
    EXPECT_FALSE(stacked(card));
}

TEST_F(CardTimer, UntouchedCardGoesAfterTheSetTime) {
    // A set time of 3 seconds replaces the default. The card goes at exactly 3, one millisecond
    // after the last check still finds it stacked.
    preferences.setQuickAccessCloseAfter(3);
    QPointer<QuickAccessCard> card = show(capture());
    at(2.999);
    EXPECT_TRUE(stacked(card));
    at(3);
    EXPECT_FALSE(stacked(card));
}

TEST_F(CardTimer, ALongerTimeInTheSettingsFileIsWaitedForInFull) {
    // Two minutes written into the file by hand, read at the next start.
    ASSERT_FALSE(app::settingsFile::writeValue(preferences.filePath(),
                                               QStringLiteral("quickAccessCloseAfter"), 120));
    // The value is written into the settings file directly rather than through a setter. A fresh
    // Preferences read from that file then sees 120, showing the value is kept whole on reading.
    app::Preferences restarted(preferences.filePath());
    ASSERT_EQ(restarted.quickAccessCloseAfter(), 120);
    // Only the preferences in the fixture's services are swapped. This second manager therefore
    // differs from the fixture's one only in the time it reads.
    delivery::QuickAccessManager::Services reading = services();
    reading.preferences = &restarted;
    delivery::QuickAccessManager cards(reading);
    cards.show(capture());
    QPointer<QuickAccessCard> card = cards.cards().front();
    at(119.999);
    // The QPointer turns null if the card is deleted. Checking it and the manager's list together
    // counts a card as gone in either case.
    EXPECT_TRUE(card && cards.cards().contains(card.data()));
    at(120);
    EXPECT_FALSE(card && cards.cards().contains(card.data()));
}

TEST_F(CardTimer, WithAutoCloseOffTheCardStaysWhateverThePointerDoes) {
    preferences.setQuickAccessAutoClose(false);
    QPointer<QuickAccessCard> card = show(capture());
    // With auto close off, neither the time passing nor the pointer's entering and leaving starts
    // a timer, so autoCloseRunning stays false at the end.
    at(30);
    card->setPointerInside(true);
    at(40);
    card->setPointerInside(false);
    at(1000);
    EXPECT_TRUE(stacked(card));
    EXPECT_FALSE(card->autoCloseRunning());
}

TEST_F(CardTimer, CancelledSaveAsGivesAFullIntervalAndHoverMeanwhileStartsNothing) {
    // holdSavePanel keeps the Save As panel open until answerHeldPanel is called, so the test can
    // act while it is up.
    panels.holdSavePanel = true;
    QPointer<QuickAccessCard> card = show(capture());
    at(3);
    card->actions().saveAs();
    ASSERT_EQ(1, panels.saveRequests);
    EXPECT_FALSE(card->autoCloseRunning());
    // In and out while the panel is open: no timer of its own.
    card->setPointerInside(true);
    card->setPointerInside(false);
    EXPECT_FALSE(card->autoCloseRunning());
    // At 20 the card has outlived both its first deadline and any interval a hover could have
    // started, so the open panel alone holds it.
    at(20);
    EXPECT_TRUE(stacked(card));
    // Answering nullopt cancels the panel at 20, and only then does a full interval begin: 20 + 5
    // = 25.
    panels.answerHeldPanel(std::nullopt);
    at(24.999);
    EXPECT_TRUE(stacked(card));
    at(25);
    EXPECT_FALSE(stacked(card));
    // A cancelled Save As is not a failure, so no alert is raised.
    EXPECT_TRUE(panels.alerts.empty());
}

TEST_F(CardTimer, SaveAsThatWritesAFileDismissesAtOnce) {
    // With saveAnswer set, the panel answers at once with that path. A file written through Save
    // As dismisses the card without waiting for any timer.
    panels.saveAnswer = dir.file("chosen.png");
    QPointer<QuickAccessCard> card = show(capture());
    at(1);
    card->actions().saveAs();
    EXPECT_FALSE(stacked(card));
    EXPECT_TRUE(QFileInfo::exists(dir.file("chosen.png")));
}

TEST_F(CardTimer, CopiedLeavesAfterSevenTenthsEvenWhileHovered) {
    QPointer<QuickAccessCard> card = show(capture(filled(30, 20)));
    // The pointer rests on the card before the copy, yet the copy's own 0.7-second exit is not
    // held by the hover.
    card->setPointerInside(true);
    at(1);
    card->actions().copy();
    EXPECT_EQ(QStringLiteral("Copied"), card->model().note().value_or(QString()));
    // While the "Copied" note shows, no buttons are visible on the card.
    EXPECT_TRUE(card->view()->visibleButtons().isEmpty());
    at(1.699);
    EXPECT_TRUE(stacked(card));
    // Copied at 1, the card goes at 1 + 0.7 = 1.7.
    at(1.7);
    EXPECT_FALSE(stacked(card));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(nullptr, copied);
    EXPECT_TRUE(copied->hasFormat(QStringLiteral("image/png")));
    QImage pasted;
    ASSERT_TRUE(pasted.loadFromData(copied->data(QStringLiteral("image/png")), "PNG"));
    EXPECT_EQ(QSize(30, 20), pasted.size());
}

TEST_F(CardTimer, DismissingTwiceChangesNothingTheSecondTime) {
    QPointer<QuickAccessCard> older = show(capture());
    QPointer<QuickAccessCard> newer = show(capture());
    // The newer card's place is recorded so it can be compared with where the older card ends up.
    const QPoint newerPlace = newer->window()->pos();
    newer->actions().close();
    ASSERT_EQ(1, manager.cards().size());
    const QPoint olderPlace = older->window()->pos();
    // The timer of the closed card fires later: nothing more happens.
    manager.dismiss(newer, true);
    // 4.9 is still within the older card's default five seconds, so it remains in the list.
    at(4.9);
    EXPECT_EQ(QList<QuickAccessCard*>{older.data()}, manager.cards());
    EXPECT_EQ(olderPlace, older->window()->pos());
    // The older card moved into the newer card's place when the newer one closed, and the second
    // dismiss did not move it again.
    EXPECT_EQ(newerPlace, olderPlace);
}

// --- actions ---

using CardActions = QuickAccessTest;

// Lists the subfolders of the temporary folder whose names begin with "Drag-". Their count shows
// how many drag folders the actions made.
QStringList dragFolders(const QString& temp) {
    return QDir(temp).entryList({QStringLiteral("Drag-*")}, QDir::Dirs);
}

TEST_F(CardActions, TwoDragsAndAShareWriteOnePng) {
    QuickAccessCard* card = show(capture());
    const auto first = card->actions().dragItem();
    const auto second = card->actions().dragItem();
    card->actions().share(card->view()->shareAnchor());

    // Both drags and the share leave a single drag folder, holding a single PNG named after the
    // capture's date.
    const QStringList folders = dragFolders(dir.file("tmp"));
    ASSERT_EQ(1, folders.size());
    const QString file =
        dir.file("tmp/" + folders[0] + "/Vexlin Capture 2026-03-04 at 09.15.02.png");
    EXPECT_EQ(QStringList{QFileInfo(file).fileName()},
              QDir(dir.file("tmp/" + folders[0])).entryList(QDir::Files));
    ASSERT_EQ(1, first->urls().size());
    EXPECT_EQ(file, first->urls()[0].toLocalFile());
    // The second drag hands out the same file as the first rather than writing another.
    EXPECT_EQ(first->urls(), second->urls());
    // The suggested name carries no extension, unlike the file on disk.
    EXPECT_EQ(QByteArray("Vexlin Capture 2026-03-04 at 09.15.02"),
              first->data("application/x-kde-suggestedfilename"));
    ASSERT_EQ(1u, sharedFiles.size());
    EXPECT_EQ(file, sharedFiles[0]);
    EXPECT_EQ(card->view()->shareAnchor(), shareAnchors[0]);
    QImage written(file);
    // The file written is the capture's full picture, 600 × 400, not the card's thumbnail.
    EXPECT_EQ(QSize(600, 400), written.size());
}

TEST_F(CardActions, SaveWritesIntoTheSaveFolderAndConfirms) {
    // The chosen format decides the extension, so a JPEG preference gives a ".jpg" file.
    preferences.setImageFormat(app::ImageFormat::jpeg);
    QPointer<QuickAccessCard> card = show(capture());
    card->actions().save();
    EXPECT_EQ(QStringList{"Vexlin Capture 2026-03-04 at 09.15.02.jpg"},
              QDir(saveFolder()).entryList(QDir::Files));
    EXPECT_EQ(QStringLiteral("Saved"), card->model().note().value_or(QString()));
    // A confirmed save dismisses the card 0.7 seconds later, here at 0.7 after showing at 0.
    at(0.7);
    EXPECT_FALSE(stacked(card));
}

TEST_F(CardActions, SaveIntoAReadOnlyFolderAlertsAndKeepsTheCard) {
    std::optional<testsupport::ScratchMount> mount =
        testsupport::ScratchMount::make(dir.file("disk"), 256);
    QString folder;
    // A scratch mount made read-only is preferred. Otherwise mode 0555 is used, which holds only
    // for a user other than root, since root writes regardless of mode bits; as root without a
    // mount the test is skipped.
    if (mount && mount->makeReadOnly()) {
        folder = mount->path();
    } else if (::geteuid() != 0) {
        folder = dir.file("locked");
        QDir().mkpath(folder);
        ASSERT_EQ(0, ::chmod(QFile::encodeName(folder).constData(), 0555));
    } else {
        GTEST_SKIP() << "as root without a mount nothing is read-only";
    }
    preferences.setSaveFolderBookmark(folder.toUtf8());
    QPointer<QuickAccessCard> card = show(capture());
    at(2);
    card->actions().save();

    ASSERT_EQ(1u, panels.alerts.size());
    EXPECT_EQ(app::FileError::Code::writeFailed, panels.alerts[0].code());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // A failed save shows no "Saved" note.
    EXPECT_FALSE(card->model().note());
    // The card keeps its timer as it was.
    at(4.999);
    EXPECT_TRUE(stacked(card));
    at(5);
    EXPECT_FALSE(stacked(card));
    // Write permission is given back only to the chmod'd folder; a mount needs nothing restored.
    if (!mount) {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
}

TEST_F(CardActions, CancelledFolderChooserIsSilent) {
    // With no save folder stored, saving asks for one through the folder chooser, which the
    // fixture's panels leave unanswered.
    preferences.setSaveFolderBookmark(std::nullopt);
    QPointer<QuickAccessCard> card = show(capture());
    card->actions().save();
    EXPECT_EQ(1, panels.folderRequests);
    EXPECT_TRUE(panels.alerts.empty());
    EXPECT_FALSE(card->model().note());
    EXPECT_TRUE(stacked(card));
}

TEST_F(CardActions, EditAndPinDismissFirstThenHandTheCaptureOn) {
    // Each callback records which capture it got and how many cards were left when it ran. A count
    // of 0 shows that the card was dismissed before the capture was handed on.
    std::vector<std::pair<QString, int>> calls; // callback, cards left when it ran
    manager.onEdit = [&](const app::Capture& c) {
        calls.push_back({"edit " + c.id.toString(), int(manager.cards().size())});
    };
    manager.onPin = [&](const app::Capture& c) {
        calls.push_back({"pin " + c.id.toString(), int(manager.cards().size())});
    };
    const app::Capture first = capture();
    const app::Capture second = capture();
    show(first)->actions().edit->action();
    // For a screenshot the secondary action is the one that reaches onPin.
    show(second)->actions().secondary.action();
    EXPECT_EQ((std::vector<std::pair<QString, int>>{{"edit " + first.id.toString(), 0},
                                                    {"pin " + second.id.toString(), 0}}),
              calls);
}

TEST_F(CardActions, ActionsOfAGoneCardThatNeedItDoNothing) {
    int edits = 0;
    manager.onEdit = [&](const app::Capture&) { ++edits; };
    QuickAccessCard* card = show(capture());
    // The actions are copied out before the card is dismissed and deleted, so they outlive it.
    const delivery::QuickAccessActions actions = card->actions();
    manager.dismiss(card, false);
    delete card;
    actions.edit->action();
    actions.close();
    actions.share(nullptr);
    EXPECT_EQ(0, edits);
    EXPECT_TRUE(sharedFiles.empty());
    // Without the card, a drag item comes back with no formats at all.
    EXPECT_TRUE(actions.dragItem()->formats().isEmpty());
    // The copy still works from the captured picture.
    actions.copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
}

// A picture with detail in every pixel, so a thumbnail or a re-encoding of it
// cannot pass for the picture itself.
QImage detailed(int width, int height) {
    // Each pixel's value is computed from its own x and y, so neighbouring pixels differ. Any
    // scaling or lossy re-encoding therefore changes some of them.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb((x * 7) % 256, (y * 5) % 256, (x ^ y) % 256);
        }
    }
    return image;
}

// Given the saved PNG, a card keeps those bytes and a thumbnail, not the
// pixels: the copy, the save, the drag file are those very bytes, and the
// editor and the pin get the pixels back as they were.
TEST_F(CardActions, ACardGivenThePngKeepsItInsteadOfThePixels) {
    QImage image = detailed(1200, 800);
    // An independent copy is made so the comparison does not depend on `image` itself.
    const QImage expected = image.copy();
    const QByteArray png = *app::encodeImage(image, app::ImageFormat::png, 1);
    const QUuid id = QUuid::createUuid();
    // Every screenshot built here carries the same id, so the captures handed on can be matched to
    // this one.
    const auto screenshot = [&](const QImage& pixels) {
        app::Capture c = capture(pixels);
        c.id = id;
        return app::QuickAccessScreenshot(c, png);
    };
    std::vector<app::Capture> handedOn;
    manager.onEdit = [&](const app::Capture& c) { handedOn.push_back(c); };
    manager.onPin = [&](const app::Capture& c) { handedOn.push_back(c); };

    QuickAccessCard* card = show(screenshot(image));
    const QImage tile = card->view()->grab().toImage();
    // The grabbed tile is exactly the size of the card's window.
    EXPECT_EQ(card->window()->size(), tile.size());
    // The tile shows the picture's middle (its pixels are a pattern, so the
    // thumbnail is only checked to be no flat colour).
    EXPECT_NE(tile.pixel(tile.width() / 2, tile.height() / 2),
              tile.pixel(tile.width() / 2 + 3, tile.height() / 2 + 2));
    // isDetached is true only when `image` holds its pixel data alone, so the card keeps no shared
    // reference to these pixels.
    EXPECT_TRUE(image.isDetached()) << "the card holds the pixels";

    // Copy, save and drag each hand out the encoded bytes unchanged, with no re-encoding.
    card->actions().copy();
    EXPECT_EQ(png, QGuiApplication::clipboard()->mimeData()->data("image/png"));

    card->actions().save();
    EXPECT_EQ(png,
              testsupport::readAll(saveFolder() + "/Vexlin Capture 2026-03-04 at 09.15.02.png"));
    const auto dragged = card->actions().dragItem();
    ASSERT_EQ(1, dragged->urls().size());
    EXPECT_EQ(png, testsupport::readAll(dragged->urls()[0].toLocalFile()));

    // The edit of this card and the pin of a second card must both get back pixels equal to the
    // original picture.
    card->actions().edit->action();
    show(screenshot(image))->actions().secondary.action();
    ASSERT_EQ(2u, handedOn.size());
    for (const app::Capture& c : handedOn) {
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(expected, c.image);
    }
    EXPECT_TRUE(panels.alerts.empty());
}

// A screenshot encoded as it was read: its PNG, its size and its preview,
// the picture reduced by the whole factor that leaves it at least 720 × 480.
app::QuickAccessScreenshot encoded(const app::Capture& capture, const QImage& picture,
                                   std::optional<QSize> preview = std::nullopt) {
    // The largest whole factor that keeps both sides at least 720 × 480, and never below 1. For
    // 1920 × 1080: min(2, 2) = 2, giving 960 × 540. For 1800 × 1200: 900 × 600. For 600 × 400:
    // min(0, 0) becomes 1, so the preview is the picture's own size.
    const int factor = std::max(1, std::min(picture.width() / 720, picture.height() / 480));
    const QSize reduced = preview.value_or(picture.size() / factor);
    // The capture is stripped of its pixels, so the card has only the PNG, the size and the
    // preview to work from.
    app::Capture withoutPixels = capture;
    withoutPixels.image = QImage();
    return app::QuickAccessScreenshot(
        withoutPixels, *app::encodeImage(picture, app::ImageFormat::png, capture.scale),
        picture.size(), picture.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The card of an encoded screenshot makes its thumbnail from the preview, the
// size the picture itself would have given, and no larger than the preview.
TEST_F(CardActions, AnEncodedScreenshotsThumbnailIsThePicturesSizeMadeFromItsPreview) {
    // For each case the plain capture is shown first, to learn the window and thumbnail sizes it
    // gives; the encoded screenshot must then match them.
    struct Case {
        const char* name;
        QSize pixels;
        double scale;
        std::optional<QSize> preview; // the usual reduction when not given
        std::optional<QSize> kept;    // the picture's thumbnail size when not given
    };
    const Case cases[] = {
        {"a 1080p screen", {1920, 1080}, 1, {}, {}},
        {"a sharp screen", {1800, 1200}, 2, {}, {}},
        {"a screen smaller than the preview's least", {600, 400}, 1, {}, {}},
        {"a preview smaller than the thumbnail", {1920, 1080}, 1, QSize(96, 54), QSize(96, 54)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = detailed(c.pixels.width(), c.pixels.height());
        picture.setDevicePixelRatio(c.scale);
        const QSize pictureWindow = show(capture(picture, c.scale))->window()->size();
        const QSize pictureThumbnail = manager.cards().front()->view()->image().size();

        QuickAccessCard* card = show(encoded(capture(picture, c.scale), picture, c.preview));
        EXPECT_EQ(pictureWindow, card->window()->size());
        EXPECT_EQ(c.kept.value_or(pictureThumbnail), card->view()->image().size());
        // The tile shows the picture, not a flat colour.
        const QImage tile = card->view()->grab().toImage();
        EXPECT_NE(tile.pixel(tile.width() / 2, tile.height() / 2),
                  tile.pixel(tile.width() / 2 + 3, tile.height() / 2 + 2));
        // Every card is dismissed so that front() in the next case refers to that case's own first
        // card.
        while (!manager.cards().isEmpty()) {
            manager.dismiss(manager.cards().front(), false);
        }
    }
}

// Its actions work on the PNG: the copy, the save and the drag are those
// bytes, and the editor gets the image a grab into memory would have held.
TEST_F(CardActions, AnEncodedScreenshotsActionsUseItsPng) {
    // Scale 2 with 1800 × 1200 pixels gives a 900 × 600 preview from the encoded helper.
    const double scale = 2;
    QImage picture = detailed(1800, 1200);
    picture.setDevicePixelRatio(scale);
    const app::QuickAccessScreenshot screenshot = encoded(capture(picture, scale), picture);
    std::vector<app::Capture> edited;
    manager.onEdit = [&](const app::Capture& c) { edited.push_back(c); };

    QuickAccessCard* card = show(screenshot);
    card->actions().copy();
    EXPECT_EQ(*screenshot.png, QGuiApplication::clipboard()->mimeData()->data("image/png"));
    card->actions().save();
    EXPECT_EQ(*screenshot.png,
              testsupport::readAll(saveFolder() + "/Vexlin Capture 2026-03-04 at 09.15.02.png"));
    const auto dragged = card->actions().dragItem();
    ASSERT_EQ(1, dragged->urls().size());
    EXPECT_EQ(*screenshot.png, testsupport::readAll(dragged->urls()[0].toLocalFile()));

    card->actions().edit->action();
    ASSERT_EQ(1u, edited.size());
    EXPECT_EQ(screenshot.capture.id, edited[0].id);
    // The decoded image must match the original as a grab into memory would hold it: equal pixels,
    // format RGB32, the same dots per metre and a device pixel ratio of 2.
    EXPECT_EQ(picture, edited[0].image);
    EXPECT_EQ(QImage::Format_RGB32, edited[0].image.format());
    EXPECT_EQ(picture.dotsPerMeterX(), edited[0].image.dotsPerMeterX());
    EXPECT_EQ(scale, edited[0].image.devicePixelRatio());
    EXPECT_TRUE(panels.alerts.empty());
}

// Should the kept PNG not give the pixels back, the editor and the pin are
// not handed an empty picture: the user is told and the card stays.
TEST_F(CardActions, APngThatCannotBeDecodedIsToldAndTheCardStays) {
    int handedOn = 0;
    manager.onEdit = [&](const app::Capture&) { ++handedOn; };
    manager.onPin = [&](const app::Capture&) { ++handedOn; };
    // Bytes that do not decode as PNG stand in for the kept picture.
    QPointer<QuickAccessCard> card =
        show(app::QuickAccessScreenshot(capture(), QByteArray("not a png")));
    // Edit, pin and Save As each need the pixels. Each raises its own readFailed alert, three in
    // all, and the save panel is never opened.
    card->actions().edit->action();
    card->actions().secondary.action();
    card->actions().saveAs();
    EXPECT_EQ(0, handedOn);
    EXPECT_EQ(0, panels.saveRequests);
    ASSERT_EQ(3u, panels.alerts.size());
    EXPECT_EQ(app::FileError::Code::readFailed, panels.alerts[0].code());
    EXPECT_TRUE(stacked(card));
}

TEST_F(CardActions, TinyAndVeryWideCapturesMakeCards) {
    struct Case {
        QSize pixels;
        QSize window;
    };
    // A 1 × 1 capture gives a 220 × 144 window and a 12000 × 300 one gives 256 × 144. In both the
    // centre of the tile shows the filled picture's colour.
    for (const Case& c : {Case{{1, 1}, {220, 144}}, Case{{12000, 300}, {256, 144}}}) {
        QuickAccessCard* card = show(capture(filled(c.pixels.width(), c.pixels.height())));
        EXPECT_EQ(c.window, card->window()->size()) << c.pixels.width();
        EXPECT_TRUE(card->window()->isVisible());
        const QImage shown = card->view()->grab().toImage();
        EXPECT_EQ(c.window, shown.size());
        // The picture's colour at the tile's centre.
        EXPECT_EQ(QColor(200, 40, 40),
                  shown.pixelColor(c.window.width() / 2, c.window.height() / 2));
    }
}

// --- recording cards ---

using RecordingCard = QuickAccessTest;

TEST_F(RecordingCard, VideoAndGifDifferInEditButtonAndBadge) {
    // A 65.4-second video shows its length as "1:05" in the badge, and its edit button is labelled
    // "Edit Video" with the scissors symbol.
    QuickAccessCard* video = show(recording(app::Recording::Format::video, 65.4));
    ASSERT_TRUE(video->actions().edit);
    EXPECT_EQ(QStringLiteral("Edit Video"), video->actions().edit->help);
    EXPECT_EQ(QStringLiteral("scissors"), video->actions().edit->symbol);
    EXPECT_EQ(QStringLiteral("1:05"), video->view()->badgeText());
    EXPECT_TRUE(video->view()->badgeShown());

    QuickAccessCard* gif = show(recording(app::Recording::Format::gif));
    // A GIF has no edit action at all, and its badge reads "GIF" instead of a length.
    EXPECT_FALSE(gif->actions().edit);
    EXPECT_EQ(QStringLiteral("GIF"), gif->view()->badgeText());
    EXPECT_EQ(QStringLiteral("Play"), gif->actions().secondary.help);
    gif->setPointerInside(true);
    // With the pointer inside, the GIF's badge is hidden and no edit button is among the visible
    // buttons.
    EXPECT_FALSE(gif->view()->badgeShown());
    for (const auto& button : gif->view()->visibleButtons()) {
        EXPECT_NE(QuickAccessCardView::Button::edit, button.button);
    }
}

TEST_F(RecordingCard, EditVideoDismissesThenOpensTheRecording) {
    std::vector<QUuid> opened;
    manager.onEditRecording = [&](const app::Recording& r) { opened.push_back(r.id); };
    const app::Recording video = recording(app::Recording::Format::video);
    QPointer<QuickAccessCard> card = show(video);
    card->actions().edit->action();
    // Edit Video dismisses the card as well as handing the recording's id to onEditRecording.
    EXPECT_FALSE(stacked(card));
    EXPECT_EQ(std::vector<QUuid>{video.id}, opened);
}

TEST_F(RecordingCard, MissingThumbnailGivesAnEmptyTile) {
    app::Recording r = recording(app::Recording::Format::video);
    r.thumbnail = QImage();
    QuickAccessCard* card = show(r);
    // A recording without a thumbnail still gets a card of 256 × 176 points.
    EXPECT_EQ(QSize(220 + 36, 140 + 36), card->window()->size());
}

TEST_F(RecordingCard, SaveAndSaveAsCopyTheRecordingUnderItsName) {
    QPointer<QuickAccessCard> card = show(recording(app::Recording::Format::video));
    // Save copies the recording's bytes into the save folder, under a name with "Recording" and
    // the ".mp4" extension.
    card->actions().save();
    const QString saved =
        saveFolder() + QStringLiteral("/Vexlin Capture Recording 2026-03-04 at 09.15.02.mp4");
    EXPECT_EQ(QByteArray("movie bytes"), testsupport::readAll(saved));
    EXPECT_EQ(QStringLiteral("Saved"), card->model().note().value_or(QString()));

    // A cancelled Save As gives the card a new interval; a done one closes it.
    card->actions().saveAs();
    EXPECT_TRUE(card->autoCloseRunning());
    EXPECT_TRUE(stacked(card));
    panels.saveAnswer = dir.file(QStringLiteral("elsewhere.mp4"));
    card->actions().saveAs();
    EXPECT_EQ(QByteArray("movie bytes"), testsupport::readAll(*panels.saveAnswer));
    EXPECT_TRUE(panels.alerts.empty());
    EXPECT_FALSE(stacked(card));
}

TEST_F(RecordingCard, CopyShareDragAndPlayUseTheRecordingsFile) {
    std::vector<QUrl> opened;
    // The workspace service records each URL it is asked to open and reports success.
    app::Workspace::ScopedServices workspace({[&](const QUrl& url) {
                                                  opened.push_back(url);
                                                  return true;
                                              },
                                              {}});
    const app::Recording video = recording(app::Recording::Format::video);
    QPointer<QuickAccessCard> card = show(video);

    // For a video the secondary action plays it by opening its URL. The card stays, with its timer
    // running.
    card->actions().secondary.action();
    EXPECT_EQ(std::vector<QUrl>{video.url}, opened);
    EXPECT_TRUE(stacked(card));
    EXPECT_TRUE(card->autoCloseRunning());

    // Shared and dragged out, it is a link under the recording's name to the
    // same data: whoever takes the file names it after its path.
    const auto isNamedLinkToTheRecording = [&](const QString& path) {
        // A matching device and inode from stat mean the handed path and the recording are the
        // same file on disk. The name must also follow the capture naming.
        struct stat handed {};
        struct stat original {};
        return QFileInfo(path).fileName() ==
                   QStringLiteral("Vexlin Capture Recording 2026-03-04 at 09.15.02.mp4") &&
               ::stat(QFile::encodeName(path).constData(), &handed) == 0 &&
               ::stat(QFile::encodeName(video.url.toLocalFile()).constData(), &original) == 0 &&
               handed.st_dev == original.st_dev && handed.st_ino == original.st_ino;
    };
    card->actions().share(card->view()->shareAnchor());
    ASSERT_EQ(1u, sharedFiles.size());
    EXPECT_TRUE(isNamedLinkToTheRecording(sharedFiles[0])) << sharedFiles[0].toStdString();

    const auto dragged = card->actions().dragItem();
    ASSERT_EQ(1, dragged->urls().size());
    EXPECT_TRUE(isNamedLinkToTheRecording(dragged->urls()[0].toLocalFile()))
        << dragged->urls()[0].toString().toStdString();
    EXPECT_EQ(QByteArray("Vexlin Capture Recording 2026-03-04 at 09.15.02"),
              dragged->data("application/x-kde-suggestedfilename"));

    // Copy puts the recording's own URL on the clipboard, not the named link made for sharing and
    // dragging.
    card->actions().copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(QList<QUrl>{video.url}, copied->urls());
    EXPECT_EQ(QStringLiteral("Copied"), card->model().note().value_or(QString()));
}

} // namespace
