// The screenshot flow behind the coordinator and the delivery of its
// pictures, with fakes for the screen, the overlay and the outputs; the save
// step also against real folders.
#include "capture/ScreenshotFlow.h"
#include "capture/CaptureCoordinator.h"
#include "capture/ScreenshotDelivery.h"

#include "app/FilePanels.h"
#include "app/ImageEncoding.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"

#include "support/CoordinatorFixture.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using app::CaptureAction;
using capture::CaptureCoordinator;
using capture::CaptureFailure;
using capture::DeliverySettings;
using capture::ScreenshotDelivery;
using capture::ScreenshotFlow;
using capture::SelectionOutcome;
using capture::SelectionPicture;
using desktop::CaptureError;
using namespace std::chrono_literals;

namespace {

// A fixed moment that the fake clock returns and that every sample capture carries, so save paths,
// file names and dates can be compared exactly across steps.
const QDateTime captureDate(QDate(2026, 12, 8), QTime(14, 5, 9));

// Fills a whole RGB32 image with one colour, so tests can compare delivered sizes and, through
// QImage equality, pixels without caring about content.
QImage picture(QSize size, QRgb colour = qRgb(30, 60, 90)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// What each output was asked to do, in order.
struct Outputs {
    // Each fake output appends one short line per call, and tests compare the whole vector, so
    // both which steps ran and their order are checked; a copy of a 40x20 picture at scale 2 logs
    // "copy 40x20 @2".
    std::vector<std::string> log;
    // Every capture handed to the editor or to either kind of card, in call order; tests read its
    // filePath, scale, date and id from here.
    std::vector<app::Capture> shown;          // given to the editor or Quick Access
    // Only the encoded card pushes here, so its indexes line up with shown only when every card in
    // the run took a shot.
    std::vector<app::EncodedShot> shownShots; // given to Quick Access with their capture
    std::vector<CaptureFailure> failures;
    // The fake save records each attempt before it looks at saveError, so failed saves appear here
    // too, with the bytes and format they were given.
    std::vector<std::pair<QByteArray, app::ImageFormat>> saved;
    // When false the fake encoder returns nullopt, which the delivery must treat as an encoding
    // failure.
    bool encodes = true;
    // When set, every save returns this error instead of a path; tests reset it inside
    // chooseFolder so that a retry succeeds.
    std::optional<app::FileError> saveError;

    // Settings are captured by value, so later changes to the caller's copy do not reach a
    // delivery built from these services; the other lambdas capture this, so the Outputs must
    // outlive the delivery and any callback it hands out, such as chooseAnotherFolder.
    ScreenshotDelivery::Services services(const DeliverySettings& settings) {
        ScreenshotDelivery::Services s;
        s.settings = [settings] { return settings; };
        s.playSound = [this] { log.push_back("sound"); };
        s.copyToClipboard = [this](const QImage& image, double scale,
                                   const std::optional<QByteArray>& png) {
            // The scale is truncated to int for the log, so 2.0 logs "@2"; when PNG bytes come
            // along, the fake encoder's "bytes" is appended, showing the copy reused the encoder's
            // result.
            log.push_back("copy " + std::to_string(image.width()) + "x" +
                          std::to_string(image.height()) + " @" + std::to_string(int(scale)) +
                          (png ? " with " + png->toStdString() : std::string()));
        };
        s.encode = [this](const QImage&, app::ImageFormat format,
                          double) -> std::optional<QByteArray> {
            log.push_back(format == app::ImageFormat::png ? "encode png" : "encode jpeg");
            // The literal "bytes" lets later log lines show which steps were handed the encoder's
            // output rather than making their own.
            return encodes ? std::optional<QByteArray>("bytes") : std::nullopt;
        };
        s.copyPngToClipboard = [this](const QByteArray& png, QSize pixels, double scale) {
            log.push_back("copy png " + std::to_string(pixels.width()) + "x" +
                          std::to_string(pixels.height()) + " @" + std::to_string(int(scale)) +
                          " of " + png.toStdString());
        };
        // The returned path is "/shots/" plus the ISO form of the capture date, so tests can
        // predict the filePath the editor or card receives.
        s.save = [this](const QByteArray& bytes, const QDateTime& date,
                        app::ImageFormat format) -> app::Result<QString> {
            log.push_back("save");
            saved.emplace_back(bytes, format);
            // The error is returned only after the attempt is logged and recorded, so a failed
            // save still shows as "save" in the log.
            if (saveError) {
                return *saveError;
            }
            return QStringLiteral("/shots/") + date.toString(Qt::ISODate);
        };
        s.openEditor = [this](const app::Capture& capture) {
            log.push_back("editor");
            shown.push_back(capture);
        };
        s.showQuickAccess = [this](const app::Capture& capture,
                                   const std::optional<QByteArray>& png) {
            // Separates a card that received the encoded PNG bytes from one that received none,
            // because the tests assert which case happened.
            log.push_back(png ? "quick access with " + png->toStdString() : "quick access");
            shown.push_back(capture);
        };
        s.showEncodedQuickAccess = [this](const app::Capture& capture,
                                          const app::EncodedShot& shot) {
            log.push_back("quick access of " + shot.png.toStdString());
            shown.push_back(capture);
            shownShots.push_back(shot);
        };
        return s;
    }
    // Cancellations log "cancelled" and every other failure logs "alert", but both are kept in
    // failures, so failure counts include a cancelled folder choice.
    ScreenshotDelivery::FailureAlert alert() {
        return [this](const CaptureFailure& failure) {
            log.push_back(failure.isUserCancellation ? "cancelled" : "alert");
            failures.push_back(failure);
        };
    }
};

// A 40x20 picture with a fresh id on each call; the scale defaults to 2, and the folder tests pass
// 1.
app::Capture sampleCapture(double scale = 2) {
    app::Capture capture;
    capture.id = QUuid::createUuid();
    capture.image = picture({40, 20});
    capture.scale = scale;
    capture.date = captureDate;
    return capture;
}

using Log = std::vector<std::string>;

// One named row of a table: the settings, the delivery mode and the exact log the fakes must
// produce.
struct OrderCase {
    const char* name;
    DeliverySettings settings;
    CaptureCoordinator::Delivery mode;
    Log expected;
};

// Starts from default-constructed settings and applies a single change, so each case states only
// what differs from the defaults.
DeliverySettings with(std::function<void(DeliverySettings&)> change) {
    DeliverySettings settings; // the registered defaults
    change(settings);
    return settings;
}

// Read together, the rows show that a PNG save encodes before the copy so the clipboard and the
// card share the bytes, that a JPEG is encoded only for the save after a plain copy, that the
// editor takes the card's place, and that copyOnly stops after copying whatever the settings.
TEST(ScreenshotDeliveryTest, RunsItsStepsInOrderAsTheSettingsSay) {
    using D = CaptureCoordinator::Delivery;
    // Turns every step on, so the copyOnly rows show that the other steps are skipped rather than
    // merely switched off.
    const auto all = [](DeliverySettings& s) {
        s.playSounds = s.copyToClipboard = s.saveToDisk = s.openEditor = s.showQuickAccess = true;
    };
    const OrderCase cases[] = {
        {"defaults", DeliverySettings(), D::standard, {"sound", "copy 40x20 @2", "quick access"}},
        {"copy only stops after copying", with(all), D::copyOnly, {"sound", "copy 40x20 @2"}},
        {"copy only without sound",
         with([&](DeliverySettings& s) {
             all(s);
             s.playSounds = false;
         }),
         D::copyOnly,
         {"copy 40x20 @2"}},
        {"copy only copies even with the clipboard off",
         with([](DeliverySettings& s) { s.copyToClipboard = false; }),
         D::copyOnly,
         {"sound", "copy 40x20 @2"}},
        {"the editor ends the delivery",
         with(all),
         D::standard,
         {"sound", "encode png", "copy 40x20 @2 with bytes", "save", "editor"}},
        {"the card keeps the PNG file's bytes",
         with([](DeliverySettings& s) { s.saveToDisk = true; }),
         D::standard,
         {"sound", "encode png", "copy 40x20 @2 with bytes", "save", "quick access with bytes"}},
        {"a JPEG file shares nothing with the clipboard or the card",
         with([](DeliverySettings& s) {
             s.saveToDisk = true;
             s.imageFormat = app::ImageFormat::jpeg;
         }),
         D::standard,
         {"sound", "copy 40x20 @2", "encode jpeg", "save", "quick access"}},
        {"jpeg is saved as jpeg",
         with([](DeliverySettings& s) {
             s.saveToDisk = true;
             s.copyToClipboard = false;
             s.imageFormat = app::ImageFormat::jpeg;
         }),
         D::standard,
         {"sound", "encode jpeg", "save", "quick access"}},
        {"everything off still sounds",
         with([](DeliverySettings& s) {
             // playSounds keeps its default here, so the sound still plays even with every other
             // step off.
             s.copyToClipboard = s.saveToDisk = s.openEditor = s.showQuickAccess = false;
         }),
         D::standard,
         {"sound"}},
        {"all silent",
         with([](DeliverySettings& s) {
             s.playSounds = s.copyToClipboard = s.saveToDisk = s.openEditor = s.showQuickAccess =
                 false;
         }),
         D::standard,
         {}},
    };
    // Each row gets fresh Outputs and a fresh delivery, so no log or failure from one row leaks
    // into the next.
    for (const OrderCase& c : cases) {
        Outputs outputs;
        ScreenshotDelivery(outputs.services(c.settings))
            .deliver(sampleCapture(), c.mode, outputs.alert());
        EXPECT_EQ(outputs.log, c.expected) << c.name;
        EXPECT_TRUE(outputs.failures.empty()) << c.name;
    }
}

// Runs once with the editor and once with the card; whichever one shows the capture must get the
// path returned by the save, along with sampleCapture's scale and date.
TEST(ScreenshotDeliveryTest, TheEditorAndTheCardKnowTheSavedFile) {
    for (bool editor : {true, false}) {
        Outputs outputs;
        const DeliverySettings settings = with([editor](DeliverySettings& s) {
            s.saveToDisk = true;
            s.openEditor = editor;
        });
        ScreenshotDelivery(outputs.services(settings))
            .deliver(sampleCapture(), CaptureCoordinator::Delivery::standard, outputs.alert());
        // Exactly one of editor or card is shown per delivery in both runs.
        ASSERT_EQ(outputs.shown.size(), 1u);
        EXPECT_EQ(outputs.shown[0].filePath,
                  QStringLiteral("/shots/") + captureDate.toString(Qt::ISODate));
        EXPECT_EQ(outputs.shown[0].scale, 2);
        EXPECT_EQ(outputs.shown[0].date, captureDate);
    }
}

// A save that fails is told (a cancelled folder choice is not) and the
// picture still reaches the editor or the card, without a file.
TEST(ScreenshotDeliveryTest, ASaveFailureIsToldAndDeliveryGoesOn) {
    // copies defaults to false, so only the row that sets it keeps the clipboard on.
    struct Case {
        const char* name;
        bool encodes;
        std::optional<app::FileError> saveError;
        Log expected;
        bool copies = false;
    };
    // When encoding fails, "save" is never logged, yet an alert is raised and an enabled clipboard
    // still copies pixels without bytes; a cancelled folder choice logs "cancelled", and the card
    // still gets the bytes because encoding had succeeded.
    const Case cases[] = {
        {"encoding fails", false, std::nullopt, {"sound", "encode png", "alert", "quick access"}},
        {"encoding fails, the clipboard makes its own",
         false,
         std::nullopt,
         {"sound", "encode png", "copy 40x20 @2", "alert", "quick access"},
         true},
        {"folder choice cancelled",
         true,
         app::FileError::userCancelled(),
         {"sound", "encode png", "save", "cancelled", "quick access with bytes"}},
        {"disk full",
         true,
         app::FileError::writeFailed("/shots/x.png",
                                     std::make_error_code(std::errc::no_space_on_device)),
         {"sound", "encode png", "save", "alert", "quick access with bytes"}},
    };
    for (const Case& c : cases) {
        Outputs outputs;
        outputs.encodes = c.encodes;
        outputs.saveError = c.saveError;
        const DeliverySettings settings = with([&c](DeliverySettings& s) {
            s.copyToClipboard = c.copies;
            s.saveToDisk = true;
        });
        ScreenshotDelivery(outputs.services(settings))
            .deliver(sampleCapture(), CaptureCoordinator::Delivery::standard, outputs.alert());
        EXPECT_EQ(outputs.log, c.expected) << c.name;
        // In every row, the capture reaches one output without a file path, and exactly one
        // failure with a non-empty description is reported; a cancellation counts as that failure.
        ASSERT_EQ(outputs.shown.size(), 1u) << c.name;
        EXPECT_FALSE(outputs.shown[0].filePath) << c.name;
        ASSERT_EQ(outputs.failures.size(), 1u) << c.name;
        EXPECT_FALSE(outputs.failures[0].description.isEmpty()) << c.name;
    }
}

// The alert of an unsaved picture names the folder and, where the bytes
// exist, lets the user choose another: the same bytes are saved there, and a
// second failure is told again the same way.
TEST(ScreenshotDeliveryTest, AnUnsavedPictureCanBeSavedInAnotherFolder) {
    // afterChoice is the log produced by invoking the retry callback alone, and failures is the
    // total number of failures expected after it.
    struct Case {
        const char* name;
        bool chooses;
        bool secondSaveFails;
        Log afterChoice;
        size_t failures;
    };
    const Case cases[] = {
        {"chosen, saved", true, false, {"choose", "save"}, 1},
        {"the chooser cancelled", false, false, {"choose"}, 1},
        {"chosen, fails again", true, true, {"choose", "save", "alert"}, 2},
    };
    for (const Case& c : cases) {
        Outputs outputs;
        // Every first save fails, so each row begins with an unsaved picture.
        outputs.saveError = app::FileError::writeFailed(
            "/shots/x.png", std::make_error_code(std::errc::permission_denied));
        ScreenshotDelivery::Services services =
            outputs.services(with([](DeliverySettings& s) { s.saveToDisk = true; }));
        QByteArray savedBytes;
        // The original save is copied into the new lambda before services.save is replaced, so the
        // wrapper can record the bytes and still log through the fake.
        const auto save = services.save;
        services.save = [&, save](const QByteArray& bytes, const QDateTime& date,
                                  app::ImageFormat format) {
            savedBytes = bytes;
            return save(bytes, date, format);
        };
        // The folder that the failure is expected to name.
        services.saveFolder = [] { return std::optional<QString>("/shots"); };
        // Clearing saveError before returning lets the retried save succeed; when secondSaveFails
        // the error stays, so the retry fails again. Returning false stands for a cancelled
        // chooser, which is expected to save nothing.
        services.chooseFolder = [&] {
            outputs.log.push_back("choose");
            if (!c.secondSaveFails) {
                outputs.saveError.reset();
            }
            return c.chooses;
        };
        ScreenshotDelivery(services).deliver(
            sampleCapture(), CaptureCoordinator::Delivery::standard, outputs.alert());
        // The failure carries unsaved details: the folder from saveFolder, copied true because the
        // clipboard is on by default, and a retry callback.
        ASSERT_EQ(outputs.failures.size(), 1u) << c.name;
        const CaptureFailure first = outputs.failures[0];
        ASSERT_TRUE(first.unsaved) << c.name;
        EXPECT_EQ(first.unsaved->folder, "/shots") << c.name;
        EXPECT_TRUE(first.unsaved->copied) << c.name;
        ASSERT_TRUE(first.unsaved->chooseAnotherFolder) << c.name;

        // Clearing both here leaves only the effects of the retry for the checks that follow.
        outputs.log.clear();
        savedBytes.clear();
        // The retry is called after deliver has returned, on a copy of the failure, so the
        // callback must keep everything it needs on its own.
        first.unsaved->chooseAnotherFolder();
        EXPECT_EQ(outputs.log, c.afterChoice) << c.name;
        // The retry saves exactly the bytes the encoder produced for the first attempt; if the
        // chooser is cancelled, nothing is saved.
        EXPECT_EQ(savedBytes, c.chooses ? QByteArray("bytes") : QByteArray()) << c.name;
        ASSERT_EQ(outputs.failures.size(), c.failures) << c.name;
        // A repeated failure is reported like the first one and again offers another folder.
        if (c.failures > 1) {
            EXPECT_TRUE(outputs.failures.back().unsaved->chooseAnotherFolder) << c.name;
        }
    }
    // Without bytes another folder would not help.
    Outputs outputs;
    outputs.encodes = false;
    ScreenshotDelivery(outputs.services(with([](DeliverySettings& s) {
        s.saveToDisk = true;
    }))).deliver(sampleCapture(), CaptureCoordinator::Delivery::standard, outputs.alert());
    ASSERT_EQ(outputs.failures.size(), 1u);
    ASSERT_TRUE(outputs.failures[0].unsaved);
    EXPECT_FALSE(outputs.failures[0].unsaved->chooseAnotherFolder);
}

// ---- a picture encoded as it was read ----

// Bytes that are no PNG at all: a delivery that decodes them shows.
app::EncodedShot sampleShot() {
    // The pixel size 40x20 at scale 2 is what the clipboard and card are told, and the preview is
    // a separate, smaller image.
    app::EncodedShot shot;
    shot.png = "png";
    shot.pixels = {40, 20};
    shot.scale = 2;
    shot.preview = picture({20, 10});
    return shot;
}

// Standard delivery refuses encoded input when the editor or a JPEG file needs real pixels, while
// copyOnly always accepts it.
TEST(ScreenshotDeliveryTest, TakesEncodedPicturesOnlyWhenNoStepNeedsThePixels) {
    const struct {
        const char* name;
        DeliverySettings settings;
        bool takes;
    } cases[] = {
        {"defaults", DeliverySettings(), true},
        {"copied, saved, no card", with([](DeliverySettings& s) {
             s.saveToDisk = true;
             s.showQuickAccess = false;
         }),
         true},
        {"the editor", with([](DeliverySettings& s) { s.openEditor = true; }), false},
        {"a JPEG file", with([](DeliverySettings& s) { s.imageFormat = app::ImageFormat::jpeg; }),
         false},
    };
    for (const auto& c : cases) {
        Outputs outputs;
        const ScreenshotDelivery delivery(outputs.services(c.settings));
        EXPECT_EQ(c.takes, delivery.takesEncoded(CaptureCoordinator::Delivery::standard)) << c.name;
        // A copy needs no more than the PNG, whatever the settings.
        EXPECT_TRUE(delivery.takesEncoded(CaptureCoordinator::Delivery::copyOnly)) << c.name;
    }
}

// The steps and their order are those of a picture, on the shot's bytes:
// the clipboard, the file and the card get them as they came.
TEST(ScreenshotDeliveryTest, DeliversAnEncodedPictureInOrderOnItsBytes) {
    using D = CaptureCoordinator::Delivery;
    // Turns saving on, so rows can show where the save falls in the encoded path.
    const auto saving = [](DeliverySettings& s) { s.saveToDisk = true; };
    // No "encode" line appears in any row, because the shot's own bytes go straight to the
    // clipboard, the file and the card; the copy is told the shot's pixel size and scale.
    const OrderCase cases[] = {
        {"defaults",
         DeliverySettings(),
         D::standard,
         {"sound", "copy png 40x20 @2 of png", "quick access of png"}},
        {"copied, saved, then the card",
         with(saving),
         D::standard,
         {"sound", "copy png 40x20 @2 of png", "save", "quick access of png"}},
        {"copy only stops after copying",
         with(saving),
         D::copyOnly,
         {"sound", "copy png 40x20 @2 of png"}},
        {"copy only needs no pixels even for the editor",
         with([](DeliverySettings& s) {
             s.openEditor = true;
             s.copyToClipboard = false;
         }),
         D::copyOnly,
         {"sound", "copy png 40x20 @2 of png"}},
        {"silent",
         with([&](DeliverySettings& s) {
             saving(s);
             s.playSounds = s.copyToClipboard = false;
         }),
         D::standard,
         {"save", "quick access of png"}},
        {"everything off still sounds",
         with([](DeliverySettings& s) { s.copyToClipboard = s.showQuickAccess = false; }),
         D::standard,
         {"sound"}},
    };
    for (const OrderCase& c : cases) {
        Outputs outputs;
        ScreenshotDelivery(outputs.services(c.settings))
            .deliverEncoded(sampleShot(), captureDate, c.mode, outputs.alert());
        EXPECT_EQ(outputs.log, c.expected) << c.name;
        EXPECT_TRUE(outputs.failures.empty()) << c.name;
        // Any save in any row must receive the shot's bytes unchanged, as PNG.
        for (const auto& [bytes, format] : outputs.saved) {
            EXPECT_EQ(bytes, QByteArray("png")) << c.name;
            EXPECT_EQ(format, app::ImageFormat::png) << c.name;
        }
    }
}

// The card gets a capture without pixels, known by a new id, and the shot
// itself; it knows the saved file, and no file when the save failed.
TEST(ScreenshotDeliveryTest, TheCardOfAnEncodedPictureGetsTheShotAndTheSavedFile) {
    // For each value of saveFails, two deliveries are made; when saves fail, each delivery reports
    // its own failure, so two are expected.
    for (const bool saveFails : {false, true}) {
        Outputs outputs;
        if (saveFails) {
            outputs.saveError = app::FileError::writeFailed(
                "/shots/x.png", std::make_error_code(std::errc::permission_denied));
        }
        const ScreenshotDelivery delivery(
            outputs.services(with([](DeliverySettings& s) { s.saveToDisk = true; })));
        // Delivering the same shot twice checks that each card gets its own new id.
        delivery.deliverEncoded(sampleShot(), captureDate, CaptureCoordinator::Delivery::standard,
                                outputs.alert());
        delivery.deliverEncoded(sampleShot(), captureDate, CaptureCoordinator::Delivery::standard,
                                outputs.alert());
        ASSERT_EQ(outputs.shown.size(), 2u) << saveFails;
        const app::Capture& card = outputs.shown[0];
        // The card's capture carries no pixels, only the metadata taken from the shot and the
        // date.
        EXPECT_TRUE(card.image.isNull());
        EXPECT_FALSE(card.id.isNull());
        EXPECT_NE(card.id, outputs.shown[1].id);
        EXPECT_EQ(card.date, captureDate);
        EXPECT_EQ(card.scale, 2);
        EXPECT_EQ(card.filePath, saveFails
                                     ? std::nullopt
                                     : std::optional<QString>(QStringLiteral("/shots/") +
                                                              captureDate.toString(Qt::ISODate)));
        // The shot given to the first card must be the one passed in, with its bytes, size and
        // preview intact.
        const app::EncodedShot& shot = outputs.shownShots[0];
        EXPECT_EQ(shot.png, QByteArray("png"));
        EXPECT_EQ(shot.pixels, QSize(40, 20));
        EXPECT_EQ(shot.preview, sampleShot().preview);
        EXPECT_EQ(outputs.failures.size(), saveFails ? 2u : 0u);
    }
}

// A failed save is told as a picture's is, and another folder then gets the
// shot's very bytes, as a PNG.
TEST(ScreenshotDeliveryTest, AnUnsavedEncodedPictureKeepsItsBytesForAnotherFolder) {
    Outputs outputs;
    outputs.saveError = app::FileError::writeFailed(
        "/shots/x.png", std::make_error_code(std::errc::no_space_on_device));
    ScreenshotDelivery::Services services =
        outputs.services(with([](DeliverySettings& s) { s.saveToDisk = true; }));
    services.saveFolder = [] { return std::optional<QString>("/shots"); };
    services.chooseFolder = [&] {
        outputs.log.push_back("choose");
        outputs.saveError.reset();
        return true;
    };
    ScreenshotDelivery(services).deliverEncoded(
        sampleShot(), captureDate, CaptureCoordinator::Delivery::standard, outputs.alert());
    // The alert falls between the save and the card, in the same place as in a picture's delivery.
    EXPECT_EQ(outputs.log,
              (Log{"sound", "copy png 40x20 @2 of png", "save", "alert", "quick access of png"}));
    ASSERT_EQ(outputs.failures.size(), 1u);
    const CaptureFailure failure = outputs.failures[0];
    ASSERT_TRUE(failure.unsaved);
    EXPECT_EQ(failure.unsaved->folder, "/shots");
    // copied is true because the clipboard already took the PNG bytes before the save failed.
    EXPECT_TRUE(failure.unsaved->copied);
    ASSERT_TRUE(failure.unsaved->chooseAnotherFolder);

    outputs.log.clear();
    outputs.saved.clear();
    // The retry sends the shot's own bytes as PNG, and a successful retry adds no failure.
    failure.unsaved->chooseAnotherFolder();
    EXPECT_EQ(outputs.log, (Log{"choose", "save"}));
    ASSERT_EQ(outputs.saved.size(), 1u);
    EXPECT_EQ(outputs.saved[0].first, QByteArray("png"));
    EXPECT_EQ(outputs.saved[0].second, app::ImageFormat::png);
    EXPECT_EQ(outputs.failures.size(), 1u);
}

// Settings changed since the grab chose to encode: a step that needs the
// pixels gets them decoded, as a grab into memory would have held them; bytes
// that cannot be decoded are still copied and saved, and a card stands in for
// the editor.
TEST(ScreenshotDeliveryTest, AnEncodedPictureGoesThePicturesWayWhenThePixelsAreWanted) {
    // A real PNG of a 40x20 image at device pixel ratio 2, so decoding can be compared against
    // grabbed.
    QImage grabbed = picture({40, 20}, qRgb(200, 100, 50));
    grabbed.setDevicePixelRatio(2);
    app::EncodedShot shot = sampleShot();
    shot.png = *app::encodeImage(grabbed, app::ImageFormat::png, 2);

    const auto editor = [](DeliverySettings& s) { s.openEditor = s.saveToDisk = true; };
    Outputs outputs;
    // The editor needs pixels, so the shot is decoded and takes the picture path: it is encoded
    // again, copied with those bytes, saved and opened in the editor, and the editor gets
    // grabbed's pixels, its ratio of 2 and the given date.
    ScreenshotDelivery(outputs.services(with(editor)))
        .deliverEncoded(shot, captureDate, CaptureCoordinator::Delivery::standard, outputs.alert());
    EXPECT_EQ(outputs.log,
              (Log{"sound", "encode png", "copy 40x20 @2 with bytes", "save", "editor"}));
    ASSERT_EQ(outputs.shown.size(), 1u);
    EXPECT_EQ(outputs.shown[0].image, grabbed);
    EXPECT_EQ(outputs.shown[0].image.devicePixelRatio(), 2);
    EXPECT_EQ(outputs.shown[0].date, captureDate);

    // A JPEG file also needs pixels, so the decoded picture produces the same log as a captured
    // picture's JPEG delivery.
    Outputs jpeg;
    ScreenshotDelivery(jpeg.services(with([](DeliverySettings& s) {
        s.saveToDisk = true;
        s.imageFormat = app::ImageFormat::jpeg;
    }))).deliverEncoded(shot, captureDate, CaptureCoordinator::Delivery::standard, jpeg.alert());
    EXPECT_EQ(jpeg.log, (Log{"sound", "copy 40x20 @2", "encode jpeg", "save", "quick access"}));

    // sampleShot's bytes do not decode, so delivery falls back to the bytes: it copies and saves
    // them as they are, shows a card instead of the editor, and reports no failure.
    Outputs undecodable;
    ScreenshotDelivery(undecodable.services(with(editor)))
        .deliverEncoded(sampleShot(), captureDate, CaptureCoordinator::Delivery::standard,
                        undecodable.alert());
    EXPECT_EQ(undecodable.log,
              (Log{"sound", "copy png 40x20 @2 of png", "save", "quick access of png"}));
    EXPECT_TRUE(undecodable.failures.empty());
}

// The clipboard is given the bytes themselves, for the picture's size.
TEST(ScreenshotDeliveryTest, TheClipboardTakesAnEncodedPicturesBytes) {
    // Uses the real services, and the system clipboard is then expected to offer exactly these
    // bytes under the image/png type.
    const QImage image = picture({40, 20});
    const QByteArray png = *app::encodeImage(image, app::ImageFormat::png, 2);
    ScreenshotDelivery::defaultServices().copyPngToClipboard(png, image.size(), 2);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data("image/png"), png);
}

// ---- the save step against real folders ----

class ScriptedFolderPanels : public app::FilePanels {
public:
    // Answers for chooseFolder, each used once and in order; an empty queue answers as a cancelled
    // choice.
    std::deque<std::optional<QString>> answers;
    // Counts every call, including those answered with a cancellation.
    int asked = 0;

