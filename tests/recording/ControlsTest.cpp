/*
 * Tests the recording controls: where the control panel, the countdown panel and pop-ups are
 * placed against a region and a screen's visible frame, which items the control bar's rows hold
 * for a given state, and how the bar widget and the countdown panel behave on screen. The
 * placement and item tests call plain functions with worked geometry and states. The widget tests
 * build a ControlBar from a BarFixture whose links read and record state, change that state, call
 * refresh() and then check what is shown. The widget tests need an application with a screen, and
 * the countdown test a preferences file in a temporary directory.
 */
#include "recording/ControlBar.h"
#include "recording/ControlBarItems.h"
#include "recording/ControlPanelPlacement.h"
#include "recording/CountdownPlacement.h"
#include "recording/PopupPlacement.h"
#include "recording/RecordingSessionModel.h"
#include "recording/RecordingWindows.h"

#include "app/Preferences.h"
#include "platform/PermissionProbe.h"
#include "support/EventLoop.h"

#include <QFontDatabase>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace recording {
namespace {

using controlBar::Action;
using controlBar::Kind;
using controlBar::Option;
using controlBar::Row;

// --- placement ---

struct PlacementCase {
    const char* name;
    QSizeF panel;
    QRectF region;
    QRectF visible;
    // The expected top-left corner of the panel, in the same global coordinates as the region and
    // the visible frame.
    QPointF origin;
};

// Traced through the first case: the region's bottom is 300 + 400 = 700, so the panel goes 10
// below it at y 710, and centred on the region's 640 width its x is 400 + (640 − 600) / 2 = 420.
TEST(ControlPanelOrigin, PlacesBelowAboveOrInsideTheRegion) {
    // A 1920 × 1080 display with a 28 point bar at the top.
    const QRectF visible(0, 28, 1920, 1052);
    // For the region at the bottom, below would end past 1080, so the panel goes above: 700 − 10 −
    // 64 = 626. Centring on a 100 wide region at x 0 gives −250, moved in to 8. A 2000 wide panel
    // cannot keep both edges 8 in, and the expected −88 = 1920 − 8 − 2000 shows that the right
    // edge wins.
    const PlacementCase cases[] = {
        {"room below: 10 under, centred", {600, 64}, {400, 300, 640, 400}, visible, {420, 710}},
        {"region at the bottom: above", {600, 64}, {400, 700, 640, 370}, visible, {420, 626}},
        {"whole visible frame: inside, 24 up", {600, 64}, visible, visible, {660, 1080 - 24 - 64}},
        {"region past a bottom dock: 24 above the visible bottom",
         {600, 64},
         {0, 0, 1920, 1080},
         {0, 0, 1920, 1040},
         {660, 1040 - 24 - 64}},
        {"near the left edge: 8 in", {600, 64}, {0, 300, 100, 100}, visible, {8, 410}},
        {"wider than the frame: right edge 8 in",
         {2000, 64},
         {400, 300, 640, 400},
         visible,
         {1920 - 8 - 2000, 710}},
        {"second screen, near its left edge: 8 in",
         {600, 64},
         {2020, 100, 400, 300},
         {1920, 0, 1280, 1024},
         {1920 + 8, 410}},
    };
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(controlPanelOrigin(c.panel, c.region, c.visible), c.origin) << c.name;
    }
}

TEST(CountdownPanelOrigin, CentresOnTheRegionAndStaysWholeOnTheScreen) {
    const QSizeF panel(150, 150);
    // A 1920 × 1080 display with a 28 point bar at the top.
    const QRectF visible(0, 28, 1920, 1052);
    // Centring gives 400 + 320 − 75 = 645 and 300 + 200 − 75 = 425. In the corners the centred
    // position falls outside and is moved to the nearest edge, so y never goes above 28, the bar's
    // bottom. When the frame is smaller than the panel, the expected 0, 0 shows that the top and
    // left edges win.
    const PlacementCase cases[] = {
        {"room all round: centred", panel, {400, 300, 640, 400}, visible, {645, 425}},
        {"top-left corner: against both edges", panel, {0, 0, 40, 40}, visible, {0, 28}},
        {"bottom-right corner: against both edges",
         panel,
         {1880, 1040, 40, 40},
         visible,
         {1920 - 150, 1080 - 150}},
        {"short region along the top: against the top only",
         panel,
         {400, 28, 640, 20},
         visible,
         {645, 28}},
        {"second screen, at its left edge",
         panel,
         {1920, 400, 30, 200},
         {1920, 0, 1280, 1024},
         {1920, 425}},
        {"frame smaller than the panel: its top-left",
         panel,
         {0, 0, 100, 100},
         {0, 0, 100, 100},
         {0, 0}},
    };
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(countdownPanelOrigin(c.panel, c.region, c.visible), c.origin) << c.name;
    }
}

