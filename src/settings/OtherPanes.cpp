/*
 * Builds the Screenshots, Recording, Quick Access, Recording Overlays and Permissions panes of the
 * settings window. The first four start from a FormPane, add sections of toggles and pickers tied
 * to setting keys, and call finish at the end. Widgets track stored values through follow and
 * write back through the Preferences setters. Local widgets (StatusLine, HiddenAppsList,
 * PermissionLabel, PermissionsPane) rebuild or repaint themselves when Preferences,
 * HiddenAppsSource or SettingsPermissions signal a change. Values that depend on the machine, such
 * as refresh rates, cameras and permission states, are read again on screen, device or
 * application-activation events.
 */
#include "settings/FormKit.h"
#include "settings/HiddenAppsSource.h"
#include "settings/RangeStepper.h"
#include "settings/SettingsPanes.h"
#include "settings/SettingsPermissions.h"
#include "settings/SettingsSymbol.h"

#include "desktop/ScreenPermission.h"
#include "desktop/SelfTimer.h"
#include "platform/PermissionProbe.h"

#include <QCameraDevice>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMediaDevices>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// The context of this file's texts, declared where lupdate finds it.
struct SettingsPanesText {
    // Gives tr() the context "SettingsPanesText", which every tr call in this file uses.
    Q_DECLARE_TR_FUNCTIONS(SettingsPanesText)
};

namespace settings {

namespace {

// Pairs each case of E, in the order app::allCases yields them, with its app::title. This is the
// list form the picker<E> calls below take.
template <typename E> QList<std::pair<E, QString>> casesWithTitles() {
    QList<std::pair<E, QString>> items;
    for (const E value : app::allCases<E>()) {
        items.append({value, app::title(value)});
    }
    return items;
}

// The repair a setting's value takes on load.
app::IntegerRule loadRule(const char* key) {
    // Linear search of the declared settings; the first descriptor whose key matches wins.
    for (const app::SettingDescriptor& descriptor : app::Preferences::declarations()) {
        if (descriptor.key == QLatin1String(key)) {
            return descriptor.rule;
        }
    }
    // A key that is not declared yields the rule's defaults.
    return {};
}

// The values a setting's load rule accepts, in declaration order.
QList<qint64> allowedValues(const char* key) {
    // Used for captureTimer, so the Self-timer picker offers exactly the delays the store accepts
    // on load, in the same order.
    return loadRule(key).allowed;
}

// Each call builds a new, unparented button; the layout it is added to takes ownership. The button
// is the connection's context, so the connection ends with the button.
QPushButton* restartButton() {
    //: Settings: relaunches Vexlin Capture, so a change of the session applies
    auto* button = new QPushButton(SettingsPanesText::tr("Restart Vexlin Capture"));
    button->setObjectName(QStringLiteral("restart"));
    QObject::connect(button, &QPushButton::clicked, button,
                     [] { desktop::ScreenPermission::relaunch(); });
    return button;
}

// A status line with a mark: a green check when allowed, an orange warning
// triangle when not. It can be told its state again while it is shown.
class StatusLine : public QWidget {
public:
    // The mark is fixed at 16×16 to match the 16 px symbol paintMark draws. AlignTop keeps the
    // mark beside the first line when the text wraps. The label takes the stretch.
    StatusLine() {
        setObjectName(QStringLiteral("statusLine"));
        mark_ = new QLabel(this);
        mark_->setFixedSize(16, 16);
        label_ = new QLabel(this);
        label_->setWordWrap(true);
        label_->setObjectName(QStringLiteral("status"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(mark_, 0, Qt::AlignTop);
        layout->addWidget(label_, 1);
    }

    // Stores the state first, because paintMark picks its symbol and colour from allowed_.
    void set(bool allowed, const QString& text) {
        allowed_ = allowed;
        label_->setText(text);
        paintMark();
    }
    bool isAllowed() const { return allowed_; }

protected:
    // A move to another screen can change the device pixel ratio, and the pixmap is rendered for a
    // specific ratio, so it is drawn again.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ScreenChangeInternal) {
            paintMark();
        }
    }

private:
    // A check drawn in green (0x2ea043) or a triangle drawn in orange (0xff9500), at 16 px and the
    // widget's current device pixel ratio.
    void paintMark() {
        mark_->setPixmap(
            settingsSymbol(allowed_ ? QStringLiteral("checkmark.circle.fill")
                                    : QStringLiteral("exclamationmark.triangle.fill"),
                           allowed_ ? QColor(0x2e, 0xa0, 0x43) : QColor(0xff, 0x95, 0x00), 16,
                           devicePixelRatioF()));
    }