    // Reports at once that nothing was chosen, because these tests only go through chooseFolder.
    void runSavePanel(const SaveRequest&, QWidget*, SaveDone done) override { done(std::nullopt); }
    std::optional<QString> chooseFolder(const std::optional<QString>&) override {
        ++asked;
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> chooseImageToAnnotate() override { return std::nullopt; }
    // Does nothing, so errors reach the test only through the delivery's failure alert.
    void showError(QWidget*, const app::FileError&) override {}
};

class SaveToFolderTest : public ::testing::Test {
protected:
    // Members are initialized in declaration order, so dir_ exists before preferences_ writes its
    // file inside it; the scoped services get the preferences and a callback that always returns
    // true, and usePanels_ installs panels_, which is declared before it and so is destroyed after
    // it.
    SaveToFolderTest()
        : preferences_(dir_.file("config/VexlinCapture.conf"))
        , services_({&preferences_, [](const QString&) { return true; }})
        , usePanels_(panels_) {}

    // A standard delivery with saving on and the real encoder and save folder.
    void deliver(app::ImageFormat format = app::ImageFormat::png,
                 QImage image = picture({64, 48})) {
        // The clipboard is off, so the save is the only step that touches the system; sound and
        // card stay fakes.
        DeliverySettings settings;
        settings.copyToClipboard = false;
        settings.saveToDisk = true;
        settings.imageFormat = format;
        ScreenshotDelivery::Services services = outputs_.services(settings);
        // Only encode and save are swapped for the real ones, so the real save resolves its folder
        // through the scoped preferences and panels.
        const ScreenshotDelivery::Services real = ScreenshotDelivery::defaultServices();
        services.encode = real.encode;
        services.save = real.save;
        app::Capture capture = sampleCapture(1);
        capture.image = std::move(image);
        ScreenshotDelivery(services).deliver(capture, CaptureCoordinator::Delivery::standard,
                                             outputs_.alert());
    }
    // Includes hidden and system files so that any leftover temporary file would show up, and
    // sorts by name so the lists compare exactly.
    QStringList filesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    testsupport::TempDir dir_;
    app::Preferences preferences_;
    app::SaveLocation::ScopedServices services_;
    ScriptedFolderPanels panels_;
    app::ScopedFilePanels usePanels_;
    Outputs outputs_;
};

// The first delivery asks for a folder once and saves a file named from the capture date; the
// second, made at the same second as a JPEG, reuses the remembered folder without asking and is
// told apart only by its extension.
TEST_F(SaveToFolderTest, WithoutAFolderItAsksOnceAndRemembersTheChoice) {
    const QString folder = dir_.file("Screenshots");
    panels_.answers = {folder};
    deliver();
    EXPECT_EQ(panels_.asked, 1);
    EXPECT_EQ(filesIn(folder), QStringList{"Vexlin Capture 2026-12-08 at 14.05.09.png"});
    ASSERT_EQ(outputs_.shown.size(), 1u);
    EXPECT_EQ(outputs_.shown[0].filePath, folder + "/Vexlin Capture 2026-12-08 at 14.05.09.png");

    // The second capture of the same second goes into the same folder unasked.
    deliver(app::ImageFormat::jpeg);
    EXPECT_EQ(panels_.asked, 1);
    EXPECT_EQ(filesIn(folder), (QStringList{"Vexlin Capture 2026-12-08 at 14.05.09.jpg",
                                            "Vexlin Capture 2026-12-08 at 14.05.09.png"}));
    EXPECT_TRUE(outputs_.failures.empty());
}

// panels_ has no answers, so the folder choice comes back cancelled; that is reported as a user
// cancellation, no folder bookmark is stored, and the card gets no path.
TEST_F(SaveToFolderTest, CancellingTheFolderChoiceSavesNothingAndSaysNothing) {
    deliver();
    EXPECT_EQ(panels_.asked, 1);
    ASSERT_EQ(outputs_.failures.size(), 1u);
    EXPECT_TRUE(outputs_.failures[0].isUserCancellation);
    EXPECT_FALSE(preferences_.saveFolderBookmark());
    ASSERT_EQ(outputs_.shown.size(), 1u);
    EXPECT_FALSE(outputs_.shown[0].filePath);
}

// The remembered folder and its parents do not exist yet; the save is expected to create the whole
// chain without asking.
TEST_F(SaveToFolderTest, AVanishedFolderIsMadeAgain) {
    const QString folder = dir_.file("gone/deeper/Screenshots");
    ASSERT_TRUE(app::SaveLocation::remember(folder));
    deliver();
    EXPECT_EQ(panels_.asked, 0);
    EXPECT_EQ(filesIn(folder).size(), 1);
    EXPECT_TRUE(outputs_.failures.empty());
}

// A regular file stands where a parent folder would have to be, so the folder cannot be created;
// this is reported as a real failure, not as a cancellation.
TEST_F(SaveToFolderTest, AFolderThatCannotBeMadeIsTold) {
    testsupport::writeAll(dir_.file("plain-file"), "not a folder");
    ASSERT_TRUE(app::SaveLocation::remember(dir_.file("plain-file/Screenshots")));
    deliver();
    ASSERT_EQ(outputs_.failures.size(), 1u);
    EXPECT_FALSE(outputs_.failures[0].isUserCancellation);
    EXPECT_FALSE(outputs_.failures[0].description.isEmpty());
    ASSERT_EQ(outputs_.shown.size(), 1u);
    EXPECT_FALSE(outputs_.shown[0].filePath);
}

TEST_F(SaveToFolderTest, AFullDiskLeavesNoFileBehind) {
    // make returns nothing where the small disk cannot be mounted, and the test is then skipped
    // rather than failed.
    auto mount = testsupport::ScratchMount::make(dir_.file("disk"), 64);
    if (!mount) {
        GTEST_SKIP() << "needs root to mount a small disk";
    }
    // Takes up 40960 bytes of the small disk with a plain file, which must be the only file left
    // afterwards.
    testsupport::writeAll(mount->path() + "/filler", QByteArray(40 * 1024, 'f'));
    ASSERT_TRUE(app::SaveLocation::remember(mount->path()));
    // Varied pixels keep the PNG from shrinking to a few bytes, so its write runs out of room on
    // the small disk.
    QImage noise(300, 300, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 256, (x * y) % 256, (x ^ y) % 256));
        }
    }
    deliver(app::ImageFormat::png, noise);
    ASSERT_EQ(outputs_.failures.size(), 1u);
    // The description is printed when this fails, to show what was reported instead.
    EXPECT_TRUE(outputs_.failures[0].description.contains("enough space"))
        << outputs_.failures[0].description.toStdString();
    // Only the filler remains, so a partly written picture must not be left behind.
    EXPECT_EQ(filesIn(mount->path()), QStringList{"filler"});
    ASSERT_EQ(outputs_.shown.size(), 1u);
    EXPECT_FALSE(outputs_.shown[0].filePath);
}

