// Pinned screenshots as windows on the offscreen platform: where they open,
// what their menu, keys, pointer and button do, and their save.
#include "delivery/PinWindow.h"
#include "delivery/PinGeometry.h"
#include "delivery/PinManager.h"
#include "delivery/PinView.h"

#include "app/CaptureFileName.h"
#include "app/FilePanels.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"
#include "capture/WindowShadow.h"

#include "support/Captures.h"
#include "support/EdgePixels.h"
#include "support/EventLoop.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

using delivery::PinManager;
using delivery::PinWindow;
using testsupport::captureOf;
using testsupport::solidImage;

namespace {

const QDateTime captureDate(QDate(2026, 3, 4), QTime(5, 6, 7));

class RecordingPanels : public app::FilePanels {
public:
    std::optional<QString> folderAnswer;
    std::vector<app::FileError> alerts;

    void runSavePanel(const SaveRequest&, QWidget*, SaveDone done) override { done({}); }
    std::optional<QString> chooseFolder(const std::optional<QString>&) override {
        return folderAnswer;
    }
    std::optional<QString> chooseImageToAnnotate() override { return {}; }
    void showError(QWidget*, const app::FileError& error) override { alerts.push_back(error); }
};

// The menu's entries as text, a separator as "-".
QStringList texts(const QMenu& menu) {
    QStringList list;
    for (const QAction* action : menu.actions()) {
        list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return list;
}

QAction* entry(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

QMenu* opacityMenu(const QMenu& menu) {
    QAction* item = entry(menu, QStringLiteral("Opacity"));
    return item ? item->menu() : nullptr;
}

// A window's picture with its drawn shadow, as a window capture gives it:
// 480 × 380 points, the 400 × 300 window at (40, 26).
QImage shadowedWindow(double scale = 1) {
    QImage window(QSize(400, 300) * scale, QImage::Format_ARGB32_Premultiplied);
    window.fill(QColor(240, 240, 235));
    return capture::WindowShadow::addWindowShadow(window, scale);
}

// The tooltip an item of an open menu shows on hover; empty for none.
QString hoverTip(QMenu& menu, QAction* item) {
    // A tooltip told to hide goes a moment later.
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    const QPoint at = menu.actionGeometry(item).center();
    QHelpEvent help(QEvent::ToolTip, at, menu.mapToGlobal(at));
    QApplication::sendEvent(&menu, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The cursor a hover at `at` of the pin shows: a resize grip or not.
Qt::CursorShape cursorAt(PinWindow& window, QPoint at) {
    QTest::mouseMove(window.view(), at);
    return window.view()->cursor().shape();
}

class PinTest : public testing::Test {
protected:
    PinTest() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        manager.onEdit = [this](const app::Capture& capture) { edited.push_back(capture); };
    }
    ~PinTest() override { QLocale::setDefault(QLocale::c()); }

    PinWindow& pin(const QImage& image, double scale = 1) {
        app::Capture capture = captureOf(image, scale);
        capture.date = captureDate;
        manager.pin(capture);
        EXPECT_FALSE(manager.pins().empty());
        return *manager.pins().back();
    }
    bool gone(const PinWindow* window) const {
        return std::find(manager.pins().begin(), manager.pins().end(), window) ==
               manager.pins().end();
    }
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    testsupport::TempDir dir;
    app::Preferences preferences{dir.file("config/VexlinCapture.conf")};
    app::SaveLocation::ScopedServices location{{&preferences, {}}};
    RecordingPanels panels;
    app::ScopedFilePanels usePanels{panels};
    PinManager manager;
    std::vector<app::Capture> edited;
};

TEST_F(PinTest, PinsOpenCentredAndCascadeAsFloatingWindows) {
    const QPoint centre = available().center();
    for (int i = 0; i < 8; ++i) {
        pin(solidImage(200, 100));
    }
    ASSERT_EQ(8u, manager.pins().size());
    const QRect first = manager.pins()[0]->pictureGeometry();
    EXPECT_EQ(QSize(200, 100), first.size());
    EXPECT_LE((first.center() - centre).manhattanLength(), 2);
    // 24 points right and down per pin open; six open start over.
    const int offsets[] = {0, 24, 48, 72, 96, 120, 0, 24};
    std::set<std::uint32_t> ids;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        PinWindow* window = manager.pins()[static_cast<std::size_t>(i)];
        EXPECT_EQ(first.topLeft() + QPoint(offsets[i], offsets[i]),
                  window->pictureGeometry().topLeft());
        EXPECT_TRUE(window->isVisible());
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_EQ(Qt::Tool, flags & Qt::WindowType_Mask);
        EXPECT_TRUE(flags & Qt::FramelessWindowHint);
        EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(flags & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_NE(window, QApplication::activeWindow());
        ids.insert(static_cast<std::uint32_t>(window->winId()));
    }
    EXPECT_EQ(ids, manager.windowNumbers());
    EXPECT_EQ(8u, ids.size());

    manager.close(manager.pins()[3]);
    EXPECT_EQ(7u, manager.windowNumbers().size());
}

TEST_F(PinTest, ExtremeCapturesStillMakePins) {
    // A 12000 × 300 strip is held to 60 % of the width; a single pixel shows
    // at its own size.
    PinWindow& strip = pin(solidImage(12000, 300, Qt::red));
    EXPECT_EQ(qRound(available().width() * 0.6), strip.pictureGeometry().width());
    EXPECT_NEAR(strip.pictureGeometry().width() / 40.0, strip.pictureGeometry().height(), 1.0);
    PinWindow& dot = pin(solidImage(1, 1, Qt::blue));
    EXPECT_EQ(QSize(1, 1), dot.pictureGeometry().size());
    EXPECT_TRUE(dot.isVisible());
    EXPECT_FALSE(dot.view()->outline().isEmpty());
    dot.zoomBy(0.5);
    EXPECT_EQ(QSize(60, 60), dot.pictureGeometry().size());
    QTest::qWait(20); // painted once, at either size
    const std::size_t before = manager.pins().size();
    app::Capture empty = captureOf(QImage());
    manager.pin(empty);
    EXPECT_EQ(before, manager.pins().size());
}

TEST_F(PinTest, MenuEntriesAndOpacityCheckMark) {
    PinWindow& window = pin(solidImage(200, 100));
    std::unique_ptr<QMenu> menu(window.makeContextMenu());
    EXPECT_EQ(
        QStringList({"Copy", "Save", "Annotate", "-", "Opacity", "Actual Size", "-", "Close"}),
        texts(*menu));
    QMenu* opacity = opacityMenu(*menu);
    ASSERT_NE(nullptr, opacity);
    EXPECT_EQ(QStringList({"100%", "75%", "50%", "25%"}), texts(*opacity));
    EXPECT_TRUE(entry(*opacity, "100%")->isChecked());

    entry(*opacity, "75%")->trigger();
    EXPECT_DOUBLE_EQ(0.75, window.opacity());
    EXPECT_NEAR(0.75, window.windowOpacity(), 0.01);

    // The menu is made anew and reads the stored opacity.
    menu.reset(window.makeContextMenu());
    opacity = opacityMenu(*menu);
    for (const QAction* item : opacity->actions()) {
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_EQ(item->text() == "75%", item->isChecked());
    }
}

// Wheel notches one by one, out to the smallest pin and back in: each step
// rounds the window to whole points, and the roundings must not walk it away
// from where it was zoomed.
TEST_F(PinTest, ManyZoomsKeepTheCentre) {
    PinWindow& window = pin(solidImage(601, 401));
    const QPointF centre = QRectF(window.pictureGeometry()).center();
    const double out = delivery::pinGeometry::wheelFactor({}, QPoint(0, -120));
    for (int notch = 0; notch < 80; ++notch) {
        window.zoomBy(out);
    }
    EXPECT_EQ(window.pictureGeometry().width(), 60);
    EXPECT_LE((QRectF(window.pictureGeometry()).center() - centre).manhattanLength(), 1.0);
    const double in = delivery::pinGeometry::wheelFactor({}, QPoint(0, 120));
    for (int notch = 0; notch < 40; ++notch) {
        window.zoomBy(in);
    }
    EXPECT_LE((QRectF(window.pictureGeometry()).center() - centre).manhattanLength(), 1.0);
}

// However far the wheel or a pinch zooms out, or Actual Size shows a small
// capture, the picture keeps 40 points on its shorter side at its
// proportions: the least the window manager lets the user resize it to.
TEST_F(PinTest, NoZoomTakesAPinBelowFortyPoints) {
    const double out = delivery::pinGeometry::wheelFactor({}, QPoint(0, -120));
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        PinWindow& window = pin(solidImage(1000, 600), scale);
        const QPointF inside(20, 20);
        for (int notch = 0; notch < 80; ++notch) {
            QWheelEvent wheel(inside, window.mapToGlobal(inside), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(window.view(), &wheel);
        }
        EXPECT_EQ(QSize(67, 40), window.pictureGeometry().size()) << "by the wheel";
        window.zoomBy(delivery::pinGeometry::pinchFactor(-0.9));
        EXPECT_EQ(QSize(67, 40), window.pictureGeometry().size()) << "by a pinch";
        window.zoomBy(1 / out);
        EXPECT_GT(window.pictureGeometry().width(), 67) << "and back in";
        manager.close(&window);
    }
    PinWindow& small = pin(solidImage(50, 30));
    EXPECT_EQ(QSize(50, 30), small.pictureGeometry().size()) << "made at its own size";
    std::unique_ptr<QMenu> menu(small.makeContextMenu());
    entry(*menu, "Actual Size")->trigger();
    EXPECT_EQ(QSize(67, 40), small.pictureGeometry().size()) << "Actual Size";
    testsupport::pump(20);
}

TEST_F(PinTest, MenuActualSizeAfterZoomAndClose) {
    PinWindow& window = pin(solidImage(400, 200), 2); // 200 × 100 points
    const QPoint centre = window.pictureGeometry().center();
    window.zoomBy(2.0);
    EXPECT_EQ(QSize(400, 200), window.pictureGeometry().size());
    std::unique_ptr<QMenu> menu(window.makeContextMenu());
    entry(*menu, "Actual Size")->trigger();
    EXPECT_EQ(QSize(200, 100), window.pictureGeometry().size());
    EXPECT_LE((window.pictureGeometry().center() - centre).manhattanLength(), 1);

    entry(*menu, "Close")->trigger();
    EXPECT_TRUE(gone(&window));
    EXPECT_TRUE(edited.empty());
}

TEST_F(PinTest, WheelAndPinchZoomAboutTheCentre) {
    PinWindow& window = pin(solidImage(200, 100));
    const QPointF inside(50, 50);
    // One event of 30 notches doubles.
    QWheelEvent wheel(inside, window.mapToGlobal(inside), QPoint(), QPoint(0, 30 * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.view(), &wheel);
    EXPECT_EQ(QSize(400, 200), window.pictureGeometry().size());

    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              inside, inside, window.mapToGlobal(inside), 0.1, {}, 0);
    QApplication::sendEvent(window.view(), &pinch);
    EXPECT_EQ(QSize(440, 220), window.pictureGeometry().size());
}

TEST_F(PinTest, DoubleClickAnnotatesOnce) {
    PinWindow& window = pin(solidImage(200, 100));
    const QUuid id = manager.pins().back()->capture().id;
    QTest::mouseDClick(window.view(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    ASSERT_EQ(1u, edited.size());
    EXPECT_EQ(id, edited[0].id);
    EXPECT_EQ(QSize(200, 100), edited[0].image.size());
    EXPECT_TRUE(manager.pins().empty());
    testsupport::pump(20); // the window goes once its event is over
}

TEST_F(PinTest, EscapeAndTheHoverButtonClose) {
    PinWindow& first = pin(solidImage(200, 100));
    QTest::keyClick(&first, Qt::Key_Escape);
    EXPECT_TRUE(gone(&first));

    PinWindow& second = pin(solidImage(200, 100));
    QAbstractButton* close = second.view()->closeButton();
    EXPECT_FALSE(close->isVisible());
    QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), second.mapToGlobal(QPointF(50, 50)));
    QApplication::sendEvent(second.view(), &enter);
    EXPECT_TRUE(close->isVisible());
    EXPECT_EQ(QRect(6, 6, 24, 24), close->geometry());
    EXPECT_EQ(QStringLiteral("Close"), close->accessibleName());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(second.view(), &leave);
    EXPECT_FALSE(close->isVisible());

    QApplication::sendEvent(second.view(), &enter);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(gone(&second));
    EXPECT_TRUE(edited.empty());
    testsupport::pump(20);
}

TEST_F(PinTest, CopyPutsTheImageOnTheClipboard) {
    PinWindow& window = pin(solidImage(30, 20, QColor(10, 200, 30)), 2);
    std::unique_ptr<QMenu> menu(window.makeContextMenu());
    entry(*menu, "Copy")->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(nullptr, data);
    QImage copied;
    ASSERT_TRUE(copied.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
    EXPECT_EQ(QSize(30, 20), copied.size());
    EXPECT_EQ(QColor(10, 200, 30), copied.pixelColor(5, 5));
    EXPECT_FALSE(data->hasUrls());
}

TEST_F(PinTest, SaveWritesIntoTheSaveFolder) {
    const QString folder = dir.file("Shots");
    preferences.setSaveFolderBookmark(folder.toUtf8());
    preferences.setImageFormat(app::ImageFormat::jpeg);
    PinWindow& window = pin(solidImage(30, 20));
    std::unique_ptr<QMenu> menu(window.makeContextMenu());
    entry(*menu, "Save")->trigger();
    entry(*menu, "Save")->trigger();
    const QString name = app::captureFileName(captureDate);
    EXPECT_EQ(QStringList({name + " (2).jpg", name + ".jpg"}),
              QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name));
    EXPECT_TRUE(panels.alerts.empty());
    EXPECT_FALSE(gone(&window));
}

TEST_F(PinTest, SaveFailuresAlertUnlessCancelledAndKeepThePin) {
    // No folder stored and the chooser cancelled: silence.
    PinWindow& window = pin(solidImage(30, 20));
    std::unique_ptr<QMenu> menu(window.makeContextMenu());
    entry(*menu, "Save")->trigger();
    EXPECT_TRUE(panels.alerts.empty());

    // A read-only folder: an alert, nothing written, the pin stays.
    std::optional<testsupport::ScratchMount> mount =
        testsupport::ScratchMount::make(dir.file("disk"), 256);
    QString folder;
    if (mount && mount->makeReadOnly()) {
        folder = mount->path();
    } else {
        folder = dir.file("locked");
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        if (QFileInfo(folder).isWritable()) {
            GTEST_SKIP() << "no read-only folder to be had";
        }
    }
    preferences.setSaveFolderBookmark(folder.toUtf8());
    entry(*menu, "Save")->trigger();
    ASSERT_EQ(1u, panels.alerts.size());
    EXPECT_EQ(app::FileError::Code::writeFailed, panels.alerts[0].code());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(gone(&window));
    EXPECT_TRUE(window.isVisible());
}

// Without a compositing manager a window's pin shows the window alone: its
// shadow's margin is cut away (no plate where the shadow would be), and the
// close button and the grips come to the window's own corner and edges.
// Made whole again, it is as it was.
TEST_F(PinTest, WithoutBlendingAWindowsPinIsCutToTheWindow) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        PinWindow& window = pin(shadowedWindow(scale), scale);
        ASSERT_EQ(QSize(480, 380), window.size());
        EXPECT_FALSE(window.isCut());
        EXPECT_EQ(QRect(6, 6, 24, 24), window.view()->closeButton()->geometry());
        EXPECT_EQ(Qt::SizeHorCursor, cursorAt(window, QPoint(2, 190)));

        window.followBlending(false);
        EXPECT_TRUE(window.isCut());
        EXPECT_EQ(QRectF(40, 26, 400, 300), window.shownBox());
        // Another platform than X11: the mask is Qt's own, in points.
        EXPECT_EQ(QRegion(40, 26, 400, 300), window.mask());
        EXPECT_EQ(QRect(46, 32, 24, 24), window.view()->closeButton()->geometry());
        EXPECT_EQ(Qt::SizeHorCursor, cursorAt(window, QPoint(437, 190)));
        EXPECT_EQ(Qt::SizeFDiagCursor, cursorAt(window, QPoint(41, 27)));
        EXPECT_EQ(Qt::ArrowCursor, cursorAt(window, QPoint(240, 190)));

        // Zoomed, the cut follows the window inside the margin.
        window.zoomBy(0.5);
        testsupport::pump(20);
        ASSERT_EQ(QSize(240, 190), window.size());
        EXPECT_EQ(QRegion(20, 13, 200, 150), window.mask());
        EXPECT_EQ(QRect(26, 19, 24, 24), window.view()->closeButton()->geometry());

        window.followBlending(true);
        EXPECT_FALSE(window.isCut());
        EXPECT_TRUE(window.mask().isEmpty());
        EXPECT_EQ(QRectF(0, 0, 240, 190), window.shownBox());
        EXPECT_EQ(QRect(6, 6, 24, 24), window.view()->closeButton()->geometry());
        manager.close(&window);
    }
    testsupport::pump(20);
}

// A screenshot without a transparent margin keeps all of itself, only its
// corners rounded.
TEST_F(PinTest, WithoutBlendingAnOpaquePinKeepsAllOfItself) {
    PinWindow& window = pin(solidImage(200, 100));
    window.followBlending(false);
    EXPECT_EQ(QRectF(0, 0, 200, 100), window.shownBox());
    const QRegion mask = window.mask();
    EXPECT_EQ(QRect(0, 0, 200, 100), mask.boundingRect());
    EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "the corner is rounded";
    EXPECT_TRUE(mask.contains(QPoint(0, 50)));
    EXPECT_EQ(QRect(6, 6, 24, 24), window.view()->closeButton()->geometry());
}

// What the pin's window shows while windows blend, in its device pixels on
// a transparent ground.
QImage shown(PinWindow& window) {
    testsupport::pump(20);
    QImage image(window.view()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window.view()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Where windows blend, a window's pin shows its picture as it is: the light
// border and the rounded corners belong to a picture that fills the pin, and
// drawn out at the margin's edge they made a hairline round the shadow. The
// window's edge shows nothing of the pin, at either scale and zoomed.
TEST_F(PinTest, AWindowsPinEndsWhereItsShadowFadesOut) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        PinWindow& window = pin(shadowedWindow(scale), scale);
        ASSERT_FALSE(window.isCut());
        for (const double zoom : {1.0, 0.8}) {
            SCOPED_TRACE(zoom);
            window.zoomBy(zoom);
            const QImage image = shown(window);
            EXPECT_EQ(0, testsupport::visibleAtEdges(image, 1));
            // The window itself, inside its margin, shows.
            EXPECT_EQ(qRgb(240, 240, 235), image.pixel(image.width() / 2, image.height() / 2));
        }
        manager.close(&window);
    }
    testsupport::pump(20);
}

// What the pin's whole window shows while windows blend, its shadow's margin
// included, on a transparent ground.
QImage shownWhole(PinWindow& window) {
    testsupport::pump(20);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Where windows blend, a picture that fills its pin casts a soft shadow,
// drawn by the pin in a margin of its window: below the picture, faded to
// nothing well inside the window's edge, at any zoom. The margin is no part
// of the pin's size or place: zooms and the position rules hold for the
// picture. Cut (windows stop blending) the margin goes and the picture stays
// where it was; it comes back with the blending.
TEST_F(PinTest, APictureThatFillsItsPinCastsItsShadowInsideTheWindow) {
    PinWindow& window = pin(solidImage(200, 100, QColor(200, 200, 200)));
    const QMargins margins = window.shadowMargins();
    ASSERT_GT(margins.bottom(), 0);
    EXPECT_EQ(window.pictureGeometry().marginsAdded(margins), window.geometry());
    for (const double zoom : {1.0, 0.5, 3.0}) {
        SCOPED_TRACE(zoom);
        window.zoomBy(zoom);
        const QImage image = shownWhole(window);
        const QRect picture = window.view()->geometry();
        ASSERT_EQ(QRect(QPoint(margins.left(), margins.top()), window.pictureGeometry().size()),
                  picture);
        EXPECT_EQ(qRgb(200, 200, 200), image.pixel(picture.center()));
        EXPECT_GT(qAlpha(image.pixel(picture.center().x(), picture.bottom() + 6)), 40)
            << "a shadow below the picture";
        EXPECT_GT(qAlpha(image.pixel(picture.right() + 4, picture.center().y())), 10)
            << "and beside it";
        EXPECT_EQ(0, testsupport::visibleAtEdges(image, 6))
            << "the shadow reaches the window's edge";
        // Under the picture's rounded corners the shadow runs on as it does
        // just outside them.
        for (const QPoint corner :
             {picture.topLeft(), picture.topRight(), picture.bottomLeft(), picture.bottomRight()}) {
            const QPoint outside = corner + QPoint(0, corner.y() == picture.top() ? -1 : 1);
            EXPECT_GE(qAlpha(image.pixel(corner)), qAlpha(image.pixel(outside)) * 3 / 4)
                << "the corner at " << corner.x() << "," << corner.y();
        }
    }

    const QRect before = window.pictureGeometry();
    window.followBlending(false);
    EXPECT_TRUE(window.shadowMargins().isNull());
    EXPECT_EQ(before, window.geometry());
    EXPECT_EQ(window.rect(), window.view()->geometry());
    window.followBlending(true);
    EXPECT_EQ(margins, window.shadowMargins());
    EXPECT_EQ(before, window.pictureGeometry());
    EXPECT_EQ(before.marginsAdded(margins), window.geometry());

    // Kept inside an area, the picture is; its shadow's margin may stand out.
    const QRectF area(before.topLeft() + QPointF(40, 20), QSizeF(300, 300));
    window.keepInside(area);
    EXPECT_EQ(area.topLeft().toPoint(), window.pictureGeometry().topLeft());
    EXPECT_EQ(before.size(), window.pictureGeometry().size());
}

// A picture with a transparent margin of its own (a window captured with its
// shadow) shows that shadow alone: the pin adds no second one.
TEST_F(PinTest, APictureWithItsOwnShadowGetsNoSecond) {
    PinWindow& window = pin(shadowedWindow());
    EXPECT_TRUE(window.shadowMargins().isNull());
    EXPECT_EQ(window.pictureGeometry(), window.geometry());
    const QImage image = shownWhole(window);
    const QImage view = shown(window);
    EXPECT_EQ(view, image) << "the window shows nothing but the picture";
}

// A screenshot that fills its pin keeps its rounded corners and its faint
// light border.
TEST_F(PinTest, AnOpaquePinKeepsItsBorderAndCorners) {
    PinWindow& window = pin(solidImage(200, 100, QColor(40, 40, 40)));
    const QImage image = shown(window);
    EXPECT_EQ(0, qAlpha(image.pixel(0, 0))) << "the corner is rounded";
    const QRgb edge = image.pixel(100, 0);
    EXPECT_GT(qRed(edge), 40) << "the border lightens the edge";
    EXPECT_EQ(qRgb(40, 40, 40), image.pixel(100, 50));
}

// The Opacity choices need windows that blend: without, they are disabled
// and say why, in a menu made then and in one open when the compositing
// manager goes or comes; an opacity chosen before stays chosen, and shows
// again once windows blend.
TEST_F(PinTest, OpacityIsOfferedOnlyWhereWindowsBlend) {
    PinWindow& window = pin(shadowedWindow());
    const QString why =
        QStringLiteral("Opacity needs a compositing window manager, and none is running");
    std::unique_ptr<QMenu> menu(window.makeContextMenu());
    entry(*opacityMenu(*menu), "50%")->trigger();
    EXPECT_DOUBLE_EQ(0.5, window.opacity());

    window.followBlending(false);
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open while it went" : "made after");
        if (!open) {
            menu.reset(window.makeContextMenu());
        }
        QMenu* opacity = opacityMenu(*menu);
        EXPECT_TRUE(opacity->menuAction()->isEnabled()) << "it opens, to show why";
        opacity->popup(QPoint(100, 100));
        for (QAction* item : opacity->actions()) {
            SCOPED_TRACE(item->text().toStdString());
            EXPECT_FALSE(item->isEnabled());
            EXPECT_EQ(item->text() == "50%", item->isChecked());
            EXPECT_EQ(why, hoverTip(*opacity, item));
        }
        entry(*opacity, "25%")->trigger();
        EXPECT_DOUBLE_EQ(0.5, window.opacity()) << "a disabled choice does nothing";
        opacity->hide();
    }
    // Back while the menu is open.
    window.followBlending(true);
    QMenu* opacity = opacityMenu(*menu);
    opacity->popup(QPoint(100, 100));
    for (QAction* item : opacity->actions()) {
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_TRUE(item->isEnabled());
        EXPECT_TRUE(hoverTip(*opacity, item).isEmpty());
    }
    opacity->hide();
    EXPECT_NEAR(0.5, window.windowOpacity(), 0.01);
    entry(*opacity, "25%")->trigger();
    EXPECT_DOUBLE_EQ(0.25, window.opacity());
}

} // namespace
