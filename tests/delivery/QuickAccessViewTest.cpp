// What a Quick Access card shows and how its window answers the pointer:
// layers by state, the buttons' clicks, the tile's pixels in both kinds of
// window, and where the stack puts the windows on the screen.
#include "QuickAccessFixture.h"

#include "delivery/QuickAccessCardView.h"
#include "delivery/QuickAccessCardWindow.h"

#include "app/BrandIcon.h"

#include "support/EventLoop.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>

using namespace quickaccesstest;
using delivery::QuickAccessCard;
using delivery::QuickAccessCardView;
using Button = delivery::QuickAccessCardView::Button;

namespace {

// Builds a left-button mouse event at a local point, with the global position from mapToGlobal,
// and delivers it through QApplication::sendEvent, so the view's handler has finished before send
// returns and the test can check the result at once.
void send(QWidget* widget, QEvent::Type type, QPoint at) {
    const QPointF local(at);
    // A move reports no button. A press and a release both name the left button, but only the
    // press lists it as held, because after a release no button is down.
    QMouseEvent event(type, local, widget->mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The move comes first so the view sees the pointer over the point before the press. The press and
// the release share one point because a release elsewhere cancels the press.
void click(QWidget* widget, QPoint at) {
    send(widget, QEvent::MouseMove, at);
    send(widget, QEvent::MouseButtonPress, at);
    send(widget, QEvent::MouseButtonRelease, at);
}

// Keeps the buttons' order, so comparing against a QStringList checks the order as well as the
// labels.
QStringList texts(const QList<QuickAccessCardView::ButtonInfo>& buttons) {
    QStringList all;
    for (const auto& button : buttons) {
        all.append(button.text);
    }
    return all;
}

// Looks only among the visible buttons. When the button is hidden, it returns an empty QRect.
QRect rectOf(const QuickAccessCardView* view, Button which) {
    for (const auto& button : view->visibleButtons()) {
        if (button.button == which) {
            return button.rect;
        }
    }
    return {};
}

using CardView = QuickAccessTest;

// The seven labels are expected in this exact order. A shown note hides the buttons, and leaving
// and re-entering does not bring them back while the note is up.
TEST_F(CardView, ButtonsShowOnlyWhileHoveredAndANoteHidesThem) {
    QuickAccessCard* card = show(capture());
    QuickAccessCardView* view = card->view();
    EXPECT_TRUE(view->visibleButtons().isEmpty());

    card->setPointerInside(true);
    EXPECT_EQ(
        (QStringList{"Copy", "Save", "Close", "Annotate", "Pin to Screen", "Share", "Save As…"}),
        texts(view->visibleButtons()));
    // Inside the tile, clear of each other.
    const auto buttons = view->visibleButtons();
    // Each button must lie inside the tile, and each pair is compared once (j starts after i) to
    // check that none overlap.
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        EXPECT_TRUE(view->tileRect().contains(buttons[i].rect)) << buttons[i].text.toStdString();
        for (qsizetype j = i + 1; j < buttons.size(); ++j) {
            EXPECT_FALSE(buttons[i].rect.intersects(buttons[j].rect))
                << buttons[i].text.toStdString() << " and " << buttons[j].text.toStdString();
        }
    }
    // The share anchor widget sits exactly on the painted Share button. The share test checks that
    // this same widget is what sharing receives.
    EXPECT_EQ(view->shareAnchor()->geometry(), rectOf(view, Button::share));

    card->showNote(QStringLiteral("Copied"));
    EXPECT_TRUE(view->noteShown());
    EXPECT_TRUE(view->visibleButtons().isEmpty());
    card->setPointerInside(false);
    card->setPointerInside(true);
    EXPECT_TRUE(view->visibleButtons().isEmpty());
}

// Hovering depends on the tile, not the whole view. (5, 5) and a point 3 in from the right edge
// are both in the padding. The auto-close timer stops while hovering and runs again once the
// pointer is off the tile.
TEST_F(CardView, PointerOverTheTileNotThePaddingCountsAsHovering) {
    QuickAccessCard* card = show(capture());
    QuickAccessCardView* view = card->view();
    send(view, QEvent::MouseMove, QPoint(5, 5));
    EXPECT_FALSE(card->model().isHovering());
    send(view, QEvent::MouseMove, view->tileRect().topLeft());
    EXPECT_TRUE(card->model().isHovering());
    EXPECT_FALSE(card->autoCloseRunning());
    send(view, QEvent::MouseMove, QPoint(view->width() - 3, view->height() / 2));
    EXPECT_FALSE(card->model().isHovering());
    EXPECT_TRUE(card->autoCloseRunning());
    send(view, QEvent::MouseMove, view->tileRect().center());
    // A Leave event clears hovering even though the last move was over the tile centre.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_FALSE(card->model().isHovering());
}

// QPointer lets the test use the card safely if a button click destroys it. Only a move comes
// before the first click, so no extra click is needed to activate the view.
TEST_F(CardView, FirstClickOnAButtonActs) {
    QPointer<QuickAccessCard> card = show(capture());
    QuickAccessCardView* view = card->view();
    send(view, QEvent::MouseMove, view->tileRect().center());
    click(view, rectOf(view, Button::share).center());
    ASSERT_EQ(1u, sharedFiles.size());
    EXPECT_EQ(view->shareAnchor(), shareAnchors[0]);

    // A press that leaves the button before the release does nothing.
    const QRect copy = rectOf(view, Button::copy);
    // The press lands on Copy but the release lands elsewhere on the tile, so no note may appear.
    send(view, QEvent::MouseButtonPress, copy.center());
    send(view, QEvent::MouseButtonRelease, view->tileRect().topLeft() + QPoint(40, 40));
    EXPECT_FALSE(card->model().note());

    click(view, copy.center());
    EXPECT_EQ(QStringLiteral("Copied"), card->model().note().value_or(QString()));
    // The note covers the buttons: a click on Close's place does nothing.
    click(view, view->tileRect().topLeft() + QPoint(20, 20));
    EXPECT_TRUE(stacked(card));
}

// Close is clicked after the hover move, because rectOf only finds visible buttons.
TEST_F(CardView, CloseButtonTakesTheCardAway) {
    QPointer<QuickAccessCard> card = show(capture());
    QuickAccessCardView* view = card->view();
    send(view, QEvent::MouseMove, view->tileRect().center());
    click(view, rectOf(view, Button::close).center());
    EXPECT_FALSE(stacked(card));
}

// The round buttons are painted, not widgets: assistive technology still
// finds each one by its name, sees it only while the card is hovered, and
// presses it.
TEST_F(CardView, ButtonsAreAccessibleByTheirNames) {
    QPointer<QuickAccessCard> card = show(capture());
    QuickAccessCardView* view = card->view();
    // The view's accessible interface stands for the tile, and each painted button is one of its
    // children.
    QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->text(QAccessible::Name), "Quick Access");
    const auto button = [&](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < tile->childCount(); ++i) {
            if (tile->child(i)->text(QAccessible::Name) == name) {
                return tile->child(i);
            }
        }
        return nullptr;
    };
    // Before hovering, every child is a Button, reports its own index, and is marked invisible.
    // Their names follow allButtons, not visibleButtons, which is still empty here.
    QStringList names;
    for (int i = 0; i < tile->childCount(); ++i) {
        EXPECT_EQ(tile->child(i)->role(), QAccessible::Button);
        EXPECT_EQ(tile->indexOfChild(tile->child(i)), i);
        EXPECT_TRUE(tile->child(i)->state().invisible);
        names.append(tile->child(i)->text(QAccessible::Name));
    }
    EXPECT_EQ(names, texts(view->allButtons()));
    for (const char* name : {"Close", "Annotate", "Pin to Screen", "Share", "Save As…"}) {
        EXPECT_NE(button(name), nullptr) << name;
    }

