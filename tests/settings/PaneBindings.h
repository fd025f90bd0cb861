#pragma once

// Checks that a settings pane's controls each read and write their own
// setting, through the widgets as the user works them. The settings file
// says what a step wrote: the store writes every set through to it, one key
// at a time, so a file emptied before the step holds afterwards exactly the
// keys the step wrote.
#include "settings/FormKit.h"

#include "app/Preferences.h"
#include "app/SettingsFile.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QSettings>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace settingstest {

// Texts as one line, so that a failure shows them as they read.
inline std::string joined(const QStringList& texts) {
    return texts.join(QStringLiteral(", ")).toStdString();
}

// A settings store over a file of the test's own.
class WatchedStore {
public:
    WatchedStore() : preferences(file()) {}

    QString file() const { return dir_.file(QStringLiteral("settings.conf")); }

    // Empties the file, so that written() holds what the next step writes.
    void forget() { QFile::remove(file()); }

    // Every key the file holds as "key=value", with the value as the file's
    // reader gives it (a list joined by commas), in the order of the keys.
    std::string written() const {
        QStringList entries;
        const auto settings = app::readSettingsFile(file());
        for (const QString& key : settings->allKeys()) {
            const QVariant value = settings->value(key);
            entries << key + QLatin1Char('=') +
                           (value.typeId() == QMetaType::QStringList
                                ? value.toStringList().join(QLatin1Char(','))
                                : value.toString());
        }
        return joined(entries);
    }

    // Sets the setting to what `stored` loads as, as another part of the
    // program would while the pane is open. The value takes the setting's own
    // type through a second store that reads it from a file.
    void change(const QString& key, const QString& stored) {
        const QString source = dir_.file(QStringLiteral("elsewhere.conf"));
        QFile::remove(source);
        ASSERT_FALSE(app::settingsFile::writeValue(source, key, stored));
        const app::Preferences elsewhere(source);
        const QByteArray name = key.toLatin1();
        ASSERT_TRUE(preferences.setProperty(name.constData(), elsewhere.property(name.constData())))
            << name.constData();
    }

private:
    testsupport::TempDir dir_;

public:
    // After the folder that holds its file.
    app::Preferences preferences;
};

// The check box with this text, once in the pane.
inline QCheckBox* toggleNamed(const QWidget* pane, const QString& text) {
    QCheckBox* found = nullptr;
    for (QCheckBox* box : pane->findChildren<QCheckBox*>()) {
        if (box->text() == text) {
            EXPECT_EQ(found, nullptr) << "two check boxes read " << text.toStdString();
            found = box;
        }
    }
    return found;
}

// The control of type W that the row label with this text names.
template <typename W> W* labelled(const QWidget* pane, const QString& text) {
    W* found = nullptr;
    for (const QLabel* label : pane->findChildren<QLabel*>()) {
        if (auto* control = qobject_cast<W*>(label->buddy()); control && label->text() == text) {
            EXPECT_EQ(found, nullptr) << "two rows read " << text.toStdString();
            found = control;
        }
    }
    return found;
}

// The header of the form section that holds the widget.
inline QString sectionHeader(const QWidget* widget) {
    for (const QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
        if (dynamic_cast<const settings::FormSection*>(up) != nullptr) {
            // A header stands above the framed group, a footer below it.
            const QLayoutItem* first = up->layout()->itemAt(0);
            const auto* header = qobject_cast<const QLabel*>(first ? first->widget() : nullptr);
            return header != nullptr ? header->text() : QString();
        }
    }
    return QString();
}

// A check box of a pane and the boolean setting it edits.
struct ToggleCase {
    const char* section;
    const char* text;
    const char* key;
};

// Each check box sits in its section, shows its setting, writes only that
// setting when clicked, and follows it when it changes elsewhere.
inline void expectTogglesBound(const QWidget* pane, WatchedStore& store,
                               const std::vector<ToggleCase>& cases) {
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.text);
        QCheckBox* box = toggleNamed(pane, QString::fromUtf8(c.text));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(sectionHeader(box).toStdString(), c.section);
        const bool before = store.preferences.property(c.key).toBool();
        EXPECT_EQ(box->isChecked(), before);

        store.forget();
        box->click();
        EXPECT_EQ(store.written(), std::string(c.key) + (before ? "=false" : "=true"));

        store.change(QString::fromLatin1(c.key),
                     before ? QStringLiteral("true") : QStringLiteral("false"));
        EXPECT_EQ(box->isChecked(), before);
    }
}

// One item of a picker: its text and the value it stores, as the file holds it.
struct PickerItem {
    const char* text;
    const char* stored;
};

// The picker's items read in this order; choosing each writes only its value
// to the setting, and the picker selects the item of a value set elsewhere.
inline void expectPickerBound(const QWidget* pane, WatchedStore& store, const char* label,
                              const char* key, const std::vector<PickerItem>& items) {
    SCOPED_TRACE(label);
    auto* picker = labelled<settings::ChoicePicker>(pane, QString::fromUtf8(label));
    ASSERT_NE(picker, nullptr);
    QStringList texts;
    for (const PickerItem& item : items) {
        texts << QString::fromUtf8(item.text);
    }
    EXPECT_EQ(joined(picker->labels()), joined(texts));
    // Chosen from the last item back, so that every choice changes the value.
    for (int index = static_cast<int>(items.size()) - 1; index >= 0; --index) {
        SCOPED_TRACE(items[index].text);
        store.forget();
        picker->choose(index);
        EXPECT_EQ(store.written(), std::string(key) + '=' + items[index].stored);
        EXPECT_EQ(picker->currentIndex(), index);
    }
    for (int index = 0; index < static_cast<int>(items.size()); ++index) {
        SCOPED_TRACE(items[index].text);
        store.change(QString::fromLatin1(key), QString::fromUtf8(items[index].stored));
        EXPECT_EQ(picker->currentIndex(), index);
    }
}

} // namespace settingstest
