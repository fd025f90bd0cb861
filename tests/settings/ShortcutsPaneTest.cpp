// The Shortcuts pane: its rows, what its buttons store, and the hot keys that
// another program holds.
#include "settings/ShortcutsPane.h"

#include "settings/ShortcutRecorder.h"

#include "ShortcutFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using app::CaptureAction;
using app::KeyShortcut;

// The fixture adds nothing. Each test builds its own pane on the fixture's preferences and hot
// keys.
class ShortcutsPaneTest : public testsupport::ShortcutFixture {};

TEST_F(ShortcutsPaneTest, RowsFollowTheMenuOrderThenTheCopies) {
    settings::ShortcutsPane pane(*preferences, *hotKeys);
    QStringList titles;
    // Every row in rowOrder must have a recorder. Its title comes from app::title, not from the
    // pane.
    for (CaptureAction action : settings::ShortcutsPane::rowOrder()) {
        ASSERT_NE(pane.recorder(action), nullptr);
        titles.append(app::title(action));
    }
    EXPECT_EQ(titles.join(QStringLiteral(", ")),
              "Capture Area, Capture Fullscreen, Capture Window, Scrolling Capture, Capture Text "
              "(OCR), Record Screen, Capture Area & Copy, Capture Window & Copy, Capture "
              "Fullscreen & Copy");
    // The rows start from the default shortcuts.
    EXPECT_EQ(pane.recorder(CaptureAction::area)->title(), "Alt+Shift+Super+4");
    EXPECT_EQ(pane.recorder(CaptureAction::fullscreenCopy)->title(), "Ctrl+Alt+Shift+Super+3");
}

TEST_F(ShortcutsPaneTest, ClearStaysClearedAfterARestartAndRestoreDefaultsBringsAllBack) {
    {
        settings::ShortcutsPane pane(*preferences, *hotKeys);
        pane.show();
        QTest::mouseClick(pane.recorder(CaptureAction::window)->clearButton(), Qt::LeftButton);
        QTest::mouseClick(pane.recorder(CaptureAction::areaCopy)->clearButton(), Qt::LeftButton);
        EXPECT_EQ(pane.recorder(CaptureAction::window)->title(), "Record Shortcut");
        // processEvents lets the hot keys be held again: the cleared window key is no longer held,
        // and the area key still is.
        QCoreApplication::processEvents();
        EXPECT_FALSE(held(CaptureAction::window).has_value());
        EXPECT_TRUE(held(CaptureAction::area).has_value());
    }
    // Read again from the file, as at the next start.
    app::Preferences reloaded(preferences->filePath());
    // A cleared entry reads back as none, not as its default.
    EXPECT_EQ(reloaded.shortcuts().value(CaptureAction::window), std::nullopt);
    EXPECT_EQ(reloaded.shortcuts().value(CaptureAction::areaCopy), std::nullopt);
    EXPECT_EQ(reloaded.shortcuts().value(CaptureAction::area), (KeyShortcut{21, 0x1A0000}));

    settings::ShortcutsPane pane(*preferences, *hotKeys);
    pane.show();
    // Restore Defaults brings back even the entries that were cleared.
    QTest::mouseClick(pane.restoreDefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(preferences->shortcuts(), app::ShortcutMap::defaults());
    EXPECT_EQ(pane.recorder(CaptureAction::window)->title(), "Alt+Shift+Super+5");
    EXPECT_EQ(pane.recorder(CaptureAction::areaCopy)->title(), "Ctrl+Alt+Shift+Super+4");
}

TEST_F(ShortcutsPaneTest, TakenHotKeysAreOutlinedAndExplained) {
    settings::ShortcutsPane pane(*preferences, *hotKeys);
    pane.show();
    EXPECT_TRUE(pane.conflictNote()->isHidden());
    EXPECT_FALSE(pane.recorder(CaptureAction::area)->hasConflict());

    // Another program takes Shift+Alt+Super+5 (the window capture's key), and
    // the hot keys are registered again.
    grabber.taken.push_back({14, 0x1 | 0x8 | 0x40});
    // Changing an unrelated shortcut makes the hot keys register again, and that is when the taken
    // combo shows.
    preferences->setShortcut(CaptureAction::area, KeyShortcut{96, 0});
    QCoreApplication::processEvents();
    // Only the row whose keys were taken is flagged.
    EXPECT_TRUE(pane.recorder(CaptureAction::window)->hasConflict());
    EXPECT_FALSE(pane.recorder(CaptureAction::area)->hasConflict());
    EXPECT_FALSE(pane.conflictNote()->isHidden());

    // Moved to a free key, the conflict and the note go.
    preferences->setShortcut(CaptureAction::window, KeyShortcut{97, 0});
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane.recorder(CaptureAction::window)->hasConflict());
    EXPECT_TRUE(pane.conflictNote()->isHidden());
}

