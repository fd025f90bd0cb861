/*
 * Builds three sections of the General settings pane (updates, installation counting with the
 * installation number, and the review), each bound to a shared service object held in the models
 * struct. sharedServiceSectionModels fills that struct from the app's shared services.
 * addServiceSections adds the sections in a fixed order. Each section first reads its model to
 * show the present state, then listens to the model's change signals so that the widgets follow
 * changes made elsewhere. Checkbox toggles go back to the model only when they differ from it, and
 * callbacks in the models may be empty, so each is checked before it is called.
 */
#include "settings/ServiceSections.h"

#include "app/Bundle.h"
#include "app/Workspace.h"
#include "service/InstallCount.h"
#include "service/ReviewWindow.h"
#include "service/Reviews.h"
#include "service/SelfUpdate.h"
#include "service/ServiceAddress.h"
#include "service/Updates.h"
#include "settings/AboutView.h"
#include "settings/FormKit.h"
#include "settings/GeneralPaneText.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace settings {

namespace {

// The copy button reads "Copied" this long after a click.
constexpr int copiedMs = 1500;

// Makes a bare row with no margins. The layout comes back through the reference so the caller can
// fill it, while the returned widget is what gets added to the section.
QWidget* row(QHBoxLayout*& layout, int spacing) {
    auto* widget = new QWidget;
    layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

// A button as wide as the widest of its texts, so that a changing title does
// not move what stands beside it.
void fitWidest(QPushButton* button, const QStringList& texts) {
    // Sets each text in turn to read the button's hint for it, then puts the shown text back. For
    // example, hints of 64 for "Copy" and 72 for "Copied" give a minimum width of 72.
    const QString shown = button->text();
    int widest = 0;
    for (const QString& text : texts) {
        button->setText(text);
        widest = std::max(widest, button->sizeHint().width());
    }
    button->setText(shown);
    button->setMinimumWidth(widest);
}

// The row shows one of two states. With a version available, it shows that version and Update Now.
// Otherwise it shows the status with Check Now and, while a check runs, a busy bar. One refresh
// lambda picks between the two from the model.
void addUpdates(FormPane& pane, const ServiceSectionModels& models) {
    service::Updates* updates = models.updates;
    //: Settings › General: section header
    FormSection* section = pane.section(GeneralPaneText::tr("Updates"));

    auto* automatic = new QCheckBox(GeneralPaneText::tr("Check for updates automatically"));
    automatic->setObjectName(QStringLiteral("checkForUpdates"));
    automatic->setChecked(updates->automaticChecks());
    section->addWidget(automatic);
    // The blocker stops the model's own change from firing toggled and being written straight
    // back.
    QObject::connect(updates, &service::Updates::automaticChecksChanged, automatic,
                     [automatic, updates] {
                         const QSignalBlocker blocker(automatic);
                         automatic->setChecked(updates->automaticChecks());
                     });
    // Writes only a real change, so a box that already matches the model does not set it again.
    QObject::connect(automatic, &QCheckBox::toggled, updates, [updates](bool on) {
        if (on != updates->automaticChecks()) {
            updates->setAutomaticChecks(on);
        }
    });

    QHBoxLayout* layout = nullptr;
    QWidget* line = row(layout, 10);
    auto* available = new QLabel;
    available->setObjectName(QStringLiteral("updateAvailable"));
    available->setWordWrap(true);
    auto* status = new QLabel;
    status->setObjectName(QStringLiteral("updateStatus"));
    status->setWordWrap(true);
    styleAsSecondary(status, false);
    auto* busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("checking"));
    // A range of 0 to 0 makes the bar run without an end, as a sign that a check is under way.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(48);
    busy->setMaximumHeight(12);
    auto* checkNow = new QPushButton(GeneralPaneText::tr("Check Now"));
    checkNow->setObjectName(QStringLiteral("checkNow"));
    //: Settings › General › Updates: installs the new version
    auto* updateNow = new QPushButton(GeneralPaneText::tr("Update Now"));
    updateNow->setObjectName(QStringLiteral("updateNow"));
    layout->addWidget(available, 1);
    layout->addWidget(status, 1);
    layout->addWidget(busy, 0, Qt::AlignVCenter);
    layout->addWidget(checkNow, 0, Qt::AlignVCenter);
    layout->addWidget(updateNow, 0, Qt::AlignVCenter);
    section->addWidget(line);

    const QString version = models.runningVersion;
    // Copies the pointers and the version by value, so the lambda stays usable after this function
    // returns, for as long as the connections that hold it.
    const auto refresh = [=] {
        const std::optional<service::UpdateManifest>& found = updates->available();
        available->setVisible(found.has_value());
        updateNow->setVisible(found.has_value());
        status->setVisible(!found);
        checkNow->setVisible(!found);
        // The busy bar only shows beside Check Now. Check Now is disabled while a check runs, so a
        // second click cannot start another.
        busy->setVisible(!found && updates->isChecking());
        checkNow->setEnabled(!updates->isChecking());
        if (found) {
            available->setText(
                //: Settings › General › Updates
                GeneralPaneText::tr("Vexlin Capture %1 is available").arg(found->version));
        }
        // The check time is turned into local time and shown in the user's short format. Before
        // any check, only the running version shows.
        if (const std::optional<QDateTime>& checked = updates->lastChecked()) {
            const QString time =
                QLocale().toString(checked->toLocalTime().time(), QLocale::ShortFormat);
            status->setText(GeneralPaneText::tr("Vexlin Capture %1 is up to date. Checked %2.")
                                .arg(version, time));
        } else {
            status->setText(
                //: Settings › General › Updates: the running version, before any check
                GeneralPaneText::tr("Vexlin Capture %1").arg(version));
        }
    };
    // Run once now so the row is right before any signal arrives.
    refresh();
    for (const auto signal :
         {&service::Updates::availableChanged, &service::Updates::checkingChanged,
          &service::Updates::lastCheckedChanged}) {
        // The row is the context, so these connections end when the row is destroyed.
        QObject::connect(updates, signal, line, refresh);
    }
    // The check is queued to run after the click's handling has returned, not inside the button's
    // signal.
    QObject::connect(checkNow, &QPushButton::clicked, updates, [updates] {
        // After the click has ended, as the menu's check does.
        QMetaObject::invokeMethod(
            updates, [updates] { updates->check(true); }, Qt::QueuedConnection);
    });
    // install is copied into the lambda. An empty one, or no update found at the time of the
    // click, makes the click do nothing.
    QObject::connect(updateNow, &QPushButton::clicked, updates,
                     [updates, install = models.install] {
                         if (updates->available() && install) {
                             install(*updates->available());
                         }
                     });

    section->setFooter(
        GeneralPaneText::tr("Vexlin Capture asks %1 once a day whether there is a new "
                            "version. The request contains nothing about you or this "
                            "computer.")
            .arg(models.host));
}

void addInstallCount(FormPane& pane, const ServiceSectionModels& models) {
    service::InstallCount* count = models.count;
    FormSection* counting = pane.section();
    auto* enabled = new QCheckBox(GeneralPaneText::tr("Count this installation"));
    enabled->setObjectName(QStringLiteral("countInstallation"));
    enabled->setChecked(count->isEnabled());
    counting->addWidget(enabled);
    // Same two-way binding as the updates box: blocked on the way in, written only on a real
    // change on the way out.
    QObject::connect(count, &service::InstallCount::enabledChanged, enabled, [enabled](bool on) {
        const QSignalBlocker blocker(enabled);
        enabled->setChecked(on);
    });
    QObject::connect(enabled, &QCheckBox::toggled, count, [count](bool on) {
        if (on != count->isEnabled()) {
            count->setEnabled(on);
        }
    });
    counting->setFooter(
        GeneralPaneText::tr(
            "Once a day, Vexlin Capture tells %1 that this installation is in use: a "
            "number made from this computer with a one-way code (it says nothing about "
            "the computer), the app version and the Linux version. Nothing about you or "
            "your files.")
            .arg(models.host));

    FormSection* identity = pane.section();
    // Read once. The label and the copy handler keep this value and do not follow any later change
    // to the number.
    const QString number = count->installationNumber();
    QHBoxLayout* layout = nullptr;
    QWidget* line = row(layout, 8);
    auto* shown = new QLabel(number);
    shown->setObjectName(QStringLiteral("installationNumber"));
    // The fixed-width system font, set to the label's own point size, so the number reads evenly
    // without looking larger or smaller than the text around it.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(shown->font().pointSizeF());
    shown->setFont(mono);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* copy = new QPushButton(GeneralPaneText::tr("Copy"));
    copy->setObjectName(QStringLiteral("copyInstallationNumber"));
    // Sized for both texts before it goes into the row, so switching to "Copied" does not shift
    // anything beside it.
    fitWidest(copy, {GeneralPaneText::tr("Copy"), GeneralPaneText::tr("Copied")});
    layout->addWidget(shown, 0, Qt::AlignVCenter);
    layout->addWidget(copy, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    identity->addRow(GeneralPaneText::tr("Installation ID"), line);
    // The button is the context for the click and for its timers, so pending timers are dropped if
    // the button goes away.
    QObject::connect(copy, &QPushButton::clicked, copy, [copy, number] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(number);
        copy->setText(GeneralPaneText::tr("Copied"));
        // Each click has its own timer; the first to end brings "Copy" back.
        QTimer::singleShot(copiedMs, copy, [copy] { copy->setText(GeneralPaneText::tr("Copy")); });
    });

    auto* onSite = new QPushButton(GeneralPaneText::tr("Write a Review on %1").arg(models.host));
    onSite->setObjectName(QStringLiteral("reviewOnSite"));
    // Disabled when no site root could be made. The click handler checks the root as well, so a
    // missing one does nothing either way.
    onSite->setEnabled(models.siteRoot.has_value());
    identity->addWidget(hbox({onSite}));
    QObject::connect(
        onSite, &QPushButton::clicked, onSite,
        [root = models.siteRoot, number, language = models.language, open = models.openUrl] {
            // Without a language callback, the address is built with an empty language.
            if (root && open) {
                open(service::InstallCount::reviewURL(*root, number,
                                                      language ? language() : QString()));
            }
        });

    const QString use = GeneralPaneText::tr("Use it to write a review on %1. It stands for this "
                                            "installation only and says nothing about you or your "
                                            "computer.")
                            .arg(models.host);
    // When counting is off, the note that website reviews need it is added on a new line under the
    // usage text.
    const auto showFooter = [identity, use](bool on) {
        identity->setFooter(
            on ? use
               : use + QLatin1Char('\n') +
                     GeneralPaneText::tr(
                         "Reviews on the website need Count this installation turned on."));
    };
    showFooter(count->isEnabled());
    // Connected after the first showFooter call has set the footer, with the footer as the
    // context, so the note follows each later change of counting.
    QObject::connect(count, &service::InstallCount::enabledChanged, identity->footer(), showFooter);
}

// Once a review is sent, a seal and a thank-you line appear, and the button takes its sent title
// and is disabled. Before that, both are hidden and the button opens the review window.
void addReview(FormPane& pane, const ServiceSectionModels& models) {
    service::Reviews* reviews = models.reviews;
    //: Settings › General: section header
    FormSection* section = pane.section(GeneralPaneText::tr("Review"));
    QHBoxLayout* layout = nullptr;
    QWidget* line = row(layout, 6);
    //: Settings › General › Review, after sending
    auto* thanks = new QLabel(GeneralPaneText::tr("Thank you for your review."));
    thanks->setObjectName(QStringLiteral("reviewThanks"));
    // The seal is as tall as a line of the thanks label's font, so it sits level with the text.
    QWidget* seal = service::makeSeal(thanks->fontMetrics().height(), line);
    auto* write = new QPushButton;
    write->setObjectName(QStringLiteral("writeReview"));
    // Fitted to both titles the button can take, so its width does not change when the review is
    // sent.
    fitWidest(write,
              {service::Reviews::menuItemTitle(false), service::Reviews::menuItemTitle(true)});
    layout->addWidget(seal, 0, Qt::AlignVCenter);
    layout->addWidget(thanks, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(write, 0, Qt::AlignVCenter);
    section->addWidget(line);
    const auto refresh = [reviews, seal, thanks, write] {
        const bool sent = reviews->reviewSent();
        seal->setVisible(sent);
        thanks->setVisible(sent);
        write->setText(service::Reviews::menuItemTitle(sent));
        write->setEnabled(!sent);
    };
    refresh();
    QObject::connect(reviews, &service::Reviews::reviewSentChanged, line, refresh);
    // An empty openReviewWindow callback makes the click do nothing.
    QObject::connect(write, &QPushButton::clicked, write, [open = models.openReviewWindow] {
        if (open) {
            open();
        }
    });
    section->setFooter(
        //: Settings › General › Review: footer
        GeneralPaneText::tr(
            "Tell others what you think of Vexlin Capture. Your review appears on %1 "
            "after it has been checked. Each installation can send one review.")
            .arg(models.host));
}

} // namespace

// The callbacks call the shared services when they run, not while the models are filled.
ServiceSectionModels sharedServiceSectionModels() {
    ServiceSectionModels models;
    models.updates = &service::Updates::shared();
    models.count = &service::InstallCount::shared();
    models.reviews = &service::Reviews::shared();
    models.runningVersion = app::Bundle::main().shortVersionString();
    models.host = service::configuredServiceBase().host();
    // May hold no value, in which case the review-on-site button is disabled.
    models.siteRoot = service::serviceEndpoint(QStringLiteral("/"));
    // The language is read on each click, so a later change of localization is picked up.
    models.language = [] { return preferredLocalization(); };
    models.install = [](const service::UpdateManifest& manifest) {
        service::SelfUpdate::shared().install(manifest);
    };
    models.openReviewWindow = [] { service::ReviewWindowController::show(); };
    models.openUrl = [](const QUrl& url) { app::Workspace::openWebPage(url); };
    return models;
}

// The order of these calls is the order of the sections on the pane.
void addServiceSections(FormPane& pane, const ServiceSectionModels& models) {
    addUpdates(pane, models);
    addInstallCount(pane, models);
    addReview(pane, models);
}

} // namespace settings
