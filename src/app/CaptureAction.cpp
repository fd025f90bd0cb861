/*
 * Names, titles, icon symbols and orderings for the nine capture actions, all read from one table
 * of ActionInfo entries. Each lookup goes through info(), which takes the enum's value as a
 * position in kActions, so that table, and kAll for captureActionFromIndex, must list the actions
 * in the enum's value order. rawValue and captureActionFromRawValue turn an action into a stored
 * string and back, and index and captureActionFromIndex do the same with a number.
 */
#include "app/CaptureAction.h"

#include <QCoreApplication>

namespace app {

namespace {

// One row of kActions: the stored string, the untranslated title, and whether the action only
// copies.
struct ActionInfo {
    CaptureAction action;
    const char* raw;
    const char* title;
    bool copiesOnly;
};

// The titles carry no translator comment: they are the actions' own names and
// read the same in every menu, the settings and the welcome window.
constexpr std::array<ActionInfo, 9> kActions{{
    {CaptureAction::area, "area", QT_TRANSLATE_NOOP("CaptureAction", "Capture Area"), false},
    {CaptureAction::window, "window", QT_TRANSLATE_NOOP("CaptureAction", "Capture Window"), false},
    {CaptureAction::fullscreen, "fullscreen",
     QT_TRANSLATE_NOOP("CaptureAction", "Capture Fullscreen"), false},
    {CaptureAction::scrolling, "scrolling", QT_TRANSLATE_NOOP("CaptureAction", "Scrolling Capture"),
     false},
    {CaptureAction::text, "text", QT_TRANSLATE_NOOP("CaptureAction", "Capture Text (OCR)"), false},
    {CaptureAction::record, "record", QT_TRANSLATE_NOOP("CaptureAction", "Record Screen"), false},
    {CaptureAction::areaCopy, "areaCopy", QT_TRANSLATE_NOOP("CaptureAction", "Capture Area & Copy"),
     true},
    {CaptureAction::windowCopy, "windowCopy",
     QT_TRANSLATE_NOOP("CaptureAction", "Capture Window & Copy"), true},
    {CaptureAction::fullscreenCopy, "fullscreenCopy",
     QT_TRANSLATE_NOOP("CaptureAction", "Capture Fullscreen & Copy"), true},
}};

// In enum order, so that kAll[index(action)] gives back the same action.
constexpr std::array<CaptureAction, 9> kAll{
    CaptureAction::area,      CaptureAction::window,     CaptureAction::fullscreen,
    CaptureAction::scrolling, CaptureAction::text,       CaptureAction::record,
    CaptureAction::areaCopy,  CaptureAction::windowCopy, CaptureAction::fullscreenCopy};

// Fullscreen comes before window here, unlike kAll, and the copy actions are left out;
// kCopyActions lists those.
constexpr std::array<CaptureAction, 6> kMenuOrder{CaptureAction::area,   CaptureAction::fullscreen,
                                                  CaptureAction::window, CaptureAction::scrolling,
                                                  CaptureAction::text,   CaptureAction::record};

constexpr std::array<CaptureAction, 3> kCopyActions{
    CaptureAction::areaCopy, CaptureAction::windowCopy, CaptureAction::fullscreenCopy};

// std::array::at throws std::out_of_range for a value past the ninth entry instead of reading
// beyond the table.
const ActionInfo& info(CaptureAction action) {
    return kActions.at(static_cast<size_t>(action));
}

} // namespace

namespace captureActions {
// The spans view arrays with static storage, so they stay valid for as long as the program runs.
std::span<const CaptureAction> allCases() {
    return kAll;
}
std::span<const CaptureAction> menuOrder() {
    return kMenuOrder;
}
std::span<const CaptureAction> copyActions() {
    return kCopyActions;
}
} // namespace captureActions

QString rawValue(CaptureAction action) {
    return QString::fromLatin1(info(action).raw);
}

// The match is exact and case-sensitive: "area" gives area, while "Area" or an empty string gives
// nullopt.
std::optional<CaptureAction> captureActionFromRawValue(const QString& raw) {
    for (const ActionInfo& entry : kActions) {
        if (raw == QLatin1String(entry.raw)) {
            return entry.action;
        }
    }
    return std::nullopt;
}

int index(CaptureAction action) {
    return static_cast<int>(action);
}

// For example, 6 gives areaCopy, while -1 and 9 give nullopt.
std::optional<CaptureAction> captureActionFromIndex(int index) {
    if (index < 0 || index >= static_cast<int>(kAll.size())) {
        return std::nullopt;
    }
    return kAll[static_cast<size_t>(index)];
}

bool copiesOnly(CaptureAction action) {
    return info(action).copiesOnly;
}

// QT_TRANSLATE_NOOP only marks the titles for extraction; the lookup happens here and needs the
// same "CaptureAction" context.
QString title(CaptureAction action) {
    return QCoreApplication::translate("CaptureAction", info(action).title);
}

QString symbolName(CaptureAction action) {
    switch (action) {
    case CaptureAction::area:
        return QStringLiteral("rectangle.dashed");
    case CaptureAction::window:
        return QStringLiteral("window");
    case CaptureAction::fullscreen:
        return QStringLiteral("display");
    case CaptureAction::scrolling:
        return QStringLiteral("arrow.down");
    case CaptureAction::text:
        return QStringLiteral("textformat");
    case CaptureAction::record:
        return QStringLiteral("video");
    case CaptureAction::areaCopy:
    case CaptureAction::windowCopy:
    case CaptureAction::fullscreenCopy:
        break;
    }
    // The three copy actions all share this clipboard symbol, and it is also the result for any
    // value the switch does not name.
    return QStringLiteral("doc.on.clipboard");
}

} // namespace app
