// The wheel in the settings panes: over a picker, a stepper or a segmented
// control it scrolls the pane and leaves the setting as it was, unless the
// control has the keyboard focus.
#include "settings/FormKit.h"
#include "settings/SettingsPanes.h"

#include "PaneBindings.h"
#include "SettingsFixture.h"
#include "app/SaveLocation.h"
#include "support/TempDir.h"
#include "support/WheelTurn.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using settingstest::CountingPanels;
using settingstest::FakeProbe;
using settingstest::WatchedStore;
using testsupport::turnWheel;

// A control that the wheel could work: a picker, a stepper, or one segment
// of a segmented picker; with the row label that names it.
struct WheelControl {
    QWidget* widget;
    QString label;
};

QString rowLabel(const QWidget* pane, const QWidget* control) {
    for (const QLabel* label : pane->findChildren<QLabel*>()) {
        for (const QWidget* up = control; up != nullptr && up != pane; up = up->parentWidget()) {
            if (label->buddy() == up) {
                return label->text();
            }
        }
    }
    return QString();
}

std::vector<WheelControl> wheelControls(const QWidget* pane) {
    std::vector<WheelControl> found;
    for (QWidget* widget : pane->findChildren<QWidget*>()) {
        const bool segment = qobject_cast<QPushButton*>(widget) != nullptr &&
                             qobject_cast<settings::ChoicePicker*>(widget->parentWidget()) &&
                             static_cast<QPushButton*>(widget)->isCheckable();
        if (qobject_cast<QComboBox*>(widget) != nullptr ||
            qobject_cast<QAbstractSpinBox*>(widget) != nullptr || segment) {
            found.push_back({widget, rowLabel(pane, widget)});
        }
    }
    return found;
}

// What a control shows: the picked item, the number or the chosen segment.
QString shown(const QWidget* control) {
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
        return combo->currentText();
    }
    if (const auto* stepper = qobject_cast<const QAbstractSpinBox*>(control)) {
        return stepper->text();
    }
    return QString::number(
        static_cast<const settings::ChoicePicker*>(control->parentWidget())->currentIndex());
}

void dropFocus() {
    if (QWidget* focus = QApplication::focusWidget()) {
        focus->clearFocus();
    }
}

class PaneWheelTest : public ::testing::Test {
protected:
    PaneWheelTest() : scopedPanels_(panels_) {
        // The camera list starts the media back end, which leaves a registry
        // and a sound-server folder behind; they go with the test's folder.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(media_.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(media_.path()));
        // Every picker away from its ends, so that a notch either way would
        // change it: a camera stored that is not plugged in is a second item.
        store_.preferences.setCameraDeviceID(QStringLiteral("unplugged-camera"));
        store_.preferences.setCaptureTimer(3);
        store_.preferences.setQuickAccessAutoClose(true);
    }

    // The pane in a window lower than its content, so that it scrolls.
    std::unique_ptr<QWidget> shownPane(QWidget* pane) {
        std::unique_ptr<QWidget> owned(pane);
        pane->resize(520, 150);
        pane->show();
        pane->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(pane));
        return owned;
    }

    testsupport::TempDir media_;
    WatchedStore store_;
    FakeProbe probe_;
    CountingPanels panels_;
    app::ScopedFilePanels scopedPanels_;
    app::SaveLocation::ScopedServices services_{
        app::SaveLocation::Services{&store_.preferences, [](const QString&) { return true; }}};
};

struct PaneCase {
    const char* name;
    std::function<QWidget*(app::Preferences&, FakeProbe&)> make;
    // The rows of the controls the wheel could work, in the pane's order.
    const char* controls;
};