    QLabel* mark_;
    QLabel* label_;
    bool allowed_ = false;
};

// Builds a line and sets its state in one step, for callers that only need the initial state.
StatusLine* statusLine(bool allowed, const QString& text) {
    auto* line = new StatusLine;
    line->set(allowed, text);
    return line;
}

// The reason goes after a full sentence and gets its own period. For example, the reason "No
// camera found" gives "The camera cannot be shown. No camera found."
void showCameraStatus(StatusLine* line, const platform::PermissionStatus& video) {
    line->set(video.granted,
              video.granted
                  ? SettingsPanesText::tr("Camera access is allowed.")
                  : SettingsPanesText::tr("The camera cannot be shown. %1.").arg(video.reason));
}

} // namespace

// Takes the highest refresh rate of all screens and rounds it. For example, screens at 59.94 and
// 143.9 Hz give 144. With no screens, or when none reports a rate above 0, the result is 60.
int maximumFramesPerSecond() {
    double highest = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        highest = std::max(highest, screen->refreshRate());
    }
    return highest > 0 ? static_cast<int>(std::lround(highest)) : 60;
}

// The probe is captured by reference in the Open Settings button, so it must outlive the pane.
QWidget* makeScreenshotsPane(app::Preferences& preferences, platform::PermissionProbe& probe,
                             QWidget* parent) {
    auto* pane = new FormPane(preferences, parent);
    pane->setObjectName(QStringLiteral("screenshotsPane"));
    // section() with no title gives an untitled first section.
    FormSection* timer = pane->section();
    QList<std::pair<qint64, QString>> delays;
    // Each delay the load rule allows becomes a choice, with SelfTimer::title giving its label.
    for (const qint64 delay : allowedValues("captureTimer")) {
        delays.append({delay, desktop::SelfTimer::title(static_cast<int>(delay))});
    }
    //: Settings: seconds to wait before a screenshot is taken
    timer->picker<qint64>(SettingsPanesText::tr("Self-timer"), setting::captureTimer, delays,
                          ChoicePicker::Style::popUp);
    timer->help(SettingsPanesText::tr(
        "Counts down before the screen is captured, so you can open a menu or hover "
        "over something first."));

    FormSection* window = pane->section(SettingsPanesText::tr("Window capture"));
    window->toggle(SettingsPanesText::tr("Include window shadow"), setting::windowShadow);
    window->help(SettingsPanesText::tr(
        "Windows are captured on a transparent background, with rounded corners."));

    FormSection* area = pane->section(SettingsPanesText::tr("Area selection"));
    area->toggle(SettingsPanesText::tr("Show magnifier"), setting::showMagnifier);
    area->toggle(SettingsPanesText::tr("Show crosshair guides"), setting::showCrosshair);
    area->help(SettingsPanesText::tr(
        "Hold Shift for a square. Press Space to switch between area and window "
        "selection. Esc cancels."));

    FormSection* fullscreen = pane->section(SettingsPanesText::tr("Fullscreen capture"));
    fullscreen->toggle(SettingsPanesText::tr("Show the mouse pointer"), setting::showCursor);

    FormSection* scrolling = pane->section(SettingsPanesText::tr("Scrolling capture"));
    scrolling->toggle(SettingsPanesText::tr("Start auto-scroll right away"),
                      setting::autoScrollImmediately);
    scrolling->help(SettingsPanesText::tr(
        "Auto-scroll scrolls the selected area for you and stops at the end of the "
        "content. It sends scroll events through the X server's XTEST extension, "
        "because it scrolls another app. Without it, scroll by hand."));
    // Open Settings is shown only when the probe can open the desktop's settings for
    // accessibility. Restart is shown only while accessibility is not granted. The row is added
    // only if it has at least one button.
    QList<QWidget*> buttons;
    if (probe.canOpenSettings(platform::Permission::accessibility)) {
        auto* open = new QPushButton(SettingsPanesText::tr("Open Settings"));
        QObject::connect(open, &QPushButton::clicked, open,
                         [&probe] { probe.openSettings(platform::Permission::accessibility); });
        buttons << open;
    }
    if (!probe.status(platform::Permission::accessibility).granted) {
        buttons << restartButton();
    }
    if (!buttons.isEmpty()) {
        scrolling->addWidget(hbox(buttons));
    }

    FormSection* text = pane->section(SettingsPanesText::tr("Capture Text"));
    text->toggle(SettingsPanesText::tr("Keep line breaks"), setting::ocrKeepLineBreaks);
    text->help(SettingsPanesText::tr(
        "Text is recognized on this computer and copied to the clipboard. Nothing is "
        "sent anywhere."));
    // Called after all sections are added.
    pane->finish();
    return pane;
}

