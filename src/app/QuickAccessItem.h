#pragma once

#include "app/Capture.h"
#include "app/Recording.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>
#include <utility>
#include <variant>

namespace app {

// A screenshot for a card, with the PNG file of its pixels when the delivery
// made one (the saved file's bytes): a card given those keeps them instead of
// the pixels. A screenshot encoded as it was read never had its pixels in
// memory at all: it comes as its PNG, its size and a reduced copy, which is
// all a card needs until an action asks for the pixels.
struct QuickAccessScreenshot {
    // A capture alone: the card keeps its pixels.
    QuickAccessScreenshot(Capture capture, std::optional<QByteArray> png = std::nullopt)
        : capture(std::move(capture)), png(std::move(png)) {}
    // A capture without pixels (its image null): `png` is its picture,
    // `pixels` in size, and `preview` that picture reduced.
    QuickAccessScreenshot(Capture capture, QByteArray png, QSize pixels, QImage preview)
        : capture(std::move(capture))
        , png(std::move(png))
        , pixels(pixels)
        , preview(std::move(preview)) {}

    Capture capture;
    std::optional<QByteArray> png;
    // Only for a capture without pixels: the size of the picture the PNG
    // holds, and the picture reduced for the thumbnail.
    QSize pixels;
    QImage preview;

    bool hasPixels() const { return !capture.image.isNull(); }
};

// What a Quick Access card shows: a screenshot or a recording. Kept here so
// that the capture flows hand it to delivery without depending on it.
using QuickAccessItem = std::variant<QuickAccessScreenshot, Recording>;

} // namespace app
