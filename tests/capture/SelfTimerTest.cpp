/*
 * Tests the self-timer in three parts: the delays SelfTimer offers and their titles, the
 * SelfTimerCountdown, and the SelfTimerPanel it shows. The countdown ticks on a ManualScheduler
 * while holding Escape through FakeEscapeKey. Once started, it counts down each second, then hides
 * its panel, releases Escape and reports through onEnd one frame later. Escape, a click or cancel
 * end it early with false. The panel tests compare a translucent surface, which carries a shadow
 * in a margin, with a masked one cut to a rounded square.
 */
#include "desktop/SelfTimer.h"
#include "capture/SelfTimerCountdown.h"
#include "capture/SelfTimerPanel.h"

#include "support/EdgePixels.h"
#include "support/FakeEscapeKey.h"
#include "support/ManualScheduler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using app::CaptureAction;
using capture::SelfTimerCountdown;
using desktop::SelfTimer;
using namespace std::chrono_literals;

namespace {

TEST(SelfTimer, OffersOffAndThreeDelays) {
    const std::vector<int> delays(desktop::SelfTimer::delays().begin(),
                                  desktop::SelfTimer::delays().end());
    EXPECT_EQ(delays, (std::vector<int>{0, 3, 5, 10}));
    EXPECT_EQ(desktop::SelfTimer::title(3), QStringLiteral("3 seconds"));
    EXPECT_EQ(desktop::SelfTimer::title(5), QStringLiteral("5 seconds"));
    EXPECT_EQ(desktop::SelfTimer::title(10), QStringLiteral("10 seconds"));
    EXPECT_EQ(desktop::SelfTimer::title(0), QStringLiteral("Off"));
    // A delay outside the list is titled Off, like 0.
    EXPECT_EQ(desktop::SelfTimer::title(7), QStringLiteral("Off"));
}

class SelfTimerCountdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        countdown = std::make_unique<SelfTimerCountdown>(3, CaptureAction::area, clock, escape);
        // Each end is logged with whether it fired, so tests can check that it happened once and
        // how.
        countdown->onEnd = [this](bool fired) { ends.push_back(fired); };
    }
    void TearDown() override {
        countdown.reset();
        // Sends the panel's deferred deletion so that no widget outlives the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    testsupport::ManualScheduler clock;
    testsupport::FakeEscapeKey escape;
    std::vector<bool> ends;
    std::unique_ptr<SelfTimerCountdown> countdown;
};

TEST_F(SelfTimerCountdownTest, ModelNotifiesOnlyOnChange) {
    SelfTimerCountdown::Model model(3);
    QSignalSpy spy(&model, &SelfTimerCountdown::Model::remainingChanged);
    model.setRemaining(3);
    model.setRemaining(2);
    model.setRemaining(2);
    // Only 3 → 2 changes the value; setting the value it already holds emits nothing.
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(SelfTimerCountdownTest, ShowsThreeTwoOneThenFiresAFrameAfterThePanelGoes) {
    QSignalSpy shown(&countdown->model(), &SelfTimerCountdown::Model::remainingChanged);
    countdown->start();
    ASSERT_NE(countdown->panel(), nullptr);
    EXPECT_TRUE(countdown->panel()->isVisible());
    EXPECT_EQ(countdown->panel()->remaining(), 3);
    EXPECT_TRUE(escape.isHeld());

    clock.advance(1s);
    EXPECT_EQ(countdown->panel()->remaining(), 2);
    clock.advance(1s);
    EXPECT_EQ(countdown->panel()->remaining(), 1);
    // Three seconds minus a millisecond: still counting.
    clock.advance(999ms);
    EXPECT_TRUE(ends.empty());
    // At exactly 3 s the countdown ends: the panel is gone and Escape is released before onEnd
    // runs.
    clock.advance(1ms);
    EXPECT_TRUE(countdown->isEnded());
    EXPECT_EQ(countdown->panel(), nullptr);
    EXPECT_FALSE(escape.isHeld());
    EXPECT_TRUE(ends.empty()) << "fires one frame later";
    // The 17 ms frame delay passes, and onEnd gets true.
    clock.advance(17ms);
    EXPECT_EQ(ends, std::vector<bool>{true});

    clock.advance(5s);
    EXPECT_EQ(ends.size(), 1U);
    // 3 is never emitted, only the changes to 2 and 1, and the end emits no 0.
    ASSERT_EQ(shown.count(), 2);
    EXPECT_EQ(shown.at(0).at(0).toInt(), 2);
    EXPECT_EQ(shown.at(1).at(0).toInt(), 1);
}

TEST_F(SelfTimerCountdownTest, PanelIsASquareCentredOnTheScreenFrame) {
    countdown->start();
    const QRect frame = QGuiApplication::primaryScreen()->geometry();
    const QRect panel =
        countdown->panel()->geometry().marginsRemoved(countdown->panel()->margins());
    EXPECT_EQ(panel.size(), QSize(96, 96));
    // Centred on the screen frame: with a frame at x 0 that is 1920 wide, 960 − 48 = 912.
    EXPECT_EQ(panel.x(), static_cast<int>(std::round(frame.x() + frame.width() / 2.0 - 48)));
    EXPECT_EQ(panel.y(), static_cast<int>(std::round(frame.y() + frame.height() / 2.0 - 48)));
    const Qt::WindowFlags flags = countdown->panel()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(countdown->panel()->toolTip(), QStringLiteral("Click to cancel"));
}

TEST_F(SelfTimerCountdownTest, EscapeCancelsAtOnceAndOnlyOnce) {
    countdown->start();
    clock.advance(1s);
    escape.press();
    // The end comes synchronously from the press, with false, and tears down the panel and the
    // grab at once.
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_EQ(countdown->panel(), nullptr);
    EXPECT_FALSE(escape.isHeld());
    countdown->cancel();
    countdown->end(true);
    clock.advance(10s);
    // cancel, end(true) and later ticks after the first end are all ignored.
    EXPECT_EQ(ends, std::vector<bool>{false});
}

TEST_F(SelfTimerCountdownTest, AClickInsideTheRoundedSquareCancels) {
    countdown->start();
    auto* panel = countdown->panel();
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(ends.empty()) << "the very corner lies outside the rounded shape";
    // The panel's centre, well inside the rounded square.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(48, 48));
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_EQ(countdown->panel(), nullptr);
}

TEST_F(SelfTimerCountdownTest, DestroyedCountdownReleasesEscapeAndNeverFires) {
    countdown->start();
    clock.advance(3s);
    // Destroyed at 3 s, within the frame before onEnd would fire: it never fires, and Escape is
    // released.
    countdown.reset();
    clock.advance(1s);
    EXPECT_TRUE(ends.empty());
    EXPECT_FALSE(escape.isHeld());

    auto running = std::make_unique<SelfTimerCountdown>(5, CaptureAction::text, clock, escape);
    running->start();
    EXPECT_TRUE(escape.isHeld());
    running.reset();
    // Destruction mid-count also releases Escape.
    EXPECT_FALSE(escape.isHeld());
}

// Escape held once the panel shows, not after: what a press the moment it
// appears does.
class EscapeKeyWatchingThePanel : public testsupport::FakeEscapeKey {
public:
    int holdEscape(std::function<void()> handler) override {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            panelShownFirst |=
                qobject_cast<capture::SelfTimerPanel*>(widget) != nullptr && widget->isVisible();
        }
        return FakeEscapeKey::holdEscape(std::move(handler));
    }
    bool panelShownFirst = false;
};

