/*
 * Runs the update check for the whole program: it schedules wake-ups on an UpdateClock, fetches
 * the release manifest from the configured service, and decides whether to show an alert. start
 * arms the first wake; each wake runs tick and then arms the next wake only once tick is done.
 * tick starts check when a day has passed since the last success, and otherwise repeats a pending
 * critical alert. check fetches the primary endpoint and then the fallback, through
 * exchangeWithService and decodeManifest, and hands the result to finishCheck. finishCheck updates
 * available_ and lastChecked_, consults the announcement record in the settings file and may
 * announce. Callbacks hold a QPointer, so work that finishes after the checker is gone does
 * nothing.
 */
#include "service/Updates.h"

#include "app/AlertPresenter.h"
#include "app/Bundle.h"
#include "app/Preferences.h"
#include "app/SettingsFile.h"
#include "app/Workspace.h"
#include "service/SelfUpdate.h"
#include "service/ServiceExchange.h"
#include "service/StoredValue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace service {

namespace {

const QString automaticKey = QStringLiteral("checkForUpdates");

QString runningVersion() {
    return app::Bundle::main().shortVersionString();
}

} // namespace

const QByteArray Updates::primaryPath = "/api/v1/updates/linux";
const QByteArray Updates::fallbackPath = "/updates/linux.json";

