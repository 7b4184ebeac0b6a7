#include "ui/qt/number_field.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "ui/qt/text.h"

namespace qtui {
namespace {

// Typed characters other than these are refused; control keys (Ctrl+V included) pass.
bool IsTypedNonNumber(const QString& typed) {
    for (QChar c : typed)
        if (c.isPrint() && !c.isDigit() && c != u'-' && c != u'+') return true;
    return false;
}

}  // namespace

NumberField::NumberField(QWidget* parent, std::int32_t minValue, std::int32_t maxValue)
    : QAbstractSpinBox(parent), min_(minValue), max_(maxValue) {}

std::string NumberField::Text() const {
    return FromQt(lineEdit()->text());
}

void NumberField::SetText(std::string_view text) {
    lineEdit()->setText(ToQt(text));
}

void NumberField::stepBy(int steps) {
    Step(steps);
}

void NumberField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            event->accept();  // only single steps, as with the buttons
            return;
        default:
            break;
    }
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        IsTypedNonNumber(event->text())) {
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void NumberField::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    ClampOnFocusLoss();
}

}  // namespace qtui
