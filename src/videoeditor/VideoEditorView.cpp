/*
 * Builds the editor window's content from the model and the player: the player fills the top, the
 * trimming bar sits hidden below it, then a one-pixel divider and the fixed-height control bar.
 * Clicks on Trim, Copy, Save and Share go out through the controller's actions, while Remove Audio
 * and the format segments write straight into the model. Each of the six model signals the view
 * listens to ends in followModel, which recomputes the bar through barState and rewrites its
 * controls, so the model decides what the bar shows. After a change in size, keepBarWhole raises
 * the view's least width so the bar's controls are never squeezed.
 */
#include "videoeditor/VideoEditorView.h"

#include "desktop/DigitFont.h"
#include "videoeditor/DrawnIcon.h"
#include "videoeditor/TrimBar.h"
#include "videoeditor/VideoEditorModel.h"
#include "videoeditor/VideoEditorRules.h"
#include "videoeditor/VideoPlayer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace videoeditor {

namespace {

// Fixed height of the control bar, whatever its controls' own hints ask for.
constexpr int controlBarHeight = 52;
// Shared by the two format segments, which both expand and so split it between them.
constexpr int formatPickerWidth = 110;

// A box with an arrow leaving it upwards, drawn in the button's text colour.
QIcon shareIcon(const QColor& colour) {
    return drawnIcon([&](QPainter& painter) {
        painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath box;
        // The box's top edge stops at x 5.5 and x 10.5, leaving a gap through which the shaft
        // rises from (8, 10) to the tip at (8, 1.5); the two short strokes from x 5.2 and x 10.8
        // form the arrowhead.
        box.moveTo(5.5, 6.5);
        box.lineTo(3.5, 6.5);
        box.lineTo(3.5, 14.5);
        box.lineTo(12.5, 14.5);
        box.lineTo(12.5, 6.5);
        box.lineTo(10.5, 6.5);
        painter.drawPath(box);
        painter.drawLine(QPointF(8, 1.5), QPointF(8, 10));
        painter.drawLine(QPointF(5.2, 4.2), QPointF(8, 1.5));
        painter.drawLine(QPointF(10.8, 4.2), QPointF(8, 1.5));
    });
}

// Open scissors, blades up, drawn in the button's text colour: for icon
// themes that have no "edit-cut".
QIcon trimIcon(const QColor& colour) {
    return drawnIcon([&](QPainter& painter) {
        painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // No brush, so the two finger rings stay hollow.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(4.5, 12.3), 2.3, 2.3);
        painter.drawEllipse(QPointF(11.5, 12.3), 2.3, 2.3);
        // Each blade starts beside one ring and crosses over to a tip at the top: the left ring's
        // blade ends at x 11.2, the right ring's at x 4.8.
        painter.drawLine(QPointF(5.6, 10.2), QPointF(11.2, 1.5));
        painter.drawLine(QPointF(10.4, 10.2), QPointF(4.8, 1.5));
    });
}

QFont calloutFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.92 : 9);
    return desktop::withFixedWidthDigits(font);
}

// How long a confirmation such as "Saved" stands in the busy text's place, in milliseconds.
constexpr int confirmationMs = 1400;

} // namespace

