/*
 * Builds the Shortcuts settings page: a scrolling form with one recorder row per capture action,
 * split into a Capture group and a Capture & Copy group, then orange footer notes and a card with
 * the desktop-settings and Restore Defaults buttons. A recorder's edit goes straight into
 * Preferences. Preferences' shortcutsChanged then pushes the whole map back into every recorder
 * and reruns the conflict pass, while HotKeyCenter's conflictsChanged reruns only the conflict
 * pass. The recorders_ list holds (action, recorder) pairs in row order, and the lookup, display,
 * conflict and stop passes all walk it.
 */
#include "settings/ShortcutsPane.h"

#include "app/HotKeyCenter.h"
#include "app/MenuSymbol.h"
#include "app/Preferences.h"
#include "desktop/ScreenPermission.h"
#include "settings/ShortcutRecorder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace settings {

namespace {

// One group of a grouped form: rows on a rounded card, a hairline between
// two rows.
class FormGroup final : public QWidget {
public:
    // The layout is parented to the group, so the group owns it and every row added to it; zero
    // spacing leaves the hairlines as the only separation between rows.
    explicit FormGroup(QWidget* parent) : QWidget(parent), rows_(new QVBoxLayout(this)) {
        rows_->setContentsMargins(12, 4, 12, 4);
        rows_->setSpacing(0);
    }

    // A hairline goes in before each row except the first, so n rows get n-1 lines: three rows
    // make five layout items. The line is the text colour at 10% alpha, so it follows a light or
    // dark palette.
    void addRow(QWidget* row) {
        if (rows_->count() > 0) {
            auto* line = new QWidget(this);
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            QColor hairline = palette.color(QPalette::WindowText);
            hairline.setAlphaF(0.1);
            palette.setColor(QPalette::Window, hairline);
            line->setPalette(palette);
            rows_->addWidget(line);
        }
        rows_->addWidget(row);
    }

protected:
    // The rectangle is inset by half a pixel so the 1-pixel pen falls on whole pixels instead of
    // straddling the widget's edge. The fill is the text colour at 4% alpha and the outline at
    // 12%.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.04);
        painter.fillPath(card, fill);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.12);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(card);
    }

private:
    QVBoxLayout* rows_;
};

// Dims the text to 60% of the palette's text colour. Plain text format shows markup characters
// literally. A pointScale of 0.92 on a 13 pt font gives 11.96 pt; at 1.0 the inherited font is
// left untouched.
QLabel* secondaryLabel(const QString& text, QWidget* parent, qreal pointScale = 1.0) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    QColor ink = palette.color(QPalette::WindowText);
    ink.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    if (pointScale != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * pointScale);
        label->setFont(font);
    }
    return label;
}

// A secondary label in demibold, indented 4 px so it lines up with the group card's rounded edge.
QLabel* sectionHeader(const QString& text, QWidget* parent) {
    QLabel* header = secondaryLabel(text, parent);
    QFont font = header->font();
    font.setWeight(QFont::DemiBold);
    header->setFont(font);
    header->setContentsMargins(4, 0, 0, 0);
    return header;
}

} // namespace

