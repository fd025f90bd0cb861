/*
 * Edits a trim range as two handles on a timeline over a strip of movie pictures. TrimTimeline
 * keeps start_, end_ and duration_ in seconds and maps them to x along track(). Mouse and arrow
 * keys all go through moveHandle(), which keeps the handles at least minimumLength apart and emits
 * handleMoved(). A StripFrameLoader made on first show fills the strip: opened() gives the movie
 * size, refill() lays out slots with stripSlots() and asks for one picture each, frameReady()
 * fills pictures_, and loaded() drops the stretched pictures of the previous layout. TrimBar sets
 * the timeline beside Cancel and Trim and hands the range on.
 */
#include "videoeditor/TrimBar.h"

#include "desktop/DigitFont.h"
#include "videoeditor/StripFrameLoader.h"
#include "videoeditor/VideoEditorRules.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace videoeditor {

namespace {
// track() leaves this much at each side, so a handle at 0 or at the end still fits inside the
// widget.
constexpr double handleWidth = 10;
// The shortest part trimming keeps.
constexpr double minimumLength = 0.1;
constexpr int timelineHeight = 48;
// A resize redoes the strip's pictures once it has stopped for this long.
constexpr int refillDelayMs = 150;
// Over the parts of the strip trimming leaves out.
QColor leftOutShade() {
    return QColor(0, 0, 0, 150);
}
} // namespace

TrimTimeline::TrimTimeline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trimTimeline"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(timelineHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    //: Accessible name of the video editor's trimming timeline
    setAccessibleName(tr("Trim range"));
    refillTimer_ = new QTimer(this);
    refillTimer_->setSingleShot(true);
    refillTimer_->setInterval(refillDelayMs);
    connect(refillTimer_, &QTimer::timeout, this, &TrimTimeline::refill);
}

TrimTimeline::~TrimTimeline() = default;

void TrimTimeline::setRange(double duration, double start, double end) {
    // Only a new length lays the strip out again, since slot times depend on it; a moved start or
    // end only repaints.
    const bool newLength = std::max(duration, 0.0) != duration_;
    duration_ = std::max(duration, 0.0);
    start_ = std::clamp(start, 0.0, duration_);
    // end_ is at least start_: start 5 and end 3 on a 10 s movie give start 5, end 5.
    end_ = std::clamp(end, start_, duration_);
    if (newLength) {
        refill();
    }
    update();
}

void TrimTimeline::setMovie(const QString& path) {
    moviePath_ = path;
    // The old loader goes at once, its destructor waiting for the picture being decoded; the size,
    // layout and pictures of the old movie go with it.
    delete loader_;
    loader_ = nullptr;
    movieSize_ = QSize();
    slots_.clear();
    pictures_.clear();
    before_.clear();
    // A hidden timeline leaves reading to showEvent().
    if (isVisible()) {
        startReading();
    }
    update();
}

QString TrimTimeline::handleTimeShown() const {
    if (dragging_ == Handle::none) {
        return {};
    }
    return handleTimeText(dragging_ == Handle::start ? start_ : end_);
}

int TrimTimeline::picturesShown() const {
    return int(std::count_if(pictures_.begin(), pictures_.end(),
                             [](const QImage& picture) { return !picture.isNull(); }));
}

void TrimTimeline::showEvent(QShowEvent*) {
    startReading();
}

void TrimTimeline::startReading() {
    if (!loader_ && !moviePath_.isEmpty()) {
        // Read only once trimming shows: a user who never trims pays nothing.
        loader_ = new StripFrameLoader(moviePath_, this);
        connect(loader_, &StripFrameLoader::opened, this, [this](QSize size) {
            movieSize_ = size;
            refill();
        });
        connect(loader_, &StripFrameLoader::frameReady, this,
                [this](int index, const QImage& picture) {
                    // Guards against an index past pictures_, which refill() sizes to the slot
                    // count.
                    if (index >= 0 && std::size_t(index) < pictures_.size()) {
                        pictures_[std::size_t(index)] = picture;
                        // Whole: the first picture dims the parts left out.
                        update();
                    }
                });
        connect(loader_, &StripFrameLoader::loaded, this, [this] {
            // All new pictures are in, so the stretched old ones are no longer drawn beneath them.
            before_.clear();
            update();
            Q_EMIT stripFilled();
        });
        loader_->open();
        return;
    }
    // With a loader already made, a later show only lays out anew; refill() returns while the
    // movie size is still unknown.
    refill();
}

void TrimTimeline::hideEvent(QHideEvent*) {
    // Nothing is decoded while hidden; the next showEvent() refills.
    refillTimer_->stop();
    if (loader_) {
        loader_->stop();
    }
}

void TrimTimeline::resizeEvent(QResizeEvent*) {
    // Before opened() there is no layout to redo.
    if (!loader_ || movieSize_.isEmpty()) {
        return;
    }
    // The pictures being made are for the old size: stopped now, and made
    // anew once the size holds still.
    loader_->stop();
    refillTimer_->start();
}