TEST(SelfTimerCountdownEscape, IsHeldBeforeThePanelShows) {
    testsupport::ManualScheduler clock;
    EscapeKeyWatchingThePanel escape;
    SelfTimerCountdown countdown(3, CaptureAction::area, clock, escape);
    countdown.onEnd = [](bool) {};
    countdown.start();
    ASSERT_NE(countdown.panel(), nullptr);
    EXPECT_TRUE(countdown.panel()->isVisible());
    EXPECT_TRUE(escape.isHeld());
    EXPECT_FALSE(escape.panelShownFirst);
    escape.press();
    EXPECT_EQ(countdown.panel(), nullptr);
    // Deletes the panel queued for deletion before the countdown and escape locals go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where windows blend, the square casts its own soft shadow, which fades out
// inside the window's margin on every side (a compositing manager is told
// the margin and draws no box round the window); where they cannot, the
// window is the square alone.
TEST(SelfTimerPanel, ItsShadowFadesOutInsideItsMargin) {
    capture::SelfTimerPanel panel(3, desktop::PanelSurface::Kind::translucent);
    panel.placeSquare(QRect(100, 100, 96, 96));
    const QMargins margins = panel.margins();
    ASSERT_GT(margins.bottom(), 0);
    // The window grows by the margins round the 96 × 96 square, and its shape is the square offset
    // by the left and top margins.
    EXPECT_EQ(panel.geometry(), QRect(100, 100, 96, 96).marginsAdded(margins));
    EXPECT_EQ(panel.shape().boundingRect(),
              QRectF(QRect(QPoint(margins.left(), margins.top()), QSize(96, 96))));
    for (const qreal scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage image = testsupport::paintedAt(panel, scale);
        // 3 points below the square's bottom edge, inside the bottom margin, scaled to device
        // pixels before sampling.
        const QPointF below(panel.width() / 2.0, margins.top() + 96 + 3);
        EXPECT_GT(qAlpha(image.pixel((below * scale).toPoint())), 20) << "a shadow below";
        EXPECT_EQ(0, testsupport::visibleAtEdges(image, 1));
    }

    capture::SelfTimerPanel cut(3, desktop::PanelSurface::Kind::masked);
    cut.placeSquare(QRect(100, 100, 96, 96));
    // A masked surface has no margin, so the window is the square itself.
    EXPECT_EQ(cut.margins(), QMargins());
    EXPECT_EQ(cut.geometry(), QRect(100, 100, 96, 96));
}

// Where windows cannot blend, the square is cut round at its corners and
// painted opaque, so nothing of it shows black.
TEST(SelfTimerPanel, WithoutBlendingIsAnOpaqueRoundedSquare) {
    capture::SelfTimerPanel panel(3, desktop::PanelSurface::Kind::masked);
    panel.resize(96, 96);
    panel.show();
    const qreal s = panel.devicePixelRatioF();
    // The mask is in device pixels, so each point is multiplied by the device pixel ratio before
    // testing.
    const QRegion mask = panel.surface().deviceMask();
    const auto in = [&](qreal x, qreal y) {
        return mask.contains(QPointF(x * s, y * s).toPoint());
    };
    EXPECT_FALSE(in(0, 0));
    EXPECT_FALSE(in(95, 95));
    EXPECT_FALSE(in(5, 5)) << "outside the 22-point corner";
    EXPECT_TRUE(in(8, 8));
    // Edge midpoints lie on the straight sides and stay inside.
    EXPECT_TRUE(in(48, 0));
    EXPECT_TRUE(in(0, 48));

    const QImage painted = panel.grab().toImage();
    // One point in from the left edge at mid height, in device pixels.
    const QColor edge = painted.pixelColor(QPoint(1, 48) * s);
    EXPECT_EQ(edge.alpha(), 255);
    EXPECT_LT(edge.lightness(), 40) << "dark, with no light fringe at the cut";
    panel.hide();
}

} // namespace