// The Recording pane. Its frame-rate help depends on both the stored setting and the connected
// displays.
QWidget* makeRecordingPane(app::Preferences& preferences, QWidget* parent) {
    auto* pane = new FormPane(preferences, parent);
    pane->setObjectName(QStringLiteral("recordingPane"));
    FormSection* video = pane->section(SettingsPanesText::tr("Video"));
    // The stored value 0 stands for "Display maximum".
    video->picker<qint64>(SettingsPanesText::tr("Frame rate"), setting::recordingFPS,
                          {{30, SettingsPanesText::tr("%n fps", nullptr, 30)},
                           {60, SettingsPanesText::tr("%n fps", nullptr, 60)},
                           {0, SettingsPanesText::tr("Display maximum")}},
                          ChoicePicker::Style::segmented);
    // The help label starts empty; showFpsHelp fills it and shows it only while the stored rate is
    // 0.
    QLabel* fpsHelp = video->help(QString());
    fpsHelp->setObjectName(QStringLiteral("frameRateHelp"));
    const auto showFpsHelp = [fpsHelp, &preferences] {
        const qint64 fps = preferences.recordingFPS();
        fpsHelp->setVisible(fps == 0);
        // maximumFramesPerSecond is called on each run, so the %n number in the text follows the
        // current displays.
        if (fps == 0) {
            fpsHelp->setText(SettingsPanesText::tr(
                "Records at the refresh rate of the display being recorded: up to %n fps on "
                "this computer's displays. Above 60 fps, large areas are saved as HEVC "
                "(H.265); everything else stays H.264 for the widest compatibility. If a "
                "display shows less than it can do, raise its refresh rate in the display "
                "settings of your desktop.",
                nullptr, maximumFramesPerSecond()));
        }
    };
    // The help is redrawn through follow whenever recordingFPS changes. The label is the context
    // of this link.
    follow<qint64>(preferences, setting::recordingFPS, fpsHelp,
                   [showFpsHelp](qint64) { showFpsHelp(); });
    // The number is the displays' too: one plugged in, taken away or set to
    // another refresh rate changes it while the pane is open.
    const auto followScreen = [fpsHelp, showFpsHelp](QScreen* screen) {
        // fpsHelp is the context, so the connection ends when the help label is destroyed.
        QObject::connect(screen, &QScreen::refreshRateChanged, fpsHelp, showFpsHelp);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        followScreen(screen);
    }
    // A screen added now is followed like the initial ones, and the number is recomputed at once.
    QObject::connect(qApp, &QGuiApplication::screenAdded, fpsHelp,
                     [followScreen, showFpsHelp](QScreen* screen) {
                         followScreen(screen);
                         showFpsHelp();
                     });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, fpsHelp,
                     [showFpsHelp] { QTimer::singleShot(0, showFpsHelp); });
    video->picker<app::RecordingQuality>(
        SettingsPanesText::tr("Quality"), setting::recordingQuality,
        casesWithTitles<app::RecordingQuality>(), ChoicePicker::Style::segmented);
    video->toggle(SettingsPanesText::tr("Record at full pixel resolution on HiDPI displays"),
                  setting::recordingRetina);
    // These countdowns are a fixed list of 0, 3 and 5 seconds, not read from a load rule.
    video->picker<qint64>(SettingsPanesText::tr("Countdown"), setting::recordingCountdown,
                          {{0, desktop::SelfTimer::title(0)},
                           {3, desktop::SelfTimer::title(3)},
                           {5, desktop::SelfTimer::title(5)}},
                          ChoicePicker::Style::popUp);

    FormSection* window = pane->section(SettingsPanesText::tr("Window recording"));
    window->toggle(SettingsPanesText::tr("Record windows on their own"),
                   setting::recordWindowsAlone);
    window->help(SettingsPanesText::tr(
        "Only the window is recorded, even when other windows cover it, and the "
        "recording follows it when it moves. Turn off to record the screen area "
        "where the window is."));

    FormSection* options = pane->section(SettingsPanesText::tr("Options"));
    options->toggle(SettingsPanesText::tr("Show the pointer"), setting::recordShowCursor);
    options->toggle(SettingsPanesText::tr("Record computer audio"), setting::recordSystemAudio);
    options->toggle(SettingsPanesText::tr("Record the microphone"), setting::recordMicrophone);
    options->setFooter(SettingsPanesText::tr(
        "These can also be switched in the control bar before each recording."));

    FormSection* gif = pane->section(SettingsPanesText::tr("GIF"));
    QList<std::pair<qint64, QString>> rates;
    // GIF frame rates and maximum widths are fixed lists. Each picker gets an object name so it
    // can be found by name.
    for (const qint64 rate : {10, 15, 20, 25}) {
        rates.append({rate, SettingsPanesText::tr("%n fps", nullptr, static_cast<int>(rate))});
    }
    gif->picker<qint64>(SettingsPanesText::tr("Frame rate"), setting::gifFPS, rates,
                        ChoicePicker::Style::popUp)
        ->setObjectName(QStringLiteral("gifFPS"));
    QList<std::pair<qint64, QString>> widths;
    for (const qint64 width : {600, 800, 1000, 1280}) {
        widths.append({width, SettingsPanesText::tr("%n px", nullptr, static_cast<int>(width))});
    }
    gif->picker<qint64>(SettingsPanesText::tr("Maximum width"), setting::gifMaxWidth, widths,
                        ChoicePicker::Style::popUp)
        ->setObjectName(QStringLiteral("gifMaxWidth"));
    pane->finish();
    return pane;
}