// ---- the flow behind the coordinator ----

class ScreenshotFlowTest : public testsupport::CoordinatorFixture {
protected:
    // Builds with the fields' defaults; tests that change settings, readsEncoded or encoded call
    // build again so the change takes effect.
    void SetUp() override { build(); }

    // Each call makes a new flow and coordinator, and both the full-screen and the screenshot
    // slots hold the same flow.
    void build() {
        ScreenshotFlow::Services services;
        // Counts every read of the screen and returns shotError instead of the picture when it is
        // set.
        services.shootDisplayUnderPointer =
            [this]() -> std::variant<SelectionPicture, desktop::CaptureError> {
            ++shots;
            if (shotError) {
                return *shotError;
            }
            return shot;
        };
        // The encoded reader is given only when readsEncoded is set; otherwise the flow has none
        // to try.
        if (readsEncoded) {
            // Returns encoded, which may be empty; the "no shared memory" case shows the flow then
            // falling back to a pixel shot.
            services.encodeDisplayUnderPointer = [this]() -> std::optional<app::EncodedShot> {
                ++encodedShots;
                return encoded;
            };
        }
        services.windowShadow = [this] { return windowShadow; };
        // Grows each side by 40 times the scale, so a 400x300 picture at scale 2 becomes 480x380,
        // and at scale 1 becomes 440x340.
        services.addWindowShadow = [](const QImage& image, double scale) {
            return picture(image.size() + QSize(int(40 * scale), int(40 * scale)));
        };
        services.now = [] { return captureDate; };
        // The delivery is built from settings as they stand at build time, which is why later
        // changes need another build.
        flow = std::make_shared<ScreenshotFlow>(
            std::make_shared<const ScreenshotDelivery>(outputs.services(settings)), services);
        capture::CaptureFlows flows;
        flows.fullScreen = flow;
        flows.screenshot = flow;
        makeCoordinator(flows);
    }

