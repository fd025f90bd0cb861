/*
 * Builds the floating recording control bar: a capsule-shaped row of small item widgets, optional
 * notes stacked beneath it, and a popup for choosing applications to hide. ControlBar reads a
 * controlBar::State through its links and turns it into items. It then either updates the existing
 * ControlBarItem widgets in place or rebuilds the row when their kinds, actions, options or
 * symbols no longer line up. Clicks travel back out through the links: items call onClick or
 * onFormat, which the bar wires to act(), setOption, setFormat or openHiddenApps. After each
 * refresh the bar lays itself out at once and emits outlineChanged when the shape made of the
 * capsule and the shown notes may have moved.
 */
#include "recording/ControlBar.h"

#include "desktop/PanelSurface.h"
#include "desktop/PillButtonStyle.h"
#include "recording/EvenDigits.h"
#include "recording/HiddenApps.h"
#include "recording/PopupPlacement.h"
#include "recording/RecordingSymbols.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace recording {

using controlBar::Action;
using controlBar::Item;
using controlBar::Kind;

namespace {

// The default size for tiles and icon buttons; kinds with their own size are handled in sizeHint.
constexpr int kItemWidth = 28;
constexpr int kItemHeight = 26;
constexpr int kTileRadius = 7;
// Corner radius of a note's card, which is larger than that of the item tiles.
constexpr int kNoteRadius = 14;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor recordingRed() {
    return QColor::fromRgb(255, 59, 48);
}

QColor pausedOrange() {
    return QColor::fromRgb(255, 149, 0);
}

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Both labels are translated in the "RecordingControlBar" context, so they share one set of
// translations.
QString formatName(app::Recording::Format format) {
    return format == app::Recording::Format::video
               ? QCoreApplication::translate("RecordingControlBar", "Video")
               : QCoreApplication::translate("RecordingControlBar", "GIF");
}

// Callbacks in the links are optional; an empty one is skipped rather than called.
void call(const std::function<void()>& f) {
    if (f) {
        f();
    }
}

} // namespace

// --- one item ---

ControlBarItem::ControlBarItem(const Item& item, QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setItem(item);
}

void ControlBarItem::setItem(const Item& item) {
    // Only a change of kind or text can change the size, so only then is a new fixed size taken;
    // other fields merely repaint.
    const bool resized = item.kind != item_.kind || item.text != item_.text;
    item_ = item;
    setToolTip(item.toolTip);
    setEnabled(item.enabled);
    // The timer is started at most once per widget: a nonzero id means it already runs, so a
    // second setItem does not add another timer.
    if (item.kind == Kind::spinner && spinTimer_ == 0) {
        spinTimer_ = startTimer(80);
    }
    if (resized) {
        updateGeometry();
        setFixedSize(sizeHint());
    }
    update();
}

void ControlBarItem::setFormat(app::Recording::Format format) {
    if (format_ != format) {
        format_ = format;
        update();
    }
}

QSize ControlBarItem::sizeHint() const {
    switch (item_.kind) {
    case Kind::divider:
        return {1, 20};
    case Kind::dot:
        return {10, 10};
    case Kind::formatPicker:
        return {112, 24};
    case Kind::spinner:
        return {16, 16};
    case Kind::elapsed: {
        const QFontMetricsF metrics(sizedFont(font(), 14, QFont::DemiBold));
        // The elapsed time never goes below 44 wide, so short times do not make the row jump. For
        // example, a text measuring 50.3 becomes ceil 51 plus 2, which is 53.
        return {std::max(44, int(std::ceil(evenDigits::width(metrics, item_.text))) + 2), 20};
    }
    case Kind::countdownText: {
        const QFontMetricsF metrics(sizedFont(font(), 13, QFont::Medium));
        return {int(std::ceil(evenDigits::width(metrics, item_.text))) + 2, 20};
    }
    case Kind::statusText: {
        const QFontMetrics metrics(sizedFont(font(), 13, QFont::Medium));
        return {metrics.horizontalAdvance(item_.text) + 2, 20};
    }
    default:
        return {kItemWidth, kItemHeight};
    }
}