// Builds every widget, lays them out and wires them, then calls followModel once so the bar shows
// the model's state before any signal arrives. The player is reparented to the view, and from then
// on the widget tree deletes it with the view.
VideoEditorView::VideoEditorView(VideoEditorModel& model, VideoPlayer* player,
                                 VideoEditorActions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("videoEditorView"));
    player->setParent(this);
    trimBar_ = new TrimBar(this);
    // Hidden until showTrimming(true); while hidden, the vertical layout gives it no height.
    trimBar_->hide();
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setForegroundRole(QPalette::Mid);

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("controlBar"));
    bar_->setFixedHeight(controlBarHeight);
    // The bar paints its own palette background instead of showing whatever lies behind it.
    bar_->setAutoFillBackground(true);

    //: Video editor button that opens the trimming bar
    trim_ = new QPushButton(
        QIcon::fromTheme(QStringLiteral("edit-cut"),
                         trimIcon(palette().color(QPalette::Active, QPalette::ButtonText))),
        tr("Trim"), bar_);
    trim_->setObjectName(QStringLiteral("trimButton"));
    //: Help text of the video editor's Trim button
    trim_->setToolTip(tr("Trim the start and end"));
    //: Video editor checkbox: export the video without its sound
    removeAudio_ = new QCheckBox(tr("Remove Audio"), bar_);
    removeAudio_->setObjectName(QStringLiteral("removeAudio"));
    length_ = new QLabel(bar_);
    length_->setObjectName(QStringLiteral("lengthText"));
    length_->setFont(calloutFont(font()));
    length_->setForegroundRole(QPalette::PlaceholderText);
    busyIndicator_ = new QProgressBar(bar_);
    busyIndicator_->setObjectName(QStringLiteral("busyIndicator"));
    // A range of 0 to 0 turns the progress bar into an endless busy animation with no percentage.
    busyIndicator_->setRange(0, 0);
    busyIndicator_->setTextVisible(false);
    busyIndicator_->setFixedSize(48, 8);
    busyText_ = new QLabel(bar_);
    busyText_->setObjectName(QStringLiteral("busyText"));
    busyText_->setFont(calloutFont(font()));
    busyText_->setForegroundRole(QPalette::PlaceholderText);
    // Room for the longest busy text from the start: the bar does not jump
    // when an export begins.
    {
        // The least width is the widest of the four texts plus 2 pixels: widths of 70, 58, 34 and
        // 40 give 72.
        const QFontMetrics metrics(busyText_->font());
        int widest = 0;
        //: Shown in the video editor while a GIF is made
        for (const QString& text : {tr("Creating GIF…"),
                                    //: Shown in the video editor while a video is exported
                                    tr("Exporting…"),
                                    //: Confirmation after saving, in Quick Access and the editor
                                    tr("Saved"),
                                    //: Confirmation after copying, in Quick Access and the editor
                                    tr("Copied")}) {
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
        busyText_->setMinimumWidth(widest + 2);
    }
    // Both keep their space while hidden, so showing or hiding them moves neither the length text
    // nor the controls on the right.
    for (QWidget* busy :
         {static_cast<QWidget*>(busyIndicator_), static_cast<QWidget*>(busyText_)}) {
        QSizePolicy policy = busy->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        busy->setSizePolicy(policy);
    }
    confirmationTimer_ = new QTimer(this);
    confirmationTimer_->setSingleShot(true);
    confirmationTimer_->setInterval(confirmationMs);
    // Once the note has stood its time it is dropped, and followModel hides the busy text again
    // unless an export is showing it.
    connect(confirmationTimer_, &QTimer::timeout, this, [this] {
        confirmation_.clear();
        followModel();
    });

    // The format picker: two segments side by side, one chosen.
    auto* picker = new QWidget(bar_);
    picker->setObjectName(QStringLiteral("formatPicker"));
    //: Hidden label of the video editor's format picker
    picker->setAccessibleName(tr("Export as"));
    //: Help text of the video editor's format picker
    picker->setToolTip(tr("Export as a video or a GIF"));
    picker->setFixedWidth(formatPickerWidth);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    auto* group = new QButtonGroup(picker);
    group->setExclusive(true);
    const auto segment = [&](app::Recording::Format format, const QString& name) {
        auto* button = new QToolButton(picker);
        button->setObjectName(name);
        // Only "GIF" is a fixed text; "Video" is translated in the "Recording" context rather than
        // this class's.
        button->setText(format == app::Recording::Format::gif
                            ? QStringLiteral("GIF")
                            //: Recording format
                            : QCoreApplication::translate("Recording", "Video"));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        pickerLayout->addWidget(button);
        // Only the segment that turns on writes to the model; the one the group turns off emits
        // toggled(false), which is ignored, so a switch makes a single setFormat call.
        connect(button, &QToolButton::toggled, this, [this, format](bool on) {
            if (on) {
                model_.setFormat(format);
            }
        });
        return button;
    };
    video_ = segment(app::Recording::Format::video, QStringLiteral("formatVideo"));
    gif_ = segment(app::Recording::Format::gif, QStringLiteral("formatGif"));

    share_ = new QToolButton(bar_);
    share_->setObjectName(QStringLiteral("shareButton"));
    // First drawn in the palette's button-text colour; followModel redraws it in the active or
    // disabled colour as the bar is enabled or not.
    share_->setIcon(shareIcon(palette().color(QPalette::ButtonText)));
    share_->setAutoRaise(true);
    //: Button that opens the share menu for the capture
    share_->setToolTip(tr("Share"));
    share_->setAccessibleName(share_->toolTip());
    // A share click reaches the action only while this anchor tests true.
    shareAnchor_ = share_;
    //: Button that copies the video to the clipboard
    auto* copy = new QPushButton(tr("Copy"), bar_);
    copy->setObjectName(QStringLiteral("copyButton"));
    //: Button that saves the video
    auto* save = new QPushButton(tr("Save"), bar_);
    save->setObjectName(QStringLiteral("saveButton"));
    // Save is the default button; with autoDefault turned off below it gets no default frame just
    // from having focus.
    save->setDefault(true);
    //: Help text of the video editor's Save button; %1 and %2 are keys like Ctrl+S
    save->setToolTip(
        tr("Save (%1). Save As… is %2.")
            .arg(
                QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S).toString(QKeySequence::NativeText)));
    // No key of its own: Ctrl+S and Copy reach the window through the menu.
    save->setAutoDefault(false);

    // Left group: Trim, Remove Audio and the length. The stretch pushes the busy items, format
    // picker, Share, Copy and Save to the right, and the 12 extra pixels keep a gap even when the
    // stretch shrinks to nothing.
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    row->addWidget(trim_);
    row->addWidget(removeAudio_);
    row->addWidget(length_);
    row->addStretch(1);
    row->addSpacing(12);
    row->addWidget(busyIndicator_);
    row->addWidget(busyText_);
    row->addWidget(picker);
    row->addWidget(share_);
    row->addWidget(copy);
    row->addWidget(save);

    // The player takes all spare height through stretch 1; the trimming bar, divider and control
    // bar keep their own heights.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(player, 1);
    layout->addWidget(trimBar_);
    layout->addWidget(divider);
    layout->addWidget(bar_);

    // Each button calls its action only when the controller set it; an unset action makes the
    // click do nothing.
    connect(trim_, &QPushButton::clicked, this, [this] {
        if (actions_.trim) {
            actions_.trim();
        }
    });
    connect(copy, &QPushButton::clicked, this, [this] {
        if (actions_.copy) {
            actions_.copy();
        }
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (actions_.save) {
            actions_.save();
        }
    });
    connect(share_, &QToolButton::clicked, this, [this] {
        if (shareAnchor_ && actions_.share) {
            actions_.share(shareAnchor_);
        }
    });
    // The checkbox writes straight into the model; the model's removeAudioChanged then runs
    // followModel, which sets the box again under a signal blocker.
    connect(removeAudio_, &QCheckBox::toggled, this,
            [this](bool on) { model_.setRemoveAudio(on); });

    connect(&model_, &VideoEditorModel::removeAudioChanged, this, &VideoEditorView::followModel);
    connect(&model_, &VideoEditorModel::formatChanged, this, &VideoEditorView::followModel);
    connect(&model_, &VideoEditorModel::hasAudioChanged, this, &VideoEditorView::followModel);
    connect(&model_, &VideoEditorModel::busyMessageChanged, this, &VideoEditorView::followModel);
    connect(&model_, &VideoEditorModel::trimmedTextChanged, this, &VideoEditorView::followModel);
    connect(&model_, &VideoEditorModel::canTrimChanged, this, &VideoEditorView::followModel);
    followModel();
}

