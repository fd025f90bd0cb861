#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <vector>

namespace videoeditor {

// Decodes the trimming strip's pictures on a thread of its own, with a
// movie reader of its own, so that the player's decoding goes on as before:
// for each time the key frame nearest to it, alone, scaled to the picture's
// device pixels. A new load stops the one before at its next picture;
// destroying the loader stops it too and waits for the one picture being
// decoded, so that no thread outlives it. A movie it cannot read is tried
// once and said so once. Main thread only.
class StripFrameLoader : public QObject {
    Q_OBJECT
public:
    explicit StripFrameLoader(const QString& path, QObject* parent = nullptr);
    ~StripFrameLoader() override;

    // Opens the movie; opened() or unreadable() follows.
    void open();
    // Pictures of `pixelSize` for `times`, each handed on by frameReady()
    // with its index in `times` as it comes; what was loading stops.
    void load(const std::vector<double>& times, QSize pixelSize);
    // Stops what is loading (without waiting for it).
    void stop();

    bool isUnreadable() const { return unreadable_; }

Q_SIGNALS:
    // The movie's picture size as it is shown.
    void opened(QSize frameSize);
    void unreadable();
    void frameReady(int index, const QImage& frame);
    // Every picture of the last load was handed on (or could not be made).
    void loaded();

private:
    struct Shared;

    std::shared_ptr<Shared> shared_;
    int generation_ = 0;
    bool opening_ = false;
    bool unreadable_ = false;
    // Last: destroyed first, it waits for its thread.
    QThreadPool pool_;
};

} // namespace videoeditor
