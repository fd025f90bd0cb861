/*
 * Sorts each key press into ignored, shortcut or typed text and builds the one line the label
 * shows for it. format picks the route: presses with Control, Alt or Super, and function keys, go
 * to shortcut, which counts repeats of the same combination. In shortcuts-only mode, editing keys
 * go there too. Other keys go to typed, which appends to a running line of text. Both share
 * label_, endsWithWord_ and lastShown_, and a press merges with the one before only when it comes
 * within mergeWindow of the last press that showed something.
 */
#include "overlays/KeystrokeFormatter.h"

#include "app/KeyShortcut.h"
#include "platform/KeyCodeMap.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace overlays {

namespace keyCodes {

namespace {
template <std::size_t N>
bool contains(const std::array<std::uint32_t, N>& set, std::uint32_t code) {
    return std::find(set.begin(), set.end(), code) != set.end();
}
constexpr std::array<std::uint32_t, 10> kIgnored{55, 54, 56, 60, 58, 61, 59, 62, 57, 63};
constexpr std::array<std::uint32_t, 9> kEditing{36, 48, 53, 51, 117, 123, 124, 126, 125};
constexpr std::array<std::uint32_t, 4> kNamedMore{115, 119, 116, 121};
} // namespace

bool isIgnored(std::uint32_t keyCode) {
    return contains(kIgnored, keyCode);
}
bool isFunction(std::uint32_t keyCode) {
    return app::KeyShortcut::functionKeyCodes().contains(keyCode);
}
bool isEditing(std::uint32_t keyCode) {
    return contains(kEditing, keyCode);
}
bool isNamed(std::uint32_t keyCode) {
    return isEditing(keyCode) || contains(kNamedMore, keyCode);
}

} // namespace keyCodes

namespace {

namespace bits = platform::modifierBits;

// Shift is left out, so Shift+a goes on as the typed text "A" rather than as a shortcut.
constexpr std::uint64_t kShortcutModifiers = bits::control | bits::alt | bits::super;

// Drops what would draw as nothing or as a box: control and format
// characters, lone surrogates, private-use and unassigned code points.
QString printable(const QString& characters) {
    QString out;
    for (const char32_t scalar : characters.toUcs4()) {
        switch (QChar::category(scalar)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
            continue;
        default:
            out.append(QString::fromUcs4(&scalar, 1));
        }
    }
    return out;
}

// The last `count` grapheme clusters of `text`.
QString lastCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype start = text.size();
    // Each step back crosses one grapheme boundary, so a letter with a combining accent counts
    // once; with count 3, "héllo" gives "llo".
    for (int i = 0; i < count; ++i) {
        const qsizetype previous = finder.toPreviousBoundary();
        // Fewer clusters than count: with count 30 on "abc", the fourth step finds no boundary and
        // the whole text comes back.
        if (previous < 0) {
            return text;
        }
        start = previous;
    }
    return text.mid(start);
}

} // namespace

QString capUtf16(const QString& text, qsizetype units) {
    if (text.size() <= units) {
        return text;
    }
    qsizetype end = units;
    // A cut between a high and a low surrogate moves back before the high one: "ab" plus one emoji
    // (4 units) capped at 3 gives "ab".
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) {
        --end;
    }
    return text.left(end);
}

bool KeystrokeFormatter::withinWindow(Clock::time_point now) const {
    // Stays false until some press has shown. The window runs from the latest shown press, so
    // steady typing keeps one run going far past 1200 ms in all; the limit is inclusive.
    return lastShown_ && now - *lastShown_ <= mergeWindow;
}

std::optional<QString> KeystrokeFormatter::format(const KeyPress& press, Clock::time_point now) {
    if (keyCodes::isIgnored(press.keyCode)) {
        return std::nullopt;
    }
    // Shift alone makes capitals, not a shortcut.
    const bool shortcutPress = (press.modifiers & kShortcutModifiers) != 0;
    if (mode_ == app::KeystrokeMode::shortcutsOnly) {
        // Plain typing never shows here, whatever Shift or AltGr made of it.
        if (shortcutPress || keyCodes::isEditing(press.keyCode) ||
            keyCodes::isFunction(press.keyCode)) {
            return shortcut(press, now);
        }
        return std::nullopt;
    }
    if (shortcutPress || keyCodes::isFunction(press.keyCode)) {
        return shortcut(press, now);
    }
    const bool named = keyCodes::isNamed(press.keyCode);
    // Named keys show their keyName; others show what they typed, stripped of characters that
    // would draw as nothing.
    const QString piece = named ? press.keyName : printable(press.characters);
    if (piece.isEmpty()) {
        return std::nullopt;
    }
    // A key named by a word (Enter, Backspace) is set apart from the letters
    // around it, or "ab", Enter, "c" would read "abEnterc"; an arrow's glyph
    // stands alone as it is.
    return typed(piece, named && piece.size() > 1, now);
}

std::optional<QString> KeystrokeFormatter::typed(const QString& piece, bool word,
                                                 Clock::time_point now) {
    QString text = piece;
    // Text merges only onto a typing label; after a shortcut or a pause it starts a new run.
    // Example: label "ab" with piece "Enter" gives "ab Enter", then "c" gives "ab Enter c" because
    // endsWithWord_ is now set.
    if (withinWindow(now) && label_.kind == KeystrokeLabel::Kind::typing) {
        const bool apart = (word || endsWithWord_) && !label_.text.endsWith(QLatin1Char(' ')) &&
                           !piece.startsWith(QLatin1Char(' '));
        text = label_.text + (apart ? QStringLiteral(" ") : QString()) + piece;
    }
    text = lastCharacters(text, typedCharacters);
    label_ = {KeystrokeLabel::Kind::typing, text, 0};
    endsWithWord_ = word;
    lastShown_ = now;
    return text;
}

QString KeystrokeFormatter::shortcut(const KeyPress& press, Clock::time_point now) {
    const QString text = app::KeyShortcut::modifierNames(press.modifiers) + press.keyName;
    // The same combination again within the window reads "Ctrl+Z", "Ctrl+Z ×2", "Ctrl+Z ×3";
    // label_.text keeps the bare "Ctrl+Z", so the next compare still matches.
    if (withinWindow(now) && label_.kind == KeystrokeLabel::Kind::shortcut && label_.text == text) {
        label_.count += 1;
        lastShown_ = now;
        return text + QStringLiteral(" ×") + QString::number(label_.count);
    }
    // A different combination, or any shortcut after a pause or after typing, restarts the count
    // at 1.
    label_ = {KeystrokeLabel::Kind::shortcut, text, 1};
    lastShown_ = now;
    return text;
}

} // namespace overlays
