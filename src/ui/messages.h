#pragma once
// Messages to the user: modal boxes with an OK button, and the report of an
// error that escapes an event handler.

#include "link/protocol.h"   // ConversionError

#include <QList>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <utility>
#include <stdexcept>

// A modal message box with the text and an OK button.
//
// One box at a time: reply lines go on being handled while a box is open,
// and what they would show then does not open a box inside it. A message is
// shown once the open box has been closed (the same text only once); a
// further error report is dropped.
// A second paragraph under the text (`detail`) says more where there is
// more to say. A failure (a write, a read, a file, a connect that did not
// work) carries the warning icon; everything else, a success among it, the
// information icon.
enum class MessageKind { Notice, Failure };
void showMessage(const QString &text, const QString &detail = {}, MessageKind kind = MessageKind::Notice);
// The least width of a window whose title bar shows its whole title (the
// title, and after it the program's name where the desktop adds it), with
// room for the title bar's icon and buttons.
int titleBarWidth(const QWidget *window);
// Makes a window (a dialog, a message box) at least that wide, once its
// title is set.
void widenForTitle(QWidget *window);
// A modal question with the buttons given (standard buttons with texts of
// their own); the button pressed, or QMessageBox::Cancel when the box is
// closed otherwise.
QMessageBox::StandardButton ask(const QString &text, const QString &detail,
                                const QList<std::pair<QMessageBox::StandardButton, QString>> &buttons);
// A box of this module is open.
bool messageBoxOpen();
// Harnesses that drive the window without a person (fuzzing, benchmarks)
// may take the messages instead of showing boxes; an empty function
// restores the boxes.
void setMessageSink(std::function<void(const QString &)> sink);
// A harness takes the messages: no box is shown.
bool hasMessageSink();

// The report of an error that escaped an event handler: the error text in a
// modal box; OK continues, Cancel ends the program.
void showErrorReport(const QString &text);

// Runs one event handler; an error it throws is reported and the program
// goes on (or ends, if the user says so).
template <typename Handler>
void runHandler(Handler &&handler)
{
    try {
        handler();
    } catch (const ConversionError &error) {
        showErrorReport(error.text());
    } catch (const std::exception &error) {
        showErrorReport(QString::fromUtf8(error.what()));
    }
}
