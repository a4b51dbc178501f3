#pragma once
// Answers the window's own dialogs while it lives: each time the poll finds
// a modal dialog of type T, until that dialog has closed, since an answer
// given before the dialog is ready for it may leave it open.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

template <typename T>
class DialogAnswerer
{
public:
    explicit DialogAnswerer(std::function<void(T *)> answer)
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [answer] {
            if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget()))
                answer(dialog);
        });
        m_poll.start();
    }

private:
    QTimer m_poll;
};

// Chooses `path` in a file dialog and accepts it, as typing the name and
// pressing Return would. The name goes into the dialog's name field itself:
// selectFile leaves that field alone once it has the keyboard focus, and
// the dialog would then take the name it showed before.
inline void chooseFile(QFileDialog *dialog, const QString &path)
{
    dialog->selectFile(path);
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
}