Updates::Updates(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {}

Updates::~Updates() {
    if (env_.clock) {
        env_.clock->cancelWake();
    }
}

Updates& Updates::shared() {
    // Built once, on the first call, from the real clock, build, system version, command line,
    // installer and browser; tests construct Updates with their own Environment instead.
    static std::unique_ptr<UpdateClock> clock = makeBootClock();
    static Updates* instance = new Updates(Environment{
        .settingsPath = app::Preferences::shared().filePath(),
        .clock = clock.get(),
        .currentBuild = currentBuild(),
        .os = currentOsVersion(),
        .arguments = QCoreApplication::arguments(),
        .install = [](const UpdateManifest& manifest) { SelfUpdate::shared().install(manifest); },
        .openUrl = [](const QUrl& url) { app::Workspace::openWebPage(url); },
    });
    return *instance;
}

bool Updates::automaticChecks() const {
    // Only a stored false turns the checks off; anything else leaves them on.
    const std::optional<QString> stored = storedText(env_.settingsPath, automaticKey);
    // The comparison ignores case, so "FALSE" turns checks off, while "0" or "no" leave them on.
    return !stored || stored->toLower() != QLatin1String("false");
}

void Updates::setAutomaticChecks(bool on) {
    // In place, as every part of the program changes its keys in the shared
    // file.
    app::settingsFile::writeValue(env_.settingsPath, automaticKey, on);
    Q_EMIT automaticChecksChanged();
}

bool Updates::installNowRequested(const QStringList& arguments) {
    // As an argument-domain setting it may carry a value; the bare flag
    // (the last argument, or one followed by another option) counts on its
    // own, and a value counts only when it says yes.
    const qsizetype at = arguments.indexOf(QStringLiteral("-VexlinInstallUpdateNow"));
    if (at < 0) {
        return false;
    }
    // Traces: the flag alone, or followed by "-other", gives true; followed by "YES", "true" or
    // "1" it gives true; followed by "no" or "later" it gives false.
    if (at + 1 >= arguments.size() || arguments[at + 1].startsWith(u'-')) {
        return true;
    }
    const QString value = arguments[at + 1].toLower();
    return value == QLatin1String("yes") || value == QLatin1String("true") ||
           value == QLatin1String("1");
}

void Updates::start() {
    // Any earlier wake is cancelled first, so calling start again replaces the schedule instead of
    // adding a second chain.
    env_.clock->cancelWake();
    scheduled_ = true;
    const qint64 delay = installNowRequested() ? installNowDelayMs : firstDelayMs;
    QPointer<Updates> self(this);
    env_.clock->wakeAt(env_.clock->elapsedMs() + delay, [self] {
        if (self) {
            self->wake();
        }
    });
}

void Updates::wake() {
    QPointer<Updates> self(this);
    // The next wake is set from the clock's time when tick finishes, so a slow check never
    // overlaps the next wake and the period counts from the end of each tick.
    tick([self] {
        if (!self) {
            return;
        }
        UpdateClock* clock = self->env_.clock;
        clock->wakeAt(clock->elapsedMs() + wakePeriodMs, [self] {
            if (self) {
                self->wake();
            }
        });
    });
}

void Updates::tick(std::function<void()> done) {
    if (!automaticChecks()) {
        done();
        return;
    }
    const QDateTime now = env_.clock->now();
    // lastChecked_ lives only in memory, so the first tick after launch always checks; a failed
    // check leaves it unchanged, so the next hourly wake tries again.
    if (!lastChecked_ || lastChecked_->secsTo(now) >= dueAfterSeconds) {
        check(false, std::move(done));
        return;
    }
    // Between daily checks, a critical release is shown again if the record names another build,
    // or if its alert date is at least criticalRepeatSeconds old.
    if (available_ && available_->critical) {
        const UpdateAnnouncement record = UpdateAnnouncement::load(env_.settingsPath);
        if (!record.criticalAlert || record.criticalAlert->build != available_->build ||
            record.criticalAlert->date.secsTo(now) >= criticalRepeatSeconds) {
            announce(*available_);
        }
    }
    done();
}

void Updates::check(bool userInitiated, std::function<void()> done) {
    if (checking_) {
        // Even a refused check calls done, so the wake chain that waits on it keeps going.
        if (done) {
            done();
        }
        return;
    }
    setChecking(true);
    QPointer<Updates> self(this);
    fetchManifest([self, userInitiated, done](std::optional<UpdateManifest> found) {
        if (!self) {
            return;
        }
        // Read before finishCheck sets checkedSinceLaunch_, so it tells whether an earlier check
        // in this run had succeeded.
        const bool hadSucceeded = self->checkedSinceLaunch_;
        self->finishCheck(userInitiated, hadSucceeded, std::move(found), done);
    });
}

void Updates::finishCheck(bool userInitiated, bool hadSucceeded,
                          std::optional<UpdateManifest> found, std::function<void()> done) {
    const auto finish = [this, &done] {
        setChecking(false);
        if (done) {
            done();
        }
    };
    // A failed fetch leaves available_ and lastChecked_ as they were; only a check the user asked
    // for reports the failure.
    if (!found) {
        if (userInitiated) {
            showCheckFailedAlert();
        }
        finish();
        return;
    }
    const QDateTime now = env_.clock->now();
    // Compared first so that the signal is sent only when the time actually changes.
    if (lastChecked_ != now) {
        lastChecked_ = now;
        Q_EMIT lastCheckedChanged();
    }
    checkedSinceLaunch_ = true;
    // A manifest that no longer applies clears any release held before, so an available update can
    // be withdrawn.
    if (!found->isApplicable(env_.currentBuild, env_.os)) {
        setAvailable(std::nullopt);
        if (userInitiated) {
            showUpToDateAlert();
        }
        finish();
        return;
    }
    setAvailable(*found);
    // With the install-now flag the release goes straight to the installer: no alert is shown and
    // no announcement is recorded.
    if (installNowRequested()) {
        if (env_.install) {
            env_.install(*found);
        }
        finish();
        return;
    }
    const UpdateAnnouncement record = UpdateAnnouncement::load(env_.settingsPath);
    bool announces = false;
    if (userInitiated) {
        announces = true;
    } else if (found->critical) {
        const bool recent = record.criticalAlert && record.criticalAlert->build == found->build &&
                            record.criticalAlert->date.secsTo(now) < criticalRepeatSeconds;
        // The first successful check after launch always shows a critical release again; later
        // checks show it only once the repeat interval has passed or the build differs. A normal
        // release is shown once per build, whatever the user chose.
        announces = !(hadSucceeded && recent);
    } else {
        announces = record.announcedBuild != found->build;
    }
    if (announces) {
        announce(*found);
    }
    finish();
}

void Updates::announce(const UpdateManifest& manifest) {
    // The stored record is loaded first so that its other fields survive. For a release that is
    // not critical, the earlier critical alert is kept as it was.
    UpdateAnnouncement record = UpdateAnnouncement::load(env_.settingsPath);
    record.announcedBuild = manifest.build;
    if (manifest.critical) {
        record.criticalAlert = UpdateAnnouncement::CriticalAlert{manifest.build, env_.clock->now()};
    }
    // The record is saved before the alert runs, so it already counts when the alert is shown,
    // even before the user answers.
    record.save(env_.settingsPath);
    showUpdateAlert(manifest);
}

void Updates::fetchManifest(std::function<void(std::optional<UpdateManifest>)> done) {
    QPointer<Updates> self(this);
    fetchFrom(primaryPath, [self, done](std::optional<UpdateManifest> primary) {
        // The fallback is tried only while the checker still exists; if it is gone, done still
        // receives the empty primary result.
        if (primary || !self) {
            done(std::move(primary));
            return;
        }
        self->fetchFrom(fallbackPath, done);
    });
}

void Updates::fetchFrom(const QByteArray& path,
                        std::function<void(std::optional<UpdateManifest>)> done) {
    const QUrl base = configuredServiceBase(env_.settingsPath);
    const auto url = serviceEndpoint(base, QString::fromLatin1(path));
    if (!url) {
        // The failure is delivered through the event loop, so done never runs inside the caller's
        // own call. With this as context, nothing is delivered once the checker is destroyed.
        QTimer::singleShot(0, this, [done] { done(std::nullopt); });
        return;
    }
    // The same rule limits where the request and its redirects may go and which URLs the manifest
    // may carry.
    const ServiceAddressRule rule(base);
    ServiceCall call;
    call.url = *url;
    call.addresses = rule;
    // Nothing cached on the way either.
    call.headers = {{"User-Agent", "Vexlin"}, {"Cache-Control", "no-cache"}};
    // An answer larger than the manifest limit comes back incomplete and is rejected below, just
    // like an undecodable one.
    call.answerCap = maximumManifestSize;
    call.deadline = env_.requestTimeout;
    QPointer<Updates> self(this);
    exchangeWithService(std::move(call), [self, done, rule](std::optional<ServiceAnswer> answer) {
        if (!self) {
            return;
        }
        // Anything but a whole 200 answer counts as no manifest, so fetchManifest then moves on to
        // the fallback path.
        if (!answer || answer->status != 200 || !answer->complete) {
            done(std::nullopt);
            return;
        }
        done(decodeManifest(answer->body, rule));
    });
}

void Updates::setAvailable(std::optional<UpdateManifest> manifest) {
    // The defaulted == of UpdateManifest is used, so an identical result from a repeated check
    // sends no signal.
    if (available_ == manifest) {
        return;
    }
    available_ = std::move(manifest);
    Q_EMIT availableChanged();
}

void Updates::setChecking(bool checking) {
    if (checking_ == checking) {
        return;
    }
    checking_ = checking;
    Q_EMIT checkingChanged();
}

// Read from the settings each time, so the failure alert names the base currently configured.
QString Updates::hostName() const {
    return configuredServiceBase(env_.settingsPath).host();
}

void Updates::showUpdateAlert(UpdateManifest manifest) {
    app::Alert alert;
    if (manifest.critical) {
        alert.critical = true;
        //: Update alert for a release that fixes a critical problem
        alert.message = tr("Vexlin Capture %1 fixes an important problem").arg(manifest.version);
        //: Update alert for a release that fixes a critical problem
        alert.informativeText = tr("Please update now. You have Vexlin Capture %1. Vexlin Capture "
                                   "installs the update and opens again in a moment. Your "
                                   "settings stay.")
                                    .arg(runningVersion());
    } else {
        alert.message = tr("Vexlin Capture %1 is available").arg(manifest.version);
        //: Update alert
        alert.informativeText = tr("You have Vexlin Capture %1. The update is free: Vexlin "
                                   "Capture installs it and opens again in a moment. Your "
                                   "settings stay.")
                                    .arg(runningVersion());
    }
    //: Update alert: installs the new version
    alert.buttons.append(tr("Update"));
    if (manifest.notes) {
        //: Update alert: opens the release notes
        alert.buttons.append(tr("What’s New"));
    }
    //: Update alert: closes it
    alert.buttons.append(tr("Later"));
    // Escape picks the last button, always "Later". Button indexes are 0 for Update, 1 for What's
    // New when the release has notes, and otherwise 1 for Later.
    alert.escapeButton = int(alert.buttons.size()) - 1;
    const int chosen = app::AlertPresenter::current().run(alert);
    if (chosen == 0) {
        if (env_.install) {
            env_.install(manifest);
        }
    } else if (chosen == 1 && manifest.notes && env_.openUrl) {
        env_.openUrl(*manifest.notes);
    }
}

void Updates::showUpToDateAlert() {
    app::Alert alert;
    alert.message = tr("Vexlin Capture is up to date");
    alert.informativeText =
        tr("You have the newest version, Vexlin Capture %1.").arg(runningVersion());
    alert.buttons = {tr("OK")};
    app::AlertPresenter::current().run(alert);
}

void Updates::showCheckFailedAlert() {
    app::Alert alert;
    alert.warning = true;
    alert.message = tr("Vexlin Capture could not check for updates");
    alert.informativeText =
        tr("%1 could not be reached. Check the internet connection and try again.").arg(hostName());
    alert.buttons = {tr("OK")};
    app::AlertPresenter::current().run(alert);
}

} // namespace service