    DeliverySettings settings;
    Outputs outputs;
    // The default screen is 1920x1080 at scale 1 and is not marked as a window alone.
    SelectionPicture shot{picture({1920, 1080}), 1, false};
    std::optional<desktop::CaptureError> shotError;
    int shots = 0;
    bool readsEncoded = false;
    std::optional<app::EncodedShot> encoded;
    int encodedShots = 0;
    bool windowShadow = true;
    std::shared_ptr<ScreenshotFlow> flow;
};

TEST_F(ScreenshotFlowTest, FullScreenShootsAndDeliversAtOnce) {
    // With a scale of 0.5, the copy logs "@1" and the shown capture has scale 1.
    shot = SelectionPicture{picture({1280, 1024}), 0.5, false};
    perform(CaptureAction::fullscreen);
    EXPECT_EQ(shots, 1);
    EXPECT_TRUE(selections.empty());
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_EQ(outputs.log, (Log{"sound", "copy 1280x1024 @1", "quick access"}));
    ASSERT_EQ(outputs.shown.size(), 1u);
    // A scale under 1 counts as 1.
    EXPECT_EQ(outputs.shown[0].scale, 1);
    EXPECT_EQ(outputs.shown[0].date, captureDate);
    EXPECT_FALSE(outputs.shown[0].id.isNull());

    outputs.log.clear();
    perform(CaptureAction::fullscreenCopy);
    EXPECT_EQ(outputs.log, (Log{"sound", "copy 1280x1024 @1"}));
}

