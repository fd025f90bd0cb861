/*
 * Keeps the cards newest first in cards_ and places them on screen. show() prepends a card and
 * lays the stack out on the chosen screen. dismiss() removes a card, starts its slide out and lays
 * out the rest. layoutCards() asks QuickAccessStack for one slot per card size and moves each card
 * to its slot. Cards whose slot is marked dropped are dismissed on a later scheduler turn, so the
 * pass over cards_ ends before dismiss() edits the list. stackScreen_ remembers the last screen,
 * so losing that screen moves the stack.
 */
#include "delivery/QuickAccessManager.h"

#include "app/Preferences.h"
#include "delivery/QuickAccessCard.h"
#include "delivery/QuickAccessCardWindow.h"
#include "delivery/QuickAccessStack.h"
#include "delivery/SharePicker.h"
#include "desktop/PointerScreen.h"
#include "platform/MainThread.h"

#include <QGuiApplication>
#include <QScreen>

namespace delivery {

QuickAccessManager::Services QuickAccessManager::Services::standard() {
    Services services;
    services.scheduler = &desktop::mainScheduler();
    services.screen = desktop::screenUnderPointerOrFirst;
    services.share = [](const QString& file, QWidget* anchor) { SharePicker::show(file, anchor); };
    services.surfaceKind = desktop::PanelSurface::kindNow;
    return services;
}

QuickAccessManager::QuickAccessManager(Services services) : services_(std::move(services)) {
    // The cards are override-redirect windows: no window manager brings them
    // back from a monitor that is unplugged or switched off.
    if (qGuiApp != nullptr) {
        // Without an application object there are no screen signals, and the manager works without
        // them.
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &QuickAccessManager::screenRemoved);
    }
}

QuickAccessManager::~QuickAccessManager() {
    // The queued move and drops capture this, so they are let go before the cards.
    pendingMove_.reset();
    pendingDrops_.clear();
    // The cards, dismissed ones still sliding out included, are children.
    cards_.clear();
}

QuickAccessManager& QuickAccessManager::shared() {
    // Kept until the program ends, past the application object's teardown.
    static auto* manager = new QuickAccessManager(Services::standard());
    return *manager;
}

app::Preferences& QuickAccessManager::preferences() const {
    return services_.preferences ? *services_.preferences : app::Preferences::shared();
}

void QuickAccessManager::show(const app::QuickAccessItem& item) {
    platform::assertMainThread();
    QScreen* screen = services_.screen ? services_.screen() : nullptr;
    if (screen == nullptr) {
        // Nowhere to put a card: a desktop without any screen shows none.
        return;
    }
    auto* card = new QuickAccessCard(item, this);
    // Index 0 is the newest card. layoutCards() pairs slots with cards by index.
    cards_.prepend(card);
    layoutCards(screen, card);
    card->scheduleAutoClose();
}

void QuickAccessManager::dismiss(QuickAccessCard* card, bool animated) {
    platform::assertMainThread();
    // A card that was already dismissed returns here. This covers a card dropped for overflow and
    // then closed by its own timer or button, so a second dismiss does nothing.
    if (card == nullptr || !cards_.contains(card)) {
        return;
    }
    cards_.removeOne(card);
    card->stopAutoClose();
    // Read from the card's window before it slides out. A window with no screen falls back to the
    // primary one, so the others still close up.
    QScreen* screen = card->window()->screen();
    card->slideOut(preferences().quickAccessCorner(), animated && services_.animate);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        layoutCards(screen, nullptr);
    }
}

void QuickAccessManager::screenRemoved(QScreen* screen) {
    // A screen that holds no stack going away leaves the cards where they are.
    if (screen != stackScreen_.data() || cards_.isEmpty()) {
        return;
    }
    // A zero delay puts the choice of screen after Qt has finished with the removal. A second
    // removal replaces the pending call.
    pendingMove_ = services_.scheduler->after(std::chrono::milliseconds(0), [this] {
        QScreen* to = services_.screen ? services_.screen() : nullptr;
        if (to != nullptr && !cards_.isEmpty()) {
            layoutCards(to, nullptr);
        }
        pendingMove_.reset();
    });
}

void QuickAccessManager::layoutCards(QScreen* screen, QuickAccessCard* appearing) {
    // Recorded so that screenRemoved() knows which screen the stack is on.
    stackScreen_ = screen;
    const app::ScreenCorner corner = preferences().quickAccessCorner();
    QList<QSize> sizes;
    sizes.reserve(cards_.size());
    for (const QuickAccessCard* card : std::as_const(cards_)) {
        sizes.append(card->window()->size());
    }
    const QList<QuickAccessStack::Slot> slots =
        QuickAccessStack::layout(screen->availableGeometry(), corner, sizes);

    QList<QPointer<QuickAccessCard>> dropped;
    for (qsizetype i = 0; i < cards_.size(); ++i) {
        QuickAccessCard* card = cards_[i];
        const QPoint to = slots[i].topLeft;
        if (card == appearing) {
            // A new card starts offstage beside its slot and comes in. Every other card slides
            // from where it stands.
            card->appear(QuickAccessStack::offstage(to, sizes[i].width(), corner), to,
                         services_.animate);
        } else {
            card->slideTo(to, services_.animate);
        }
        if (slots[i].dropped) {
            dropped.append(card);
        }
    }
    if (dropped.isEmpty()) {
        return;
    }
    // Taken away once this pass is over, each without sliding.
    const int key = nextDrop_++;
    pendingDrops_[key] =
        services_.scheduler->after(std::chrono::milliseconds(0), [this, key, dropped] {
            // A card deleted before this runs is skipped. dismiss() lays the stack out again,
            // which may queue further drops.
            for (const QPointer<QuickAccessCard>& card : dropped) {
                if (card) {
                    dismiss(card, false);
                }
            }
            pendingDrops_.erase(key);
        });
}

} // namespace delivery
