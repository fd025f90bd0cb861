/*
 * Builds and keeps one settings window: a sidebar with a row per section (symbol, title, and for
 * Permissions a warning dot), a footer with the program's icon, name and version, and a detail
 * area holding the selected section's pane. SettingsWindowController's static functions create
 * that window on first use, with the probe given to setPermissionProbe or else the system probe,
 * then select a section and present the window. select sets the sidebar row from the section's
 * integer value, and the row signal maps back through allSections, so the array must list sections
 * in the enum's order. Presenting counts the window as open and starts permission polling; an
 * accepted close stops polling and uncounts it.
 */
#include "settings/SettingsWindowController.h"

#include "settings/AboutView.h"
#include "settings/SettingsPanes.h"
#include "settings/SettingsPermissions.h"
#include "settings/SettingsSymbol.h"
#include "settings/ShortcutsPane.h"

#include "app/AppPresence.h"
#include "app/BrandIcon.h"
#include "app/Bundle.h"
#include "app/MainMenu.h"
#include "app/Preferences.h"
#include "app/WindowFit.h"
#include "platform/MainThread.h"
#include "platform/PermissionProbe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

// The context of this file's texts, declared where lupdate finds it.
struct SettingsWindowText {
    Q_DECLARE_TR_FUNCTIONS(SettingsWindowText)
};

namespace settings {

namespace {

// Detail width in points; added to the sidebar width it gives the window's width, which the
// minimum and maximum sizes both fix.
constexpr int detailWidth = 636;

// Row i of the sidebar shows allSections[i], and select picks row static_cast<int>(section), so
// this order must match the enum's values.
const SettingsSection allSections[] = {
    SettingsSection::general,     SettingsSection::screenshots, SettingsSection::shortcuts,
    SettingsSection::quickAccess, SettingsSection::recording,   SettingsSection::recordingOverlays,
    SettingsSection::permissions, SettingsSection::about,
};

// Read only when the shared window is first created, so a probe set after that does not reach the
// existing window.
platform::PermissionProbe* chosenProbe = nullptr;

class SettingsWindow : public QWidget {
public:
    // The probe is held by reference and must outlive the window; permissions_ is built from the
    // same probe with this window as parent.
    SettingsWindow(platform::PermissionProbe& probe)
        : QWidget(nullptr, Qt::Window), probe_(probe), permissions_(probe, this) {
        setObjectName(QStringLiteral("settingsWindow"));
        // Computed once here from the application font; a later font change does not resize the
        // sidebar.
        const int sidebar = SettingsWindowController::sidebarWidth();
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        auto* side = new QWidget(this);
        side->setFixedWidth(sidebar);
        auto* sideLayout = new QVBoxLayout(side);
        sideLayout->setContentsMargins(0, 0, 0, 0);
        sideLayout->setSpacing(0);
        list_ = new QListWidget(side);
        list_->setObjectName(QStringLiteral("sidebar"));
        list_->setFrameShape(QFrame::NoFrame);
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        // symbols_ gets one label per row in this loop, so symbols_[i] belongs to row i, which
        // paintSymbols relies on.
        for (const SettingsSection section : allSections) {
            auto* item = new QListWidgetItem(list_);
            item->setSizeHint(QSize(sidebar, 30));
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(12, 0, 12, 0);
            rowLayout->setSpacing(8);
            auto* symbol = new QLabel;
            symbol->setObjectName(QStringLiteral("sectionSymbol"));
            symbol->setFixedSize(18, 18);
            symbols_.append(symbol);
            rowLayout->addWidget(symbol);
            rowLayout->addWidget(new QLabel(sectionTitle(section)));
            rowLayout->addStretch();
            // Only the Permissions row creates dot_; showDot dereferences it, so that section must
            // stay in allSections.
            if (section == SettingsSection::permissions) {
                dot_ = new QLabel;
                dot_->setObjectName(QStringLiteral("attentionDot"));
                dot_->setFixedSize(7, 7);
                dot_->setStyleSheet(QStringLiteral("background: #ff9500; border-radius: 3px;"));
                //: Settings sidebar: tooltip of the dot next to Permissions
                dot_->setToolTip(
                    SettingsWindowText::tr("Screen capture is not possible in this session."));
                // Screen readers hear the same sentence the tooltip shows.
                dot_->setAccessibleName(dot_->toolTip());
                rowLayout->addWidget(dot_);
            }
            list_->setItemWidget(item, row);
        }
        // Stretch 1 gives the list all spare height, keeping the footer at the bottom.
        sideLayout->addWidget(list_, 1);
        sideLayout->addWidget(footer());
        layout->addWidget(side);

        auto* rule = new QFrame(this);
        rule->setFrameShape(QFrame::VLine);
        rule->setFrameShadow(QFrame::Sunken);
        layout->addWidget(rule);
        detail_ = new QWidget(this);
        detailLayout_ = new QVBoxLayout(detail_);
        detailLayout_->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(detail_, 1);

        // The rule lies inside the detail's width, not beside it.
        const int width = sidebar + detailWidth;
        // Never taller than the screen has room for (a 1080p screen at scale
        // 2 has about 500 points): the panes scroll.
        const QSize room = app::roomOnScreen(this);
        // Minimum height is 420 or the room on screen, whichever is less: with 500 points of room
        // it is 420, with 380 it is 380.
        setMinimumSize(width, std::min(420, room.height()));
        setMaximumSize(width, 2000);
        // Starts at the fixed width and 560 high, passed through app::fittedSize for this window.
        resize(app::fittedSize(this, QSize(width, 560)));

        // select sets the row with signals blocked, so this handler runs only for the user's
        // clicks and cannot re-enter select.
        connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
            // Clearing the selection leaves the section as it was.
            if (row >= 0) {
                select(allSections[row]);
            }
        });
        // Repaints for user changes of row; select calls paintSymbols itself because its own row
        // change is silenced.
        connect(list_, &QListWidget::currentRowChanged, this, [this] { paintSymbols(); });
        connect(&permissions_, &SettingsPermissions::changed, this, [this] { showDot(); });
        // Sets the dot once now, since changed only fires on later changes.
        showDot();
        // section_ already defaults to general, but pane_ is null, so this still builds the first
        // pane.
        select(SettingsSection::general);
    }

