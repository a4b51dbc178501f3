#include "ui/widgets.h"

#include "register/text.h"
#include "settings/regional.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <cmath>

void PortComboBox::showPopup()
{
    // Emitted before the base call, so a directly connected slot has finished with the items when
    // the list opens.
    emit dropDown();
    QComboBox::showPopup();
}

int ListedPopupStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                 QStyleHintReturn *returnData) const
{
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

namespace {

bool isSign(QChar c)
{
    return c == u'+' || c == u'-';
}

// A key that steps a spin box or commits its entry, as opposed to typing.
bool stepsOrCommits(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

// The wheel over a control without the focus is left unaccepted, so that
// it goes on to the control's parent.
class WheelWithFocusOnly : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus())
            return false;
        event->ignore();
        return true;
    }
};

}  // namespace

void restrictControlInput(QWidget *window)
{
    auto *wheel = new WheelWithFocusOnly(window);
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // The open list of a drop-down is a window of its own, and scrolls.
        if (control->window() != window)
            continue;
        const bool steps = qobject_cast<QAbstractSpinBox *>(control) || qobject_cast<QComboBox *>(control);
        if (!steps && !qobject_cast<QLineEdit *>(control) && !qobject_cast<QAbstractButton *>(control))
            continue;
        if (steps && control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        // A drag goes on to the nearest widget below that takes drops: the
        // window.
        control->setAcceptDrops(false);
        control->installEventFilter(wheel);
    }
}

QValidator::State ScaleSpinBox::validate(QString &text, int &) const
{
    const QString t = text.trimmed();
    qsizetype i = (!t.isEmpty() && isSign(t[0])) ? 1 : 0;
    if (i == t.size())
        return QValidator::Intermediate;   // empty or a lone sign
    // The range is not checked here: digits beyond the limits stay acceptable, and valueFromText
    // clamps them.
    for (; i < t.size(); ++i)
        if (!t[i].isDigit())
            return QValidator::Invalid;
    return QValidator::Acceptable;
}

int ScaleSpinBox::valueFromText(const QString &text) const
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok) {
        // Only an integer too long for 64 bits gets here: its sign says
        // which limit it clamps to.
        const QString t = text.trimmed();
        if (t.isEmpty() || !(t[0].isDigit() || isSign(t[0])))
            return value();
        return t.startsWith(u'-') ? minimum() : maximum();
    }
    // Clamped in 64 bits before narrowing: 4294967297 gives the maximum, where a bare cast to int
    // would give 1.
    return static_cast<int>(std::clamp<qlonglong>(v, minimum(), maximum()));
}

void ScaleSpinBox::keyPressEvent(QKeyEvent *event)
{
    if (stepsOrCommits(event)) {
        QSpinBox::keyPressEvent(event);
        return;
    }
    m_typing = true;
    QSpinBox::keyPressEvent(event);
    m_typing = false;
}

DecimalSpinBox::DecimalSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    // Must precede setRange, which rounds the limits to the decimals in force (2 by default).
    setDecimals(3);
    setRange(SenseResistorMinimum, SenseResistorMaximum);
    setSingleStep(0.001);
}

void DecimalSpinBox::setRoundedValue(double value)
{
    setValue(senseResistorBoxValue(value));
}

void DecimalSpinBox::stepBy(int steps)
{
    // The base step is replaced so that arrows round as program values do; Page Down at 0.150
    // passes 0.140 on.
    setRoundedValue(value() + steps * singleStep());
    selectAll();
}

void DecimalSpinBox::refreshText()
{
    lineEdit()->setText(textFromValue(value()));
}

QValidator::State DecimalSpinBox::validate(QString &text, int &) const
{
    switch (readDecimalText(text.toStdString(), decimalSeparator().toStdString())) {
    case DecimalText::Number:
        return QValidator::Acceptable;
    case DecimalText::Incomplete:
        return QValidator::Intermediate;
    case DecimalText::Invalid:
        break;
    }
    return QValidator::Invalid;
}

double DecimalSpinBox::valueFromText(const QString &text) const
{
    // Preset with the present value, which stands if the text yields no number.
    double v = value();
    readDecimalText(text.toStdString(), decimalSeparator().toStdString(), &v);
    return v;
}

QString DecimalSpinBox::textFromValue(double value) const
{
    return QString::number(value, 'f', 3).replace(u'.', decimalSeparator());
}

void DecimalSpinBox::keyPressEvent(QKeyEvent *event)
{
    if (stepsOrCommits(event)) {
        QDoubleSpinBox::keyPressEvent(event);
        return;
    }
    // Restores the flag on both ways out below.
    const QScopedValueRollback typing(m_typing, true);
    const QString text = event->text();
    if ((text == QStringLiteral(".") || text == QStringLiteral(",")) && text != decimalSeparator()) {
        QKeyEvent separator(event->type(), event->key(), event->modifiers(), decimalSeparator(),
                            event->isAutoRepeat(), event->count());
        QDoubleSpinBox::keyPressEvent(&separator);
        event->setAccepted(separator.isAccepted());
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void DecimalSpinBox::focusOutEvent(QFocusEvent *event)
{
    // The order matters: the base class takes in pending text, the value is rounded, then the text
    // is rewritten even if the value stayed the same.
    QDoubleSpinBox::focusOutEvent(event);
    setRoundedValue(value());
    refreshText();
}

// The width a drop-down list has for its text: the field beside the arrow,
// less the margins of the line edit in an editable one (2 pixels a side)
// or of the drawn text in a list (1 pixel a side).
int listTextWidth(const QComboBox *box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    // initFrom fills in only general widget state; these two also shape the edit field's
    // rectangle.
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    // Returns before lineEdit(), which is null here. A field 100 wide gives 98; an editable one
    // with margins 3 and 5 gives 88.
    if (!box->isEditable())
        return field.width() - 2;
    const QMargins margins = box->lineEdit()->textMargins();
    return field.width() - 2 * 2 - margins.left() - margins.right();
}