// The Quick Access pane: the corner of the cards, auto-close, and the close delay shown as a
// stepper between two words.
QWidget* makeQuickAccessPane(app::Preferences& preferences, QWidget* parent) {
    auto* pane = new FormPane(preferences, parent);
    pane->setObjectName(QStringLiteral("quickAccessPane"));
    FormSection* section = pane->section();
    section->picker<app::ScreenCorner>(
        SettingsPanesText::tr("Position on screen"), setting::quickAccessCorner,
        casesWithTitles<app::ScreenCorner>(), ChoicePicker::Style::segmented);
    section->toggle(SettingsPanesText::tr("Close automatically"), setting::quickAccessAutoClose);
    // "After [30] seconds": the stepper stands between two words and is the
    // only place the number shows.
    //: Settings › Quick Access: the words before the stepper of "After [30] seconds"
    auto* after = new QLabel(SettingsPanesText::tr("After"));
    // The stepper offers 3 seconds to a minute. The store keeps a longer
    // time written in the file, and the cards wait that long, so the stepper
    // shows it as it is until a step or a typed number changes it; its field
    // has room for the longest time the store keeps.
    const app::IntegerRule stored = loadRule("quickAccessCloseAfter");
    // The step range is fixed at 3–60. The third and fourth arguments come from the load rule's
    // bounds, falling back to 3 and 60 when the rule sets none.
    auto* seconds = new RangeStepper(3, 60, static_cast<int>(stored.minimum.value_or(3)),
                                     static_cast<int>(stored.maximum.value_or(60)));
    seconds->setObjectName(QStringLiteral("closeAfter"));
    after->setBuddy(seconds);
    //: Settings › Quick Access: the words after the stepper of "After [30] seconds"
    auto* unit = new QLabel(SettingsPanesText::tr("seconds"));
    auto* row = hbox({after, seconds, unit});
    section->addWidget(row);
    // Stored changes reach the stepper through showNumber rather than setValue.
    follow<qint64>(preferences, setting::quickAccessCloseAfter, seconds,
                   [seconds](qint64 n) { seconds->showNumber(n); });
    // Every change of the spin box value, whether stepped or typed, is written back to the store.
    QObject::connect(seconds, &QSpinBox::valueChanged, seconds,
                     [&preferences](int n) { preferences.setQuickAccessCloseAfter(n); });
    // The whole row (the words and the stepper) is disabled while auto-close is off.
    follow<bool>(preferences, setting::quickAccessAutoClose, row,
                 [row](bool on) { row->setEnabled(on); });
    section->setFooter(SettingsPanesText::tr(
        "Hover a thumbnail for Copy, Save, Share, Annotate and Pin. Drag it to "
        "drop the image into any app."));
    pane->finish();
    return pane;
}

