// The pictures of the tray menu's and the Capture menu's items: every item
// that has one shows it whatever the desktop, also where no icon theme is
// set (a bare window manager), drawn in the menu's text colour.
#include "app/MainMenu.h"
#include "app/StatusMenu.h"

#include "support/MenuSearch.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <gtest/gtest.h>

#include <map>

namespace {

using testsupport::findAction;

class MenuPictures : public ::testing::Test {
protected:
    void SetUp() override {
        savedTheme = QIcon::themeName();
        savedPalette = QApplication::palette();
        QIcon::setThemeName(QStringLiteral("no-such-theme"));
    }
    void TearDown() override {
        QIcon::setThemeName(savedTheme);
        QApplication::setPalette(savedPalette);
    }

    // Sets the menus' text colours as a light or a dark desktop would.
    static void useColours(const QColor& text, const QColor& highlightedText) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::HighlightedText, highlightedText);
        QApplication::setPalette(palette);
    }

    QString savedTheme;
    QPalette savedPalette;
};

// The share of the pixels a picture covers, and whether every one it covers
// fully is in `ink`.
struct Inking {
    double share = 0;
    bool onlyInk = true;
};

Inking inking(const QImage& picture, const QColor& ink) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    Inking out;
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            covered += qAlpha(pixel) > 64 ? 1 : 0;
            if (qAlpha(pixel) == 255 && QColor(pixel).rgb() != ink.rgb()) {
                out.onlyInk = false;
            }
        }
    }
    out.share = double(covered) / (image.width() * image.height());
    return out;
}

// A clear picture at the menu's icon size on screens of scale 1 and 2, in the
// text colour, and in the highlighted text colour on the item under the
// pointer; returns the scale-2 picture.
QImage expectClearPicture(const QIcon& icon, const QString& item) {
    SCOPED_TRACE(item.toStdString());
    EXPECT_FALSE(icon.isNull());
    const QPalette palette = QApplication::palette("QMenu");
    QImage sharp;
    for (const qreal ratio : {1.0, 2.0}) {
        for (const auto& [mode, role] : {std::pair{QIcon::Normal, QPalette::Text},
                                         std::pair{QIcon::Active, QPalette::HighlightedText}}) {
            const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio, mode);
            EXPECT_EQ(pixmap.size(), QSize(16, 16) * ratio) << "at scale " << ratio;
            if (pixmap.isNull()) {
                continue;
            }
            const Inking seen = inking(pixmap.toImage(), palette.color(role));
            EXPECT_GT(seen.share, 0.05) << "at scale " << ratio << ", mode " << mode;
            EXPECT_LT(seen.share, 0.75) << "at scale " << ratio << ", mode " << mode;
            EXPECT_TRUE(seen.onlyInk) << "at scale " << ratio << ", mode " << mode;
            if (ratio == 2.0 && mode == QIcon::Normal) {
                sharp = pixmap.toImage();
            }
        }
    }
    return sharp;
}

TEST_F(MenuPictures, EveryTrayMenuItemWithAPictureShowsOneWithoutAnIconTheme) {
    struct Case {
        const char* colours;
        QColor text;
        QColor highlightedText;
    };
    const Case cases[] = {
        {"light menu", QColor(0x1d, 0x1d, 0x1f), QColor(0xff, 0xff, 0xff)},
        {"dark menu", QColor(0xee, 0xee, 0xee), QColor(0x10, 0x10, 0x10)},
    };
    // The item, and the item whose picture it shares.
    const std::pair<const char*, const char*> items[] = {
        {"performAction:area", ""},
        {"performAction:fullscreen", ""},
        {"performAction:window", ""},
        {"performAction:scrolling", ""},
        {"performAction:text", ""},
        {"performAction:record", ""},
        {"captureAndCopy", ""},
        {"selfTimer", ""},
        {"openEditor", ""},
        {"showFolder", ""},
        {"performAction:areaCopy", "performAction:area"},
        {"performAction:windowCopy", "performAction:window"},
        {"performAction:fullscreenCopy", "performAction:fullscreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        useColours(c.text, c.highlightedText);
        QMenu menu;
        app::buildStatusMenu(&menu, app::StatusMenuState{}, app::StatusMenuCommands{});
        std::map<std::string, QImage> pictures;
        for (const auto& [name, sameAs] : items) {
            const QAction* item = findAction(menu, QString::fromLatin1(name));
            ASSERT_NE(item, nullptr) << name;
            pictures[name] = expectClearPicture(item->icon(), QString::fromLatin1(name));
        }
        // Ten pictures, each its own (not one stand-in for all), and the copy
        // items show those of their plain counterparts.
        for (const auto& [name, sameAs] : items) {
            for (const auto& [other, otherSameAs] : items) {
                if (std::string(name) >= other || *sameAs != '\0' || *otherSameAs != '\0') {
                    continue;
                }
                EXPECT_NE(pictures[name], pictures[other]) << name << " looks like " << other;
            }
            if (*sameAs != '\0') {
                EXPECT_EQ(pictures[name], pictures[sameAs]) << name;
            }
        }
        // The items the menu gives no picture stay without one.
        EXPECT_TRUE(findAction(menu, QStringLiteral("openAbout"))->icon().isNull());
    }
}

TEST_F(MenuPictures, EveryCaptureMenuItemShowsAPictureWithoutAnIconTheme) {
    app::MainMenu mainMenu(app::MainMenuCommands{});
    QMenu* capture = mainMenu.menus().at(3);
    int pictured = 0;
    for (const QAction* item : capture->actions()) {
        if (!item->isSeparator()) {
            expectClearPicture(item->icon(), item->objectName());
            ++pictured;
        }
    }
    EXPECT_EQ(pictured, 9);
}

} // namespace