    SettingsPermissions& permissions() { return permissions_; }
    SettingsSection section() const { return section_; }

    // Selects the section and titles the window after it, also when it is
    // the section already shown. Its pane is built afresh when the section
    // changes or the window was hidden.
    void select(SettingsSection section) {
        // Example: selecting General again while shown keeps the pane; selecting it while the
        // window is hidden, or selecting Recording, builds a new one.
        const bool rebuild = section != section_ || pane_ == nullptr || !isVisible();
        section_ = section;
        setWindowTitle(sectionTitle(section));
        {
            // Without the blocker, setCurrentRow would emit currentRowChanged and call select
            // again.
            const QSignalBlocker blocker(list_);
            list_->setCurrentRow(static_cast<int>(section));
        }
        paintSymbols();
        if (rebuild) {
            // Deleting the widget also takes it out of detailLayout_.
            delete pane_;
            pane_ = makePane(section);
            // The layout reparents the pane to detail_, which then owns it.
            detailLayout_->addWidget(pane_);
        }
    }

    void present() {
        // The window is kept once made, and may have been made before the
        // main menu that is now the program's: its keys are that menu's
        // (adding them again changes nothing).
        app::MainMenu::installKeysIn(this);
        // counted_ pairs each appWindowDidOpen with one appWindowDidClose, however often present
        // is called while open.
        if (!counted_) {
            counted_ = true;
            app::appWindowDidOpen();
        }
        // Started on every present and stopped in closeEvent.
        permissions_.startPolling();
        // Centred when first shown; later it opens where the user left it,
        // not where the window manager finds room beside other windows.
        if (!placed_) {
            placed_ = true;
            app::centreOnScreen(this);
        }
        // show() alone would leave a minimized window minimized.
        if (isMinimized()) {
            showNormal();
        } else {
            show();
        }
        app::bringWindowToFront(this);
    }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // Symbols are pixmaps tinted from the palette, so they must be redrawn when it changes.
        if (event->type() == QEvent::PaletteChange) {
            paintSymbols();
        }
        // Permission state is checked again each time the window becomes the active one.
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
            permissions_.update();
        }
    }

    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        // A close that was ignored leaves polling and the open count as they were.
        if (!event->isAccepted()) {
            return;
        }
        permissions_.stopPolling();
        if (counted_) {
            counted_ = false;
            app::appWindowDidClose();
        }
    }

