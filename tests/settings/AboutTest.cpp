/*
 * Tests the About view: how linkURL joins a site root, a page and a localization into a link, and
 * which localizations add a language folder. They also check that the view's "links" label follows
 * the loaded translation and that Tab focus reaches the link labels. The last test checks that
 * sending a review through a shared Reviews store takes the Rate link out of every view that uses
 * it, both those already built and those built afterwards.
 */
#include "settings/AboutView.h"

#include "service/Reviews.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using settings::AboutView;
using settings::WebPage;

TEST(AboutView, LinksCarryTheLanguageFolderOnlyForTheSiteTranslations) {
    struct Case {
        const char* localization;
        WebPage page;
        const char* url;
    };
    // The localization is lowercased and its underscore read as a hyphen, so "pt_BR" and "pt-BR"
    // both give "pt-br". "en", "nl" and the empty string add no folder, while "zh-Hant" gives
    // "zh-hant".
    const Case cases[] = {
        {"pt-BR", WebPage::support, "https://example.test/pt-br/support"},
        {"pt_BR", WebPage::whatsNew, "https://example.test/pt-br/vexlin/whats-new"},
        {"en", WebPage::support, "https://example.test/support"},
        {"nl", WebPage::privacy, "https://example.test/privacy"},
        {"zh-Hant", WebPage::privacy, "https://example.test/zh-hant/privacy"},
        {"", WebPage::support, "https://example.test/support"},
    };
    for (const Case& c : cases) {
        // Comparing the string form also checks slashes, so a doubled or missing "/" between the
        // root and the folder fails the case.
        EXPECT_EQ(AboutView::linkURL(c.page, QUrl(QStringLiteral("https://example.test")),
                                     QString::fromUtf8(c.localization))
                      .toString(),
                  QString::fromUtf8(c.url))
            << c.localization;
    }
    // A root with a path of its own keeps it.
    EXPECT_EQ(AboutView::linkURL(WebPage::support, QUrl(QStringLiteral("http://127.0.0.1:8080/v/")),
                                 QStringLiteral("de"))
                  .toString(),
              QStringLiteral("http://127.0.0.1:8080/v/de/support"));
}

TEST(AboutView, TheLoadedTranslationIsTheLinksLanguage) {
    // No translation is loaded yet, so the preferred localization is "en".
    EXPECT_EQ(settings::preferredLocalization(), QStringLiteral("en"));
    settings::setLoadedTranslation(QStringLiteral("pt_BR"));
    // The loaded "pt_BR" comes back in hyphen form, "pt-BR".
    EXPECT_EQ(settings::preferredLocalization(), QStringLiteral("pt-BR"));
    AboutView view(true);
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("links"))
                    ->text()
                    .contains(QStringLiteral("/pt-br/support\"")));
    // Clearing the loaded translation sends the following tests back to "en".
    settings::setLoadedTranslation(QString());
    EXPECT_EQ(AboutView::versionString(QString(), QString()), QStringLiteral("1.0 (1)"));
}

// Tab reaches the links, which a keyboard user opens with Return, as well as
// the buttons.
TEST(AboutView, TabReachesTheLinks) {
    testsupport::TempDir folder;
    // The Reviews store keeps its file in the test's own folder, so a review marked sent here
    // reaches no other test.
    service::Reviews reviews(folder.file(QStringLiteral("settings.conf")), nullptr);
    AboutView view(false, nullptr, &reviews);
    view.show();
    view.activateWindow();
    // The view must be the active window before setting focus and sending key clicks, or Tab would
    // go to no widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* button = view.findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    // A label with several links keeps the keyboard while Tab goes from one
    // to the next.
    QSet<QWidget*> stops;
    // Each press records the widget that has the focus. The loop stops if focus goes nowhere, and
    // the 30-press limit ends it even when the focus chain never repeats.
    for (int press = 0; press < 30 && QApplication::focusWidget() != nullptr; ++press) {
        stops.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_TRUE(stops.contains(view.findChild<QLabel*>(QStringLiteral("links"))));
    EXPECT_TRUE(stops.contains(view.findChild<QLabel*>(QStringLiteral("privacyLink"))));
}

// The Rate link leaves both forms of the view as soon as a review is sent.
TEST(AboutView, RateLeavesOnceAReviewIsSent) {
    testsupport::TempDir folder;
    service::Reviews reviews(folder.file(QStringLiteral("settings.conf")), nullptr);
    AboutView window(false, nullptr, &reviews);
    AboutView section(true, nullptr, &reviews);
    // The label's text is read fresh on each call, so a change made after the view was built shows
    // up.
    const auto offersRate = [](const AboutView& view) {
        return view.findChild<QLabel*>(QStringLiteral("links"))
            ->text()
            .contains(QStringLiteral("Rate Vexlin Capture"));
    };
    EXPECT_TRUE(offersRate(window));
    EXPECT_TRUE(offersRate(section));

    // Both views were built before this call and still lose the link, which shows they follow the
    // store rather than reading it once when built.
    reviews.markReviewSent();
    EXPECT_FALSE(offersRate(window));
    EXPECT_FALSE(offersRate(section));
    // A view built after the review was sent also leaves the link out.
    EXPECT_FALSE(offersRate(AboutView(true, nullptr, &reviews)));
    // The four feature lines each with a symbol.
    const auto symbols = window.findChildren<QLabel*>(QStringLiteral("featureSymbol"));
    ASSERT_EQ(symbols.size(), 4);
    for (const QLabel* symbol : symbols) {
        EXPECT_FALSE(symbol->pixmap().isNull());
    }
}

} // namespace
