// The Recording overlays pane: its controls' settings, the keystroke choices
// that grey out while keystrokes are off, the stored camera that is not
// plugged in, and the list of applications left out of recordings.
#include "settings/HiddenAppsSource.h"
#include "settings/SettingsPanes.h"

#include "PaneBindings.h"
#include "SettingsFixture.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using settingstest::WatchedStore;

// Running applications as the test sets them.
class FakeRunningApps : public settings::HiddenAppsSource {
public:
    QList<settings::HideableAppEntry> candidates() const override { return running; }
    // Known by its name whether it runs or not, as an installed application.
    settings::HideableAppEntry resolve(const QString& bundleID) const override {
        return {bundleID, installed.value(bundleID, bundleID), QIcon()};
    }

    void start(const QString& bundleID) {
        running.append({bundleID, installed.value(bundleID), QIcon()});
        Q_EMIT candidatesChanged();
    }
    void quit(const QString& bundleID) {
        running.removeIf([&](const auto& app) { return app.bundleID == bundleID; });
        Q_EMIT candidatesChanged();
    }

    QHash<QString, QString> installed{
        {"org.alpha", "Alpha"}, {"org.beta", "Beta"}, {"org.gamma", "Gamma"}};
    QList<settings::HideableAppEntry> running;
};

class RecordingOverlaysPaneTest : public ::testing::Test {
protected:
    RecordingOverlaysPaneTest() {
        // The camera list starts the media back end, which leaves a registry
        // and a sound-server folder behind; they go with the test's folder.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(media_.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(media_.path()));
        settings::HiddenAppsSource::setCurrent(&apps_);
    }
    ~RecordingOverlaysPaneTest() override {
        pane_.reset();
        settings::HiddenAppsSource::setCurrent(nullptr);
    }

    QWidget* pane() {
        if (!pane_) {
            pane_.reset(settings::makeRecordingOverlaysPane(store_.preferences, probe_));
            pane_->resize(640, 480);
            pane_->show();
        }
        return pane_.get();
    }

    QPushButton* addApp() { return pane()->findChild<QPushButton*>(QStringLiteral("addApp")); }
    std::string menuItems() {
        QStringList texts;
        for (const QAction* action : addApp()->menu()->actions()) {
            texts << action->text();
        }
        return settingstest::joined(texts);
    }
    // Picks the application in the Add App… menu with the mouse.
    void hide(const QString& name) {
        QMenu* menu = addApp()->menu();
        for (QAction* action : menu->actions()) {
            if (action->text() == name) {
                menu->popup(addApp()->mapToGlobal(QPoint(0, addApp()->height())));
                ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                EXPECT_FALSE(menu->isVisible());
                return;
            }
        }
        ADD_FAILURE() << name.toStdString() << " is not in the menu";
    }
    // Clicks the minus button of the list's row at `index`.
    void unhide(int index) {
        const QList<QToolButton*> buttons = removeButtons();
        ASSERT_LT(index, buttons.size());
        // The click lands where the button is on screen: scrolled into view.
        static_cast<QScrollArea*>(pane())->ensureWidgetVisible(buttons[index]);
        QTest::mouseClick(buttons[index], Qt::LeftButton);
    }
    // The remove buttons of the list's rows, in the list's order.
    QList<QToolButton*> removeButtons() {
        QList<QToolButton*> buttons;
        for (QToolButton* button : pane()->findChildren<QToolButton*>()) {
            if (button->toolTip() == QStringLiteral("Record this app again")) {
                buttons << button;
            }
        }
        return buttons;
    }
    // The names the list shows, or its text when it is empty.
    std::string listed() {
        QStringList names;
        for (const QToolButton* button : removeButtons()) {
            for (const QLabel* label : button->parentWidget()->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) {
                    names << label->text();
                }
            }
        }
        if (names.isEmpty()) {
            for (const QLabel* label : pane()
                                           ->findChild<QWidget*>(QStringLiteral("hiddenApps"))
                                           ->findChildren<QLabel*>()) {
                names << label->text();
            }
        }
        return settingstest::joined(names);
    }

    testsupport::TempDir media_;
    FakeRunningApps apps_;
    WatchedStore store_;
    settingstest::FakeProbe probe_;
    std::unique_ptr<QWidget> pane_;
};