bool ControlBarItem::clickable() const {
    switch (item_.kind) {
    case Kind::toggle:
    case Kind::iconButton:
    case Kind::hiddenApps:
    case Kind::formatPicker:
        // A clickable kind is clickable only while enabled; a disabled tile lets the press fall
        // through to the panel.
        return item_.enabled;
    default:
        return false;
    }
}

void ControlBarItem::mousePressEvent(QMouseEvent* event) {
    if (!clickable() || event->button() != Qt::LeftButton) {
        // The background under a text or the dot drags the panel.
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
}

void ControlBarItem::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release that follows a press accepted by this item counts; otherwise it goes on to
    // the panel.
    if (!pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    update();
    // Releasing outside the item cancels the click, though the pressed look is cleared either way.
    if (!rect().contains(event->position().toPoint())) {
        return;
    }
    if (item_.kind == Kind::formatPicker) {
        // The halves match the painted segments. At the 112 width, x below 56 picks video and x
        // from 56 on picks GIF.
        const auto chosen = event->position().x() < width() / 2.0 ? app::Recording::Format::video
                                                                  : app::Recording::Format::gif;
        if (onFormat) {
            onFormat(chosen);
        }
        return;
    }
    call(onClick);
}

void ControlBarItem::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Texts are measured in the font: a new one gives a new size.
        setFixedSize(sizeHint());
    }
}

void ControlBarItem::timerEvent(QTimerEvent* event) {
    if (event->timerId() == spinTimer_) {
        // Twelve steps of 80 ms each make one full turn every 960 ms.
        spin_ = (spin_ + 1) % 12;
        update();
    }
}

void ControlBarItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);
    const QRectF box = QRectF(rect());
    switch (item_.kind) {
    case Kind::divider:
        p.fillRect(box, withAlpha(primary, 0.2));
        break;
    case Kind::dot:
        p.setPen(Qt::NoPen);
        p.setBrush(item_.on ? pausedOrange() : recordingRed());
        p.drawEllipse(box);
        break;
    case Kind::elapsed:
        p.setFont(sizedFont(font(), 14, QFont::DemiBold));
        p.setPen(primary);
        evenDigits::draw(p, box, Qt::AlignLeft, item_.text);
        break;
    case Kind::countdownText:
        p.setFont(sizedFont(font(), 13, QFont::Medium));
        p.setPen(primary);
        evenDigits::draw(p, box, Qt::AlignLeft, item_.text);
        break;
    case Kind::statusText:
        p.setFont(sizedFont(font(), 13, QFont::Medium));
        p.setPen(primary);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, item_.text);
        break;
    case Kind::spinner:
        for (int i = 0; i < 12; ++i) {
            // Spoke i points at i*30 degrees less 90, so spoke 0 points straight up and i grows
            // clockwise, because y points down.
            const double angle = (i * 30.0 - 90) * 3.14159265358979 / 180;
            const QPointF c = box.center();
            // Spoke spin_ gets fade 0 (alpha 0.2), and spoke spin_-1 gets 11/12, the brightest. As
            // spin_ advances, the bright end moves clockwise.
            const double fade = ((i - spin_ + 12) % 12) / 12.0;
            p.setPen(QPen(withAlpha(primary, 0.2 + 0.8 * fade), 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(std::cos(angle), std::sin(angle)) * 3.5,
                       c + QPointF(std::cos(angle), std::sin(angle)) * 7);
        }
        break;
    case Kind::formatPicker: {
        const QRectF track = box.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(primary, 0.15), 1));
        p.setBrush(withAlpha(primary, 0.06));
        p.drawRoundedRect(track, 6, 6);
        const bool video = format_ == app::Recording::Format::video;
        // Each segment is half the track, inset by 2; the right one starts at the centre, matching
        // the click split in mouseReleaseEvent.
        const QRectF left(track.left() + 2, track.top() + 2, track.width() / 2 - 2,
                          track.height() - 4);
        const QRectF right(track.center().x(), track.top() + 2, track.width() / 2 - 2,
                           track.height() - 4);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(video ? left : right, 5, 5);
        p.setFont(sizedFont(font(), 12, QFont::Medium));
        // The label on the highlighted segment uses the highlighted-text colour and the other uses
        // the plain text colour, so the two swap with the format.
        p.setPen(video ? palette().color(QPalette::HighlightedText) : primary);
        p.drawText(left, Qt::AlignCenter, formatName(app::Recording::Format::video));
        p.setPen(video ? primary : palette().color(QPalette::HighlightedText));
        p.drawText(right, Qt::AlignCenter, formatName(app::Recording::Format::gif));
        break;
    }
    case Kind::toggle:
    case Kind::hiddenApps:
    case Kind::iconButton: {
        if (!item_.enabled) {
            p.setOpacity(0.35);
        }
        // Toggles and the hidden-apps tile always show a tile, filled with the accent when on;
        // plain icon buttons get a background only while pressed.
        const bool tile = item_.kind != Kind::iconButton;
        if (tile) {
            p.setPen(Qt::NoPen);
            p.setBrush(item_.on ? accent : withAlpha(primary, pressed_ ? 0.14 : 0.06));
            p.drawRoundedRect(box, kTileRadius, kTileRadius);
        } else if (pressed_) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(primary, 0.1));
            p.drawRoundedRect(box, kTileRadius, kTileRadius);
        }
        const QColor tint = item_.on ? QColor(Qt::white) : primary;
        drawRecordingSymbol(p, item_.symbol, QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16)),
                            tint);
        break;
    }
    // A pill button is never drawn here: ControlBar makes a QPushButton for it instead of a
    // ControlBarItem.
    case Kind::pillButton:
        break;
    }
}