    card->setPointerInside(true);
    QAccessibleInterface* share = button("Share");
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->state().invisible);
    // The accessible rect is in global coordinates, so the view-local button rect is mapped
    // through mapToGlobal. childAt takes global coordinates too.
    EXPECT_EQ(share->rect(), QRect(view->mapToGlobal(rectOf(view, Button::share).topLeft()),
                                   rectOf(view, Button::share).size()));
    EXPECT_EQ(tile->childAt(share->rect().center().x(), share->rect().center().y()), share);
    // The accessible press action must share once, the same as a pointer click.
    share->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(sharedFiles.size(), 1u);
}

QColor colourAt(const QImage& image, QPoint point) {
    return image.pixelColor(point);
}

// With a masked surface, the window is the tile plus 36 in each dimension. The mask's bounding box
// is the tile, but its top-left corner is cut off for the rounded corner, while 6 in from that
// corner is inside.
TEST_F(CardView, MaskedWindowIsCutToTheTileAndPaintedOpaque) {
    surfaceKind = desktop::PanelSurface::Kind::masked;
    QuickAccessCard* card = show(capture(filled(300, 300, QColor(10, 200, 30))));
    QuickAccessCardView* view = card->view();
    // 300 × 300 points fit 150 × 150 on a 184 × 150 tile.
    EXPECT_EQ(QSize(184 + 36, 150 + 36), card->window()->size());
    EXPECT_EQ(view->tileRect(), card->window()->surface().deviceMask().boundingRect());
    const QRegion mask = card->window()->surface().deviceMask();
    EXPECT_FALSE(mask.contains(view->tileRect().topLeft()));
    EXPECT_TRUE(mask.contains(view->tileRect().topLeft() + QPoint(6, 6)));

    // A masked window cannot blend, so the padding and the tile corners are painted fully opaque.
    const QImage shown = view->grab().toImage();
    const QRect tile = view->tileRect();
    for (const QPoint p : {tile.topLeft(), tile.bottomRight(), QPoint(0, 0)}) {
        EXPECT_EQ(255, colourAt(shown, p).alpha()) << p.x() << "," << p.y();
    }
    // The backdrop beside the fitted picture, the picture in the middle.
    EXPECT_EQ(QColor(33, 33, 33), colourAt(shown, tile.topLeft() + QPoint(8, 75)));
    EXPECT_EQ(QColor(10, 200, 30), colourAt(shown, tile.center()));
}