// Per the table, the encoded reader is tried only where nothing needs pixels (a PNG file and no
// editor, or any copy action), and the pixel shot is taken only when that reader is skipped or
// comes back empty.
TEST_F(ScreenshotFlowTest, TheScreenGoesStraightIntoItsPngWhereNoStepNeedsItsPixels) {
    struct Case {
        const char* name;
        CaptureAction action;
        app::ImageFormat format;
        bool openEditor;
        bool screenReadsEncoded; // or the screen cannot be read so
        Log expected;
        int encodedShots;
        int shots;
    };
    const auto png = app::ImageFormat::png;
    const auto jpeg = app::ImageFormat::jpeg;
    const Case cases[] = {
        {"png",
         CaptureAction::fullscreen,
         png,
         false,
         true,
         {"sound", "copy png 1920x1080 @2 of PNG", "quick access of PNG"},
         1,
         0},
        {"no shared memory",
         CaptureAction::fullscreen,
         png,
         false,
         false,
         {"sound", "copy 1920x1080 @1", "quick access"},
         1,
         1},
        {"jpeg",
         CaptureAction::fullscreen,
         jpeg,
         false,
         true,
         {"sound", "copy 1920x1080 @1", "quick access"},
         0,
         1},
        {"editor",
         CaptureAction::fullscreen,
         png,
         true,
         true,
         {"sound", "copy 1920x1080 @1", "editor"},
         0,
         1},
        // A copy needs the PNG alone, whatever the file and the editor.
        {"copy, jpeg and editor",
         CaptureAction::fullscreenCopy,
         jpeg,
         true,
         true,
         {"sound", "copy png 1920x1080 @2 of PNG"},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.imageFormat = c.format;
        settings.openEditor = c.openEditor;
        readsEncoded = true;
        encoded.reset();
        if (c.screenReadsEncoded) {
            // An encoded screen at scale 2 with a half-size preview; in the other rows encoded
            // stays empty, so the reader returns nothing.
            encoded = app::EncodedShot{"PNG", QSize(1920, 1080), 2, picture({960, 540})};
        }
        // Outputs and counters are reset and the flow rebuilt, so each row sees its own settings
        // and encoded value.
        outputs = Outputs();
        shots = encodedShots = 0;
        build();
        perform(c.action);
        EXPECT_EQ(outputs.log, c.expected);
        EXPECT_EQ(encodedShots, c.encodedShots);
        EXPECT_EQ(shots, c.shots);
        EXPECT_FALSE(coordinator->isBusy());
        for (const app::Capture& shown : outputs.shown) {
            EXPECT_EQ(shown.date, captureDate);
        }
    }
}

// One failure comes from the full-screen shot and one from the overlay; both raise the same alert
// message with the error's description as detail, and nothing is delivered.
TEST_F(ScreenshotFlowTest, FailuresShowTheAlertWithTheErrorsText) {
    shotError = desktop::CaptureError::noDisplays;
    perform(CaptureAction::fullscreen);
    overlayError = desktop::CaptureError::noDisplays;
    perform(CaptureAction::area);
    ASSERT_EQ(alerts.size(), 2u);
    for (const auto& [message, detail] : alerts) {
        EXPECT_EQ(message, QString("Vexlin Capture couldn’t take the screenshot"));
        EXPECT_EQ(detail, desktop::errorDescription(desktop::CaptureError::noDisplays));
    }
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_TRUE(outputs.log.empty());
}

// An area action opens a selection and keeps the coordinator busy; any other action during that
// time is ignored, so the screen is never shot, and ending the selection delivers the picture and
// releases the overlay.
TEST_F(ScreenshotFlowTest, AnAreaIsDeliveredWhenTheOverlayHandsItBack) {
    perform(CaptureAction::area);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].mode, capture::SelectionMode::area);
    EXPECT_TRUE(selections[0].takesPictures);
    EXPECT_TRUE(coordinator->isSelecting());
    EXPECT_TRUE(coordinator->isBusy());
    // Another action meanwhile is ignored.
    perform(CaptureAction::fullscreen);
    EXPECT_EQ(shots, 0);

    SelectionOutcome outcome;
    outcome.kind = SelectionOutcome::Kind::area;
    outcome.rect = QRectF(100, 100, 200, 150);
    outcome.picture = SelectionPicture{picture({400, 300}), 2, false};
    endSelection(outcome);
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_FALSE(coordinator->isSelecting());
    EXPECT_FALSE(overlay); // released
    EXPECT_EQ(outputs.log, (Log{"sound", "copy 400x300 @2", "quick access"}));
}

