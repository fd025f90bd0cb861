/*
 * Draws click pulses and a keystroke label on a frameless, input-transparent window laid over the
 * whole display during a recording. RecordingOverlay owns the window, an optional
 * KeystrokeFormatter and the key and click monitor. Key presses pass through the formatter into
 * setLabelText and restart a single-shot timer that later clears the label; clicks become pulses.
 * The window works in one of two modes. When translucent, it paints antialiased, fading shapes
 * over a transparent background. When shaped, it paints solid colour and sets the window's shape
 * to just the device pixels of the label and pulses. A 33 ms ticker advances pulses and label
 * fades and stops once nothing moves, and followCompositing switches modes when blending comes or
 * goes.
 */
#include "overlays/RecordingOverlay.h"

#include "desktop/DropShadow.h"
#include "desktop/PanelSurface.h"
#include "platform/CompositingWatch.h"
#include "platform/RecordingTrace.h"
#include "platform/WindowManagerHints.h"
#include "platform/WindowShape.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPalette>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace overlays {

namespace pulse {

namespace {
// The share of an animation done, held in 0..1 so any time past the end keeps the final value.
double progress(double seconds, double duration) {
    return std::clamp(seconds / duration, 0.0, 1.0);
}
} // namespace

// Grows fast, then slows: half way through ringSeconds OutQuad gives 0.75, so the diameter is
// three quarters of the way from start to end.
double ringDiameter(double seconds) {
    const double t =
        QEasingCurve(QEasingCurve::OutQuad).valueForProgress(progress(seconds, ringSeconds));
    return ringStartDiameter + (ringEndDiameter - ringStartDiameter) * t;
}

double ringOpacity(double seconds) {
    if (seconds >= ringSeconds) {
        return 0;
    }
    const double t =
        QEasingCurve(QEasingCurve::InQuad).valueForProgress(progress(seconds, ringSeconds));
    // Fades slowly, then fast: half way through, InQuad gives 0.25 and the opacity is 0.95 × 0.75
    // ≈ 0.71.
    return 0.95 * (1 - t);
}

double dotOpacity(double seconds) {
    if (seconds >= dotSeconds) {
        return 0;
    }
    // Evenly, without easing: the dot's fade keeps the default pace.
    return 1 - progress(seconds, dotSeconds);
}

QColor accentColor() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

QColor orangeColor() {
    return QColor(255, 149, 0);
}

// Button 1 takes the palette's highlight colour. Buttons 2, 3 and 8 upward are orange. Buttons 4
// to 7, and 0 and below, get no colour, so addClickPulse drops them.
std::optional<QColor> colorFor(int button) {
    if (button == 1) {
        return accentColor();
    }
    if (button >= 4 && button <= 7) {
        return std::nullopt;
    }
    if (button >= 2) {
        return orangeColor();
    }
    return std::nullopt;
}

} // namespace pulse

