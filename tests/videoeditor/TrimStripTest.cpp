/*
 * Tests of the trim bar's picture strip. StripFrameLoader opens a movie and sends key-frame
 * pictures for asked times at an asked size; TrimTimeline lays out slots across its width, fills
 * them through its loader, and shows a dragged handle's time. The suite shares one generated
 * numbered movie and one file with no frames. Loading is waited for through signals with waitFor,
 * and one test checks through /proc that no thread outlives a timeline closed mid-load.
 */
#include "videoeditor/StripFrameLoader.h"
#include "videoeditor/TrimBar.h"

#include "support/EventLoop.h"
#include "support/NumberedMovie.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

using testsupport::waitFor;
using videoeditor::StripFrameLoader;
using videoeditor::TrimTimeline;

// The names of the process's threads, sorted; Qt's shared pool, whose
// threads scale pictures, let go of its own first.
QStringList threadsOfThisProcess() {
    QThreadPool::globalInstance()->waitForDone();
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Each task's comm file holds its thread's name. A task that ends between the listing and the
    // open is skipped, and sorting makes lists from two calls comparable.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly)) {
            names.append(QString::fromUtf8(comm.readAll()).trimmed());
        }
    }
    names.sort();
    return names;
}

// A 6 s numbered movie (key frames every 1.5 s) and a file that is none,
// made once for the suite.
class TrimStrip : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testsupport::TempDir;
        // The members are pointers because the static set-up makes them. A movie that could not be
        // made is cleared, so SetUp fails every test at once.
        movie = new QString(dir->file(QStringLiteral("numbered.mp4")));
        testsupport::NumberedMovie numbered;
        numbered.seconds = 6;
        numbered.soundTracks = 0;
        if (!testsupport::makeNumberedMovie(*movie, numbered)) {
            movie->clear();
        }
        notAMovie = new QString(dir->file(QStringLiteral("notes.mp4")));
        testsupport::writeAll(*notAMovie, QByteArray("no frames in here"));
    }
    static void TearDownTestSuite() {
        delete notAMovie;
        delete movie;
        delete dir;
    }
    void SetUp() override { ASSERT_FALSE(movie->isEmpty()); }

    static testsupport::TempDir* dir;
    static QString* movie;
    static QString* notAMovie;
};

testsupport::TempDir* TrimStrip::dir = nullptr;
QString* TrimStrip::movie = nullptr;
QString* TrimStrip::notAMovie = nullptr;

