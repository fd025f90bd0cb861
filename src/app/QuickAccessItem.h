#pragma once

#include "app/Capture.h"
#include "app/Recording.h"

#include <QByteArray>

#include <optional>
#include <utility>
#include <variant>

namespace app {

// A screenshot for a card, with the PNG file of its pixels when the delivery
// made one (the saved file's bytes): a card given those keeps them instead of
// the pixels.
struct QuickAccessScreenshot {
    // A capture alone: the card keeps its pixels.
    QuickAccessScreenshot(Capture capture, std::optional<QByteArray> png = std::nullopt)
        : capture(std::move(capture)), png(std::move(png)) {}

    Capture capture;
    std::optional<QByteArray> png;
};

// What a Quick Access card shows: a screenshot or a recording. Kept here so
// that the capture flows hand it to delivery without depending on it.
using QuickAccessItem = std::variant<QuickAccessScreenshot, Recording>;

} // namespace app