namespace {

// Gap between the edge of the overlay region and the label.
constexpr double kLabelInset = 28;
// Space between the text and the capsule's sides, and above and below it on the next line.
constexpr double kPaddingX = 20;
constexpr double kPaddingY = 11;
constexpr double kFadeSeconds = 0.25;
// Pulses grow and fade 30 times a second: smooth to the eye in a 60 fps
// movie, and each step costs the X server a new shape (or a repaint), which
// at 60 steps made the overlay cost a recording a third more.
constexpr int kTickMs = 33;

// When a pulse or the label comes into sight and leaves it, stamped with the
// wall clock in ms: a movie's frames are set against what the screen showed
// by these moments, however late a busy machine showed it.
void traceOverlay(const char* what) {
    // Logged under the recordingTrace category with milliseconds since the epoch.
    qCInfo(platform::recordingTrace, "overlay %s at=%lld", what,
           static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    // A radius of half the height makes both ends full semicircles.
    const double radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath ringPath(const QPointF& centre, double diameter) {
    QPainterPath ellipse;
    ellipse.addEllipse(centre, diameter / 2, diameter / 2);
    QPainterPathStroker stroker;
    // The stroke straddles the circle, so the ring covers radius ± ringWidth/2, the same band
    // pulsePixels puts in the mask.
    stroker.setWidth(pulse::ringWidth);
    return stroker.createStroke(ellipse);
}

QPainterPath dotPath(const QPointF& centre) {
    QPainterPath path;
    path.addEllipse(centre, pulse::dotDiameter / 2, pulse::dotDiameter / 2);
    return path;
}

// The device pixels whose centres lie in the ring between the circles of
// radius `inner` and `outer` about `centre` (all in device pixels): at most
// two runs a row, so a pulse's mask costs next to nothing each frame.
QRegion ringPixels(QPointF centre, double outer, double inner) {
    std::vector<QRect> runs;
    // Rows are tested at pixel centres (y + 0.5). Example: centre (10, 10), outer 2, inner 0. Row
    // 8 has dy −1.5 and a half-chord of √1.75 ≈ 1.32, so columns 9–10. Row 9 has dy −0.5 and a
    // half-chord of ≈ 1.94, so columns 8–11. Row 12 has dy 2.5 and is skipped.
    const int top = static_cast<int>(std::floor(centre.y() - outer));
    const int bottom = static_cast<int>(std::ceil(centre.y() + outer));
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - centre.y();
        if (std::abs(dy) > outer) {
            continue;
        }
        const double half = std::sqrt(outer * outer - dy * dy);
        // The first and last columns whose centres (x + 0.5) lie within the half-chord.
        const int left = static_cast<int>(std::ceil(centre.x() - half - 0.5));
        const int right = static_cast<int>(std::floor(centre.x() + half - 0.5));
        // A row at the very top or bottom of the circle may hold no pixel centre.
        if (right < left) {
            continue;
        }
        // With no hole, or where this row passes above or below the inner circle, the row is one
        // run.
        if (inner <= 0 || std::abs(dy) >= inner) {
            runs.emplace_back(left, y, right - left + 1, 1);
            continue;
        }
        const double hole = std::sqrt(inner * inner - dy * dy);
        const int holeLeft = static_cast<int>(std::ceil(centre.x() - hole - 0.5));
        const int holeRight = static_cast<int>(std::floor(centre.x() + hole - 0.5));
        // Otherwise the row holds up to two runs, left and right of the hole; each is left out
        // when the hole reaches the outer edge on its side.
        if (holeLeft > left) {
            runs.emplace_back(left, y, holeLeft - left, 1);
        }
        if (right > holeRight) {
            runs.emplace_back(holeRight + 1, y, right - holeRight, 1);
        }
    }
    QRegion region;
    // Runs come row by row downward and left to right within a row: ascending Y, then X, as
    // setRects takes them.
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

} // namespace

QRectF keystrokeLabelRect(const QRectF& region, const QSizeF& size,
                          app::KeystrokePosition position) {
    // The label sits inside the region inset by kLabelInset on every side, centred on one axis and
    // flush with the chosen edge. Example: region (0, 0, 1000×600), size 200×50, bottom: inner
    // spans x 28–972 and y 28–572, giving (400, 522, 200×50).
    const QRectF inner = region.adjusted(kLabelInset, kLabelInset, -kLabelInset, -kLabelInset);
    QRectF rect(QPointF(), size);
    switch (position) {
    case app::KeystrokePosition::bottom:
        // The 0 is overwritten by moveBottom; only the x centre counts.
        rect.moveCenter(QPointF(inner.center().x(), 0));
        rect.moveBottom(inner.bottom());
        break;
    case app::KeystrokePosition::top:
        rect.moveCenter(QPointF(inner.center().x(), 0));
        rect.moveTop(inner.top());
        break;
    case app::KeystrokePosition::left:
        rect.moveCenter(QPointF(0, inner.center().y()));
        rect.moveLeft(inner.left());
        break;
    case app::KeystrokePosition::right:
        rect.moveCenter(QPointF(0, inner.center().y()));
        rect.moveRight(inner.right());
        break;
    }
    return rect;
}

// --- window ---

RecordingOverlayWindow::RecordingOverlayWindow(const QRectF& displayFrame, const QRectF& region,
                                               app::KeystrokePosition position, bool translucent)
    : QWidget(nullptr, Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus)
    , region_(region)
    , position_(position)
    , alpha_(translucent)
    , translucent_(translucent) {
    // Shown without activating, taking no focus or input, so clicks and keys reach the windows
    // beneath.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // translucent_ may change later through followCompositing. alpha_ keeps whether blending was
    // allowed at construction, so a window made opaque never turns translucent.
    if (translucent_) {
        setAttribute(Qt::WA_TranslucentBackground);
        // With no shared watch, the mode stays as first chosen.
        if (platform::CompositingWatch* watch = platform::CompositingWatch::shared()) {
            connect(watch, &platform::CompositingWatch::changed, this,
                    &RecordingOverlayWindow::followCompositing);
        }
    } else {
        // Only the shaped pixels show, and each of them is painted.
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    setFocusPolicy(Qt::NoFocus);
    //: Window title of the click and keystroke overlay of a recording (not shown)
    setWindowTitle(tr("Recording overlay"));
    setGeometry(displayFrame.toAlignedRect());
    // The overlay covers the display: a shadow of it would lie under all of it.
    platform::declineCompositorShadow(winId());
    // labelRect and paintEvent both measure with font_, so the rect and the drawn text agree.
    font_ = font();
    font_.setPixelSize(22);
    font_.setWeight(QFont::DemiBold);
}

// A square around a pulse that holds the largest ring with room for its stroke. It is used for
// repaints and, in shaped mode, as the block of colour the mask cuts.
QRectF RecordingOverlayWindow::pulseBounds(const QPointF& centre) {
    const double half = pulse::ringEndDiameter / 2 + pulse::ringWidth;
    return QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half);
}

QString RecordingOverlayWindow::shownText() const {
    // While a label fades out, text_ is empty and the old text lives in fadingText_ until endFade.
    return text_ ? *text_ : fadingText_;
}

double RecordingOverlayWindow::labelOpacity() const {
    // Without blending there is no fade: the label is fully on or fully off.
    if (!translucent_ || !fade_.isValid()) {
        return text_ ? 1 : 0;
    }
    // Example: 0.125 s into a fade, progress is 0.5 and OutQuad gives 0.75, so opacity is 0.75
    // fading in and 0.25 fading out.
    const double t = QEasingCurve(QEasingCurve::OutQuad)
                         .valueForProgress(std::min(1.0, fade_.elapsed() / 1000.0 / kFadeSeconds));
    return fadingIn_ ? t : 1 - t;
}

QRectF RecordingOverlayWindow::labelRect() const {
    const QString text = shownText();
    // An empty rect means no label; reshape and paintEvent both skip it.
    if (text.isEmpty() || labelOpacity() <= 0) {
        return {};
    }
    const QFontMetricsF metrics(font_);
    // Text is cut from the left to fit inside the insets and padding, so the newest keys stay in
    // view; a region too narrow gives a width of 0.
    const double widest = std::max(0.0, region_.width() - 2 * kLabelInset - 2 * kPaddingX);
    const QString shown = metrics.elidedText(text, Qt::ElideLeft, widest);
    // Example: an advance of 151.3 gives 152 + 40 = 192 wide; a font height of 26.6 gives 27 + 22
    // = 49 tall.
    const QSizeF size(std::ceil(metrics.horizontalAdvance(shown)) + 2 * kPaddingX,
                      std::ceil(metrics.height()) + 2 * kPaddingY);
    return keystrokeLabelRect(region_, size, position_);
}

void RecordingOverlayWindow::addClickPulse(QPointF global, int button) {
    const std::optional<QColor> color = pulse::colorFor(button);
    // global is in screen coordinates; clicks off this display and buttons without a colour show
    // nothing.
    if (!color || !geometry().contains(global.toPoint())) {
        return;
    }
    // The centre is kept in window coordinates; seconds stays 0 until the next tick.
    Pulse added{global - QPointF(geometry().topLeft()), *color, {}, 0, false};
    added.age.start();
    pulses_.push_back(added);
    update(pulseBounds(added.centre).toAlignedRect());
    reshape();
    // A running ticker keeps its pace; only an idle one is started.
    if (!ticker_.isActive()) {
        ticker_.start(kTickMs, Qt::PreciseTimer, this);
    }
}

void RecordingOverlayWindow::setLabelText(const std::optional<QString>& text) {
    // The same text again, or nothing twice, changes nothing, so a repeated label neither repaints
    // nor fades again.
    if (text == text_) {
        return;
    }
    // Measured before text_ changes, so the old label's area is repainted too.
    const QRectF before = labelRect();
    const bool appearing = !text_ && text;
    const bool disappearing = text_ && !text;
    if (disappearing) {
        fadingText_ = *text_;
    }
    text_ = text;
    if (appearing) {
        traceOverlay("label shown");
    }
    // Only appearing from nothing or clearing fades; replacing one text with another swaps at
    // once. Without blending there is no fade, so "label gone" is traced here; with blending,
    // endFade traces it once the fade-out ends.
    if (translucent_ && (appearing || disappearing)) {
        fadingIn_ = appearing;
        fade_.start();
        if (!ticker_.isActive()) {
            ticker_.start(kTickMs, Qt::PreciseTimer, this);
        }
    } else if (disappearing) {
        traceOverlay("label gone");
    }
    // The 20-pixel margin takes in the shadow drawn beyond the capsule.
    update(before.united(labelRect()).toAlignedRect().adjusted(-20, -20, 20, 20));
    reshape();
}

void RecordingOverlayWindow::setRegion(const QRectF& region) {
    const QRectF before = labelRect();
    region_ = region;
    update(before.united(labelRect()).toAlignedRect().adjusted(-20, -20, 20, 20));
    reshape();
}

void RecordingOverlayWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // reshape does nothing before the native window exists, so the first shape is set here.
    reshape();
}

void RecordingOverlayWindow::timerEvent(QTimerEvent* event) {
    // Other timers on this widget go to the base class.
    if (event->timerId() != ticker_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    tick();
}

void RecordingOverlayWindow::tick() {
    // One time per frame for the mask and the paint alike.
    for (Pulse& p : pulses_) {
        // seconds is fixed once per tick, so reshape's mask and paintEvent's drawing show the same
        // moment.
        p.seconds = p.age.elapsed() / 1000.0;
        // Where nothing blends, the colour under a pulse was painted once;
        // each frame only moves the mask.
        if (translucent_) {
            update(pulseBounds(p.centre).toAlignedRect());
        }
    }
    // Pulses whose age reaches lifeSeconds leave the list, each traced as gone.
    std::erase_if(pulses_, [](const Pulse& p) {
        if (p.age.elapsed() < pulse::lifeSeconds * 1000) {
            return false;
        }
        traceOverlay("pulse gone");
        return true;
    });
    bool fading = false;
    if (fade_.isValid()) {
        // The label area repaints every tick of a fade; once kFadeSeconds have passed, endFade
        // runs and this last repaint shows the end state.
        update(labelRect().toAlignedRect().adjusted(-20, -20, 20, 20));
        if (fade_.elapsed() >= kFadeSeconds * 1000) {
            endFade();
        } else {
            fading = true;
        }
    }
    reshape();
    // The ticker stops once no pulse is left and no fade runs; addClickPulse and setLabelText
    // start it again.
    if (pulses_.empty() && !fading) {
        ticker_.stop();
    }
}

void RecordingOverlayWindow::endFade() {
    // With fade_ invalid, labelOpacity goes back to on or off by text_; clearing fadingText_
    // empties a faded-out label's rect.
    fade_.invalidate();
    fadingText_.clear();
    if (!fadingIn_) {
        traceOverlay("label gone");
    }
}

QRegion RecordingOverlayWindow::pulsePixels(const Pulse& p, qreal scale) {
    QRegion pixels;
    // The shape is built in device pixels, so the pulse is scaled by the device pixel ratio.
    const QPointF centre = p.centre * scale;
    // Only the parts still visible go in the mask: the ring as the band of its stroke, and the dot
    // as a full disc (inner 0).
    if (pulse::ringOpacity(p.seconds) > 0) {
        const double radius = pulse::ringDiameter(p.seconds) / 2;
        pixels += ringPixels(centre, (radius + pulse::ringWidth / 2) * scale,
                             (radius - pulse::ringWidth / 2) * scale);
    }
    if (pulse::dotOpacity(p.seconds) > 0) {
        pixels += ringPixels(centre, pulse::dotDiameter / 2 * scale, 0);
    }
    return pixels;
}

void RecordingOverlayWindow::followCompositing() {
    // Blending is used only if it was allowed at construction and windows blend now.
    const bool blend = alpha_ && desktop::windowsBlend();
    if (blend == translucent_) {
        return;
    }
    translucent_ = blend;
    // The cached shadow is rebuilt on the next translucent paint.
    labelShadow_.reset();
    if (translucent_) {
        // shaped_ false makes a later switch back set a shape even if it equals the old one.
        shaped_ = false;
        shape_ = QRegion();
        // Clearing needs a native window; when the platform call fails, the Qt mask is lifted
        // instead.
        if (testAttribute(Qt::WA_WState_Created) && !platform::clearWindowShape(winId())) {
            clearMask();
        }
    } else {
        // A fade under way ends where it was going.
        if (fade_.isValid()) {
            endFade();
        }
        reshape();
    }
    // Repaints the whole window in the new mode.
    update();
}

void RecordingOverlayWindow::reshape() {
    // A translucent window shows all of itself; a shape is set only in shaped mode, and only once
    // the native window exists.
    if (translucent_ || !testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    const qreal scale = devicePixelRatioF();
    QRegion shape;
    if (const QRectF label = labelRect(); !label.isEmpty()) {
        shape += desktop::outlineRegion(capsule(label), scale);
    }
    for (const Pulse& p : pulses_) {
        shape += pulsePixels(p, scale);
    }
    // An unchanged shape is not sent again, as when only a still label is up.
    if (shaped_ && shape == shape_) {
        return;
    }
    shaped_ = true;
    shape_ = shape;
    if (!platform::setWindowShape(winId(), shape_)) {
        // An empty mask would lift masking and show the whole window, so a one-pixel rect outside
        // the window leaves nothing showing.
        setMask(shape_.isEmpty() ? QRegion(-1, -1, 1, 1) : shape_);
    }
}

struct RecordingOverlayWindow::LabelShadow {
    QSizeF size;
    qreal scale = 0;
    desktop::DropShadow shadow;
};

const RecordingOverlayWindow::LabelShadow& RecordingOverlayWindow::labelShadow(const QSizeF& size,
                                                                               qreal scale) {
    // Rebuilt only when the label's size or the scale changes, so a label that keeps its width
    // reuses its blur.
    if (!labelShadow_ || labelShadow_->size != size || labelShadow_->scale != scale) {
        labelShadow_ = std::make_shared<LabelShadow>(LabelShadow{
            size, scale, desktop::shapeShadow(capsule(QRectF(QPointF(), size)), scale, 5, 0.3)});
    }
    return *labelShadow_;
}

void RecordingOverlayWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (translucent_) {
        // Source mode clears the dirty area to transparent, so the last frame's ring does not
        // linger behind.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Antialiased only when blending; in shaped mode the mask sets the edges.
    painter.setRenderHint(QPainter::Antialiasing, translucent_);
    for (Pulse& p : pulses_) {
        // A pulse's first paint is traced as "pulse shown".
        if (!p.painted) {
            p.painted = true;
            traceOverlay("pulse shown");
        }
        const double seconds = p.seconds;
        if (!translucent_) {
            // The whole square the pulse can reach, in its colour: the mask
            // cuts the ring and the dot out of it frame by frame.
            painter.fillRect(pulseBounds(p.centre), p.color);
            continue;
        }
        if (const double dot = pulse::dotOpacity(seconds); dot > 0) {
            // The dot fills at 35 % of its opacity, and the ring is drawn over it.
            QColor fill = p.color;
            fill.setAlphaF(static_cast<float>(0.35 * dot));
            painter.fillPath(dotPath(p.centre), fill);
        }
        if (const double ring = pulse::ringOpacity(seconds); ring > 0) {
            QColor stroke = p.color;
            stroke.setAlphaF(static_cast<float>(ring));
            painter.fillPath(ringPath(p.centre, pulse::ringDiameter(seconds)), stroke);
        }
    }
    const QRectF label = labelRect();
    if (label.isEmpty()) {
        return;
    }
    const double opacity = labelOpacity();
    painter.setOpacity(opacity);
    const QPainterPath outline = capsule(label);
    if (translucent_) {
        // Black at 30 %, blurred by 10 points (a Gaussian of half that
        // deviation), 3 points down.
        const qreal scale = devicePixelRatioF();
        desktop::drawShadow(painter, labelShadow(label.size(), scale).shadow,
                            label.topLeft() + QPointF(0, 3), scale);
        // A 75 % black capsule over the shadow.
        painter.fillPath(outline, QColor(0, 0, 0, static_cast<int>(0.75 * 255)));
    } else {
        // The mask gives the capsule its outline, so a solid fill is enough.
        painter.fillPath(outline, Qt::black);
    }
    painter.setFont(font_);
    painter.setPen(Qt::white);
    const QFontMetricsF metrics(font_);
    // The width here is labelRect's rounded-up advance plus one pixel, so the text it measured
    // fits again without a second cut.
    const QString shown =
        metrics.elidedText(shownText(), Qt::ElideLeft, label.width() - 2 * kPaddingX + 1);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// --- overlay ---

RecordingOverlay::RecordingOverlay(const Options& options, QObject* parent)
    : QObject(parent), options_(options) {
    // options_.translucent forces the mode; if unset, the mode follows whether windows blend now.
    const bool translucent = options_.translucent.value_or(desktop::windowsBlend());
    window_ = new RecordingOverlayWindow(options_.displayFrame, options_.region, options_.position,
                                         translucent);
    window_->show();
    window_->raise();

    // Restarted by each shown key, so the label clears labelTimeout after the last shown key.
    fadeTimer_.setSingleShot(true);
    // A coarse timer may end 5 % early: the label would go before its time.
    fadeTimer_.setTimerType(Qt::PreciseTimer);
    fadeTimer_.setInterval(labelTimeout);
    connect(&fadeTimer_, &QTimer::timeout, this, [this] {
        // window_ is null after stop.
        if (window_) {
            window_->setLabelText(std::nullopt);
        }
    });

    if (options_.keystrokeMode) {
        // Without a keystroke mode there is no formatter, and keys are not listened for.
        formatter_.emplace(*options_.keystrokeMode);
    }
    if (options_.highlightClicks || formatter_) {
        KeystrokeMonitor::Handlers handlers;
        // Through the QPointer, a handler does nothing once the overlay is destroyed.
        QPointer<RecordingOverlay> self(this);
        if (formatter_) {
            handlers.onKey = [self](const KeyPress& press) {
                if (self)
                    self->handleKey(press);
            };
        }
        if (options_.highlightClicks) {
            handlers.onClick = [self](QPointF global, int button) {
                if (self)
                    self->handleClick(global, button);
            };
        }
        // Without RECORD the recording goes on without either.
        monitor_ = KeystrokeMonitor::start(std::move(handlers));
    }
}

RecordingOverlay::~RecordingOverlay() {
    stop();
}

void RecordingOverlay::stop() {
    // A second call to stop does nothing: the monitor and window are already gone.
    if (monitor_) {
        monitor_->stop();
        monitor_.reset();
    }
    fadeTimer_.stop();
    if (window_) {
        window_->hide();
        // Hidden at once, then deleted by the event loop.
        window_->deleteLater();
        window_ = nullptr;
    }
}

void RecordingOverlay::handleKey(const KeyPress& press) {
    if (!formatter_ || !window_) {
        return;
    }
    const std::optional<QString> text = formatter_->format(press, KeystrokeFormatter::Clock::now());
    // Presses that show nothing leave the label and its timer alone.
    if (!text) {
        return;
    }
    window_->setLabelText(text);
    fadeTimer_.start();
}

void RecordingOverlay::handleClick(QPointF global, int button) {
    if (options_.highlightClicks && window_) {
        window_->addClickPulse(global, button);
    }
}

void RecordingOverlay::setRegion(const QRectF& region) {
    // The region is kept in options_ as well as handed to the window.
    options_.region = region;
    if (window_) {
        window_->setRegion(region);
    }
}

} // namespace overlays