namespace {

// The hidden-apps list and its Add App… menu.
class HiddenAppsList : public QWidget {
public:
    // Both the candidate list of HiddenAppsSource and the stored hidden list trigger a full
    // refresh, so the rows and the menu always match both.
    HiddenAppsList(app::Preferences& preferences, QWidget* parent = nullptr)
        : QWidget(parent), preferences_(preferences), rows_(new QVBoxLayout) {
        setObjectName(QStringLiteral("hiddenApps"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        rows_->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(rows_);
        add_ = new QPushButton(SettingsPanesText::tr("Add App…"));
        add_->setObjectName(QStringLiteral("addApp"));
        // The menu is parented to the button, which owns it; refresh only clears and refills it.
        add_->setMenu(new QMenu(add_));
        layout->addWidget(hbox({add_}));
        HiddenAppsSource& source = HiddenAppsSource::current();
        connect(&source, &HiddenAppsSource::candidatesChanged, this, [this] { refresh(); });
        connect(&preferences_, &app::Preferences::recordingHiddenAppsChanged, this,
                [this] { refresh(); });
        refresh();
    }

private:
    // Throws away every row and rebuilds from scratch. Deleting a row widget also removes its
    // child buttons and their connections.
    void refresh() {
        while (QLayoutItem* item = rows_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // One snapshot of the list feeds both the rows and the menu's filter.
        const QStringList hidden = preferences_.recordingHiddenApps();
        HiddenAppsSource& source = HiddenAppsSource::current();
        // An empty list gets a placeholder line instead of rows.
        if (hidden.isEmpty()) {
            auto* none = new QLabel(SettingsPanesText::tr("No apps are hidden."));
            styleAsSecondary(none, false);
            rows_->addWidget(none);
        }
        for (const QString& id : hidden) {
            // Every hidden id gets a row, including ids that are not among the current candidates;
            // resolve supplies the icon and name.
            const HideableAppEntry app = source.resolve(id);
            auto* icon = new QLabel;
            icon->setPixmap(app.icon.pixmap(16, 16));
            auto* name = new QLabel(app.name);
            auto* remove = new QToolButton;
            remove->setText(QStringLiteral("−"));
            remove->setAutoRaise(true);
            remove->setToolTip(SettingsPanesText::tr("Record this app again"));
            // Reads the stored list at click time rather than the snapshot, and removes every copy
            // of the id before writing the list back.
            connect(remove, &QToolButton::clicked, this, [this, id] {
                QStringList list = preferences_.recordingHiddenApps();
                list.removeAll(id);
                preferences_.setRecordingHiddenApps(list);
            });
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(icon);
            layout->addWidget(name, 1);
            layout->addWidget(remove);
            rows_->addWidget(row);
        }
        // Apps already hidden are left out of the menu, matched by bundle ID. The Add App… button
        // is disabled when nothing is left to add.
        QMenu* menu = add_->menu();
        menu->clear();
        for (const HideableAppEntry& app : source.candidates()) {
            if (hidden.contains(app.bundleID)) {
                continue;
            }
            QAction* action = menu->addAction(app.icon, app.name);
            const QString id = app.bundleID;
            // Appends to the list as stored at click time. Apps already hidden never reach the
            // menu, so no duplicate check is done here.
            connect(action, &QAction::triggered, this, [this, id] {
                QStringList list = preferences_.recordingHiddenApps();
                list.append(id);
                preferences_.setRecordingHiddenApps(list);
            });
        }
        add_->setEnabled(!menu->isEmpty());
    }

    app::Preferences& preferences_;
    QVBoxLayout* rows_;
    QPushButton* add_;
};

// Signals are blocked while the list is rebuilt and reselected, so these steps send no
// currentIndexChanged. Item 0, "Automatic", carries an invalid QVariant, which means no stored
// device. Example: stored "cam-7" with devices A and B connected gives the items Automatic, A, B,
// and "Camera not connected" carrying "cam-7", with index 3 selected.
void fillCameras(QComboBox* combo, const std::optional<QString>& stored) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    //: Camera picker: the camera the system prefers
    combo->addItem(SettingsPanesText::tr("Automatic", "Camera picker"), QVariant());
    int current = 0;
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        const QString id = QString::fromUtf8(device.id());
        combo->addItem(device.description(), id);
        if (stored && *stored == id) {
            current = combo->count() - 1;
        }
    }
    // A stored id that matches no connected device keeps its own entry, so the choice is shown
    // rather than silently replaced by Automatic.
    if (stored && current == 0) {
        combo->addItem(SettingsPanesText::tr("Camera not connected"), *stored);
        current = combo->count() - 1;
    }
    combo->setCurrentIndex(current);
}

} // namespace

// Like the Screenshots pane, this pane captures the probe by reference in its buttons and refresh
// lambdas.
QWidget* makeRecordingOverlaysPane(app::Preferences& preferences, platform::PermissionProbe& probe,
                                   QWidget* parent) {
    auto* pane = new FormPane(preferences, parent);
    pane->setObjectName(QStringLiteral("recordingOverlaysPane"));
    FormSection* clicks = pane->section(SettingsPanesText::tr("Clicks"));
    clicks->toggle(SettingsPanesText::tr("Highlight clicks"), setting::recordHighlightClicks);
    clicks->setFooter(SettingsPanesText::tr(
        "A ring pulses where you click: accent color for the left button, orange "
        "for the others."));

    FormSection* keys = pane->section(SettingsPanesText::tr("Keystrokes"));
    keys->toggle(SettingsPanesText::tr("Show keystrokes"), setting::recordShowKeystrokes);
    //: Keystroke display setting: which keys are shown
    ChoicePicker* mode = keys->picker<app::KeystrokeMode>(
        SettingsPanesText::tr("Keys"), setting::keystrokeMode,
        casesWithTitles<app::KeystrokeMode>(), ChoicePicker::Style::segmented);
    //: Keystroke display setting: edge of the recorded area
    ChoicePicker* position = keys->picker<app::KeystrokePosition>(
        SettingsPanesText::tr("Position"), setting::keystrokePosition,
        casesWithTitles<app::KeystrokePosition>(), ChoicePicker::Style::segmented);
    // The Keys and Position pickers can be used only while keystrokes are shown. The mode picker
    // is the context of the link.
    follow<bool>(preferences, setting::recordShowKeystrokes, mode, [mode, position](bool on) {
        mode->setEnabled(on);
        position->setEnabled(on);
    });
    // Read once, when the pane is built. Unlike the camera status, this line is not refreshed
    // later.
    const platform::PermissionStatus input = probe.status(platform::Permission::inputMonitoring);
    keys->addWidget(statusLine(
        input.granted,
        input.granted
            ? SettingsPanesText::tr("The X server reports keys and clicks to Vexlin Capture.")
            : SettingsPanesText::tr("Keystrokes cannot be shown. %1.").arg(input.reason)));
    QLabel* note = keys->help(SettingsPanesText::tr(
        "Keystrokes appear on the chosen edge of the recorded area, inside the video. They are "
        "only drawn, never logged or saved. Any program on X11 can read what you type, so "
        "password fields are not hidden: with “All keys”, typed passwords show in the video."));
    note->setObjectName(QStringLiteral("keystrokeNote"));
    QList<QWidget*> inputButtons;
    if (probe.canOpenSettings(platform::Permission::inputMonitoring)) {
        auto* open = new QPushButton(SettingsPanesText::tr("Open Settings"));
        QObject::connect(open, &QPushButton::clicked, open,
                         [&probe] { probe.openSettings(platform::Permission::inputMonitoring); });
        inputButtons << open;
    }
    if (!input.granted) {
        inputButtons << restartButton();
    }
    if (!inputButtons.isEmpty()) {
        keys->addWidget(hbox(inputButtons));
    }

    FormSection* camera = pane->section(SettingsPanesText::tr("Camera"));
    camera->toggle(SettingsPanesText::tr("Show camera"), setting::recordShowCamera);
    auto* cameras = new QComboBox;
    cameras->setObjectName(QStringLiteral("cameraPicker"));
    //: Camera picker in Settings: which camera the bubble shows
    camera->addRow(SettingsPanesText::tr("Camera", "picker"), cameras);
    // A change of the stored camera refills the picker, so the selection follows the store.
    follow<std::optional<QString>>(
        preferences, setting::cameraDeviceID, cameras,
        [cameras](const std::optional<QString>& id) { fillCameras(cameras, id); });
    // activated fires only on a user choice. Automatic stores nothing; any other item, including
    // "Camera not connected", stores its id string.
    QObject::connect(cameras, &QComboBox::activated, cameras, [cameras, &preferences](int index) {
        const QVariant id = cameras->itemData(index);
        preferences.setCameraDeviceID(id.isValid() ? std::optional<QString>(id.toString())
                                                   : std::nullopt);
    });
    // Parented to the picker so device-change notifications last exactly as long as the picker
    // does.
    auto* devices = new QMediaDevices(cameras);
    QObject::connect(devices, &QMediaDevices::videoInputsChanged, cameras, [cameras, &preferences] {
        fillCameras(cameras, preferences.cameraDeviceID());
    });
    // The picker and the status line follow the same events: a camera
    // plugged in or out, and the program coming back to the front.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, cameras,
                     [cameras, &preferences](Qt::ApplicationState state) {
                         // Only reactivation refills the list; deactivation is ignored.
                         if (state == Qt::ApplicationActive) {
                             fillCameras(cameras, preferences.cameraDeviceID());
                         }
                     });
    //: Camera bubble shape picker
    camera->picker<app::CameraShape>(SettingsPanesText::tr("Shape"), setting::cameraShape,
                                     casesWithTitles<app::CameraShape>(),
                                     ChoicePicker::Style::segmented);
    //: Camera bubble size picker
    camera->picker<app::CameraSize>(SettingsPanesText::tr("Size"), setting::cameraSize,
                                    casesWithTitles<app::CameraSize>(),
                                    ChoicePicker::Style::segmented);
    //: Camera bubble: flip the picture horizontally, like a mirror
    camera->toggle(SettingsPanesText::tr("Mirror"), setting::cameraMirrored);
    // Created with a placeholder state and filled at once from the probe, so it shows the real
    // state from the start.
    StatusLine* cameraStatus = statusLine(false, QString());
    cameraStatus->setObjectName(QStringLiteral("cameraStatus"));
    showCameraStatus(cameraStatus, probe.status(platform::Permission::camera));
    camera->addWidget(cameraStatus);
    const auto refreshCameraStatus = [cameraStatus, &probe] {
        showCameraStatus(cameraStatus, probe.status(platform::Permission::camera));
    };
    // The status line is the context here, so its refreshes end with it even though the camera
    // picker follows the same signals.
    QObject::connect(devices, &QMediaDevices::videoInputsChanged, cameraStatus,
                     refreshCameraStatus);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, cameraStatus,
                     [refreshCameraStatus](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             refreshCameraStatus();
                         }
                     });
    camera->help(SettingsPanesText::tr(
        "Drag the camera bubble anywhere on screen before or during a recording."));
    // The button appears only where the probe can open the desktop's camera settings.
    if (probe.canOpenSettings(platform::Permission::camera)) {
        auto* open = new QPushButton(SettingsPanesText::tr("Open Camera Settings"));
        QObject::connect(open, &QPushButton::clicked, open,
                         [&probe] { probe.openSettings(platform::Permission::camera); });
        camera->addWidget(hbox({open}));
    }

    FormSection* hidden = pane->section(SettingsPanesText::tr("Hidden apps"));
    // Created without a parent; the section takes it.
    hidden->addWidget(new HiddenAppsList(preferences));
    hidden->toggle(SettingsPanesText::tr("Hide notifications"),
                   setting::recordingHideNotifications);
    hidden->setFooter(SettingsPanesText::tr(
        "Hidden apps stay visible to you but are left out of recordings while the recorder "
        "composites each window on its own, which needs a compositing window manager; "
        "without one they show in the video. Pinned screenshots are left out the same way, "
        "so a pinned screenshot of your notes works as a teleprompter."));
    pane->finish();
    return pane;
}

