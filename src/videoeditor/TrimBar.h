#pragma once

#include "videoeditor/StripLayout.h"

#include <QImage>
#include <QWidget>

#include <vector>

class QPushButton;
class QTimer;

namespace videoeditor {

class StripFrameLoader;

// The timeline with two handles that trimming shows: the part between them is
// kept. Its strip shows pictures of the movie side by side, the parts left
// out dimmed. Dragging a handle reports where it is (the player shows that
// picture) and shows its time beside it; Trim takes the range, Cancel leaves
// the previous one.
class TrimTimeline : public QWidget {
    Q_OBJECT
public:
    explicit TrimTimeline(QWidget* parent = nullptr);
    ~TrimTimeline() override;

    void setRange(double duration, double start, double end);
    double start() const { return start_; }
    double end() const { return end_; }
    // The movie whose pictures fill the strip, read once the timeline shows.
    void setMovie(const QString& path);

    // The time shown at the handle being dragged; empty while none is.
    QString handleTimeShown() const;
    // The strip's places for pictures, and how many of them show one.
    const std::vector<StripSlot>& slots() const { return slots_; }
    int picturesShown() const;

    QSize sizeHint() const override { return {400, 48}; }

Q_SIGNALS:
    // A handle moved to `seconds`.
    void handleMoved(double seconds);
    // Every place of the strip shows its picture (for tests and pictures).
    void stripFilled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRectF track() const;
    double xFor(double seconds) const;
    double secondsAt(double x) const;
    QRectF handleRect(bool startHandle) const;
    void moveHandle(bool startHandle, double seconds);
    void paintStrip(QPainter& painter, const QRectF& strip);
    void paintHandleTime(QPainter& painter);
    // Opens the movie the first time the timeline shows, else lays out.
    void startReading();
    // Lays the strip's pictures out anew for its size and asks for them.
    void refill();

    double duration_ = 0;
    double start_ = 0;
    double end_ = 0;
    // Which handle the mouse holds or the keyboard moves.
    enum class Handle { none, start, end } dragging_ = Handle::none;
    bool keyboardEnd_ = false;

    QString moviePath_;
    StripFrameLoader* loader_ = nullptr;
    QSize movieSize_;
    // The strip the slots were laid out in.
    QRectF laidOut_;
    std::vector<StripSlot> slots_;
    std::vector<QImage> pictures_;
    // The pictures of the layout before, stretched to the strip's new width
    // until the new ones are in: a resize does not blank the strip.
    struct Stretched {
        double left = 0; // fractions of the strip's width
        double right = 0;
        QImage picture;
    };
    std::vector<Stretched> before_;
    QTimer* refillTimer_ = nullptr;
};

class TrimBar : public QWidget {
    Q_OBJECT
public:
    explicit TrimBar(QWidget* parent = nullptr);

    TrimTimeline* timeline() const { return timeline_; }

Q_SIGNALS:
    void trimmed(double start, double end);
    void cancelled();

private:
    TrimTimeline* timeline_;
};

} // namespace videoeditor