private:
    // The shortcuts pane is made with a null argument; About is wrapped in a frameless, resizable
    // scroll area that takes no focus.
    QWidget* makePane(SettingsSection section) {
        app::Preferences& preferences = app::Preferences::shared();
        switch (section) {
        case SettingsSection::general:
            return makeGeneralPane(preferences);
        case SettingsSection::screenshots:
            return makeScreenshotsPane(preferences, probe_);
        case SettingsSection::shortcuts:
            return makeShortcutsPane(nullptr);
        case SettingsSection::quickAccess:
            return makeQuickAccessPane(preferences);
        case SettingsSection::recording:
            return makeRecordingPane(preferences);
        case SettingsSection::recordingOverlays:
            return makeRecordingOverlaysPane(preferences, probe_);
        case SettingsSection::permissions:
            return makePermissionsPane(permissions_);
        case SettingsSection::about: {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setFocusPolicy(Qt::NoFocus);
            scroll->setWidget(new AboutView(true));
            return scroll;
        }
        }
        // Only reached when the section holds a value outside the listed cases.
        return new QWidget;
    }

    QWidget* footer() {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(18, 12, 12, 12);
        layout->setSpacing(6);
        QFont small = row->font();
        // Labels use 85% of the row's point size, e.g. 13 pt becomes 11.05 pt.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        auto* icon = new QLabel;
        QIcon image = QApplication::windowIcon();
        // Without an application icon the brand icon is rendered at 32 pixels in the window text
        // colour and scaled to 16.
        if (image.isNull()) {
            image = QIcon(QPixmap::fromImage(
                app::BrandIcon::render(32, palette().color(QPalette::WindowText))));
        }
        icon->setPixmap(image.pixmap(16, 16));
        auto* name = new QLabel(app::Bundle::main().appDisplayName());
        auto* version = new QLabel(AboutView::versionString());
        for (QLabel* label : {name, version}) {
            label->setFont(small);
            QPalette palette = label->palette();
            // Name and version are dimmed by taking the placeholder colour as their text colour.
            palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
            label->setPalette(palette);
        }
        layout->addWidget(icon);
        layout->addWidget(name);
        layout->addWidget(version);
        layout->addStretch();
        return row;
    }

    // Each section's symbol in the accent colour, and in the selection's text
    // colour on the selected row.
    void paintSymbols() {
        // The device pixel ratio is passed so the 16-point symbols render at the screen's
        // resolution.
        const qreal dpr = devicePixelRatioF();
        for (int row = 0; row < symbols_.size(); ++row) {
            // The selected row sits on the highlight colour, so its symbol uses the highlighted
            // text colour; other rows use the highlight itself as accent.
            const bool selected = row == list_->currentRow();
            const QColor tint =
                list_->palette().color(selected ? QPalette::HighlightedText : QPalette::Highlight);
            symbols_[row]->setPixmap(
                settingsSymbol(sectionSymbol(allSections[row]), tint, 16, dpr));
        }
    }

    void showDot() {
        // The dot shows while screen recording is not granted and hides once it is.
        dot_->setVisible(!permissions_.isGranted(PrivacyPermission::screenRecording));
    }

    platform::PermissionProbe& probe_;
    SettingsPermissions permissions_;
    QListWidget* list_ = nullptr;
    QList<QLabel*> symbols_;
    QLabel* dot_ = nullptr;
    QWidget* detail_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    // Owned by detail_ once added; replaced and deleted by select when it rebuilds.
    QWidget* pane_ = nullptr;
    SettingsSection section_ = SettingsSection::general;
    // True between present and an accepted close.
    bool counted_ = false;
    // Set after the first centring, so later presents keep the user's position.
    bool placed_ = false;
};