// With a translucent surface, the padding stays clear at (0, 0). The rounded corner is mostly
// transparent, and 5 below the tile the shadow still has some alpha.
TEST_F(CardView, TranslucentWindowLeavesThePaddingToTheShadow) {
    surfaceKind = desktop::PanelSurface::Kind::translucent;
    QuickAccessCard* card = show(capture(filled(300, 300, QColor(10, 200, 30))));
    QuickAccessCardView* view = card->view();
    const QImage shown = view->grab().toImage();
    const QRect tile = view->tileRect();
    EXPECT_EQ(0, colourAt(shown, QPoint(0, 0)).alpha());
    // The rounded corner lets the screen through; the shadow falls below.
    EXPECT_LT(colourAt(shown, tile.topLeft()).alpha(), 128);
    EXPECT_GT(colourAt(shown, QPoint(tile.center().x(), tile.bottom() + 5)).alpha(), 0);
    EXPECT_EQ(QColor(10, 200, 30), colourAt(shown, tile.center()));
}

// An unchanged cacheKey across grabs and hover changes shows that the scaled image was made once.
// 220 / 900 is about 0.244, and 300 × 0.244 gives 73.
TEST_F(CardView, ThumbnailIsScaledOnceNotAtEveryPaint) {
    QuickAccessCard* card = show(capture(filled(900, 300)));
    QuickAccessCardView* view = card->view();
    view->grab();
    const qint64 key = view->scaledThumbnail().cacheKey();
    // 900 × 300 on a 220 × 108 tile: fitted to 220 × 73.
    EXPECT_EQ(QSize(220, 73), view->scaledThumbnail().size());
    card->setPointerInside(true);
    view->grab();
    card->setPointerInside(false);
    view->grab();
    EXPECT_EQ(key, view->scaledThumbnail().cacheKey());
}

