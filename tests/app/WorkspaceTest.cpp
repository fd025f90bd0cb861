// Opening and revealing with the desktop's programs, with the programs
// replaced: every failure ends in an alert that names the folder, file or
// web page.
#include "app/Workspace.h"
#include "app/FilePanels.h"

#include <QCoreApplication>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace app;

namespace {

// Every dialog answers at once as if dismissed, and showError only records the error's
// description, so tests can read each alert's text.
class AlertPanels : public FilePanels {
public:
    std::vector<QString> alerts;
    void runSavePanel(const SaveRequest&, QWidget*, SaveDone done) override { done(std::nullopt); }
    std::optional<QString> chooseFolder(const std::optional<QString>&) override {
        return std::nullopt;
    }
    std::optional<QString> chooseImageToAnnotate() override { return std::nullopt; }
    void showError(QWidget*, const FileError& error) override {
        alerts.push_back(error.description());
    }
};

// A desktop whose file manager and launcher answer as the test says.
class WorkspaceTest : public testing::Test {
protected:
    // The launcher callable records a local file as its path and anything else as its full URL,
    // and returns launcherWorks. The reveal callable records the file and reports fileManagerWorks
    // through done synchronously. Both read the flags at call time, so a test may change them
    // between calls.
    WorkspaceTest()
        : services_({[this](const QUrl& url) {
                         opened.push_back(url.isLocalFile() ? url.toLocalFile() : url.toString());
                         return launcherWorks;
                     },
                     [this](const QString& file, std::function<void(bool)> done) {
                         revealed.push_back(file);
                         done(fileManagerWorks);
                     }})
        , usePanels_(panels) {}

    bool launcherWorks = true;
    bool fileManagerWorks = true;
    std::vector<QString> opened;
    std::vector<QString> revealed;
    AlertPanels panels;

private:
    // Declared after the flags and vectors its callables use, so those exist before it and outlive
    // it.
    Workspace::ScopedServices services_;
    ScopedFilePanels usePanels_;
};

TEST_F(WorkspaceTest, RevealFallsBackToTheFolderAndAlertsWhenThatFailsToo) {
    struct Case {
        bool fileManager;
        bool launcher;
        std::vector<QString> opened;
        bool shown;
        bool alert;
    };
    // When the file manager works the launcher is never asked, even if it is broken. When the file
    // manager fails, the containing folder is opened instead, and only if that fails too is the
    // result false with one alert naming the folder.
    const Case cases[] = {
        {true, true, {}, true, false},
        {true, false, {}, true, false},
        {false, true, {"/home/ann/Shots"}, true, false},
        {false, false, {"/home/ann/Shots"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "file manager " << c.fileManager << ", launcher " << c.launcher);
        fileManagerWorks = c.fileManager;
        launcherWorks = c.launcher;
        // The fixture is shared across the loop, so each case starts from empty records.
        opened.clear();
        revealed.clear();
        panels.alerts.clear();
        // Left empty until the callback runs, so a callback that is never called fails the
        // comparison.
        std::optional<bool> shown;
        Workspace::reveal("/home/ann/Shots/Vexlin Capture 1.png", nullptr,
                          [&](bool result) { shown = result; });
        EXPECT_EQ(revealed, std::vector<QString>{"/home/ann/Shots/Vexlin Capture 1.png"});
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(shown, c.shown);
        ASSERT_EQ(panels.alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_TRUE(panels.alerts[0].contains("/home/ann/Shots"))
                << panels.alerts[0].toStdString();
            EXPECT_TRUE(panels.alerts[0].contains("folder")) << panels.alerts[0].toStdString();
        }
    }
}

TEST_F(WorkspaceTest, OpeningAFolderOrFileWithoutAProgramAlertsWithItsPath) {
    // The space makes the alert's expected form differ: it holds the percent-encoded address.
    const QUrl page("https://vexlin.app/support?q=a b");
    EXPECT_TRUE(Workspace::openFolder("/home/ann/Shots"));
    EXPECT_TRUE(Workspace::openFile("/home/ann/Shots/a.png"));
    EXPECT_TRUE(Workspace::openWebPage(page));
    EXPECT_TRUE(panels.alerts.empty());

    // With the launcher failing, each open returns false and adds exactly one alert, in call
    // order.
    launcherWorks = false;
    EXPECT_FALSE(Workspace::openFolder("/home/ann/Shots"));
    EXPECT_FALSE(Workspace::openFile("/home/ann/Shots/a b.png"));
    EXPECT_FALSE(Workspace::openWebPage(page));
    ASSERT_EQ(panels.alerts.size(), 3u);
    EXPECT_EQ(panels.alerts[0],
              "The folder “/home/ann/Shots” couldn’t be opened because no file manager is set up.");
    EXPECT_EQ(panels.alerts[1],
              "“/home/ann/Shots/a b.png” couldn’t be opened because no program is set up to open "
              "it.");
    // The address as a browser takes it, to be copied into one.
    EXPECT_EQ(panels.alerts[2], "“https://vexlin.app/support?q=a%20b” couldn’t be opened because "
                                "no web browser is set up.");
    // All six attempts are recorded, failed ones included, so the launcher was still asked each
    // time.
    EXPECT_EQ(opened, (std::vector<QString>{"/home/ann/Shots", "/home/ann/Shots/a.png",
                                            page.toString(), "/home/ann/Shots",
                                            "/home/ann/Shots/a b.png", page.toString()}));
}

} // namespace