// The Trim button hides while the trimming bar shows. keepBarWhole then also counts the trimming
// bar's least width, which can exceed the control bar's.
void VideoEditorView::showTrimming(bool trimming) {
    trimBar_->setVisible(trimming);
    trim_->setVisible(!trimming);
    keepBarWhole();
}

// Each call restarts the timer, so a second confirmation gets its full 1.4 s. If an export is
// running, followModel drops the text at once.
void VideoEditorView::showConfirmation(const QString& text) {
    confirmation_ = text;
    confirmationTimer_->start();
    followModel();
}

// Measured in the length label's own font, with 2 pixels of slack as for the busy text.
void VideoEditorView::reserveLengthRoom(const QString& longest) {
    length_->setMinimumWidth(length_->fontMetrics().horizontalAdvance(longest) + 2);
    keepBarWhole();
}

// activate() comes first, so that the layout's least size counts the controls' current texts and
// visibility. The least width only ever grows: a view at 640 whose bar needs 700 becomes 700, and
// a later need of 660 leaves it at 700.
void VideoEditorView::keepBarWhole() {
    bar_->layout()->activate();
    const int needed = std::max(bar_->layout()->minimumSize().width(),
                                trimBar_->isVisible() ? trimBar_->minimumSizeHint().width() : 0);
    if (minimumWidth() < needed) {
        setMinimumWidth(needed);
    }
}

// Sets every control from the model and barState, the one place the bar's looks are decided.
void VideoEditorView::followModel() {
    const BarState state =
        barState(model_.busyMessage(), model_.hasAudio(), model_.format(), model_.canTrim());
    bar_->setEnabled(state.enabled);
    // The drawn arrow takes the disabled text colour with the bar, as the
    // theme's icons beside it grey themselves.
    share_->setIcon(shareIcon(palette().color(state.enabled ? QPalette::Active : QPalette::Disabled,
                                              QPalette::ButtonText)));
    trim_->setEnabled(state.trimEnabled);
    removeAudio_->setEnabled(state.removeAudioEnabled);
    {
        // Blocked so that following the model does not emit toggled and write the same value back
        // through setRemoveAudio.
        const QSignalBlocker quiet(removeAudio_);
        removeAudio_->setChecked(model_.removeAudio());
    }
    length_->setText(model_.trimmedText());
    // A running export outranks a confirmation: the note and its timer are dropped, so the note
    // does not come back when the export ends.
    if (state.showsBusy) {
        confirmation_.clear();
        confirmationTimer_->stop();
    }
    busyIndicator_->setVisible(state.showsBusy);
    busyText_->setVisible(state.showsBusy || !confirmation_.isEmpty());
    // The model's message while busy, otherwise the confirmation, which is empty whenever the
    // label is hidden.
    busyText_->setText(state.showsBusy ? model_.busyMessage().value_or(QString()) : confirmation_);
    (model_.format() == app::Recording::Format::gif ? gif_ : video_)->setChecked(true);
    // The texts may have changed width, so the least width is checked again.
    keepBarWhole();
}

} // namespace videoeditor