// --- hidden applications ---

HiddenAppsPopup::HiddenAppsPopup(const ControlBarLinks& links, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), links_(links) {
    // The popup is not deleted on close; hideEvent schedules its deletion instead, which covers
    // every way it can disappear.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(290);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* title = new QLabel(tr("Hide from the Recording"), this);
    title->setFont(sizedFont(font(), 13, QFont::DemiBold));
    column->addWidget(title);
    auto* about = new QLabel(
        tr("Hidden apps keep working on your screen. The video shows what is behind them."), this);
    about->setWordWrap(true);
    column->addWidget(about);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Tab goes from row to row, the list scrolling to each; a stop on the
    // list itself would show nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    rows_ = new QWidget(scroll);
    new QVBoxLayout(rows_);
    rows_->layout()->setContentsMargins(0, 0, 0, 0);
    rows_->layout()->setSpacing(6);
    scroll->setWidget(rows_);
    scroll->setObjectName(QStringLiteral("rows"));
    column->addWidget(scroll);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    auto* notifications = new QCheckBox(tr("Hide notifications"), this);
    notifications->setObjectName(QStringLiteral("hideNotifications"));
    // Without a link for reading the setting, the box starts unchecked.
    notifications->setChecked(links_.hideNotifications && links_.hideNotifications());
    connect(notifications, &QCheckBox::toggled, this, [this](bool on) {
        if (links_.setHideNotifications) {
            links_.setHideNotifications(on);
        }
    });
    column->addWidget(notifications);
    running_ = new RunningApps(this);
    connect(running_, &RunningApps::changed, this, &HiddenAppsPopup::rebuild);
    rebuild();
}

