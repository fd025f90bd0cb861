/*
 * Builds the review window: a five-star picker, a two-page view (the form and the thank-you page)
 * bound to a Reviews object, and a top-level window that scrolls and fits itself to the screen.
 * Edits in the fields call the Reviews setters; the Reviews signals call ReviewView::refresh,
 * which copies the Reviews state back into the widgets and emits contentChanged, on which the
 * window refits its size. The controller keeps at most one window alive through the file-level
 * pointer current, creating it on show only when none exists and then presenting it.
 */
#include "service/ReviewWindow.h"

#include "service/InstallCount.h"
#include "service/Reviews.h"
#include "service/ServiceAddress.h"

#include "app/AppPresence.h"
#include "app/BrandIcon.h"
#include "app/MainMenu.h"
#include "app/WarningSymbol.h"
#include "app/WindowFit.h"
#include "app/Workspace.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>

// The context of this file's texts, declared where lupdate finds it.
struct ReviewText {
    Q_DECLARE_TR_FUNCTIONS(ReviewText)
};

namespace service {

namespace {

// Star geometry in pixels: the picker is 5 × 26 + 4 × 6 = 154 wide and 26 + 4 = 30 high, with a
// 2-pixel margin above and below the stars.
constexpr int starCount = 5;
constexpr int starSide = 26;
constexpr int starSpacing = 6;

// Ten points 36° apart, starting straight up at -90°, alternate between the outer radius and an
// inner one of 0.45 of it; all are moved down by 6% of the outer radius. For a 24-wide box the
// outer radius is 12, the inner 5.4 and the shift 0.72.
QPainterPath starPath(const QRectF& box) {
    QPainterPath path;
    const QPointF centre = box.center();
    const qreal outer = box.width() / 2.0;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const qreal radius = (i % 2 == 0) ? outer : inner;
        const QPointF point(centre.x() + radius * std::cos(angle),
                            centre.y() + radius * std::sin(angle) + outer * 0.06);
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// The window text colour at 55% opacity, used for secondary labels, empty star outlines and a
// counter within its limit.
QColor secondary(const QWidget* widget) {
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.55);
    return colour;
}

// Reads the parent's palette, so the parent must not be null.
QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondary(parent));
    label->setPalette(palette);
    return label;
}

// Scales the widget's point size by the factor, e.g. a 10 pt font at 0.85 becomes 8.5 pt.
QFont scaledFont(const QWidget* widget, qreal factor, bool bold = false) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// Starts from the application font, not a widget's, and truncates the pixel size to a whole
// number.
QFont boldFont(qreal pixelSize) {
    QFont font = QApplication::font();
    font.setPixelSize(int(pixelSize));
    font.setBold(true);
    return font;
}

// The seal of the thank-you page: a green scalloped disc with a white tick,
// drawn at any size.
class Seal : public QWidget {
public:
    // Painting is scaled so that the drawing below always works in a 50 × 50 box, whatever size is
    // given.
    explicit Seal(QWidget* parent, int size = 50) : QWidget(parent) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(width() / 50.0, height() / 50.0);
        QPainterPath seal;
        const QPointF centre(25, 25);
        const int bumps = 12;
        // 97 points, the last one landing back on the first at 360°; the radius swings 22 ± 2
        // twelve times round, e.g. 24 at 0° and 20 at 15°, so the outer edge stays within the 25
        // half-width.
        for (int i = 0; i <= bumps * 8; ++i) {
            const qreal angle = 2 * M_PI * i / (bumps * 8);
            const qreal radius = 22 + 2 * std::cos(bumps * angle);
            const QPointF point(centre.x() + radius * std::cos(angle),
                                centre.y() + radius * std::sin(angle));
            i == 0 ? seal.moveTo(point) : seal.lineTo(point);
        }
        painter.fillPath(seal, QColor(52, 199, 89));
        QPen tick(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        // The tick runs from the left of the centre down to just below it, then up to the right.
        painter.drawPolyline(QPolygonF(
            {centre + QPointF(-9, 0), centre + QPointF(-2.5, 7), centre + QPointF(10, -7)}));
    }
};

} // namespace

// Lets other files show the seal at a size of their own without the Seal class itself being
// visible to them.
QWidget* makeSeal(int size, QWidget* parent) {
    return new Seal(parent, size);
}