// The shadow is added only when the picture is marked as a window alone and windowShadow is on;
// with the fake shadow and scale 2, that turns 400x300 into 480x380.
TEST_F(ScreenshotFlowTest, OnlyAWindowAloneGetsTheShadowAndOnlyWhenItIsOn) {
    struct Case {
        bool alone;
        bool shadow;
        QSize delivered;
    };
    const Case cases[] = {
        {true, true, {480, 380}},
        {true, false, {400, 300}},
        {false, true, {400, 300}},
    };
    for (const Case& c : cases) {
        windowShadow = c.shadow;
        outputs.shown.clear();
        perform(CaptureAction::window);
        ASSERT_EQ(selections.back().mode, capture::SelectionMode::window);
        SelectionOutcome outcome;
        outcome.kind = SelectionOutcome::Kind::window;
        outcome.picture = SelectionPicture{picture({400, 300}), 2, c.alone};
        endSelection(outcome);
        ASSERT_EQ(outputs.shown.size(), 1u);
        EXPECT_EQ(outputs.shown[0].image.size(), c.delivered) << c.alone << c.shadow;
    }
}

// A cancelled selection ends the action without an alert, and a failed one ends it with an alert
// carrying the error's description; neither delivers anything.
TEST_F(ScreenshotFlowTest, ACancelledOrFailedSelectionEndsTheAction) {
    perform(CaptureAction::areaCopy);
    endSelection(SelectionOutcome::cancelled());
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(outputs.log.empty());

    perform(CaptureAction::window);
    endSelection(SelectionOutcome::failed(desktop::CaptureError::windowNotFound));
    EXPECT_FALSE(coordinator->isBusy());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].second, desktop::errorDescription(desktop::CaptureError::windowNotFound));
    EXPECT_TRUE(outputs.log.empty());
}

