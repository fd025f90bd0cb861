// The Quick Access pane: the corner, closing by itself, and the seconds after
// which a thumbnail closes.
#include "settings/SettingsPanes.h"

#include "PaneBindings.h"

#include <QSpinBox>
#include <QTest>

#include <memory>
#include <string>

namespace {

using settingstest::WatchedStore;

class QuickAccessPaneTest : public ::testing::Test {
protected:
    QuickAccessPaneTest() : pane_(settings::makeQuickAccessPane(store_.preferences)) {}

    QSpinBox* stepper() const { return pane_->findChild<QSpinBox*>(QStringLiteral("closeAfter")); }
    // The text beside the stepper.
    std::string stepperText() const {
        for (const QLabel* label : stepper()->parentWidget()->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("After "))) {
                return label->text().toStdString();
            }
        }
        return {};
    }

    WatchedStore store_;
    std::unique_ptr<QWidget> pane_;
};

TEST_F(QuickAccessPaneTest, CornerAndClosingEditTheirOwnSettings) {
    // Both corners are bottom ones; there is no top position.
    settingstest::expectPickerBound(pane_.get(), store_, "Position on screen", "quickAccessCorner",
                                    {{"Left", "bottomLeft"}, {"Right", "bottomRight"}});
    settingstest::expectTogglesBound(pane_.get(), store_,
                                     {{"", "Close automatically", "quickAccessAutoClose"}});
}

TEST_F(QuickAccessPaneTest, TheStepperMovesOneSecondAtATimeBetweenThreeAndSixty) {
    struct Case {
        qint64 stored;
        Qt::Key key;
        int presses;
        qint64 after;
    };
    const Case cases[] = {
        {10, Qt::Key_Up, 1, 11}, {10, Qt::Key_Down, 1, 9},  {58, Qt::Key_Up, 4, 60},
        {60, Qt::Key_Up, 1, 60}, {5, Qt::Key_Down, 4, 3},   {3, Qt::Key_Down, 1, 3},
        {3, Qt::Key_Up, 1, 4},   {60, Qt::Key_Down, 1, 59},
    };
    store_.preferences.setQuickAccessAutoClose(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.stored << (c.key == Qt::Key_Up ? " up " : " down ") << c.presses);
        store_.preferences.setQuickAccessCloseAfter(c.stored);
        EXPECT_EQ(stepper()->value(), c.stored);
        for (int i = 0; i < c.presses; ++i) {
            QTest::keyClick(stepper(), c.key);
        }
        EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), c.after);
        EXPECT_EQ(stepper()->value(), c.after);
        EXPECT_EQ(stepperText(), "After " + std::to_string(c.after) + " seconds");
    }
    // Each press stores its whole number of seconds under the setting's key.
    store_.forget();
    QTest::keyClick(stepper(), Qt::Key_Up);
    EXPECT_EQ(store_.written(), "quickAccessCloseAfter=60");
}

TEST_F(QuickAccessPaneTest, ALongerStoredTimeIsShownAsStoredAndKeptByTheStepper) {
    // The store takes up to an hour (a file edited by hand, an earlier
    // version); the cards close after that time, so the stepper says it too.
    store_.preferences.setQuickAccessAutoClose(true);
    store_.preferences.setQuickAccessCloseAfter(120);
    EXPECT_EQ(stepper()->value(), 120);
    EXPECT_EQ(stepperText(), "After 120 seconds");
    QTest::keyClick(stepper(), Qt::Key_Up);
    EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), 120);
    QTest::keyClick(stepper(), Qt::Key_Down);
    EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), 119);
    EXPECT_EQ(stepper()->value(), 119);
    EXPECT_EQ(stepperText(), "After 119 seconds");
    QTest::keyClick(stepper(), Qt::Key_Up);
    EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), 120);

    // A pane opened on the stored time shows it from the start.
    const std::unique_ptr<QWidget> reopened(settings::makeQuickAccessPane(store_.preferences));
    const auto* shown = reopened->findChild<QSpinBox*>(QStringLiteral("closeAfter"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->value(), 120);
    EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), 120);
}

TEST_F(QuickAccessPaneTest, TheStepperWorksOnlyWhileClosingAutomaticallyAndKeepsItsNumber) {
    QCheckBox* autoClose =
        settingstest::toggleNamed(pane_.get(), QStringLiteral("Close automatically"));
    ASSERT_NE(autoClose, nullptr);
    EXPECT_FALSE(stepper()->isEnabled());
    EXPECT_EQ(stepper()->value(), 10);
    EXPECT_EQ(stepperText(), "After 10 seconds");
    QTest::keyClick(stepper(), Qt::Key_Up);
    EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), 10);

    autoClose->click();
    EXPECT_TRUE(stepper()->isEnabled());
    QTest::keyClick(stepper(), Qt::Key_Up);
    autoClose->click();
    EXPECT_FALSE(stepper()->isEnabled());
    EXPECT_EQ(stepper()->value(), 11);
    EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), 11);

    // Switched elsewhere, the stepper follows too.
    store_.change(QStringLiteral("quickAccessAutoClose"), QStringLiteral("true"));
    EXPECT_TRUE(stepper()->isEnabled());
}

} // namespace
