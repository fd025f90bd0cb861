// The Quick Access pane: the corner, closing by itself, and the seconds after
// which a thumbnail closes.
#include "settings/SettingsPanes.h"

#include "PaneBindings.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using settingstest::WatchedStore;

class QuickAccessPaneTest : public ::testing::Test {
protected:
    QuickAccessPaneTest() : pane_(settings::makeQuickAccessPane(store_.preferences)) {}

    QSpinBox* stepper() const { return pane_->findChild<QSpinBox*>(QStringLiteral("closeAfter")); }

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
    }
    // Each press stores its whole number of seconds under the setting's key.
    store_.forget();
    QTest::keyClick(stepper(), Qt::Key_Up);
    EXPECT_EQ(store_.written(), "quickAccessCloseAfter=60");
}

TEST_F(QuickAccessPaneTest, TheNumberShowsOnceInTheStepperBetweenAfterAndSeconds) {
    store_.preferences.setQuickAccessAutoClose(true);
    store_.preferences.setQuickAccessCloseAfter(30);
    pane_->resize(560, 400);
    pane_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    ASSERT_EQ(stepper()->value(), 30);

    // "After [30] seconds", left to right on one row.
    QWidget* row = stepper()->parentWidget();
    QList<QWidget*> parts{stepper()};
    for (QLabel* label : row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        parts << label;
    }
    std::sort(parts.begin(), parts.end(),
              [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(qobject_cast<QLabel*>(parts[0])->text(), QStringLiteral("After"));
    EXPECT_EQ(parts[1], stepper());
    EXPECT_EQ(qobject_cast<QLabel*>(parts[2])->text(), QStringLiteral("seconds"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_LT(parts[i]->geometry().right(), parts[i + 1]->x()) << "overlapping parts";
    }
    for (const QWidget* part : parts) {
        EXPECT_TRUE(part->isVisibleTo(pane_.get()));
        EXPECT_NEAR(part->geometry().center().y(), stepper()->geometry().center().y(), 1)
            << "not on the stepper's line";
        EXPECT_GE(part->width(), part->sizeHint().width()) << "cut";
    }
    // The words stand for the stepper, and no text of the pane repeats it.
    EXPECT_EQ(qobject_cast<QLabel*>(parts[0])->buddy(), stepper());
    for (const QLabel* label : pane_->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("30"))) << label->text().toStdString();
    }
}

TEST_F(QuickAccessPaneTest, AStoredTimeOutsideThreeToSixtyReadsAsTheNearerEnd) {
    // The store's reading clamps it, so the stepper, the store and with it
    // the cards' timer all read the same number.
    struct Case {
        const char* stored;
        qint64 read;
    };
    const Case cases[] = {{"120", 60}, {"3600", 60}, {"61", 60}, {"60", 60},
                          {"30", 30},  {"3", 3},     {"2", 3},   {"-5", 3}};
    store_.preferences.setQuickAccessAutoClose(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store_.change(QStringLiteral("quickAccessCloseAfter"), QString::fromLatin1(c.stored));
        EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), c.read);
        EXPECT_EQ(stepper()->value(), c.read);

        // A pane opened on the file shows it so from the start, and the
        // opening writes nothing.
        store_.forget();
        testsupport::writeAll(store_.file(),
                              QByteArray("[General]\nquickAccessCloseAfter=") + c.stored + '\n');
        app::Preferences reread(store_.file());
        EXPECT_EQ(reread.quickAccessCloseAfter(), c.read);
        const std::unique_ptr<QWidget> opened(settings::makeQuickAccessPane(reread));
        EXPECT_EQ(opened->findChild<QSpinBox*>(QStringLiteral("closeAfter"))->value(), c.read);
        EXPECT_EQ(store_.written(), std::string("quickAccessCloseAfter=") + c.stored);
    }
}

TEST_F(QuickAccessPaneTest, TheStepperWorksOnlyWhileClosingAutomaticallyAndKeepsItsNumber) {
    QCheckBox* autoClose =
        settingstest::toggleNamed(pane_.get(), QStringLiteral("Close automatically"));
    ASSERT_NE(autoClose, nullptr);
    EXPECT_FALSE(stepper()->isEnabled());
    EXPECT_EQ(stepper()->value(), 10);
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