void HiddenAppsPopup::rebuild() {
    QLayout* layout = rows_->layout();
    // Old rows are deleted right away together with their layout entries, so the list never shows
    // stale apps next to new ones.
    while (QLayoutItem* old = layout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    const QStringList hidden = links_.hiddenApps ? links_.hiddenApps() : QStringList();
    // The rows come from the running candidates merged with the hidden list, so an app that is
    // hidden can still appear in the list to be unhidden.
    const std::vector<HideableApp> rows = HiddenApps::listed(HideableApp::candidates(), hidden);
    for (const HideableApp& app : rows) {
        auto* row = new QCheckBox(app.name, rows_);
        row->setIcon(app.icon);
        row->setIconSize(QSize(18, 18));
        // The row's check reflects membership by bundle ID, and toggling it reports that same ID
        // through setApp.
        row->setChecked(hidden.contains(app.bundleID));
        row->setProperty("bundleID", app.bundleID);
        connect(row, &QCheckBox::toggled, this, [this, id = app.bundleID](bool on) {
            if (links_.setApp) {
                links_.setApp(id, on);
            }
        });
        layout->addWidget(row);
    }
    // rows_ sits in the scroll area's viewport, so its grandparent is the QScrollArea itself,
    // whose height follows the row count.
    rows_->parentWidget()->parentWidget()->setFixedHeight(
        HiddenApps::listHeight(static_cast<int>(rows.size())));
    adjustSize();
}

void HiddenAppsPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Any hide, including the one that closes a Qt::Popup when the user clicks outside it, ends
    // the popup's life. Its destroyed signal is what ControlBar waits for.
    deleteLater();
}

// --- notes ---

PermissionNote::PermissionNote(const QString& symbol, const QString& text, const QString& button,
                               std::function<void()> action, QWidget* parent)
    : QWidget(parent), symbol_(symbol) {
    auto* row = new QHBoxLayout(this);
    // The card (14 and 10 inside), and 10 around it but above.
    row->setContentsMargins(10 + 14, 10, 10 + 14, 10 + 10);
    row->setSpacing(12);
    // This space holds the icon, which paintEvent draws rather than a child widget.
    row->addSpacing(18);
    label_ = new QLabel(text, this);
    label_->setWordWrap(true);
    label_->setFont(sizedFont(font(), 12, QFont::Normal));
    row->addWidget(label_, 1);
    // A button appears only when it has both a label and an action; otherwise the text takes the
    // whole width.
    if (!button.isEmpty() && action) {
        button_ = new QPushButton(button, this);
        button_->setFocusPolicy(Qt::NoFocus);
        connect(button_, &QPushButton::clicked, this, [action] { action(); });
        row->addWidget(button_, 0, Qt::AlignVCenter);
    }
    // The widget is the card's width plus the 10 of outer margin on each side.
    setFixedWidth(width + 20);
    // The text wraps over as many lines as it needs in what the icon and the
    // button leave of the card.
    int textWidth = width - 2 * 14 - 18 - 12;
    int buttonHeight = 0;
    if (button_) {
        textWidth -= button_->sizeHint().width() + 12;
        buttonHeight = button_->sizeHint().height();
    }
    label_->setFixedWidth(textWidth);
    const int textHeight = label_->heightForWidth(textWidth);
    // The tallest of text, button and the 18 icon, plus the 10 of inner top margin and 10 + 10 at
    // the bottom. A 32-high text gives 62.
    setFixedHeight(std::max({textHeight, buttonHeight, 18}) + 2 * 10 + 10);
}

QPainterPath PermissionNote::outline() const {
    QPainterPath path;
    // The card is inset by the outer margins (10 on left, right and bottom, none on top), so notes
    // touch the capsule above them.
    path.addRoundedRect(QRectF(rect()).adjusted(10, 0, -10, -10), kNoteRadius, kNoteRadius);
    return path;
}

void PermissionNote::setShown(bool shown) {
    shown_ = shown;
    // Its place stays; only what is in it goes, and clicks fall through.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->setVisible(shown);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    update();
}

void PermissionNote::paintEvent(QPaintEvent*) {
    if (!shown_) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath card = outline();
    QColor material = palette().color(QPalette::Window);
    p.fillPath(card, material);
    p.strokePath(card, QPen(withAlpha(Qt::white, 0.12), 1));
    // The icon's left edge is 10 of outer margin plus 14 inside the card, and it is centred
    // vertically on the card, whose height excludes the bottom 10.
    const QRectF icon(24, (height() - 10) / 2.0 - 9, 18, 18);
    drawRecordingSymbol(p, symbol_, icon, pausedOrange());
}

// --- the bar ---

