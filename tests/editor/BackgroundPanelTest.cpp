/*
 * Drives the editor's background panel against the document from the ViewsTest fixture. The enable
 * switch turns the editing group on and off. The fill swatches, the padding and corner-radius
 * sliders, the aspect picker and the shadow box write into the document's background settings, and
 * each user action is checked for the undo steps it leaves. Values reported by sliders are rounded
 * before storage, while value labels truncate. Further tests check wheel scrolling in a short
 * panel and that the swatch grid fits beside a scroll bar.
 */
#include "ViewsFixture.h"

#include "editor/views/BackgroundPanel.h"
#include "editor/views/Controls.h"
#include "editor/views/ViewKit.h"
#include "support/WheelTurn.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>

using namespace viewstest;
using editor::BackgroundPanel;
using editor::FillSwatch;
using Slider = editor::BackgroundPanel::Slider;

namespace {

class Background : public ViewsTest {
protected:
    // Each test starts with the panel shown at its designed width and 700 tall, enough to show
    // everything without scrolling.
    void SetUp() override {
        panel.resize(BackgroundPanel::panelWidth, 700);
        panel.show();
    }

    // Returns the indexes of every selected swatch, so a test can check that exactly one, or none,
    // is selected.
    std::vector<int> selectedSwatches() const {
        std::vector<int> indexes;
        for (std::size_t i = 0; i < panel.fillSwatches().size(); ++i) {
            if (panel.fillSwatches()[i]->isSelected()) {
                indexes.push_back(static_cast<int>(i));
            }
        }
        return indexes;
    }

