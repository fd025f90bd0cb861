#include "settings/AboutWindowController.h"

#include "settings/AboutView.h"

#include "app/AppPresence.h"
#include "app/MainMenu.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QVBoxLayout>

namespace settings {

namespace {

class AboutWindow : public QWidget {
public:
    AboutWindow() : QWidget(nullptr, Qt::Window) {
        setObjectName(QStringLiteral("aboutWindow"));
        //: Title of the About window
        setWindowTitle(
            QCoreApplication::translate("AboutWindowController", "About Vexlin Capture"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AboutView(false, this));
        layout->setSizeConstraint(QLayout::SetFixedSize);
        app::MainMenu::installKeysIn(this);
    }

    void present() {
        if (!counted_) {
            counted_ = true;
            app::appWindowDidOpen();
        }
        // Centred when first shown, not where the window manager finds room
        // beside other windows; later it opens where the user left it.
        if (!placed_) {
            placed_ = true;
            // The layout fixes the window's size: settled now, it is the size
            // that is centred.
            layout()->activate();
            app::centreOnScreen(this);
        }
        if (isMinimized()) {
            showNormal();
        } else {
            show();
        }
        app::bringWindowToFront(this);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && counted_) {
            counted_ = false;
            app::appWindowDidClose();
        }
    }

private:
    bool counted_ = false;
    bool placed_ = false;
};

AboutWindow* sharedAboutWindow = nullptr;

} // namespace

void AboutWindowController::show() {
    if (sharedAboutWindow == nullptr) {
        sharedAboutWindow = new AboutWindow;
    }
    sharedAboutWindow->present();
}

bool AboutWindowController::isVisible() {
    return sharedAboutWindow != nullptr && sharedAboutWindow->isVisible();
}

QWidget* AboutWindowController::window() {
    return sharedAboutWindow;
}

} // namespace settings