void TrimTimeline::refill() {
    // A direct call also cancels a pending delayed refill, so it does not run twice.
    refillTimer_->stop();
    if (!loader_ || !isVisible() || movieSize_.isEmpty() || duration_ <= 0) {
        return;
    }
    const QRectF strip = track();
    std::vector<StripSlot> slots = stripSlots(strip, movieSize_, duration_);
    // A layout equal to the current one is reloaded only while some of its slots still lack a
    // picture.
    const bool same = slots.size() == slots_.size() &&
                      std::equal(slots.begin(), slots.end(), slots_.begin(),
                                 [](const StripSlot& a, const StripSlot& b) {
                                     return a.rect == b.rect && a.time == b.time;
                                 }) &&
                      picturesShown() == int(slots_.size());
    // An empty layout, from a strip or movie without size, leaves the old pictures in place.
    if (same || slots.empty()) {
        return;
    }
    // What shows now stays, stretched, until its place is taken.
    if (picturesShown() > 0 && laidOut_.width() > 0) {
        before_.clear();
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (!pictures_[i].isNull()) {
                // The edges become fractions of the strip they were laid out in: in a strip from
                // x=10 that is 200 wide, a slot from 60 to 110 stores 0.25 and 0.5, which
                // paintStrip() multiplies by the new width.
                before_.push_back({(slots_[i].rect.left() - laidOut_.left()) / laidOut_.width(),
                                   (slots_[i].rect.right() - laidOut_.left()) / laidOut_.width(),
                                   pictures_[i]});
            }
        }
    }
    laidOut_ = strip;
    slots_ = std::move(slots);
    // Each slot starts empty, and frameReady() fills it by index.
    pictures_.assign(slots_.size(), QImage());
    std::vector<double> times;
    times.reserve(slots_.size());
    for (const StripSlot& slot : slots_) {
        times.push_back(slot.time);
    }
    // All slots share the first one's size, so one pixel size serves every picture: a 30×40 slot
    // at ratio 2 asks for 60×80.
    const double scale = devicePixelRatioF();
    const QSize pixels(int(std::ceil(slots_.front().rect.width() * scale)),
                       int(std::ceil(slots_.front().rect.height() * scale)));
    loader_->load(times, pixels);
    update();
}

QRectF TrimTimeline::track() const {
    // The width is at least 1, so secondsAt() never divides by zero.
    return QRectF(handleWidth, 4, std::max(1.0, width() - 2 * handleWidth), height() - 8);
}

double TrimTimeline::xFor(double seconds) const {
    const QRectF t = track();
    // With no length, every time maps to the track's left edge.
    return duration_ > 0 ? t.left() + t.width() * seconds / duration_ : t.left();
}

double TrimTimeline::secondsAt(double x) const {
    const QRectF t = track();
    // x is clamped to the track, so a drag past either end gives 0 or duration_.
    return std::clamp((x - t.left()) / t.width(), 0.0, 1.0) * duration_;
}

QRectF TrimTimeline::handleRect(bool startHandle) const {
    const QRectF t = track();
    // The start handle sits left of its time and the end handle right of its time, so neither
    // covers the kept part.
    return startHandle ? QRectF(xFor(start_) - handleWidth, t.top(), handleWidth, t.height())
                       : QRectF(xFor(end_), t.top(), handleWidth, t.height());
}

void TrimTimeline::paintStrip(QPainter& painter, const QRectF& strip) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The old pictures are drawn first, so new ones paint over them as they arrive.
    for (const Stretched& picture : before_) {
        painter.drawImage(QRectF(strip.left() + picture.left * strip.width(), strip.top(),
                                 (picture.right - picture.left) * strip.width(), strip.height()),
                          picture.picture);
    }
    for (std::size_t i = 0; i < slots_.size() && i < pictures_.size(); ++i) {
        if (!pictures_[i].isNull()) {
            painter.drawImage(slots_[i].rect, pictures_[i]);
        }
    }
}