// Created on first show and kept; closing hides it, since no delete-on-close attribute is set.
SettingsWindow* sharedSettingsWindow = nullptr;

} // namespace

// Returns an empty string for a value outside the listed cases.
QString sectionTitle(SettingsSection section) {
    switch (section) {
    case SettingsSection::general:
        //: Settings section
        return SettingsWindowText::tr("General");
    case SettingsSection::screenshots:
        //: Settings section
        return SettingsWindowText::tr("Screenshots");
    case SettingsSection::shortcuts:
        //: Settings section
        return SettingsWindowText::tr("Shortcuts");
    case SettingsSection::quickAccess:
        //: Settings section
        return SettingsWindowText::tr("Quick Access");
    case SettingsSection::recording:
        //: Settings section
        return SettingsWindowText::tr("Recording");
    case SettingsSection::recordingOverlays:
        //: Settings section: click highlights, keystrokes, camera and hidden apps
        return SettingsWindowText::tr("Recording Overlays");
    case SettingsSection::permissions:
        //: Settings section: what Vexlin Capture needs from the session and its devices
        return SettingsWindowText::tr("Permissions");
    case SettingsSection::about:
        //: Settings section
        return SettingsWindowText::tr("About");
    }
    return {};
}

// Symbol names passed to settingsSymbol by paintSymbols; empty for a value outside the cases.
QString sectionSymbol(SettingsSection section) {
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("gearshape");
    case SettingsSection::screenshots:
        return QStringLiteral("camera.viewfinder");
    case SettingsSection::shortcuts:
        return QStringLiteral("keyboard");
    case SettingsSection::quickAccess:
        return QStringLiteral("rectangle.stack");
    case SettingsSection::recording:
        return QStringLiteral("record.circle");
    case SettingsSection::recordingOverlays:
        return QStringLiteral("cursorarrow.click.2");
    case SettingsSection::permissions:
        return QStringLiteral("hand.raised");
    case SettingsSection::about:
        return QStringLiteral("info.circle");
    }
    return {};
}

void SettingsWindowController::show(SettingsSection section) {
    platform::assertMainThread();
    if (sharedSettingsWindow == nullptr) {
        // The probe is chosen only here, once, when the window is created.
        sharedSettingsWindow = new SettingsWindow(
            chosenProbe != nullptr ? *chosenProbe : platform::PermissionProbe::system());
    }
    // select runs before present, while a closed window is still hidden, so reopening builds the
    // pane afresh.
    sharedSettingsWindow->select(section);
    sharedSettingsWindow->present();
}

// False before the window has been created.
bool SettingsWindowController::isVisible() {
    return sharedSettingsWindow != nullptr && sharedSettingsWindow->isVisible();
}

QWidget* SettingsWindowController::window() {
    return sharedSettingsWindow;
}

// Null until the window exists.
SettingsPermissions* SettingsWindowController::permissions() {
    return sharedSettingsWindow != nullptr ? &sharedSettingsWindow->permissions() : nullptr;
}

// General before the window exists, matching section_'s default.
SettingsSection SettingsWindowController::section() {
    return sharedSettingsWindow != nullptr ? sharedSettingsWindow->section()
                                           : SettingsSection::general;
}

void SettingsWindowController::setPermissionProbe(platform::PermissionProbe* probe) {
    chosenProbe = probe;
}

// Widest title plus fixed room, at least 160: with titles up to 80 px, 66 + 80 + 8 = 154 gives
// 160; if Permissions measures 90 + 14 = 104, the result is ceil(178) = 178.
int SettingsWindowController::sidebarWidth() {
    const QFontMetricsF metrics(QApplication::font());
    qreal widest = 0;
    for (const SettingsSection section : allSections) {
        qreal width = metrics.horizontalAdvance(sectionTitle(section));
        if (section == SettingsSection::permissions) {
            // Extra room on the Permissions row for its dot.
            width += 14;
        }
        widest = std::max(widest, width);
    }
    return std::max(160, static_cast<int>(std::ceil(66 + widest + 8)));
}

} // namespace settings