ControlBar::ControlBar(ControlBarLinks links, bool reservesInputNote, bool reservesCameraNote,
                       std::function<void()> cameraSettings, QWidget* parent)
    : QWidget(parent), links_(std::move(links)) {
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar always takes its layout's size hint, so adding, removing or resizing rows and notes
    // resizes the bar itself.
    column->setSizeConstraint(QLayout::SetFixedSize);
    row_ = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row_);
    // The capsule is the row less padding on each side, so items start 12 inside the capsule's
    // ends and the capsule is capsuleHeight tall.
    rowLayout->setContentsMargins(padding + 12, padding, padding + 12, padding);
    rowLayout->setSpacing(10);
    row_->setFixedHeight(capsuleHeight + 2 * padding);
    column->addWidget(row_, 0, Qt::AlignHCenter);
    if (reservesInputNote) {
        // This note has no button: its label and action are both empty.
        inputNote_ = new PermissionNote(QStringLiteral("keyboard"), controlBar::inputNoteText(), {},
                                        {}, this);
        column->addWidget(inputNote_, 0, Qt::AlignHCenter);
    }
    if (reservesCameraNote) {
        cameraNote_ = new PermissionNote(
            QStringLiteral("video.slash"), controlBar::cameraNoteText(),
            cameraSettings ? controlBar::cameraNoteButton() : QString(), cameraSettings, this);
        column->addWidget(cameraNote_, 0, Qt::AlignHCenter);
    }
    refresh();
}

QRectF ControlBar::capsule() const {
    // The capsule is given in the bar's own coordinates.
    return QRectF(row_->geometry()).adjusted(padding, padding, -padding, -padding);
}

QPainterPath ControlBar::outline() const {
    QPainterPath path;
    const QRectF bar = capsule();
    path.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    // Only shown notes join the outline; hidden ones keep their place in the layout but add
    // nothing to the shape.
    for (PermissionNote* note : {inputNote_, cameraNote_, soundNote_}) {
        if (note && note->isShown()) {
            path.addPath(note->outline().translated(note->pos()));
        }
    }
    // simplified() merges the capsule and the touching cards into one outline path.
    return path.simplified();
}

void ControlBar::refresh() {
    // Without a state link, the bar shows the items of a default State.
    const controlBar::State state = links_.state ? links_.state() : controlBar::State();
    const std::vector<Item> items = controlBar::items(state);
    std::vector<Item> drawn;
    for (const Item& item : items) {
        if (item.kind != Kind::pillButton) {
            drawn.push_back(item);
        }
    }
    // The pill never becomes a ControlBarItem, so it is counted apart: a pill must exist now
    // exactly when the new items hold one, that is, when dropping pills shortened the list.
    bool same =
        drawn.size() == items_.size() && (pill_ != nullptr) != (drawn.size() == items.size());
    for (std::size_t i = 0; same && i < drawn.size(); ++i) {
        const Item& had = items_[i]->item();
        // Only these fields decide the structure; text, on, enabled and tooltip are updated in
        // place by setItem.
        same = had.kind == drawn[i].kind && had.action == drawn[i].action &&
               had.option == drawn[i].option && had.symbol == drawn[i].symbol;
    }
    if (!same) {
        rebuildRow(items);
    } else {
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            items_[i]->setItem(drawn[i]);
            items_[i]->setFormat(state.format);
        }
        updateHiddenAppsTile(state);
    }
    const QSize before = size();
    const QRectF capsuleBefore = capsule();
    bool notesChanged = false;
    if (inputNote_) {
        // Reserved notes only change their visibility here; they are never removed, so their space
        // stays reserved.
        const bool show = controlBar::noteLayout(true, state.needsInputMonitoring).visible;
        notesChanged |= show != inputNote_->isShown();
        inputNote_->setShown(show);
    }
    if (cameraNote_) {
        const bool show = controlBar::noteLayout(true, state.cameraDenied).visible;
        notesChanged |= show != cameraNote_->isShown();
        cameraNote_->setShown(show);
    }
    // Known only once the recording runs: the bar grows by it then.
    if (!state.soundNote.isEmpty() &&
        (!soundNote_ || soundNote_->label()->text() != state.soundNote)) {
        // A new sound text replaces the note outright, because a note's size is fixed when it is
        // constructed from its text.
        delete soundNote_;
        soundNote_ =
            new PermissionNote(QStringLiteral("speaker.slash"), state.soundNote, {}, {}, this);
        // Right under the row, above the notes reserved there.
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, soundNote_, 0, Qt::AlignHCenter);
        // It is added after construction to a bar that may already be visible, so it is shown
        // explicitly.
        soundNote_->show();
        notesChanged = true;
    } else if (state.soundNote.isEmpty() && soundNote_) {
        delete soundNote_;
        soundNote_ = nullptr;
        notesChanged = true;
    }
    // An item whose size changed in place (the finishing status growing from
    // "Saving…" to "Creating GIF…") leaves the layouts unaware until events
    // run: the row and the bar take their sizes now, before the outline that
    // shapes the panel is read.
    row_->layout()->invalidate();
    row_->adjustSize();
    layout()->invalidate();
    layout()->activate();
    // A note wider than the row keeps the bar's size while the capsule
    // changes: the outline counts, not the size.
    if (!same || notesChanged || before != size() || capsule() != capsuleBefore) {
        update();
        Q_EMIT outlineChanged();
    }
}