namespace {

// The star picker as one adjustable element.
class StarRatingAccessible : public QAccessibleWidget {
public:
    // Presents the picker as one slider with no children; its increase and decrease actions go
    // through increment and decrement, so ratingChosen is emitted just as on a click or key press.
    explicit StarRatingAccessible(StarRating* stars)
        : QAccessibleWidget(stars, QAccessible::Slider) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return ReviewText::tr("Rating", "Review window: accessibility label of the stars");
        }
        if (kind == QAccessible::Value) {
            return static_cast<StarRating*>(widget())->valueText();
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        auto* stars = static_cast<StarRating*>(widget());
        if (name == increaseAction()) {
            stars->increment();
        } else if (name == decreaseAction()) {
            stars->decrement();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Answers only for StarRating widgets, recognised by class name; for any other class it returns
// null, so Qt's own interface applies.
QAccessibleInterface* starRatingAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("service::StarRating") && object && object->isWidgetType()) {
        return new StarRatingAccessible(static_cast<StarRating*>(object));
    }
    return nullptr;
}

} // namespace

// The static initialiser runs once per process, installing the accessibility factory when the
// first picker is built. The widget takes keyboard focus on click and Tab, and its size is fixed
// at 154 × 30.
StarRating::StarRating(QWidget* parent) : QWidget(parent) {
    static const bool registered = [] {
        QAccessible::installFactory(&starRatingAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize StarRating::sizeHint() const {
    return {starCount * starSide + (starCount - 1) * starSpacing, starSide + 4};
}

// Stars are numbered from 1: star 3 starts at x = 2 × (26 + 6) = 64. The 6-pixel gaps belong to no
// star.
QRect StarRating::starRect(int star) const {
    return {(star - 1) * (starSide + starSpacing), 2, starSide, starSide};
}

// Returns 0 over a gap or outside every star.
int StarRating::starAt(QPoint point) const {
    for (int star = 1; star <= starCount; ++star) {
        if (starRect(star).contains(point)) {
            return star;
        }
    }
    return 0;
}

// Equal values change nothing; a new one repaints and tells assistive tools the new value, but
// emits no signal, so refresh can call it without looping back into Reviews.
void StarRating::setRating(int rating) {
    if (rating != rating_) {
        rating_ = rating;
        update();
        QAccessibleValueChangeEvent event(this, valueText());
        QAccessible::updateAccessibility(&event);
    }
}

// Emits ratingChosen even when the rating is unchanged, so Reviews hears every choice.
void StarRating::choose(int rating) {
    setRating(rating);
    Q_EMIT ratingChosen(rating);
}

// The %n form picks the plural for the rating, 0 included.
QString StarRating::valueText() const {
    return ReviewText::tr("%n of 5 stars", "Review window: accessibility value of the stars",
                          rating_);
}

// Clamped to 5 stars; pressing at 5 chooses 5 again.
void StarRating::increment() {
    choose(std::min(rating_ + 1, starCount));
}

// Clamped to 1 star, so decrementing from no rating (0) chooses 1.
void StarRating::decrement() {
    choose(std::max(rating_ - 1, 1));
}

// Repaints only when the hovered star really changes.
void StarRating::setHovered(int star) {
    if (star != hovered_) {
        hovered_ = star;
        update();
    }
}

// Stars up to shown() are filled gold and the rest outlined; each box is inset by 1 pixel so the
// 1.6-pixel outline is not clipped at the edges.
void StarRating::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor gold(255, 204, 0);
    for (int star = 1; star <= starCount; ++star) {
        const QPainterPath path = starPath(QRectF(starRect(star)).adjusted(1, 1, -1, -1));
        if (star <= shown()) {
            painter.fillPath(path, gold);
        } else {
            painter.strokePath(
                path, QPen(secondary(this), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
    }
    // The dotted frame is the only sign of keyboard focus.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// For example, x = 28 lies in the gap between star 1 (0 to 25) and star 2 (32 to 57), so the hover
// drops back to 0 there.
void StarRating::mouseMoveEvent(QMouseEvent* event) {
    // Leaving a star clears the hover only while it still points at it.
    const int star = starAt(event->position().toPoint());
    if (star != 0) {
        setHovered(star);
    } else if (hovered_ != 0 && !starRect(hovered_).contains(event->position().toPoint())) {
        setHovered(0);
    }
}

// Only a left click on a star chooses it; a click in a gap does nothing.
void StarRating::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const int star = starAt(event->position().toPoint())) {
            choose(star);
        }
    }
}

void StarRating::leaveEvent(QEvent*) {
    setHovered(0);
}

// Keys not handled here go to QWidget, which ignores them, so Return and Escape reach ReviewView.
void StarRating::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        increment();
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        decrement();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Both pages are added to the layout, and refresh decides which one is hidden. Each of the five
// Reviews signals runs refresh, and the last call sets the first state shown.
ReviewView::ReviewView(Reviews& reviews, QWidget* parent) : QWidget(parent), reviews_(reviews) {
    setObjectName(QStringLiteral("reviewView"));
    // Only the page shown takes room, so the window is as high as it needs.
    auto* pages = new QVBoxLayout(this);
    pages->setContentsMargins(0, 0, 0, 0);
    form_ = buildForm();
    thanks_ = buildThanks();
    pages->addWidget(form_);
    pages->addWidget(thanks_);
    for (auto signal : {&Reviews::ratingChanged, &Reviews::nameChanged, &Reviews::textChanged,
                        &Reviews::stateChanged, &Reviews::reviewSentChanged}) {
        connect(&reviews_, signal, this, &ReviewView::refresh);
    }
    setFixedWidth(width);
    refresh();
}

// Builds the form from top to bottom: header, stars, name, text with its counter, note, problem
// row and buttons. The widgets stored in members are the ones refresh updates later.
QWidget* ReviewView::buildForm() {
    auto* form = new QWidget(this);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    const QString host = reviews_.host();

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 14, 0, 0);
    header->setSpacing(14);
    auto* icon = new QLabel(form);
    icon->setObjectName(QStringLiteral("appIcon"));
    // The program sets its icon at start; a window shown without that start
    // (a test, a tool) still shows the mark.
    const QIcon appIcon = QApplication::windowIcon().isNull() ? app::BrandIcon::applicationIcon()
                                                              : QApplication::windowIcon();
    // The pixmap is made at the screen's pixel ratio so the 56-pixel icon stays sharp.
    icon->setPixmap(appIcon.pixmap(QSize(56, 56), devicePixelRatioF()));
    icon->setFixedSize(56, 56);
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    //: Review window: heading
    auto* heading =
        new QLabel(ReviewText::tr("Review Vexlin Capture", "Review window: heading"), form);
    heading->setFont(boldFont(20));
    titles->addWidget(heading);
    titles->addWidget(secondaryLabel(ReviewText::tr("Tell others what you think of Vexlin Capture.",
                                                    "Review window: under the heading"),
                                     form));
    header->addLayout(titles, 1);
    layout->addLayout(header);

    // A choice goes to Reviews::setRating; its ratingChanged then runs refresh, which sets the
    // same rating on the stars, and that does nothing.
    stars_ = new StarRating(form);
    stars_->setRating(reviews_.rating());
    connect(stars_, &StarRating::ratingChosen, &reviews_, &Reviews::setRating);
    layout->addWidget(stars_);

    const auto fieldLabel = [form](const QString& text) {
        auto* label = new QLabel(text, form);
        QFont font = scaledFont(form, 0.95);
        font.setWeight(QFont::Medium);
        label->setFont(font);
        return label;
    };

    // Name.
    auto* nameBox = new QVBoxLayout;
    nameBox->setSpacing(6);
    const QString nameTitle =
        ReviewText::tr("Name to show", "Review window: label of the name field");
    nameBox->addWidget(fieldLabel(nameTitle));
    name_ = new QLineEdit(reviews_.name(), form);
    name_->setPlaceholderText(nameTitle);
    name_->setAccessibleName(nameTitle);
    // textEdited fires only for typing, not for setText, so refresh writing the field does not
    // call back into Reviews.
    connect(name_, &QLineEdit::textEdited, &reviews_, &Reviews::setName);
    nameBox->addWidget(name_);
    layout->addLayout(nameBox);

    // Text.
    auto* textBox = new QVBoxLayout;
    textBox->setSpacing(6);
    const QString textTitle =
        ReviewText::tr("Your review", "Review window: label of the text field");
    textBox->addWidget(fieldLabel(textTitle));
    text_ = new QPlainTextEdit(form);
    text_->setPlainText(reviews_.text());
    text_->setAccessibleName(textTitle);
    text_->setTabChangesFocus(true);
    text_->setFixedHeight(130);
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); "
                                        "border-radius: 6px; padding: 6px; "
                                        "background: palette(base); }"));
    // QPlainTextEdit reports programmatic changes as well, which is why refresh blocks its signals
    // while writing the text.
    connect(text_, &QPlainTextEdit::textChanged, this,
            [this] { reviews_.setText(text_->toPlainText()); });
    textBox->addWidget(text_);
    auto* counterRow = new QHBoxLayout;
    hint_ = secondaryLabel(ReviewText::tr("At least 20 characters",
                                          "Review window: under the text, while it is too short"),
                           form);
    // Without wrapping, the hint keeps the counter on the same row.
    hint_->setWordWrap(false);
    hint_->setFont(scaledFont(form, 0.85));
    counter_ = new QLabel(form);
    QFont digits = scaledFont(form, 0.85);
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    counter_->setFont(digits);
    counterRow->addWidget(hint_);
    counterRow->addStretch(1);
    counterRow->addWidget(counter_);
    textBox->addLayout(counterRow);
    layout->addLayout(textBox);

    // Note.
    auto* note = new QVBoxLayout;
    note->setSpacing(4);
    QLabel* noteText = secondaryLabel(
        ReviewText::tr(
            "Your name, rating and text will appear publicly on %1 once checked. The review is "
            "sent with this installation’s anonymous number, the app version and the Linux "
            "kernel version. Each installation can send one review, and it can’t be changed "
            "afterwards.",
            "Review window: note above the buttons")
            .arg(host),
        form);
    noteText->setFont(scaledFont(form, 0.85));
    note->addWidget(noteText);
    //: Review window: link to the support page about reviews on the service's site
    const QString linkTitle = ReviewText::tr(
        "How reviews work",
        "Review window: link to the support page about reviews on the service's site");
    // The href value is never read: activating the link always builds the help address from the
    // configured service base, and opens nothing when that address is refused.
    auto* link =
        new QLabel(QStringLiteral("<a href=\"help\">%1</a>").arg(linkTitle.toHtmlEscaped()), form);
    link->setObjectName(QStringLiteral("helpLink"));
    link->setFont(scaledFont(form, 0.85));
    link->setTextFormat(Qt::RichText);
    // Tab reaches the link and Return opens it, as a click does.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, [this] {
        if (std::optional<QUrl> url =
                serviceEndpoint(configuredServiceBase(), QLatin1String(ReviewPost::helpPath))) {
            url->setFragment(QLatin1String(ReviewPost::helpFragment));
            app::Workspace::openWebPage(*url, window());
        }
    });
    note->addWidget(link);
    layout->addLayout(note);

    // Problem.
    problemRow_ = new QWidget(form);
    auto* problemLayout = new QHBoxLayout(problemRow_);
    problemLayout->setContentsMargins(0, 0, 0, 0);
    auto* warning = new QLabel(problemRow_);
    warning->setObjectName(QStringLiteral("problemSymbol"));
    warning->setPixmap(app::warningSymbol(app::warningOrange(), 16, devicePixelRatioF()));
    warning->setAlignment(Qt::AlignTop);
    problem_ = new QLabel(problemRow_);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    problem_->setFont(scaledFont(form, 0.95));
    problemLayout->addWidget(warning, 0, Qt::AlignTop);
    problemLayout->addWidget(problem_, 1);
    layout->addWidget(problemRow_);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 4);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    busy_ = new QProgressBar(form);
    // A range of 0 to 0 makes the bar run without end; refresh shows it only while sending.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(40, 10);
    buttons->addWidget(busy_);
    auto* cancel = new QPushButton(ReviewText::tr("Cancel"), form);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &ReviewView::closeRequested);
    buttons->addWidget(cancel);
    // As the default button, Send is the one Return presses in the form.
    send_ = new QPushButton(ReviewText::tr("Send", "Review window: sends the review"), form);
    send_->setObjectName(QStringLiteral("send"));
    send_->setDefault(true);
    connect(send_, &QPushButton::clicked, &reviews_, &Reviews::send);
    buttons->addWidget(send_);
    layout->addLayout(buttons);
    return form;
}