namespace {

// The symbol, title and purpose of a permission. Where a click moves the
// permission forward, the whole label acts as a button: a click anywhere on
// it, or Space or Return while it has the focus. (A plain widget: labels
// inside a button lose their own colours to the form's style sheet.)
class PermissionLabel : public QWidget {
public:
    // clickable decides the focus policy and the cursor, and whether presses and keys reach
    // click_. click_ runs on a release inside the widget, or on Space, Return or Enter.
    PermissionLabel(PrivacyPermission permission, bool clickable, std::function<void()> click)
        : clickable_(clickable), click_(std::move(click)) {
        setObjectName(QStringLiteral("permissionLabel"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 12, 0);
        layout->setSpacing(10);
        symbol_ = new QLabel(this);
        symbol_->setFixedWidth(24);
        symbol_->setAlignment(Qt::AlignCenter);
        layout->addWidget(symbol_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(permissionTitle(permission), this);
        auto* purpose = new QLabel(permissionPurpose(permission), this);
        purpose->setWordWrap(true);
        styleAsSecondary(purpose);
        texts->addWidget(title);
        texts->addWidget(purpose);
        layout->addLayout(texts, 1);
        // The symbol name is kept so paintSymbol can redraw it after a palette or screen change.
        symbolName_ = permissionSymbol(permission);
        paintSymbol();
        // Screen readers get the title and the purpose as one name, since the widget itself has no
        // text.
        setAccessibleName(title->text() + QStringLiteral(", ") + purpose->text());
        // Only clickable labels can take focus, so Tab skips the others.
        setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
        if (clickable) {
            setCursor(Qt::PointingHandCursor);
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Non-clickable labels and other mouse buttons ignore the press, so it goes on to the
        // parent.
        if (!clickable_ || event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        pressed_ = true;
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // pressed_ is cleared on every release. A click counts only when the press started here
        // and the left button is released inside the rect, so dragging out before release cancels
        // it.
        const bool wasPressed = std::exchange(pressed_, false);
        if (wasPressed && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint())) {
            click_();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Space, Return and keypad Enter act as a click; every other key goes to the base class.
        if (clickable_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                           event->key() == Qt::Key_Enter)) {
            click_();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        // Repaints so paintEvent adds or removes the focus frame.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        // Only the style's focus frame is painted here.
        if (hasFocus()) {
            QPainter painter(this);
            QStyleOptionFocusRect option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The symbol takes the palette's Highlight colour, so a palette change needs a redraw,
        // just as a change of screen does.
        if (event->type() == QEvent::PaletteChange ||
            event->type() == QEvent::ScreenChangeInternal) {
            paintSymbol();
        }
    }

private:
    void paintSymbol() {
        // Drawn at 18 px in the Highlight colour, at the current device pixel ratio.
        symbol_->setPixmap(settingsSymbol(symbolName_, palette().color(QPalette::Highlight), 18,
                                          devicePixelRatioF()));
    }

    bool clickable_;
    std::function<void()> click_;
    bool pressed_ = false;
    QLabel* symbol_;
    QString symbolName_;
};

class PermissionsPane : public QScrollArea {
public:
    // A scroll area around one column: the framed group holding the permission rows, then a
    // footer. Any change SettingsPermissions signals rebuilds the rows.
    PermissionsPane(SettingsPermissions& permissions, QWidget* parent)
        : QScrollArea(parent), permissions_(permissions), rows_(new QVBoxLayout) {
        setObjectName(QStringLiteral("permissionsPane"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(20, 20, 20, 20);
        auto* group = new QWidget;
        group->setObjectName(QStringLiteral("formGroup"));
        group->setAttribute(Qt::WA_StyledBackground);
        // The #formGroup selector keeps the border and background to this group alone; palette()
        // keeps them in step with the theme.
        group->setStyleSheet(QStringLiteral("#formGroup { border: 1px solid palette(mid); "
                                            "border-radius: 6px; background: palette(base); }"));
        rows_->setContentsMargins(12, 10, 12, 10);
        rows_->setSpacing(12);
        group->setLayout(rows_);
        layout->addWidget(group);
        //: Settings › Permissions, under the list of permissions
        auto* footer = new QLabel(QCoreApplication::translate(
            "SettingsPanes",
            "Vexlin Capture reads each of these from the session while this window is open. On "
            "X11 screen capture, keystrokes and scrolling come with the X server; the camera and "
            "the microphone need a device that you may open."));
        footer->setWordWrap(true);
        footer->setContentsMargins(12, 0, 12, 0);
        styleAsSecondary(footer);
        layout->addWidget(footer);
        layout->addStretch();
        setWidget(column);
        connect(&permissions_, &SettingsPermissions::changed, this, [this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild() {
        // Every row is deleted and rebuilt, one per permission in shownPermissions order, so each
        // row always shows the current state.
        while (QLayoutItem* item = rows_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const PrivacyPermission permission : SettingsPermissions::shownPermissions()) {
            rows_->addWidget(row(permission));
        }
    }

    QWidget* row(PrivacyPermission permission) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("permission%1").arg(static_cast<int>(permission)));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(10);
        // The state is read once, when the row is built; click reads it again at click time.
        const PermissionRowState state = permissions_.state(permission);
        // A click on the label does what the row's button does, where there
        // is something to do: reading the state again, or opening the
        // desktop's settings on it.
        const bool clickable =
            state == PermissionRowState::notAskedYet ||
            (state != PermissionRowState::granted && permissions_.canOpenSettings(permission));
        // Queued: the click rebuilds the rows, this label among them.
        auto* label = new PermissionLabel(permission, clickable, [this, permission] {
            // With the pane as the context, the queued call is dropped if the pane is destroyed
            // before it runs.
            QMetaObject::invokeMethod(
                this, [this, permission] { click(permission); }, Qt::QueuedConnection);
        });
        layout->addWidget(label, 1);
        QWidget* trailing = nullptr;
        // Each state sets trailing: a mark with "Available", an Open Settings button, a reason
        // text, or a Restart button.
        switch (state) {
        case PermissionRowState::granted: {
            auto* available = new QWidget;
            auto* pair = new QHBoxLayout(available);
            pair->setContentsMargins(0, 0, 0, 0);
            pair->setSpacing(4);
            auto* mark = new QLabel;
            mark->setPixmap(settingsSymbol(QStringLiteral("checkmark.circle.fill"),
                                           QColor(0x2e, 0xa0, 0x43), 14, devicePixelRatioF()));
            //: Settings › Permissions: the session or the device gives Vexlin Capture what this
            //: row names
            auto* text = new QLabel(SettingsPanesText::tr("Available"));
            text->setObjectName(QStringLiteral("availableText"));
            styleAsSecondary(text, false);
            pair->addWidget(mark);
            pair->addWidget(text);
            trailing = available;
            break;
        }
        case PermissionRowState::notAskedYet:
        case PermissionRowState::openSettings:
            // Where settings cannot be opened, the permission's reason is shown instead of a
            // button.
            if (permissions_.canOpenSettings(permission)) {
                //: Settings › Permissions: opens the desktop's settings where this is changed
                auto* open = new QPushButton(SettingsPanesText::tr("Open Settings"));
                connect(open, &QPushButton::clicked, this,
                        [this, permission] { permissions_.openSettings(permission); });
                trailing = open;
            } else {
                auto* reason = new QLabel(permissions_.reason(permission));
                reason->setWordWrap(true);
                reason->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                reason->setMaximumWidth(260);
                // The minimum width is the text's width plus 2, capped at 260. So a reason 180 px
                // wide stays on one line at 182, and one 400 px wide wraps within 260.
                reason->setMinimumWidth(
                    qMin(260, reason->fontMetrics().horizontalAdvance(reason->text()) + 2));
                styleAsSecondary(reason, false);
                trailing = reason;
            }
            break;
        case PermissionRowState::restart:
            trailing = restartButton();
            break;
        }
        // Every kind of trailing widget shares one object name, whatever the state.
        trailing->setObjectName(QStringLiteral("trailing"));
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
        return row;
    }

    void click(PrivacyPermission permission) {
        // Acts on the state at click time, which may differ from the state the row was built with.
        // Granted rows do nothing; notAskedYet sends a request; openSettings and restart open the
        // desktop's settings.
        switch (permissions_.state(permission)) {
        case PermissionRowState::granted:
            break;
        case PermissionRowState::notAskedYet:
            permissions_.request(permission);
            break;
        case PermissionRowState::openSettings:
        case PermissionRowState::restart:
            permissions_.openSettings(permission);
            break;
        }
    }

    SettingsPermissions& permissions_;
    QVBoxLayout* rows_;
};

} // namespace

// The pane is the only thing this returns; its rows come from the SettingsPermissions it is given.
QWidget* makePermissionsPane(SettingsPermissions& permissions, QWidget* parent) {
    return new PermissionsPane(permissions, parent);
}

} // namespace settings