// A copy action ignores the save and editor settings, but a window alone still gets the shadow: at
// scale 1, 400x300 becomes 440x340.
TEST_F(ScreenshotFlowTest, ACopyActionOnlyCopiesWhateverTheSettings) {
    settings.saveToDisk = settings.openEditor = true;
    build();
    perform(CaptureAction::windowCopy);
    SelectionOutcome outcome;
    outcome.kind = SelectionOutcome::Kind::window;
    outcome.picture = SelectionPicture{picture({400, 300}), 1, true};
    endSelection(outcome);
    EXPECT_EQ(outputs.log, (Log{"sound", "copy 440x340 @1"}));
}

TEST_F(ScreenshotFlowTest, AnOutcomeAfterTheFlowIsGoneIsDropped) {
    perform(CaptureAction::area);
    // The completion is kept before the coordinator and flow are destroyed, so it can be called
    // once they are gone.
    auto completion = pendingSelection;
    coordinator.reset();
    flow.reset();
    // Runs the pending deleteLater calls, so the overlay is actually destroyed before it is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(overlay); // the overlay went with them
    SelectionOutcome outcome;
    outcome.kind = SelectionOutcome::Kind::area;
    outcome.picture = SelectionPicture{picture({10, 10}), 1, false};
    // The late outcome reaches no output: nothing is logged.
    completion(outcome);
    EXPECT_TRUE(outputs.log.empty());
}

} // namespace