ShortcutsPane::ShortcutsPane(app::Preferences& preferences, app::HotKeyCenter& hotKeys,
                             QWidget* parent)
    : QWidget(parent), preferences_(preferences), hotKeys_(hotKeys) {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget with no horizontal bar makes the content follow the viewport's width, so
    // long labels wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own, which would show nothing: it scrolls to the
    // recorder that takes the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(6);
    scroll->setWidget(content);

    // Builds one row of icon, title and recorder. The icon appears only when the action has a menu
    // symbol, and the title takes all spare width. The object name and accessible description tie
    // each recorder to its action.
    const auto addRow = [&](FormGroup* group, app::CaptureAction action) {
        auto* row = new QWidget(group);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(8);
        const QIcon symbol = app::menuSymbol(app::symbolName(action));
        if (!symbol.isNull()) {
            auto* icon = new QLabel(row);
            icon->setPixmap(symbol.pixmap(16, 16));
            line->addWidget(icon);
        }
        auto* label = new QLabel(app::title(action), row);
        label->setTextFormat(Qt::PlainText);
        line->addWidget(label, 1);
        auto* recorder = new ShortcutRecorder(preferences_, hotKeys_, row);
        recorder->setObjectName(QStringLiteral("recorder:") + app::rawValue(action));
        recorder->field()->setAccessibleDescription(app::title(action));
        line->addWidget(recorder);
        group->addRow(row);
        // The recorder's display is not set here: the edit reaches Preferences, whose
        // shortcutsChanged calls showShortcuts for every row.
        connect(recorder, &ShortcutRecorder::shortcutEdited, this,
                [this, action](std::optional<app::KeyShortcut> shortcut) {
                    preferences_.setShortcut(action, shortcut);
                });
        // One row records at a time: the one clicked last.
        connect(&recorder->listener(), &ShortcutListener::recordingChanged, this,
                [this, recorder](bool recording) {
                    if (recording) {
                        stopRecordingExcept(recorder);
                    }
                });
        // Appended in row order, so later passes visit recorders in the same order as on screen.
        recorders_.append({action, recorder});
    };

    const QList<app::CaptureAction> order = rowOrder();
    // The last three entries of order go into the second group. With eight actions, rows 0–4 land
    // under Capture and rows 5–7 under Capture & Copy.
    const qsizetype copyStart = order.size() - 3;

    form->addWidget(sectionHeader(tr("Capture"), content));
    auto* capture = new FormGroup(content);
    for (qsizetype i = 0; i < copyStart; ++i) {
        addRow(capture, order[i]);
    }
    form->addWidget(capture);
    form->addSpacing(14);

    form->addWidget(sectionHeader(tr("Capture & Copy"), content));
    auto* copy = new FormGroup(content);
    for (qsizetype i = copyStart; i < order.size(); ++i) {
        addRow(copy, order[i]);
    }
    form->addWidget(copy);
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(4, 2, 4, 0);
    footer->setSpacing(6);
    footer->addWidget(secondaryLabel(
        tr("Copies straight to the clipboard: no overlay, no editor, nothing saved."), content));
    // Both notes start out visible; the showConflicts call at the end of the constructor sets
    // their real visibility.
    conflictNote_ =
        new QLabel(tr("Shortcuts outlined in orange are taken by another app. Choose a different "
                      "one."),
                   content);
    //: Shown under the shortcuts while two capture actions have the same keys
    sharedNote_ = new QLabel(tr("Shortcuts outlined in orange are given to two actions; only the "
                                "first of them works. Choose a different one."),
                             content);
    // Both notes use kConflictColor, so their text matches the orange outline they describe.
    for (QLabel* note : {conflictNote_, sharedNote_}) {
        note->setWordWrap(true);
        QPalette orange = note->palette();
        orange.setColor(QPalette::WindowText, kConflictColor);
        note->setPalette(orange);
        footer->addWidget(note);
    }
    form->addLayout(footer);
    form->addSpacing(14);

    auto* system = new FormGroup(content);
    auto* systemBox = new QWidget(system);
    auto* systemRows = new QVBoxLayout(systemBox);
    systemRows->setContentsMargins(0, 8, 0, 8);
    systemRows->setSpacing(8);
    systemRows->addWidget(secondaryLabel(
        tr("To use the desktop's own screenshot keys (Print, Shift+Print, Alt+Print) for Vexlin "
           "Capture, first turn them off in the keyboard shortcut settings of your desktop."),
        systemBox, 0.92));
    auto* buttons = new QHBoxLayout;
    // A desktop without a known settings program gets no button that would
    // open nothing.
    if (desktop::ScreenPermission::canOpenKeyboardShortcutsSettings()) {
        auto* open = new QPushButton(tr("Open Keyboard Settings"), systemBox);
        connect(open, &QPushButton::clicked, this,
                [] { desktop::ScreenPermission::openKeyboardShortcutsSettings(); });
        buttons->addWidget(open);
    }
    buttons->addStretch(1);
    restoreDefaults_ = new QPushButton(tr("Restore Defaults"), systemBox);
    restoreDefaults_->setAutoDefault(false);
    // Every recorder stops first, so none is still recording while the reset rewrites the
    // shortcuts.
    connect(restoreDefaults_, &QPushButton::clicked, this, [this] {
        stopRecordingExcept(nullptr);
        preferences_.resetShortcuts();
    });
    buttons->addWidget(restoreDefaults_);
    systemRows->addLayout(buttons);
    system->addRow(systemBox);
    form->addWidget(system);
    form->addStretch(1);

    // A change to the map alone can make or break a shared key, so conflicts are recomputed
    // together with the displayed shortcuts.
    connect(&preferences_, &app::Preferences::shortcutsChanged, this, [this] {
        showShortcuts();
        showConflicts();
    });
    connect(&hotKeys_, &app::HotKeyCenter::conflictsChanged, this, &ShortcutsPane::showConflicts);
    // Fills the rows and notes once from the current state, since the signals fire only on later
    // changes.
    showShortcuts();
    showConflicts();
}