// The message under the title is empty here; refresh fills it in according to how the review
// ended.
QWidget* ReviewView::buildThanks() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 30, 32, 24);
    layout->setSpacing(10);
    layout->addWidget(new Seal(page), 0, Qt::AlignHCenter);
    auto* title =
        new QLabel(ReviewText::tr("Thank you!", "Review window: after the review was sent"), page);
    title->setFont(boldFont(20));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    thanksMessage_ = secondaryLabel(QString(), page);
    thanksMessage_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(thanksMessage_);
    layout->addSpacing(10);
    done_ = new QPushButton(ReviewText::tr("Done"), page);
    done_->setObjectName(QStringLiteral("done"));
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, &ReviewView::closeRequested);
    layout->addWidget(done_, 0, Qt::AlignHCenter);
    return page;
}

// Reads isHidden, not isVisible, so the answer is right before the window is shown too.
bool ReviewView::showsThanks() const {
    return !thanks_->isHidden();
}

void ReviewView::refresh() {
    const Reviews::State state = reviews_.state();
    // The thank-you page shows once the state is thanks or Reviews reports a review as sent.
    // Outside the thanks state, alreadySent counts as true: a view opened with reviewSent already
    // set shows the already-reviewed message.
    const bool thanks = state.kind == Reviews::State::Kind::thanks || reviews_.reviewSent();
    const bool alreadySent = state.kind == Reviews::State::Kind::thanks ? state.alreadySent : true;
    if (alreadySent) {
        thanksMessage_->setText(
            ReviewText::tr("You’ve already reviewed Vexlin Capture from this "
                           "installation. Each installation can send one review.",
                           "Review window: the server already has a review from this "
                           "installation"));
    } else {
        thanksMessage_->setText(
            ReviewText::tr("Your review was sent. It appears on %1 after it has been checked.",
                           "Review window: after a review was sent")
                .arg(reviews_.host()));
    }
    form_->setHidden(thanks);
    thanks_->setHidden(!thanks);
    // The keyboard goes with the page: a field of the form hidden behind the
    // thank-you page would still take the keys, Return as a new line.
    if (QWidget* focus = window()->focusWidget(); thanks && focus && form_->isAncestorOf(focus)) {
        done_->setFocus(Qt::OtherFocusReason);
    }

    // Fields are written only when they differ, so text echoed back from Reviews leaves the cursor
    // where the user is typing.
    stars_->setRating(reviews_.rating());
    if (name_->text() != reviews_.name()) {
        name_->setText(reviews_.name());
    }
    if (text_->toPlainText() != reviews_.text()) {
        const QSignalBlocker blocker(text_);
        text_->setPlainText(reviews_.text());
    }
    // The hint shows while the count is below ReviewPost::minimumTextLength; above
    // maximumTextLength the counter turns red.
    const int count = reviews_.textCount();
    hint_->setVisible(count < ReviewPost::minimumTextLength);
    counter_->setText(QStringLiteral("%1 / %2").arg(count).arg(ReviewPost::maximumTextLength));
    QPalette counterPalette = counter_->palette();
    counterPalette.setColor(QPalette::WindowText, count > ReviewPost::maximumTextLength
                                                      ? QColor(Qt::red)
                                                      : secondary(this));
    counter_->setPalette(counterPalette);

    const bool problem = state.kind == Reviews::State::Kind::problem;
    // The problem message is built with the host name, and the row is hidden when there is none.
    problem_->setText(problem ? state.outcome.message(reviews_.host()) : QString());
    problemRow_->setVisible(problem);
    busy_->setVisible(state.kind == Reviews::State::Kind::sending);
    send_->setEnabled(reviews_.canSend());
    // Emitted after all visibility changes, so the window measures the final page.
    Q_EMIT contentChanged();
}