TEST_F(TrimStrip, TheLoaderGivesTheKeyFrameNearestEachTimeAtTheAskedSize) {
    StripFrameLoader loader(*movie);
    QSignalSpy opened(&loader, &StripFrameLoader::opened);
    loader.open();
    ASSERT_TRUE(waitFor(20'000, [&] { return !opened.isEmpty(); }));
    // The first argument of opened is the movie's picture size.
    EXPECT_EQ(QSize(640, 360), opened.front().front().toSize());

    std::map<int, QImage> frames;
    QObject::connect(&loader, &StripFrameLoader::frameReady, &loader,
                     [&](int index, const QImage& frame) { frames[index] = frame; });
    QSignalSpy loaded(&loader, &StripFrameLoader::loaded);
    // Key frames at 0, 1.5, 3 and 4.5 s: frames 0, 45, 90 and 135.
    loader.load({0.2, 1.4, 2.2, 2.4, 5.9}, QSize(160, 90));
    ASSERT_TRUE(waitFor(20'000, [&] { return !loaded.isEmpty(); }));
    // At 30 frames a second, 2.2 s lies 0.7 s from 1.5 and 0.8 s from 3, so it gets 45. 2.4 s lies
    // 0.6 s from 3, so it gets 90. 5.9 s gets 135, the last key frame.
    const std::map<int, int> expected{{0, 0}, {1, 45}, {2, 45}, {3, 90}, {4, 135}};
    ASSERT_EQ(expected.size(), frames.size());
    for (const auto& [index, number] : expected) {
        EXPECT_EQ(QSize(160, 90), frames[index].size()) << index;
        EXPECT_EQ(number, testsupport::frameNumber(frames[index])) << index;
    }
}

TEST_F(TrimStrip, ShowsTheMoviesPicturesAlongItsLengthAndTheDraggedHandlesTime) {
    TrimTimeline timeline;
    timeline.setMovie(*movie);
    timeline.setRange(6, 0, 6);
    timeline.resize(620, timeline.sizeHint().height());
    QSignalSpy filled(&timeline, &TrimTimeline::stripFilled);
    timeline.show();
    ASSERT_TRUE(waitFor(20'000, [&] { return !filled.isEmpty(); }));
    // At 620 points wide the strip holds at least six slots, each of which must show a picture.
    ASSERT_GE(timeline.slots().size(), 6u);
    EXPECT_EQ(int(timeline.slots().size()), timeline.picturesShown());

    // The strip's pixels: the same small patch inside each picture (clear of
    // the kept part's frame) differs from one key frame to the next.
    const QImage strip = timeline.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Slot rectangles are in points, so the patch is scaled by the device pixel ratio to find the
    // same spot in the grabbed image. The RGB32 conversion lets the raw bytes be compared.
    const double scale = strip.devicePixelRatio();
    std::set<QByteArray> different;
    for (const videoeditor::StripSlot& slot : timeline.slots()) {
        const QImage part =
            strip.copy(QRectF(QPointF(slot.rect.left() + 4, slot.rect.center().y() - 6) * scale,
                              QSizeF(24, 12) * scale)
                           .toAlignedRect());
        different.insert(
            QByteArray(reinterpret_cast<const char*>(part.constBits()), part.sizeInBytes()));
    }
    // Six or more slots over four key frames must give at least three distinct patches.
    EXPECT_GE(different.size(), 3u) << "pictures of the key frames along the strip";

    // Dragging the start handle shows its time, to the hundredth; letting go
    // takes it away.
    EXPECT_EQ(QString(), timeline.handleTimeShown());
    // The press lands 5 points left of the first slot, and the move goes 150 points right with the
    // left button held.
    const QPointF handle(timeline.slots().front().rect.left() - 5, timeline.height() / 2.0);
    const QPointF to(timeline.slots().front().rect.left() + 150, timeline.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, handle, timeline.mapToGlobal(handle),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&timeline, &press);
    QMouseEvent move(QEvent::MouseMove, to, timeline.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&timeline, &move);
    const QString shown = timeline.handleTimeShown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_GT(timeline.start(), 1);
    // The text after the ':' is read as seconds and must match start() within 0.005, that is, to
    // the hundredth.
    EXPECT_NEAR(timeline.start(), shown.mid(shown.indexOf(':') + 1).toDouble(), 0.005)
        << shown.toStdString();
    QMouseEvent release(QEvent::MouseButtonRelease, to, timeline.mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&timeline, &release);
    EXPECT_EQ(QString(), timeline.handleTimeShown());
}

TEST_F(TrimStrip, AResizeLaysThePicturesOutAgainAndClosingMidwayLeavesNoThread) {
    const QStringList threadsBefore = threadsOfThisProcess();
    {
        auto timeline = std::make_unique<TrimTimeline>();
        timeline->setMovie(*movie);
        timeline->setRange(6, 1, 4);
        timeline->resize(300, timeline->sizeHint().height());
        QSignalSpy filled(timeline.get(), &TrimTimeline::stripFilled);
        timeline->show();
        ASSERT_TRUE(waitFor(20'000, [&] { return !filled.isEmpty(); }));
        // The slot count at 300 points, to compare with the count after widening.
        const std::size_t narrow = timeline->slots().size();

        timeline->resize(900, timeline->height());
        // Widening starts a second fill, seen as a second stripFilled.
        ASSERT_TRUE(waitFor(20'000, [&] { return filled.size() == 2; }));
        EXPECT_GT(timeline->slots().size(), narrow);
        EXPECT_EQ(int(timeline->slots().size()), timeline->picturesShown());

        // Resized again and again while it loads, then gone before it ends.
        for (int width = 400; width < 1200; width += 100) {
            timeline->resize(width, timeline->height());
            QCoreApplication::processEvents();
        }
        testsupport::pump(200);
        timeline->resize(1600, timeline->height());
        testsupport::pump(170);
    }
    // The loader's thread is gone with it (a thread that has finished may
    // take a moment to leave the process's list). Threads may have gone
    // meanwhile (an idle pool's worker expires), none may have come.
    const auto noneCame = [&] {
        QStringList left = threadsBefore;
        for (const QString& name : threadsOfThisProcess()) {
            if (!left.removeOne(name)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(waitFor(10'000, noneCame))
        << threadsBefore.join(' ').toStdString() << " before, now "
        << threadsOfThisProcess().join(' ').toStdString();
}

TEST_F(TrimStrip, AMovieItCannotReadLeavesTheStripPlainAndIsTriedOnce) {
    // A timeline with no movie gives the reference picture of a plain strip.
    TrimTimeline plain;
    plain.setRange(6, 1, 4);
    plain.resize(500, plain.sizeHint().height());
    plain.show();

    TrimTimeline timeline;
    timeline.setMovie(*notAMovie);
    timeline.setRange(6, 1, 4);
    timeline.resize(500, timeline.sizeHint().height());
    timeline.show();
    // The loader is a child object of the timeline.
    auto* loader = timeline.findChild<StripFrameLoader*>();
    ASSERT_TRUE(loader);
    QSignalSpy unreadable(loader, &StripFrameLoader::unreadable);
    ASSERT_TRUE(waitFor(20'000, [&] { return loader->isUnreadable(); }));
    // Resizing to 300 through 700 lays the slots out again each time, yet unreadable must have
    // been sent only once.
    for (int width = 300; width <= 700; width += 100) {
        timeline.resize(width, timeline.height());
        testsupport::pump(200);
    }
    timeline.resize(500, timeline.height());
    testsupport::pump(200);
    EXPECT_EQ(1, unreadable.size());
    EXPECT_EQ(0, timeline.picturesShown());
    // Equal grabs show that nothing was drawn in the slots of the unreadable movie.
    EXPECT_EQ(plain.grab().toImage(), timeline.grab().toImage());
}

} // namespace
