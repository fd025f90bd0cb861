#include "app/NameFieldCompletion.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>

namespace app {

namespace {

// Whether the user types a name now, from the first key in the field until
// the dialog goes to another folder or closes; hides the list whenever it
// shows outside that time.
class TypingGate : public QObject {
public:
    explicit TypingGate(QAbstractItemView* list) : QObject(list), list_(list) {
        list_->installEventFilter(this);
    }
    void typed() { typing_ = true; }
    void typingOver() {
        typing_ = false;
        list_->hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && event->type() == QEvent::Show && !typing_) {
            // Not from within its own showing, which goes on after this
            // event: at the next turn of the event loop.
            QTimer::singleShot(0, this, [this] {
                if (!typing_) {
                    list_->hide();
                }
            });
        }
        return false;
    }

private:
    QAbstractItemView* list_;
    bool typing_ = false;
};

} // namespace

void keepCompletionToTyping(QFileDialog* dialog) {
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* folders = dialog->findChild<QFileSystemModel*>();
    QCompleter* completer = field != nullptr ? field->completer() : nullptr;
    if (folders == nullptr || completer == nullptr || completer->popup() == nullptr) {
        return;
    }
    auto* gate = new TypingGate(completer->popup());
    QObject::connect(field, &QLineEdit::textEdited, gate, &TypingGate::typed);
    QObject::connect(folders, &QFileSystemModel::rootPathChanged, gate, &TypingGate::typingOver);
    QObject::connect(dialog, &QDialog::finished, gate, &TypingGate::typingOver);
}

} // namespace app