void ReviewView::keyPressEvent(QKeyEvent* event) {
    // Keys the fields did not take: Escape closes, Return presses the
    // default button of the page.
    switch (event->key()) {
    case Qt::Key_Escape:
        Q_EMIT closeRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On the form, Return clicks Send only while it is enabled, and is otherwise swallowed.
        if (showsThanks()) {
            done_->click();
        } else if (send_->isEnabled()) {
            send_->click();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

namespace {

// A top-level window deleted on close, so current becomes null and the next show builds a new
// window whose fields are read again from Reviews.
class ReviewWindow : public QWidget {
public:
    explicit ReviewWindow(Reviews& reviews) : QWidget(nullptr, Qt::Window), reviews_(reviews) {
        setObjectName(QStringLiteral("reviewWindow"));
        setAttribute(Qt::WA_DeleteOnClose);
        //: Title of the review window
        setWindowTitle(QCoreApplication::translate("ReviewWindowController", "Write a Review"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The page scrolls where the screen is lower than it is tall.
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab goes from field to field, the page scrolling to each; a stop on
        // the page itself would show nothing.
        scroll_->setFocusPolicy(Qt::NoFocus);
        view_ = new ReviewView(reviews);
        scroll_->setWidget(view_);
        layout->addWidget(scroll_);
        connect(view_, &ReviewView::closeRequested, this, &QWidget::close);
        // Queued, so the fit runs from the event loop once refresh and whatever set it off have
        // finished.
        connect(view_, &ReviewView::contentChanged, this, &ReviewWindow::fit, Qt::QueuedConnection);
        app::MainMenu::installKeysIn(this);
        fit();
    }

    // counted_ makes each opening report appWindowDidOpen once, paired with one appWindowDidClose
    // in closeEvent. A minimised window is restored; a hidden one is centred before it is shown; a
    // visible one is only raised.
    void present() {
        if (!isVisible() && !counted_) {
            counted_ = true;
            app::appWindowDidOpen();
        }
        if (isMinimized()) {
            showNormal();
        } else {
            if (!isVisible()) {
                app::centreOnScreen(this);
            }
            show();
        }
        // Typing starts in the name, wherever the window manager put the
        // focus before. Not through a focus proxy: Tab would then come back
        // to the name from the last button, past the stars.
        if (focusWidget() == nullptr) {
            view_->nameField()->setFocus(Qt::ActiveWindowFocusReason);
        }
        app::bringWindowToFront(this);
    }

protected:
    // Escape and Return act while no field has the focus too (after a click
    // on the page's background, or once Send was pressed and disabled).
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Forwards the keys to the view, whose handler closes the window or presses the
            // default button.
            QCoreApplication::sendEvent(view_, event);
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    void closeEvent(QCloseEvent* event) override {
        // QWidget's handler accepts the event; anything that ignored it leaves the window open,
        // with no counting or state change.
        QWidget::closeEvent(event);
        if (!event->isAccepted()) {
            return;
        }
        if (counted_) {
            counted_ = false;
            app::appWindowDidClose();
        }
        // A problem is news of the last send only; the next opening shows
        // the form with what was typed.
        if (reviews_.state().kind == Reviews::State::Kind::problem) {
            // A default-constructed state replaces the problem.
            reviews_.setState({});
        }
    }

private:
    // 440 wide and as high as the page shown needs at that width, or as
    // the screen has room for, the page then scrolling beside a bar of its
    // own.
    void fit() {
        QLayout* page = view_->layout();
        // Activates the layout first so the height reflects the pages just shown or hidden. For
        // example, a page needing 700 pixels with 600 of room gives the view's width plus the
        // scroll bar's width, by 600; a page of 500 gives the view's width by 500, with no bar.
        page->activate();
        const int height = page->hasHeightForWidth() ? page->totalHeightForWidth(ReviewView::width)
                                                     : page->totalSizeHint().height();
        const QSize room = app::roomOnScreen(this);
        const int bar =
            height > room.height() ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
        setFixedSize(ReviewView::width + bar, std::min(height, room.height()));
    }

    Reviews& reviews_;
    ReviewView* view_;
    QScrollArea* scroll_ = nullptr;
    bool counted_ = false;
};

// Cleared by QPointer when the window deletes itself on close.
QPointer<ReviewWindow> current;

} // namespace

// Uses the program's shared Reviews.
void ReviewWindowController::show() {
    show(Reviews::shared());
}

// A window already open is presented as it is: the Reviews passed here is then ignored.
void ReviewWindowController::show(Reviews& reviews) {
    if (current.isNull()) {
        current = new ReviewWindow(reviews);
    }
    current->present();
}

// Null while no review window exists.
QWidget* ReviewWindowController::window() {
    return current.data();
}

} // namespace service
