// The Quick Access pane: the corner, closing by itself, and the seconds after
// which a thumbnail closes.
#include "settings/SettingsPanes.h"

#include "PaneBindings.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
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
    // Also a stored time longer than the stepper's range, whole.
    for (const qint64 number : {30, 3600}) {
        SCOPED_TRACE(number);
        store_.preferences.setQuickAccessCloseAfter(number);
        const std::unique_ptr<QWidget> pane(settings::makeQuickAccessPane(store_.preferences));
        pane->resize(560, 400);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        auto* shown = pane->findChild<QSpinBox*>(QStringLiteral("closeAfter"));
        ASSERT_NE(shown, nullptr);
        const QString text = QString::number(number);
        ASSERT_EQ(shown->text(), text);

        // "After [30] seconds", left to right on one row.
        QWidget* row = shown->parentWidget();
        QList<QWidget*> parts{shown};
        for (QLabel* label : row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            parts << label;
        }
        std::sort(parts.begin(), parts.end(),
                  [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        ASSERT_EQ(parts.size(), 3);
        EXPECT_EQ(qobject_cast<QLabel*>(parts[0])->text(), QStringLiteral("After"));
        EXPECT_EQ(parts[1], shown);
        EXPECT_EQ(qobject_cast<QLabel*>(parts[2])->text(), QStringLiteral("seconds"));
        for (int i = 0; i < 2; ++i) {
            EXPECT_LT(parts[i]->geometry().right(), parts[i + 1]->x()) << "overlapping parts";
        }
        for (const QWidget* part : parts) {
            EXPECT_TRUE(part->isVisibleTo(pane.get()));
            EXPECT_NEAR(part->geometry().center().y(), shown->geometry().center().y(), 1)
                << "not on the stepper's line";
            EXPECT_GE(part->width(), part->sizeHint().width()) << "cut";
        }
        // The words stand for the stepper, and no text of the pane repeats it.
        EXPECT_EQ(qobject_cast<QLabel*>(parts[0])->buddy(), shown);
        for (const QLabel* label : pane->findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().contains(text)) << label->text().toStdString();
        }
    }
}

// Whether the field shows its whole number: from the start the number's end
// is in sight, and from the end its start is. A line edit scrolls only as it
// paints, hence the repaints.
bool showsWholeNumber(QSpinBox* stepper) {
    auto* field = stepper->findChild<QLineEdit*>();
    const int middle = field->height() / 2;
    field->home(false);
    field->repaint();
    const bool endInSight =
        field->cursorPositionAt({field->width() - 1, middle}) == field->text().size();
    field->end(false);
    field->repaint();
    return endInSight && field->cursorPositionAt({0, middle}) == 0;
}

TEST_F(QuickAccessPaneTest, TheStepperKeepsOneWidthWhateverTimeItShows) {
    // A longer stored time once widened the field, and "seconds" jumped back
    // as the first step brought the time within the minute.
    store_.preferences.setQuickAccessAutoClose(true);
    store_.preferences.setQuickAccessCloseAfter(120);
    pane_->resize(560, 400);
    pane_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    QLabel* unit = nullptr;
    for (QLabel* label : stepper()->parentWidget()->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("seconds")) {
            unit = label;
        }
    }
    ASSERT_NE(unit, nullptr);
    const QRect field = stepper()->geometry();
    const int unitX = unit->x();
    EXPECT_TRUE(showsWholeNumber(stepper())) << "120 cut";

    const auto expectInPlace = [&](const char* shown) {
        // The row's layouts have their turn first.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
        }
        ASSERT_EQ(stepper()->text(), QLatin1String(shown));
        EXPECT_EQ(stepper()->x(), field.x()) << "the field moved";
        EXPECT_EQ(stepper()->width(), field.width()) << "the field changed its width";
        EXPECT_EQ(unit->x(), unitX) << "\"seconds\" moved";
        EXPECT_TRUE(showsWholeNumber(stepper())) << "cut";
    };
    QTest::keyClick(stepper(), Qt::Key_Down);
    expectInPlace("60");
    // The ends of the stepper's range, the longest time the store keeps and
    // back past the minute.
    for (const char* stored : {"3", "2147483", "59", "120"}) {
        SCOPED_TRACE(stored);
        store_.change(QStringLiteral("quickAccessCloseAfter"), QLatin1String(stored));
        expectInPlace(stored);
    }
}

TEST_F(QuickAccessPaneTest, ALongerStoredTimeShowsAsItIsUntilAStepBringsItWithinTheMinute) {
    // The cards wait as long as the file says, so the stepper says it too;
    // its own steps still stay within 3 to 60.
    struct Case {
        const char* stored;
        Qt::Key key;
        qint64 after; // the time stored after the press
    };
    const Case cases[] = {
        {"120", Qt::Key_Up, 120},   {"120", Qt::Key_Down, 60}, {"120", Qt::Key_PageDown, 60},
        {"3600", Qt::Key_Down, 60}, {"61", Qt::Key_Up, 61},    {"61", Qt::Key_Down, 60},
        {"7200", Qt::Key_Up, 7200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.stored << (c.key == Qt::Key_Up ? " up" : " down or page down"));
        testsupport::writeAll(store_.file(), QByteArray("[General]\nquickAccessAutoClose=true\n"
                                                        "quickAccessCloseAfter=") +
                                                 c.stored + '\n');
        app::Preferences reread(store_.file());
        const std::unique_ptr<QWidget> opened(settings::makeQuickAccessPane(reread));
        auto* shown = opened->findChild<QSpinBox*>(QStringLiteral("closeAfter"));
        ASSERT_NE(shown, nullptr);
        const QString loaded = QString::number(reread.quickAccessCloseAfter());
        EXPECT_EQ(shown->text(), loaded);
        EXPECT_EQ(store_.written(),
                  std::string("quickAccessAutoClose=true, quickAccessCloseAfter=") + c.stored)
            << "the opening wrote";

        store_.forget();
        QTest::keyClick(shown, c.key);
        const QString after = QString::number(c.after);
        EXPECT_EQ(reread.quickAccessCloseAfter(), c.after);
        EXPECT_EQ(shown->text(), after);
        EXPECT_EQ(store_.written(),
                  after == loaded ? "" : "quickAccessCloseAfter=" + after.toStdString());
        // Back within the range, it stays there.
        QTest::keyClick(shown, Qt::Key_Up);
        EXPECT_LE(reread.quickAccessCloseAfter(), std::max<qint64>(c.after, 60));
    }
}

TEST_F(QuickAccessPaneTest, ATypedTimeStaysWithinTheMinuteWhileALongerOneIsShown) {
    store_.preferences.setQuickAccessAutoClose(true);
    store_.preferences.setQuickAccessCloseAfter(120);
    auto* field = stepper()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // Pasted whole: a number past the minute is refused, the shown one stays.
    field->selectAll();
    field->insert(QStringLiteral("90"));
    EXPECT_EQ(stepper()->text(), QStringLiteral("120"));
    EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), 120);
    field->selectAll();
    field->insert(QStringLiteral("45"));
    EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), 45);
    field->selectAll();
    field->insert(QStringLiteral("120"));
    EXPECT_EQ(store_.preferences.quickAccessCloseAfter(), 45);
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

    // Greyed, it still shows a longer stored time.
    store_.change(QStringLiteral("quickAccessAutoClose"), QStringLiteral("false"));
    store_.change(QStringLiteral("quickAccessCloseAfter"), QStringLiteral("120"));
    EXPECT_FALSE(stepper()->isEnabled());
    EXPECT_EQ(stepper()->text(), QStringLiteral("120"));
}

} // namespace