void TrimTimeline::paintHandleTime(QPainter& painter) {
    const QString text = handleTimeShown();
    if (text.isEmpty()) {
        return;
    }
    QFont font = desktop::withFixedWidthDigits(this->font());
    // pointSizeF() is -1 for a font sized in pixels; 9 points are used then.
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.92 : 9);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
    // Beside the handle, over the kept part, and never past the timeline.
    const bool startHandle = dragging_ == Handle::start;
    const QRectF handle = handleRect(startHandle);
    // The start handle's badge goes to its right and the end handle's to its left, both over the
    // kept part.
    double x = startHandle ? handle.right() + 3 : handle.left() - 3 - size.width();
    // A badge wider than the widget starts at 0.
    x = std::clamp(x, 0.0, std::max(0.0, width() - size.width()));
    const QRectF badge(QPointF(x, track().center().y() - size.height() / 2), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 200));
    painter.drawRoundedRect(badge, 4, 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

void TrimTimeline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF t = track();
    const QRectF kept(QPointF(xFor(start_), t.top()), QPointF(xFor(end_), t.bottom()));
    {
        painter.save();
        QPainterPath rounded;
        rounded.addRoundedRect(t, 3, 3);
        painter.setClipPath(rounded);
        painter.fillRect(t, palette().color(QPalette::Mid));
        painter.fillRect(kept, palette().color(QPalette::Base));
        paintStrip(painter, t);
        // The left-out parts are dimmed only over pictures; before any arrive, the Mid and Base
        // fills already set them apart.
        if (picturesShown() > 0 || !before_.empty()) {
            painter.fillRect(QRectF(t.topLeft(), QPointF(kept.left(), t.bottom())), leftOutShade());
            painter.fillRect(QRectF(QPointF(kept.right(), t.top()), t.bottomRight()),
                             leftOutShade());
        }
        painter.restore();
    }
    // The kept part, framed by the two handles.
    const QColor accent(255, 196, 0);
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(kept.adjusted(0, 1, 0, -1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    for (const bool startHandle : {true, false}) {
        const QRectF handle = handleRect(startHandle);
        painter.drawRoundedRect(handle, 2, 2);
        painter.setPen(QPen(QColor(90, 60, 0), 1.5));
        const double x = handle.center().x();
        painter.drawLine(QPointF(x, handle.top() + 6), QPointF(x, handle.bottom() - 6));
        painter.setPen(Qt::NoPen);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        // The ring marks the handle that the arrow keys move.
        painter.drawRoundedRect(handleRect(!keyboardEnd_).adjusted(-1, -1, 1, 1), 2, 2);
    }
    paintHandleTime(painter);
}

void TrimTimeline::moveHandle(bool startHandle, double seconds) {
    // A movie shorter than minimumLength shrinks the gap to its length, so each clamp's low bound
    // stays at or below its high bound: with end at 5, start stops at 4.9.
    const double gap = std::min(minimumLength, duration_);
    if (startHandle) {
        start_ = std::clamp(seconds, 0.0, std::max(0.0, end_ - gap));
    } else {
        end_ = std::clamp(seconds, std::min(duration_, start_ + gap), duration_);
    }
    update();
    Q_EMIT handleMoved(startHandle ? start_ : end_);
}

void TrimTimeline::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // The nearer handle takes the press; a press on a handle never moves it.
    const double toStart = std::abs(at.x() - handleRect(true).center().x());
    const double toEnd = std::abs(at.x() - handleRect(false).center().x());
    // A press exactly midway between the two handles goes to the start handle.
    dragging_ = toStart <= toEnd ? Handle::start : Handle::end;
    // The arrow keys then move the handle last pressed.
    keyboardEnd_ = dragging_ == Handle::end;
    // Outside a 4-pixel margin round the handle, a press jumps the handle to the time under the
    // pointer.
    if (!handleRect(dragging_ == Handle::start).adjusted(-4, -4, 4, 4).contains(at)) {
        moveHandle(dragging_ == Handle::start, secondsAt(at.x()));
    }
}

void TrimTimeline::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ == Handle::none) {
        return;
    }
    const bool startHandle = dragging_ == Handle::start;
    // The handle's inner edge follows the pointer.
    moveHandle(startHandle, secondsAt(event->position().x()));
}

void TrimTimeline::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = Handle::none;
    update();
}

void TrimTimeline::keyPressEvent(QKeyEvent* event) {
    // Shift moves one second at a time, otherwise a tenth.
    const double step = event->modifiers() & Qt::ShiftModifier ? 1.0 : 0.1;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QWidget::keyPressEvent(event);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down swap which handle the arrows move.
        keyboardEnd_ = !keyboardEnd_;
        update();
        return;
    case Qt::Key_Left:
        // moveHandle() clamps, so Left with the start at 0 leaves it at 0.
        moveHandle(!keyboardEnd_, (keyboardEnd_ ? end_ : start_) - step);
        return;
    case Qt::Key_Right:
        moveHandle(!keyboardEnd_, (keyboardEnd_ ? end_ : start_) + step);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

TrimBar::TrimBar(QWidget* parent) : QWidget(parent), timeline_(new TrimTimeline(this)) {
    setObjectName(QStringLiteral("trimBar"));
    //: Button of the video editor's trimming bar: keep the part between the handles
    auto* trim = new QPushButton(tr("Trim"), this);
    trim->setObjectName(QStringLiteral("trimDone"));
    trim->setDefault(true);
    //: Button of the video editor's trimming bar: leave the trimming as it was
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("trimCancel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(12);
    layout->addWidget(timeline_, 1);
    layout->addWidget(cancel);
    layout->addWidget(trim);
    connect(trim, &QPushButton::clicked, this,
            [this] { Q_EMIT trimmed(timeline_->start(), timeline_->end()); });
    connect(cancel, &QPushButton::clicked, this, &TrimBar::cancelled);
}

} // namespace videoeditor