const std::vector<PaneCase>& paneCases() {
    static const std::vector<PaneCase> cases{
        {"General", [](app::Preferences& p, FakeProbe&) { return settings::makeGeneralPane(p); },
         "File format, File format"},
        {"Screenshots",
         [](app::Preferences& p, FakeProbe& probe) {
             return settings::makeScreenshotsPane(p, probe);
         },
         "Self-timer"},
        {"Quick Access",
         [](app::Preferences& p, FakeProbe&) { return settings::makeQuickAccessPane(p); },
         "Position on screen, Position on screen, After"},
        {"Recording",
         [](app::Preferences& p, FakeProbe&) { return settings::makeRecordingPane(p); },
         "Frame rate, Frame rate, Frame rate, Quality, Quality, Countdown, Frame rate, "
         "Maximum width"},
        {"Recording Overlays",
         [](app::Preferences& p, FakeProbe& probe) {
             return settings::makeRecordingOverlaysPane(p, probe);
         },
         "Keys, Keys, Position, Position, Position, Position, Camera, Shape, Shape, Size, Size, "
         "Size"},
    };
    return cases;
}

TEST_F(PaneWheelTest, TheWheelOverAControlScrollsThePaneAndChangesNoSetting) {
    for (const PaneCase& c : paneCases()) {
        SCOPED_TRACE(c.name);
        const auto pane = shownPane(c.make(store_.preferences, probe_));
        auto* scroll = qobject_cast<QScrollArea*>(pane.get());
        ASSERT_NE(scroll, nullptr);
        QScrollBar* bar = scroll->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the pane does not scroll";
        const std::vector<WheelControl> controls = wheelControls(pane.get());
        QStringList labels;
        for (const WheelControl& control : controls) {
            labels << control.label;
        }
        EXPECT_EQ(settingstest::joined(labels), c.controls);

        for (const WheelControl& control : controls) {
            SCOPED_TRACE(control.label.toStdString());
            int moves = 0;
            for (const int notches : {-1, 1}) {
                SCOPED_TRACE(notches < 0 ? "down" : "up");
                scroll->ensureWidgetVisible(control.widget);
                dropFocus();
                const int before = bar->value();
                const QString showing = shown(control.widget);
                const std::string stored = store_.written();
                turnWheel(control.widget, notches);
                EXPECT_EQ(store_.written(), stored);
                EXPECT_EQ(shown(control.widget).toStdString(), showing.toStdString());
                EXPECT_FALSE(control.widget->hasFocus()) << "the wheel gave it the focus";
                // The pane moves the way the wheel turns, where it has room.
                if (notches < 0 && before < bar->maximum()) {
                    EXPECT_GT(bar->value(), before);
                    ++moves;
                } else if (notches > 0 && before > 0) {
                    EXPECT_LT(bar->value(), before);
                    ++moves;
                }
            }
            EXPECT_GT(moves, 0) << "the pane had no room either way";
        }
    }
}

TEST_F(PaneWheelTest, APickerOrStepperWithTheFocusStillTakesTheWheel) {
    for (const PaneCase& c : paneCases()) {
        SCOPED_TRACE(c.name);
        const auto pane = shownPane(c.make(store_.preferences, probe_));
        auto* scroll = static_cast<QScrollArea*>(pane.get());
        for (const WheelControl& control : wheelControls(pane.get())) {
            if (qobject_cast<QPushButton*>(control.widget) != nullptr) {
                continue; // a segment never takes the wheel
            }
            SCOPED_TRACE(control.label.toStdString());
            scroll->ensureWidgetVisible(control.widget);
            control.widget->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control.widget->hasFocus());
            const QString showing = shown(control.widget);
            const int scrolled = scroll->verticalScrollBar()->value();
            const std::string stored = store_.written();
            // One way or the other it is away from its end.
            turnWheel(control.widget, -1);
            if (shown(control.widget) == showing) {
                turnWheel(control.widget, 1);
            }
            EXPECT_NE(store_.written(), stored);
            EXPECT_NE(shown(control.widget).toStdString(), showing.toStdString());
            EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
        }
    }
}

} // namespace