void ControlBar::rebuildRow(const std::vector<Item>& items) {
    auto* rowLayout = static_cast<QHBoxLayout*>(row_->layout());
    // rebuildRow(items);
    while (QLayoutItem* old = rowLayout->takeAt(0)) {
        if (old->widget()) {
            // Deletion waits for the event loop, so a widget whose own handler led here is not
            // destroyed under it; hiding it now takes it off the screen at once.
            old->widget()->deleteLater();
            old->widget()->hide();
        }
        delete old;
    }
    items_.clear();
    pill_ = nullptr;
    // The state is read again here for the format, the hidden-apps tooltip and the tile's on
    // state.
    const controlBar::State state = links_.state ? links_.state() : controlBar::State();
    for (const Item& item : items) {
        if (item.kind == Kind::pillButton) {
            pill_ = new QPushButton(item.text, row_);
            pill_->setObjectName(QStringLiteral("pill"));
            pill_->setFocusPolicy(Qt::NoFocus);
            pill_->setToolTip(item.toolTip);
            desktop::PillButtonStyle::apply(pill_, recordingRed());
            pill_->setIcon(recordingSymbolIcon(item.symbol, Qt::white));
            pill_->setIconSize(
                QSize(desktop::PillButtonStyle::iconSize, desktop::PillButtonStyle::iconSize));
            // Its label whole: the row gives way elsewhere.
            pill_->setMinimumWidth(pill_->sizeHint().width());
            // The pill's action is captured by value, so the lambda never refers back to the item
            // list that is being rebuilt.
            connect(pill_, &QPushButton::clicked, this,
                    [this, action = item.action] { act(action); });
            rowLayout->addWidget(pill_, 0, Qt::AlignVCenter);
            continue;
        }
        auto* widget = new ControlBarItem(item, row_);
        widget->setFormat(state.format);
        if (item.kind == Kind::hiddenApps) {
            widget->setToolTip(HiddenApps::toolTip(state.recordsWindowOnly));
            // The tile opens the popup under itself; it carries no action of its own.
            widget->onClick = [this, widget] { openHiddenApps(widget); };
        } else if (item.kind == Kind::toggle) {
            // The value is read afresh at click time, so the toggle flips the current setting even
            // if the item is stale.
            widget->onClick = [this, widget] {
                if (links_.setOption && links_.state) {
                    const controlBar::Option option = widget->item().option;
                    links_.setOption(option, !controlBar::optionValue(links_.state(), option));
                }
            };
        } else if (item.action != Action::none) {
            widget->onClick = [this, action = item.action] { act(action); };
        }
        // Every item gets this callback, but only a format picker's release ever calls it.
        widget->onFormat = [this](app::Recording::Format format) {
            if (links_.setFormat) {
                links_.setFormat(format);
            }
        };
        rowLayout->addWidget(widget, 0, Qt::AlignVCenter);
        items_.push_back(widget);
    }
    // Made while the row may show: shown now, so that they count at once.
    for (ControlBarItem* widget : items_) {
        widget->show();
    }
    if (pill_) {
        pill_->show();
    }
    updateHiddenAppsTile(state);
    row_->adjustSize();
}