    // Presses the slider's handle, drags it through `xs` and lets go.
    void drag(QSlider* slider, std::initializer_list<int> xs) {
        // The handle's centre is asked of the style with the slider's current range and value, so
        // the press lands on the handle and starts a drag rather than a page step.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->value();
        option.sliderValue = slider->value();
        const QPoint handle =
            slider->style()
                ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
                .center();
        auto send = [slider](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            // Press and release name the left button as the cause, and moves name none while
            // reporting it held, as a real drag does.
            QMouseEvent event(type, QPointF(at), QPointF(slider->mapToGlobal(at)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              {});
            QApplication::sendEvent(slider, &event);
        };
        send(QEvent::MouseButtonPress, handle, Qt::LeftButton);
        int lastX = handle.x();
        for (int x : xs) {
            send(QEvent::MouseMove, QPoint(x, handle.y()), Qt::LeftButton);
            lastX = x;
        }
        // Releasing where the last move ended stops the drag there; with no moves that is the
        // handle itself.
        send(QEvent::MouseButtonRelease, QPoint(lastX, handle.y()), Qt::NoButton);
    }

    BackgroundPanel panel{*doc};
};

// While off, the group is disabled and drawn at opacity 0.45, so a swatch click leaves the fill at
// gradient 0; switching on is a single undo step.
TEST_F(Background, OffDimsEverythingButTheSwitch) {
    ASSERT_FALSE(doc->state().background.isEnabled);
    EXPECT_FALSE(panel.editingGroup()->isEnabled());
    EXPECT_DOUBLE_EQ(editor::opacityOf(panel.editingGroup()), 0.45);
    EXPECT_TRUE(panel.enabledSwitch()->isEnabled());

    QTest::mouseClick(panel.fillSwatches()[3], Qt::LeftButton);
    EXPECT_EQ(doc->state().background.fill, BackgroundFill::gradient(0)) << "ignored while off";

    QTest::mouseClick(panel.enabledSwitch(), Qt::LeftButton);
    EXPECT_TRUE(doc->state().background.isEnabled);
    EXPECT_TRUE(panel.editingGroup()->isEnabled());
    EXPECT_DOUBLE_EQ(editor::opacityOf(panel.editingGroup()), 1.0);
    EXPECT_TRUE(panel.enabledSwitch()->isChecked());
    EXPECT_EQ(doc->undoStack().size(), 1u);
}

// Turning on sets padding to 54 each time, even after it was changed to 100 and the switch was
// turned off and on again, and the slider follows.
TEST_F(Background, PaddingIsChosenAnewOnEverySwitchOn) {
    QTest::mouseClick(panel.enabledSwitch(), Qt::LeftButton);
    EXPECT_EQ(doc->state().background.padding, 54);
    EXPECT_EQ(panel.valueLabel(Slider::padding)->text(), QStringLiteral("54"));
    panel.sliderReported(Slider::padding, 100);
    EXPECT_EQ(panel.valueLabel(Slider::padding)->text(), QStringLiteral("100"));
    QTest::mouseClick(panel.enabledSwitch(), Qt::LeftButton);
    QTest::mouseClick(panel.enabledSwitch(), Qt::LeftButton);
    EXPECT_EQ(doc->state().background.padding, 54);
    EXPECT_EQ(panel.slider(Slider::padding)->value(), 54);
}

TEST_F(Background, ReportedValuesAreRoundedAndLabelsTruncated) {
    doc->setBackgroundEnabled(true);
    // Stored values are rounded with halves going up: 47.5 to 48, 47.4 to 47, 0.5 to 1; corner
    // radius is checked against std::round of the same report divided by 6.
    const std::pair<double, double> reports[] = {{47.5, 48}, {47.4, 47}, {0.5, 1}, {239.5, 240}};
    for (const auto& [report, stored] : reports) {
        panel.sliderReported(Slider::padding, report);
        EXPECT_EQ(doc->state().background.padding, stored) << report;
        panel.sliderReported(Slider::cornerRadius, report / 6);
        EXPECT_EQ(doc->state().background.cornerRadius, std::round(report / 6)) << report;
    }
    const std::pair<double, const char*> labels[] = {
        {47.9, "47"}, {0, "0"}, {-0.5, "0"}, {239.99, "239"}, {std::nan(""), "0"}};
    for (const auto& [value, text] : labels) {
        EXPECT_EQ(BackgroundPanel::valueText(value), QString::fromLatin1(text)) << value;
    }
    // A fractional padding set straight into the state is shown truncated too, so the label is
    // refreshed from the document as well as from slider reports.
    EditorState stored = doc->state();
    stored.background.padding = 47.9;
    doc->setState(stored);
    EXPECT_EQ(panel.valueLabel(Slider::padding)->text(), QStringLiteral("47"));
}

// However many moves a drag has, it leaves one undo step and no open change once released, and
// undoing it restores 48.
TEST_F(Background, ASliderDragIsOneUndoStep) {
    doc->setBackgroundEnabled(true);
    EditorState start = doc->state();
    start.background.padding = 48;
    doc->setState(start);
    const std::size_t steps = doc->undoStack().size();
    QSlider* slider = panel.slider(Slider::padding);

    drag(slider, {60, 80, 100, 120, 140});
    EXPECT_GT(doc->state().background.padding, 48);
    EXPECT_FALSE(doc->isChangeOpen());
    EXPECT_EQ(doc->undoStack().size(), steps + 1);
    doc->undo();
    EXPECT_EQ(doc->state().background.padding, 48);

    // Pressed and let go without moving: no step.
    drag(slider, {});
    EXPECT_EQ(doc->undoStack().size(), steps);
    EXPECT_FALSE(doc->isChangeOpen());
}

// Each arrow key is its own step, so two presses add two undo steps.
TEST_F(Background, AKeyedValueIsAStepOfItsOwn) {
    doc->setBackgroundEnabled(true);
    const std::size_t steps = doc->undoStack().size();
    QSlider* slider = panel.slider(Slider::cornerRadius);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(doc->state().background.cornerRadius, 12);
    EXPECT_EQ(doc->undoStack().size(), steps + 2);
}

// In a window too low for the panel, the wheel over a slider scrolls the
// panel; it changes the slider only once the slider has the keyboard.
TEST_F(Background, TheWheelOverASliderScrollsThePanelUnlessTheSliderHasTheKeyboard) {
    // At 160 tall the panel must scroll, and the window is made active so the slider can take the
    // keyboard focus later.
    doc->setBackgroundEnabled(true);
    panel.resize(BackgroundPanel::panelWidth, 160);
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QScrollBar* bar = panel.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the panel does not scroll";
    for (const Slider which : {Slider::padding, Slider::cornerRadius}) {
        QSlider* slider = panel.slider(which);
        SCOPED_TRACE(slider->accessibleName().toStdString());
        panel.ensureWidgetVisible(slider);
        if (QWidget* focus = QApplication::focusWidget()) {
            focus->clearFocus();
        }
        const BackgroundSettings before = doc->state().background;
        const int at = bar->value();
        // The wheel is turned the way the scroll bar can still move, so a change in its value can
        // be seen.
        const int notches = at < bar->maximum() ? -1 : 1;
        testsupport::turnWheel(slider, notches);
        EXPECT_EQ(doc->state().background.padding, before.padding);
        EXPECT_EQ(doc->state().background.cornerRadius, before.cornerRadius);
        EXPECT_NE(bar->value(), at) << "the panel did not scroll";
        EXPECT_FALSE(slider->hasFocus()) << "the wheel gave it the focus";

        // Once the slider holds the focus, the same wheel turn changes its value instead of
        // scrolling.
        panel.ensureWidgetVisible(slider);
        slider->setFocus();
        ASSERT_TRUE(slider->hasFocus());
        const int value = slider->value();
        testsupport::turnWheel(slider, 1);
        EXPECT_NE(slider->value(), value) << "a slider with the keyboard ignored the wheel";
    }
}

// Sixteen swatches; the default fill, gradient 0, selects swatch 0, and clicking the fill already
// chosen adds no undo step.
TEST_F(Background, FillSwatchesSelectExactlyTheFill) {
    doc->setBackgroundEnabled(true);
    ASSERT_EQ(panel.fillSwatches().size(), 16u);
    EXPECT_EQ(selectedSwatches(), std::vector{0});
    const std::size_t steps = doc->undoStack().size();
    QTest::mouseClick(panel.fillSwatches()[0], Qt::LeftButton);
    EXPECT_EQ(doc->undoStack().size(), steps) << "the chosen fill again is no step";

    // Swatch 13 sets the second solid colour and is then the only selected swatch.
    QTest::mouseClick(panel.fillSwatches()[13], Qt::LeftButton);
    EXPECT_EQ(doc->state().background.fill,
              BackgroundFill::solid(BackgroundSettings::solidColors()[1]));
    EXPECT_EQ(selectedSwatches(), std::vector{13});
    EXPECT_EQ(doc->undoStack().size(), steps + 1);

    // Selection needs an exact match: a colour off by 1e-9, and gradients 12 and -1, select no
    // swatch.
    EditorState odd = doc->state();
    RGBA nearly = BackgroundSettings::solidColors()[1];
    nearly.blue += 1e-9;
    for (const BackgroundFill& fill : {BackgroundFill::solid(nearly), BackgroundFill::gradient(12),
                                       BackgroundFill::gradient(-1)}) {
        odd.background.fill = fill;
        doc->setState(odd);
        EXPECT_TRUE(selectedSwatches().empty());
    }
}

// The aspect picker has four segments starting at Auto; clicking the current segment adds no step,
// and 16:9 adds one.
TEST_F(Background, ShadowAndAspect) {
    doc->setBackgroundEnabled(true);
    const editor::SegmentedControl* aspect = panel.aspectPicker();
    ASSERT_EQ(aspect->count(), 4);
    const char* texts[] = {"Auto", "1:1", "4:3", "16:9"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(aspect->segment(i).text, QString::fromLatin1(texts[i]));
    }
    EXPECT_EQ(aspect->currentIndex(), 0);
    const std::size_t steps = doc->undoStack().size();
    QTest::mouseClick(panel.aspectPicker(), Qt::LeftButton, {}, aspect->segmentRect(0).center());
    EXPECT_EQ(doc->undoStack().size(), steps);
    QTest::mouseClick(panel.aspectPicker(), Qt::LeftButton, {}, aspect->segmentRect(3).center());
    EXPECT_EQ(doc->state().background.aspect, BackgroundAspect::sixteenNine);
    EXPECT_EQ(doc->undoStack().size(), steps + 1);

    // The click turns the shadow off, and undoing it checks the box again, so the box follows undo
    // as well as clicks.
    panel.shadowBox()->click();
    EXPECT_FALSE(doc->state().background.shadow);
    doc->undo();
    EXPECT_TRUE(panel.shadowBox()->isChecked());
}

// At 240 tall the scroll bar appears, and the fourth swatch, which ends its row, must still lie
// wholly inside the narrowed viewport.
TEST_F(Background, TheGridFitsBesideAScrollBar) {
    doc->setBackgroundEnabled(true);
    panel.resize(BackgroundPanel::panelWidth, 240);
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel.verticalScrollBar()->isVisible());
    const FillSwatch* lastInRow = panel.fillSwatches()[3];
    const QRect inViewport(lastInRow->mapTo(panel.viewport(), QPoint(0, 0)), lastInRow->size());
    EXPECT_LE(inViewport.right(), panel.viewport()->width() - 1);
    EXPECT_GE(inViewport.left(), 0);
}

} // namespace