TEST_F(RecordingOverlaysPaneTest, EachControlEditsItsOwnSetting) {
    settingstest::expectTogglesBound(
        pane(), store_,
        {
            {"Clicks", "Highlight clicks", "recordHighlightClicks"},
            {"Keystrokes", "Show keystrokes", "recordShowKeystrokes"},
            {"Camera", "Show camera", "recordShowCamera"},
            {"Camera", "Mirror", "cameraMirrored"},
            {"Hidden apps", "Hide notifications", "recordingHideNotifications"},
        });
    // The keystroke choices take clicks only while keystrokes are shown.
    store_.preferences.setRecordShowKeystrokes(true);
    settingstest::expectPickerBound(pane(), store_, "Keys", "keystrokeMode",
                                    {{"Shortcuts only", "shortcutsOnly"}, {"All keys", "allKeys"}});
    settingstest::expectPickerBound(
        pane(), store_, "Position", "keystrokePosition",
        {{"Bottom", "bottom"}, {"Top", "top"}, {"Left", "left"}, {"Right", "right"}});
    settingstest::expectPickerBound(
        pane(), store_, "Shape", "cameraShape",
        {{"Circle", "circle"}, {"Rounded rectangle", "roundedRectangle"}});
    settingstest::expectPickerBound(pane(), store_, "Size", "cameraSize",
                                    {{"Small", "small"}, {"Medium", "medium"}, {"Large", "large"}});
}

TEST_F(RecordingOverlaysPaneTest, KeysAndPositionGreyOutWhileKeystrokesAreOffAndKeepTheirChoice) {
    store_.preferences.setKeystrokeMode(app::KeystrokeMode::allKeys);
    store_.preferences.setKeystrokePosition(app::KeystrokePosition::left);
    auto* keys = settingstest::labelled<settings::ChoicePicker>(pane(), QStringLiteral("Keys"));
    auto* position =
        settingstest::labelled<settings::ChoicePicker>(pane(), QStringLiteral("Position"));
    QCheckBox* show = settingstest::toggleNamed(pane(), QStringLiteral("Show keystrokes"));
    ASSERT_TRUE(keys && position && show);
    // The rows' labels grey out with their choices.
    const auto labelOf = [this](const QWidget* control) -> const QLabel* {
        for (const QLabel* label : pane()->findChildren<QLabel*>()) {
            if (label->buddy() == control) {
                return label;
            }
        }
        return nullptr;
    };
    const QLabel* keysLabel = labelOf(keys);
    const QLabel* positionLabel = labelOf(position);
    ASSERT_TRUE(keysLabel && positionLabel);
    // The camera's controls stay as they are whether the camera is shown or not.
    const QList<QWidget*> camera{
        settingstest::labelled<settings::ChoicePicker>(pane(), QStringLiteral("Shape")),
        settingstest::labelled<settings::ChoicePicker>(pane(), QStringLiteral("Size")),
        settingstest::labelled<QComboBox>(pane(), QStringLiteral("Camera")),
        settingstest::toggleNamed(pane(), QStringLiteral("Mirror"))};
    ASSERT_FALSE(camera.contains(nullptr));

    for (const bool on : {false, true, false, true, false}) {
        SCOPED_TRACE(on ? "shown" : "not shown");
        if (show->isChecked() != on) {
            show->click();
        }
        EXPECT_EQ(keys->isEnabled(), on);
        EXPECT_EQ(position->isEnabled(), on);
        EXPECT_EQ(keysLabel->isEnabled(), on);
        EXPECT_EQ(positionLabel->isEnabled(), on);
        EXPECT_EQ(keys->currentIndex(), 1);
        EXPECT_EQ(position->currentIndex(), 2);
        for (const QWidget* control : camera) {
            EXPECT_TRUE(control->isEnabled());
        }
    }
    // A click on a greyed choice changes nothing.
    keys->choose(0);
    EXPECT_EQ(store_.preferences.keystrokeMode(), app::KeystrokeMode::allKeys);
    store_.change(QStringLiteral("recordShowKeystrokes"), QStringLiteral("true"));
    EXPECT_TRUE(keys->isEnabled());
    EXPECT_TRUE(position->isEnabled());
}