// A linear search over the rows; it returns nullptr for an action that has no row.
ShortcutRecorder* ShortcutsPane::recorder(app::CaptureAction action) const {
    for (const auto& [rowAction, recorder] : recorders_) {
        if (rowAction == action) {
            return recorder;
        }
    }
    return nullptr;
}

// Menu actions come first and copy actions last, which is the order the constructor's copyStart
// split relies on.
QList<app::CaptureAction> ShortcutsPane::rowOrder() {
    QList<app::CaptureAction> order;
    for (app::CaptureAction action : app::captureActions::menuOrder()) {
        order.append(action);
    }
    for (app::CaptureAction action : app::captureActions::copyActions()) {
        order.append(action);
    }
    return order;
}

// Each recorder is set from the map, including any action the map has no keys for.
void ShortcutsPane::showShortcuts() {
    const app::ShortcutMap map = preferences_.shortcuts();
    for (const auto& [action, recorder] : recorders_) {
        recorder->setShortcut(map.value(action));
    }
}

void ShortcutsPane::showConflicts() {
    // Keys two of our actions share are ours, not another program's: the
    // hot keys hold them for the first action only and count the second as
    // taken, so they are told apart here from what the map says.
    const app::ShortcutMap map = preferences_.shortcuts();
    // Each action whose keys another action also has maps to the title of the first such other
    // action found. With A and B both on the same keys, A maps to B's title and B maps to A's.
    // Every case is checked, not only the actions that have rows.
    QHash<app::CaptureAction, QString> sharedWith;
    for (const app::CaptureAction action : app::captureActions::allCases()) {
        const std::optional<app::KeyShortcut> shortcut = map.value(action);
        if (!shortcut) {
            continue;
        }
        for (const app::CaptureAction other : app::captureActions::allCases()) {
            if (other != action && map.value(other) == shortcut) {
                sharedWith.insert(action, app::title(other));
                break;
            }
        }
    }
    const std::set<app::CaptureAction>& conflicts = hotKeys_.conflicts();
    bool takenByOthers = false;
    for (const auto& [action, recorder] : recorders_) {
        const QString shared = sharedWith.value(action);
        // A conflict counts as another program's only when the key is not shared. A shared key is
        // shown through setSharedWith and never raises the "another app" note.
        const bool taken = conflicts.contains(action) && shared.isEmpty();
        takenByOthers = takenByOthers || taken;
        recorder->setHasConflict(taken);
        recorder->setSharedWith(shared);
    }
    // Each note shows only while at least one row needs it.
    conflictNote_->setVisible(takenByOthers);
    sharedNote_->setVisible(!sharedWith.isEmpty());
}

// Passing nullptr stops every recorder. Passing a recorder leaves only that one running, so the
// row clicked last keeps recording.
void ShortcutsPane::stopRecordingExcept(ShortcutRecorder* keep) {
    for (const auto& [action, recorder] : recorders_) {
        if (recorder != keep) {
            recorder->listener().stop();
        }
    }
}

// Creates the pane on the shared Preferences and HotKeyCenter, so every pane edits and reflects
// the same application-wide state.
QWidget* makeShortcutsPane(QWidget* parent) {
    return new ShortcutsPane(app::Preferences::shared(), app::HotKeyCenter::shared(), parent);
}

} // namespace settings