// Keys two of our own actions share are flagged on both rows, with the other
// action named, and not blamed on another program.
TEST_F(ShortcutsPaneTest, TwoActionsWithTheSameKeysAreBothFlagged) {
    settings::ShortcutsPane pane(*preferences, *hotKeys);
    pane.show();
    // The window entry now has exactly the area's keys.
    preferences->setShortcut(CaptureAction::window, KeyShortcut{21, 0x1A0000}); // the area's
    QCoreApplication::processEvents();
    for (const CaptureAction action : {CaptureAction::area, CaptureAction::window}) {
        EXPECT_TRUE(pane.recorder(action)->hasConflict()) << app::rawValue(action).toStdString();
    }
    // Each row's tooltip names the other action.
    EXPECT_EQ(pane.recorder(CaptureAction::area)->field()->toolTip(),
              "Capture Window uses this shortcut too.");
    EXPECT_EQ(pane.recorder(CaptureAction::window)->field()->toolTip(),
              "Capture Area uses this shortcut too.");
    EXPECT_FALSE(pane.recorder(CaptureAction::fullscreen)->hasConflict());
    // A shared key shows sharedNote. conflictNote is kept for keys another program holds.
    EXPECT_FALSE(pane.sharedNote()->isHidden());
    EXPECT_TRUE(pane.conflictNote()->isHidden());

    preferences->setShortcut(CaptureAction::window, KeyShortcut{97, 0});
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane.recorder(CaptureAction::area)->hasConflict());
    EXPECT_FALSE(pane.recorder(CaptureAction::window)->hasConflict());
    EXPECT_TRUE(pane.sharedNote()->isHidden());
}

// One row records at a time, and a row that stops shows its stored shortcut,
// whatever ended it: another row clicked after a refused key, or Restore
// Defaults.
TEST_F(ShortcutsPaneTest, OneRowRecordsAtATimeAndEveryOtherShowsItsShortcut) {
    settings::ShortcutsPane pane(*preferences, *hotKeys);
    pane.show();
    settings::ShortcutRecorder* area = pane.recorder(CaptureAction::area);
    settings::ShortcutRecorder* window = pane.recorder(CaptureAction::window);
    // This lists each row that is recording or whose title has no '+', meaning it shows something
    // other than a shortcut. An empty string means every row shows its shortcut and none records.
    const auto recording = [&] {
        QStringList rows;
        for (const CaptureAction action : settings::ShortcutsPane::rowOrder()) {
            if (pane.recorder(action)->isRecording() ||
                !pane.recorder(action)->title().contains('+')) {
                rows.append(app::rawValue(action) + ": " + pane.recorder(action)->title());
            }
        }
        return rows.join(", ").toStdString();
    };

    QTest::mouseClick(area->field(), Qt::LeftButton);
    // letterA with no modifier is refused, so the area row keeps listening.
    area->listener().handle(testsupport::x::letterA, 0); // refused: still listening
    ASSERT_TRUE(area->isRecording());
    // Clicking another row stops the area row, and its title goes back to the stored shortcut.
    // Only one suspension is left.
    QTest::mouseClick(window->field(), Qt::LeftButton);
    EXPECT_EQ(recording(), "window: Type shortcut…");
    EXPECT_EQ(area->title(), "Alt+Shift+Super+4");
    EXPECT_EQ(hotKeys->suspendCount(), 1);

    preferences->setShortcut(CaptureAction::area, KeyShortcut{96, 0x40000});
    // Restore Defaults also stops the listening row. The changed area entry comes back to its
    // default title, and no suspension remains.
    QTest::mouseClick(pane.restoreDefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(recording(), "");
    EXPECT_EQ(area->title(), "Alt+Shift+Super+4");
    EXPECT_EQ(hotKeys->suspendCount(), 0);
}

// Each row shows its action's picture also where the desktop sets no icon
// theme: a real drawing in the pane's text colour, one of its own for each
// capture, the clipboard's for the three copies.
TEST_F(ShortcutsPaneTest, EveryRowShowsItsPictureWithoutAnIconTheme) {
    const QString savedTheme = QIcon::themeName();
    // A theme name that does not exist forces the pane's own drawings.
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    settings::ShortcutsPane pane(*preferences, *hotKeys);
    const QColor text = QApplication::palette("QMenu").color(QPalette::Text);
    QList<QImage> captures;
    QList<QImage> copies;
    for (const CaptureAction action : settings::ShortcutsPane::rowOrder()) {
        SCOPED_TRACE(app::rawValue(action).toStdString());
        QImage picture;
        // The recorder's parent is the row. The picture is taken from a label that is a direct
        // child of the row and has a pixmap.
        for (const QLabel* label : pane.recorder(action)->parentWidget()->findChildren<QLabel*>(
                 Qt::FindDirectChildrenOnly)) {
            if (!label->pixmap().isNull()) {
                picture = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            }
        }
        ASSERT_FALSE(picture.isNull()) << "no picture";
        int covered = 0;
        bool onlyText = true;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                // Pixels above alpha 64 count as drawn. A share between 5% and 75% rules out both
                // an empty picture and a filled block.
                covered += qAlpha(pixel) > 64 ? 1 : 0;
                // Every fully opaque pixel must be exactly the text colour. Partly transparent
                // edge pixels are exempt.
                onlyText = onlyText && (qAlpha(pixel) < 255 || QColor(pixel).rgb() == text.rgb());
            }
        }
        const double share = double(covered) / (picture.width() * picture.height());
        EXPECT_GT(share, 0.05);
        EXPECT_LT(share, 0.75);
        EXPECT_TRUE(onlyText);
        (app::copiesOnly(action) ? copies : captures).append(picture);
    }
    for (qsizetype i = 0; i < captures.size(); ++i) {
        // indexOf finds the first match, so equality with i means no earlier capture row has the
        // same picture.
        EXPECT_EQ(captures.indexOf(captures[i]), i) << "row " << i << " looks like another";
        EXPECT_FALSE(copies.contains(captures[i])) << "row " << i;
    }
    // The three copy rows must share one picture, which no capture row uses.
    ASSERT_EQ(copies.size(), 3);
    EXPECT_EQ(copies[1], copies[0]);
    EXPECT_EQ(copies[2], copies[0]);
    // The theme name is restored for the tests that follow.
    QIcon::setThemeName(savedTheme);
}

} // namespace