TEST_F(RecordingOverlaysPaneTest, AStoredCameraThatIsNotPluggedInKeepsItsChoice) {
    store_.preferences.setCameraDeviceID(QStringLiteral("usb-unplugged"));
    auto* picker = settingstest::labelled<QComboBox>(pane(), QStringLiteral("Camera"));
    ASSERT_NE(picker, nullptr);
    const auto items = [picker] {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i) {
            texts << picker->itemText(i);
        }
        return texts;
    };
    EXPECT_EQ(items().first().toStdString(), "Automatic");
    EXPECT_EQ(items().last().toStdString(), "Camera not connected");
    EXPECT_EQ(picker->currentText().toStdString(), "Camera not connected");
    EXPECT_EQ(picker->currentData().toString().toStdString(), "usb-unplugged");

    // Back to the automatic camera: the unplugged one leaves the list.
    QTest::keyClick(picker, Qt::Key_Home);
    EXPECT_EQ(store_.preferences.cameraDeviceID(), std::nullopt);
    EXPECT_EQ(picker->currentText().toStdString(), "Automatic");
    EXPECT_FALSE(items().contains(QStringLiteral("Camera not connected")));

    // Another unplugged camera chosen elsewhere shows as not connected with
    // its own identifier.
    store_.change(QStringLiteral("cameraDeviceID"), QStringLiteral("usb-other"));
    EXPECT_EQ(picker->currentText().toStdString(), "Camera not connected");
    EXPECT_EQ(picker->currentData().toString().toStdString(), "usb-other");
}

TEST_F(RecordingOverlaysPaneTest, HidingMovesAnAppFromTheMenuToTheListAndBack) {
    apps_.start(QStringLiteral("org.alpha"));
    apps_.start(QStringLiteral("org.beta"));
    EXPECT_EQ(listed(), "No apps are hidden.");
    EXPECT_EQ(menuItems(), "Alpha, Beta");

    store_.forget();
    hide(QStringLiteral("Beta"));
    EXPECT_EQ(store_.written(), "recordingHiddenApps=org.beta");
    EXPECT_EQ(listed(), "Beta");
    EXPECT_EQ(menuItems(), "Alpha");
    EXPECT_TRUE(addApp()->isEnabled());

    // Every running application hidden: nothing is left to add.
    hide(QStringLiteral("Alpha"));
    EXPECT_EQ(settingstest::joined(store_.preferences.recordingHiddenApps()),
              "org.beta, org.alpha");
    EXPECT_EQ(listed(), "Beta, Alpha");
    EXPECT_EQ(menuItems(), "");
    EXPECT_FALSE(addApp()->isEnabled());

    store_.forget();
    unhide(0);
    EXPECT_EQ(store_.written(), "recordingHiddenApps=org.alpha");
    EXPECT_EQ(listed(), "Alpha");
    EXPECT_EQ(menuItems(), "Beta");
    EXPECT_TRUE(addApp()->isEnabled());

    unhide(0);
    EXPECT_TRUE(store_.preferences.recordingHiddenApps().isEmpty());
    EXPECT_EQ(listed(), "No apps are hidden.");
    EXPECT_EQ(menuItems(), "Alpha, Beta");
}

TEST_F(RecordingOverlaysPaneTest, RemovingAnAppTakesEveryEntryOfItAndKeepsTheOthersInOrder) {
    store_.preferences.setRecordingHiddenApps({"org.gamma", "org.alpha", "org.beta", "org.alpha"});
    EXPECT_EQ(listed(), "Gamma, Alpha, Beta, Alpha");
    unhide(1);
    EXPECT_EQ(settingstest::joined(store_.preferences.recordingHiddenApps()),
              "org.gamma, org.beta");
    EXPECT_EQ(listed(), "Gamma, Beta");
}

TEST_F(RecordingOverlaysPaneTest, TheMenuFollowsAppsStartingAndQuitting) {
    apps_.start(QStringLiteral("org.alpha"));
    EXPECT_EQ(menuItems(), "Alpha");

    apps_.start(QStringLiteral("org.gamma"));
    EXPECT_EQ(menuItems(), "Alpha, Gamma");
    hide(QStringLiteral("Alpha"));

    // A hidden application that quits keeps its row, with the name it is
    // known by.
    apps_.quit(QStringLiteral("org.alpha"));
    EXPECT_EQ(listed(), "Alpha");
    EXPECT_EQ(menuItems(), "Gamma");

    apps_.quit(QStringLiteral("org.gamma"));
    EXPECT_EQ(menuItems(), "");
    EXPECT_FALSE(addApp()->isEnabled());
    apps_.start(QStringLiteral("org.beta"));
    EXPECT_EQ(menuItems(), "Beta");
    EXPECT_TRUE(addApp()->isEnabled());
}

} // namespace