TEST(PopupOrigin, UnderTheButtonAboveItWhenThereIsNoRoomAndInsideTheScreen) {
    struct Case {
        const char* name;
        QRect anchor;
        QPoint origin;
    };
    // A 290 × 300 pop-up on a 1920 × 1080 screen with a 28 pixel bar at the top.
    const QSize popup(290, 300);
    const QRect visible(0, 28, 1920, 1052);
    // Centred under a 28 wide button at x 800: 814 − 145 = 669, and 100 + 28 + 4 = 132 below it.
    // In the "just room below" case 776 + 4 + 300 = 1080 is exactly the visible bottom, which
    // still counts as room. A 700 tall anchor leaves room neither below (904 + 300 > 1080) nor
    // above (200 − 4 − 300 < 28), so the pop-up rests on the bottom: 1080 − 300 = 780.
    const Case cases[] = {
        {"room below: 4 under, centred", {800, 100, 28, 28}, {669, 132}},
        {"bar at the bottom: 4 above", {800, 1000, 28, 28}, {669, 696}},
        {"just room below", {800, 748, 28, 28}, {669, 780}},
        {"near the right side: against it", {1880, 100, 28, 28}, {1630, 132}},
        {"near the left side: against it", {10, 1000, 28, 28}, {0, 696}},
        {"room neither below nor above: whole, at the bottom",
         {800, 200, 28, 700},
         {669, 1080 - 300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(popupOrigin(popup, c.anchor, visible, 4), c.origin) << c.name;
    }
}

// --- the bar's items ---

std::vector<QString> symbols(const std::vector<controlBar::Item>& items) {
    // Items without a symbol, such as the format picker, are skipped, so the lists compare only
    // the buttons' symbols in their order.
    std::vector<QString> out;
    for (const controlBar::Item& item : items) {
        if (!item.symbol.isEmpty()) {
            out.push_back(item.symbol);
        }
    }
    return out;
}

const controlBar::Item& optionItem(const std::vector<controlBar::Item>& items, Option option) {
    for (const controlBar::Item& item : items) {
        if (item.option == option) {
            return item;
        }
    }
    // Throws instead of returning a reference to nothing; gtest reports an exception escaping a
    // test body as a failure of that test.
    throw std::runtime_error("no such toggle");
}

TEST(ControlBarItems, GifGreysTheAudioTogglesAndShowsThemUnset) {
    controlBar::State state;
    state.systemAudio = true;
    state.microphone = true;
    state.showCursor = true;
    struct Case {
        app::Recording::Format format;
        bool enabled;
        bool on;
    };
    // The state keeps both audio settings true in each case: with gif the toggles show off and
    // greyed without the state itself changing.
    for (const Case c : {Case{app::Recording::Format::video, true, true},
                         Case{app::Recording::Format::gif, false, false}}) {
        state.format = c.format;
        const auto items = controlBar::items(state);
        for (Option audio : {Option::systemAudio, Option::microphone}) {
            EXPECT_EQ(optionItem(items, audio).enabled, c.enabled);
            EXPECT_EQ(optionItem(items, audio).on, c.on);
        }
        // The others do not depend on the format.
        EXPECT_TRUE(optionItem(items, Option::showCursor).enabled);
        EXPECT_TRUE(optionItem(items, Option::showCursor).on);
        // highlightClicks was never set, so a default State leaves it off.
        EXPECT_FALSE(optionItem(items, Option::highlightClicks).on);
    }
    // Linux has no system-version branch: the microphone says what it does.
    EXPECT_EQ(optionItem(controlBar::items({}), Option::microphone).toolTip,
              QStringLiteral("Record the microphone"));
}

TEST(ControlBarItems, OneRowPerPhase) {
    controlBar::State state;
    const std::vector<QString> setup = {"speaker.wave.2.fill", "mic.fill", "cursorarrow",
                                        "cursorarrow.click.2", "keyboard", "person.crop.circle",
                                        "eye.slash",           "xmark",    "record.circle.fill"};
    // Nine symbols for the setup row; its first item, the format picker, has none and so is
    // missing from this list.
    EXPECT_EQ(symbols(controlBar::items(state)), setup);
    EXPECT_EQ(controlBar::items(state).front().kind, Kind::formatPicker);

    state.row = Row::recording;
    // 3725.9 seconds reads 62:05: 3725 / 60 gives 62 minutes and 5 seconds, the fraction is
    // dropped and the minutes are not carried into hours.
    state.elapsed = 3725.9;
    auto recording = controlBar::items(state);
    // No picker, pointer, click or keystroke toggles while recording.
    EXPECT_EQ(symbols(recording),
              (std::vector<QString>{"person.crop.circle", "eye.slash", "pause.fill",
                                    "arrow.counterclockwise", "trash", "stop.fill"}));
    EXPECT_EQ(recording[1].kind, Kind::elapsed);
    EXPECT_EQ(recording[1].text, QStringLiteral("62:05"));
    // The first item is the recording dot, off while the recording runs.
    EXPECT_FALSE(recording[0].on);
    EXPECT_EQ(recording[6].toolTip, QStringLiteral("Pause"));

    state.isPaused = true;
    recording = controlBar::items(state);
    // Pausing changes only the look of the same items: the dot turns on, and the pause item swaps
    // its symbol and tip while keeping Action::pause, so one action both pauses and resumes.
    EXPECT_TRUE(recording[0].on) << "the dot turns orange";
    EXPECT_EQ(recording[6].symbol, QStringLiteral("play.fill"));
    EXPECT_EQ(recording[6].toolTip, QStringLiteral("Resume"));
    EXPECT_EQ(recording[6].action, Action::pause);
    // Discard and the setup's Cancel call the same action.
    EXPECT_EQ(recording[8].action, Action::cancel);

    state.row = Row::countdown;
    state.secondsLeft = 2;
    const auto countdown = controlBar::items(state);
    // The countdown row holds just its text and a button that cancels.
    ASSERT_EQ(countdown.size(), 2u);
    EXPECT_EQ(countdown[0].text, QStringLiteral("Recording in 2…"));
    EXPECT_EQ(countdown[1].action, Action::cancel);

    state.row = Row::finishing;
    state.status = QStringLiteral("Creating GIF…");
    const auto finishing = controlBar::items(state);
    // The finishing row holds two items, the second carrying the status text, and none of them
    // acts on a click.
    ASSERT_EQ(finishing.size(), 2u);
    EXPECT_EQ(finishing[1].text, QStringLiteral("Creating GIF…"));
    for (const controlBar::Item& item : finishing) {
        EXPECT_EQ(item.action, Action::none);
    }
}

TEST(ControlBarItems, HiddenAppsButtonIsDisabledForWindowRecordings) {
    controlBar::State state;
    for (const Row row : {Row::setup, Row::recording}) {
        state.row = row;
        for (const bool windowOnly : {false, true}) {
            state.recordsWindowOnly = windowOnly;
            for (const controlBar::Item& item : controlBar::items(state)) {
                if (item.kind == Kind::hiddenApps) {
                    // In both the setup and the recording rows, the hidden-apps item is greyed
                    // exactly when only a window is recorded.
                    EXPECT_EQ(item.enabled, !windowOnly);
                }
            }
        }
    }
}

TEST(ControlBarItems, ANoteIsLaidOutOnlyWhenReserved) {
    using controlBar::NoteLayout;
    // When the first argument is false nothing is laid out, whatever the second says; when it is
    // true, the second field follows the second argument.
    EXPECT_EQ(controlBar::noteLayout(false, true), (NoteLayout{false, false}));
    EXPECT_EQ(controlBar::noteLayout(true, false), (NoteLayout{true, false}));
    EXPECT_EQ(controlBar::noteLayout(true, true), (NoteLayout{true, true}));
}

// --- the bar widget ---

struct BarFixture {
    controlBar::State state;
    std::vector<QString> calls;
    ControlBarLinks links() {
        ControlBarLinks l;
        // The bar reads the fixture's current state on each call, so a change to f.state takes
        // effect at the next refresh(); each fixture is declared before its bars and so outlives
        // them.
        l.state = [this] { return state; };
        l.setOption = [this](Option option, bool on) {
            // Only system audio is written back to the state; every option change is recorded as
            // "option on" or "option off".
            if (option == Option::systemAudio) {
                state.systemAudio = on;
            }
            calls.push_back(on ? QStringLiteral("option on") : QStringLiteral("option off"));
        };
        l.onRecord = [this] { calls.push_back(QStringLiteral("record")); };
        l.onCancel = [this] { calls.push_back(QStringLiteral("cancel")); };
        l.onStop = [this] { calls.push_back(QStringLiteral("stop")); };
        return l;
    }
};

// Returns nullptr when no item of the current row carries the symbol.
ControlBarItem* itemWith(ControlBar& bar, const QString& symbol) {
    for (ControlBarItem* item : bar.rowItems()) {
        if (item->item().symbol == symbol) {
            return item;
        }
    }
    return nullptr;
}

TEST(ControlBar, ClicksCallTheirActionsAndGreyedTogglesIgnoreThem) {
    BarFixture f;
    // With false, false and no settings callback, the bar has neither an input note nor a camera
    // note.
    ControlBar bar(f.links(), false, false, {});
    bar.show();
    QTest::mouseClick(bar.pillButton(), Qt::LeftButton);
    QTest::mouseClick(itemWith(bar, "xmark"), Qt::LeftButton);
    QTest::mouseClick(itemWith(bar, "speaker.wave.2.fill"), Qt::LeftButton);
    // In the setup row the pill button starts the recording and the cross cancels.
    EXPECT_EQ(f.calls, (std::vector<QString>{"record", "cancel", "option on"}));

    f.state.format = app::Recording::Format::gif;
    bar.refresh();
    QTest::mouseClick(itemWith(bar, "speaker.wave.2.fill"), Qt::LeftButton);
    // Setting gif greys the audio toggle, so the click adds no call.
    EXPECT_EQ(f.calls.size(), 3u) << "a greyed toggle keeps its setting";

    f.state.row = Row::recording;
    bar.refresh();
    ASSERT_NE(bar.pillButton(), nullptr);
    // After a refresh into the recording row the pill reads Stop, and a click on it calls onStop.
    EXPECT_EQ(bar.pillButton()->text(), QStringLiteral("Stop"));
    QTest::mouseClick(bar.pillButton(), Qt::LeftButton);
    EXPECT_EQ(f.calls.back(), QStringLiteral("stop"));
}

TEST(ControlBar, AReservedNoteKeepsItsSpaceWhileHidden) {
    BarFixture f;
    // The second argument true gives the bar an input note, hidden at first but already counted in
    // its size.
    ControlBar bar(f.links(), true, false, {});
    bar.show();
    const QSize hidden = bar.size();
    ASSERT_NE(bar.inputNote(), nullptr);
    EXPECT_EQ(bar.cameraNote(), nullptr);
    EXPECT_FALSE(bar.inputNote()->isShown());
    // The note lets clicks pass through it to what lies behind.
    EXPECT_TRUE(bar.inputNote()->testAttribute(Qt::WA_TransparentForMouseEvents));
    f.state.needsInputMonitoring = true;
    bar.refresh();
    EXPECT_TRUE(bar.inputNote()->isShown());
    EXPECT_EQ(bar.size(), hidden);
    // Nothing to restart or open for a missing X extension.
    EXPECT_EQ(bar.inputNote()->button(), nullptr);
    // The bar's outline takes in the note's area, so it stands more than 20 above the capsule's
    // height.
    EXPECT_GT(bar.outline().boundingRect().height(), ControlBar::capsuleHeight + 20);

    // A camera note offers its button only where there are settings to open.
    ControlBar withSettings(f.links(), false, true, [] {});
    ControlBar without(f.links(), false, true, {});
    EXPECT_NE(withSettings.cameraNote()->button(), nullptr);
    EXPECT_EQ(without.cameraNote()->button(), nullptr);
}

// The list of applications to hide opens whole on the screen: under the eye
// button of a bar at the top, above it for a bar at the bottom of the screen,
// where a whole-screen recording puts it.
TEST(ControlBar, TheHiddenAppsListOpensWholeOnTheScreen) {
    BarFixture f;
    ControlBar bar(f.links(), false, false, {});
    bar.show();
    const QRect visible = bar.screen()->availableGeometry();
    ControlBarItem* eye = nullptr;
    for (ControlBarItem* item : bar.rowItems()) {
        if (item->item().kind == Kind::hiddenApps) {
            eye = item;
        }
    }
    ASSERT_NE(eye, nullptr);
    for (const bool atBottom : {false, true}) {
        SCOPED_TRACE(atBottom ? "at the bottom" : "at the top");
        // visible.bottom() + 1 is the frame's lower edge, since QRect's bottom is one pixel above
        // it; the bar then ends 24 above that edge, as a whole-screen recording places it.
        bar.move(visible.left() + 20,
                 atBottom ? visible.bottom() + 1 - bar.height() - 24 : visible.top() + 20);
        // Lets the events pending from the move be handled before the pop-up is placed from the
        // bar's position.
        QCoreApplication::processEvents();
        bar.openHiddenApps(eye);
        HiddenAppsPopup* popup = bar.hiddenAppsPopup();
        ASSERT_NE(popup, nullptr);
        const QRect shown = popup->frameGeometry();
        // The pop-up's frame, title and border included, must lie wholly inside the screen's
        // available area.
        EXPECT_TRUE(visible.contains(shown))
            << shown.x() << "," << shown.y() << " " << shown.width() << "×" << shown.height();
        const int eyeTop = eye->mapToGlobal(QPoint(0, 0)).y();
        if (atBottom) {
            EXPECT_LE(shown.bottom(), eyeTop);
        } else {
            EXPECT_GE(shown.top(), eyeTop + eye->height());
        }
        // Closing the pop-up and handling its events lets the next pass open it again from the new
        // place.
        popup->close();
        QCoreApplication::processEvents();
    }
}

// The running time and the countdown keep their width as they count, also
// in a face whose digits differ in width: the row does not jitter.
TEST(ControlBar, CountingTextsKeepTheirWidth) {
    QFont face;
    bool found = false;
    // Looks for an installed face in which "1" and "0" advance by different widths, since only in
    // such a face would a text that counts change its width.
    for (const QString& family : QFontDatabase::families()) {
        QFont candidate(family);
        candidate.setPixelSize(14);
        const QFontMetricsF metrics(candidate);
        if (metrics.horizontalAdvance(QLatin1Char('1')) !=
            metrics.horizontalAdvance(QLatin1Char('0'))) {
            face = candidate;
            found = true;
            break;
        }
    }
    if (!found) {
        GTEST_SKIP() << "no installed face has digits of different widths";
    }
    struct Case {
        Row row;
        Kind kind;
        std::function<void(controlBar::State&, int)> count;
    };
    // Nine counts each: elapsed times of 0 to 568 seconds in steps of 71, and countdowns of 1 to 9
    // seconds.
    const Case cases[] = {
        {Row::recording, Kind::elapsed,
         [](controlBar::State& s, int i) { s.elapsed = i * 71.0; }}, // 0:00, 1:11 … 9:27
        {Row::countdown, Kind::countdownText,
         [](controlBar::State& s, int i) { s.secondsLeft = i + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.row));
        BarFixture f;
        f.state.row = c.row;
        ControlBar bar(f.links(), false, false, {});
        // The face is set on the bar, and its items take it from there unless they set their own.
        bar.setFont(face);
        bar.show();
        std::set<int> widths;
        for (int i = 0; i < 9; ++i) {
            c.count(f.state, i);
            bar.refresh();
            for (ControlBarItem* item : bar.rowItems()) {
                if (item->item().kind == c.kind) {
                    widths.insert(item->width());
                }
            }
        }
        // A single width across all nine counts means the item never resized.
        EXPECT_EQ(widths.size(), 1u);
    }
}

// Every row holds its items whole, 12 points in from the capsule's ends,
// whichever row it follows, and the panel hears of each new capsule to cut
// itself to: the finishing row's status grows from "Saving…" to "Creating
// GIF…" without a new row being built, and under a note wider than the row
// the bar keeps its size all the while.
TEST(ControlBar, TheCapsuleHoldsEveryRowWholeAndSaysWhenItChanges) {
    // The list ends on setup again, so a capsule that grew for the finishing status has to shrink
    // and tell of it once more.
    const struct {
        Row row;
        const char* status;
    } rows[] = {
        {Row::setup, ""},
        {Row::countdown, ""},
        {Row::recording, ""},
        {Row::finishing, "Saving…"},
        {Row::finishing, "Creating GIF…"},
        {Row::setup, ""},
    };
    // The second note is wider than any row, which checks that the bar keeps its size while the
    // capsule follows the rows underneath it.
    for (const char* note :
         {"", "Recording without the computer’s sound: no sound server is running (PulseAudio or "
              "PipeWire)."}) {
        SCOPED_TRACE(std::string("note: ") + note);
        BarFixture f;
        f.state.soundNote = QString::fromUtf8(note);
        ControlBar bar(f.links(), false, false, {});
        bar.show();
        QSignalSpy outlines(&bar, &ControlBar::outlineChanged);
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string("row ") + std::to_string(int(r.row)) + " " + r.status);
            const QRectF before = bar.capsule();
            const int told = outlines.count();
            f.state.row = r.row;
            // Set on every pass so the countdown row has a number to show; the other rows do not
            // use it.
            f.state.secondsLeft = 3;
            f.state.status = QString::fromUtf8(r.status);
            bar.refresh();
            // Only a changed capsule has to be told of; an unchanged one may or may not emit the
            // signal.
            if (bar.capsule() != before) {
                EXPECT_GT(outlines.count(), told) << "the panel keeps the old capsule's shape";
            }
            // The capsule's inside, 12 in from each end, is where every item has to lie.
            const QRectF inside = bar.capsule().adjusted(12, 0, -12, 0);
            std::vector<QWidget*> shown(bar.rowItems().begin(), bar.rowItems().end());
            if (bar.pillButton()) {
                // The pill button lies outside rowItems() but must fit in the capsule as well.
                shown.push_back(bar.pillButton());
            }
            ASSERT_FALSE(shown.empty());
            for (QWidget* item : shown) {
                const QRectF at(item->mapTo(&bar, QPoint(0, 0)), QSizeF(item->size()));
                EXPECT_TRUE(inside.contains(at))
                    << "an item at " << at.x() << "+" << at.width() << " of a capsule's inside at "
                    << inside.x() << "+" << inside.width();
                // No item may be squeezed below the width it asks for.
                EXPECT_GE(item->width(), item->sizeHint().width());
            }
        }
    }
}