void ControlBar::updateHiddenAppsTile(const controlBar::State& state) {
    // The hidden-applications tile follows the choice.
    for (ControlBarItem* widget : items_) {
        if (widget->item().kind == Kind::hiddenApps) {
            Item item = widget->item();
            // The tile's on state is worked out from the hidden list, the notification setting and
            // whether a single window is recorded, not from the item the state produced.
            item.on = HiddenApps::isActive(links_.hiddenApps ? links_.hiddenApps() : QStringList(),
                                           links_.hideNotifications && links_.hideNotifications(),
                                           state.recordsWindowOnly);
            widget->setItem(item);
            widget->setToolTip(HiddenApps::toolTip(state.recordsWindowOnly));
        }
    }
}

void ControlBar::openHiddenApps(ControlBarItem* anchor) {
    // There is only one popup at a time: closing the old one hides it, and its hideEvent schedules
    // its deletion.
    if (popup_) {
        popup_->close();
    }
    // The application that was active is remembered here and restored when the popup is destroyed,
    // after which the bar refreshes to show any changed choices.
    previousApp_.remember();
    // The popup has no parent, so it is its own top-level window and is not clipped to the bar.
    popup_ = new HiddenAppsPopup(links_, nullptr);
    connect(popup_, &QObject::destroyed, this, [this] {
        previousApp_.restore();
        refresh();
    });
    // The anchor is given in global coordinates, the space in which the popup is placed.
    const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    if (const QScreen* screen = anchor->screen()) {
        // A gap of 4 separates the popup from the tile; with no screen known, it simply opens 4
        // below the tile.
        popup_->move(popupOrigin(popup_->size(), button, screen->availableGeometry(), 4));
    } else {
        popup_->move(button.left(), button.top() + button.height() + 4);
    }
    popup_->show();
}

void ControlBar::act(Action action) {
    switch (action) {
    case Action::record:
        call(links_.onRecord);
        break;
    case Action::cancel:
        call(links_.onCancel);
        break;
    case Action::pause:
        call(links_.onPause);
        break;
    case Action::restart:
        call(links_.onRestart);
        break;
    case Action::stop:
        call(links_.onStop);
        break;
    case Action::none:
        break;
    }
}

void ControlBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = capsule();
    const double radius = bar.height() / 2;
    // The shadow is drawn only when windows blend with what lies behind them; an opaque window
    // would show it as a dark frame.
    const bool translucent = desktop::windowsBlend();
    if (translucent) {
        // There are padding rings, each 4 lower and grown by i, and each adds an alpha of
        // 0.3/padding. They overlap, so the shadow is darkest at the capsule. With padding 10 each
        // ring adds 0.03, and the innermost band builds up to about 0.3.
        for (int i = padding; i > 0; --i) {
            QPainterPath ring;
            ring.addRoundedRect(bar.translated(0, 4).adjusted(-i, -i, i, i), radius + i,
                                radius + i);
            p.fillPath(ring, QColor::fromRgbF(0, 0, 0, 0.3f / padding));
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(bar, radius, radius);
    QColor material = palette().color(QPalette::Window);
    if (translucent) {
        // A nearly opaque capsule lets a hint of the background through when windows blend.
        material.setAlphaF(0.94f);
    }
    p.fillPath(shape, material);
    QPainterPath border;
    // Insetting by half a pixel keeps the 1-wide stroke inside the capsule and sharp on the pixel
    // grid.
    border.addRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    p.strokePath(border, QPen(withAlpha(Qt::white, 0.12), 1));
}

} // namespace recording