// The native window is born with the icon its window object holds, or with
// the application's big one when that object does not exist yet.
TEST_F(CardView, WindowHoldsTheSmallIconBeforeItIsShown) {
    // The current icon is saved and restored at the end. The application icon is set to the big
    // brand icon before the card is built but not shown, so the handle's icon sizes must match the
    // panel icon instead.
    const QIcon big = QApplication::windowIcon();
    QApplication::setWindowIcon(app::BrandIcon::applicationIcon());
    auto* card = new QuickAccessCard(capture(filled(300, 200)), &manager);
    const QWindow* handle = card->window()->windowHandle();
    ASSERT_NE(nullptr, handle);
    EXPECT_FALSE(card->window()->isVisible());
    EXPECT_EQ(app::BrandIcon::panelIcon().availableSizes(), handle->icon().availableSizes());
    // The card is deleted before the application icon is restored.
    delete card;
    QApplication::setWindowIcon(big);
}

TEST_F(CardView, HoverDarkensTheTileAndTheNoteCoversIt) {
    QuickAccessCard* card = show(capture(filled(300, 300, QColor(240, 240, 240))));
    QuickAccessCardView* view = card->view();
    // A point 40 below the centre is measured on a light picture, away from the painted buttons.
    const QPoint inside = view->tileRect().center() + QPoint(0, 40);
    const int plain = colourAt(view->grab().toImage(), inside).lightness();
    card->setPointerInside(true);
    // Lightness is only read after the fade has had time to finish.
    testsupport::pump(250); // the layer fades in over 0.12 s
    const int hovered = colourAt(view->grab().toImage(), inside).lightness();
    EXPECT_LT(hovered, plain - 60);
    card->showNote(QStringLiteral("Saved"));
    // This reading follows showNote with no pump, and must still be darker than 60 below plain.
    const int noted = colourAt(view->grab().toImage(), inside).lightness();
    EXPECT_LT(noted, plain - 60);
}

// --- the stack on the screen ---

using CardStack = QuickAccessTest;

// A 1000 × 600 capture gives a 256 × 168 window. 174 is its height plus the 6 margin from the
// bottom.
TEST_F(CardStack, WindowsStackInTheChosenCornerAndTheNewestSitsLowest) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    preferences.setQuickAccessCorner(app::ScreenCorner::bottomLeft);
    QuickAccessCard* first = show(capture(filled(1000, 600)));
    EXPECT_EQ(QSize(256, 168), first->window()->size());
    EXPECT_EQ(QPoint(screen.x() + 6, screen.y() + screen.height() - 174), first->window()->pos());

    // A change of corner waits for the next show, which moves the whole stack.
    preferences.setQuickAccessCorner(app::ScreenCorner::bottomRight);
    // Changing the corner leaves the shown window where it was.
    EXPECT_EQ(QPoint(screen.x() + 6, screen.y() + screen.height() - 174), first->window()->pos());
    QuickAccessCard* second = show(capture(filled(1000, 600)));
    const int right = screen.x() + screen.width() - 6 - 256;
    EXPECT_EQ(QPoint(right, screen.y() + screen.height() - 174), second->window()->pos());
    // The older window sits one height above the newer one, less the 26 overlap.
    EXPECT_EQ(QPoint(right, screen.y() + screen.height() - 174 - 168 + 26), first->window()->pos());
    EXPECT_TRUE(first->window()->isVisible());
}

TEST_F(CardStack, OverflowDropsTheOldestOnTheNextTurn) {
    // 600 high offscreen: cards of 184 step up by 158.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::vector<QPointer<QuickAccessCard>> cards;
    // Counts how many 184-high windows fit. Each steps up by 184 − 26 = 158, and a window is kept
    // while its top + 26 reaches 40 below the free area's top.
    int fit = 0;
    for (int top = screen.y() + screen.height() - 6 - 184; top + 26 >= screen.y() + 40;
         top -= 158) {
        ++fit;
    }
    // Showing fit + 1 cards makes exactly one overflow. Each 220 × 148 capture gives a 256 × 184
    // window.
    for (int i = 0; i <= fit; ++i) {
        cards.push_back(show(capture(filled(220, 148))));
        ASSERT_EQ(QSize(256, 184), cards.back()->window()->size());
    }
    // The oldest is still placed, then goes without sliding once this pass is over.
    EXPECT_EQ(fit + 1, manager.cards().size());
    at(0);
    // After at(0), the count drops to fit: the oldest card is gone and the newest stays.
    EXPECT_EQ(fit, manager.cards().size());
    EXPECT_FALSE(stacked(cards.front()));
    EXPECT_TRUE(stacked(cards.back()));
}

} // namespace