class GrantingProbe : public platform::PermissionProbe {
public:
    // Grants every permission and offers no settings to open, so the model never waits on a real
    // permission check.
    platform::PermissionStatus status(platform::Permission) override { return {true, {}}; }
    bool canOpenSettings(platform::Permission) override { return false; }
    void openSettings(platform::Permission) override {}
};

// The big countdown rolls from one number to the next over a quarter of a
// second instead of switching at once, and then shows the new one alone.
TEST(CountdownPanel, TheNumberRollsToTheNextOne) {
    QTemporaryDir dir;
    app::Preferences preferences(dir.path() + QStringLiteral("/settings.conf"));
    GrantingProbe probe;
    RecordingSessionModel model(preferences, probe);
    model.setPhase(SessionPhase::countdown(3));
    CountdownPanel panel(&model);
    panel.show();
    // The first image, showing 3 settled, to compare with the roll and with its end.
    const QImage three = panel.grab().toImage();

    model.setPhase(SessionPhase::countdown(2));
    // The roll is set two fifths of the way on its own clock rather than
    // waited for: a busy machine may let the whole quarter second pass first.
    auto* roll = panel.findChild<QVariantAnimation*>();
    ASSERT_NE(roll, nullptr);
    ASSERT_EQ(roll->state(), QAbstractAnimation::Running);
    // Multiplying before dividing by 5 keeps the integer millisecond count from losing precision.
    roll->setCurrentTime(int(CountdownPanel::transition.count()) * 2 / 5);
    EXPECT_GT(panel.progress(), 0.0);
    EXPECT_LT(panel.progress(), 1.0);
    const QImage rolling = panel.grab().toImage();
    // From there it comes to its end by itself.
    EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return panel.progress() == 1.0; }));
    const QImage two = panel.grab().toImage();

    CountdownPanel still(&model);
    still.show();
    // A panel made at 2, which never rolled, must draw the same as the panel whose roll has ended;
    // the image taken mid-roll must differ from both ends.
    EXPECT_EQ(two, still.grab().toImage());
    EXPECT_NE(rolling, three);
    EXPECT_NE(rolling, two);
    EXPECT_NE(two, three);
}

} // namespace
} // namespace recording
