// The General pane's check boxes over the store: each shows, writes and
// follows its own setting.
#include "settings/SettingsPanes.h"

#include "PaneBindings.h"
#include "SettingsFixture.h"
#include "app/SaveLocation.h"
#include "support/TempDir.h"

#include <memory>

namespace {

using settingstest::WatchedStore;

TEST(GeneralPaneToggles, EachWritesItsOwnSettingOnlyAndFollowsAChangeMadeElsewhere) {
    WatchedStore store;
    settingstest::CountingPanels panels;
    const app::ScopedFilePanels scopedPanels(panels);
    const app::SaveLocation::ScopedServices services(
        app::SaveLocation::Services{&store.preferences, [](const QString&) { return true; }});
    // A save folder is known, so that switching saving on asks for none.
    const testsupport::TempDir folder;
    app::SaveLocation::remember(folder.path());
    const std::unique_ptr<QWidget> pane(settings::makeGeneralPane(store.preferences));

    settingstest::expectTogglesBound(
        pane.get(), store,
        {
            {"", "Play sounds", "playSounds"},
            {"After capture", "Show Quick Access Overlay", "showQuickAccess"},
            {"After capture", "Copy to clipboard", "copyToClipboard"},
            {"After capture", "Save to the screenshots folder", "saveToDisk"},
            {"After capture", "Open in the editor", "openEditor"},
            {"Editor", "Close the editor after Copy or Save", "closeEditorAfterExport"},
        });
    EXPECT_EQ(panels.chooserShown, 0);
}

} // namespace
