#pragma once
// Answers the modal message boxes the window opens, records their texts and
// presses the chosen button.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

class ModalAnswerer
{
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : m_answer(answer)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }
    // Keeps each box open this long before answering it, and runs the
    // inspection just before the answer.
    void setDelay(int ms, std::function<void()> inspect = {})
    {
        m_delayMs = ms;
        m_inspect = std::move(inspect);
    }
    // Main texts of the boxes answered so far, in order, and the second
    // paragraph under each (empty where there is none).
    const QStringList &texts() const { return m_texts; }
    const QStringList &details() const { return m_details; }
    // The icon of each (a failure's is the warning icon) and its width as
    // shown.
    const QList<QMessageBox::Icon> &icons() const { return m_icons; }
    const QList<int> &widths() const { return m_widths; }
    void clear()
    {
        m_texts.clear();
        m_details.clear();
        m_icons.clear();
        m_widths.clear();
    }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        m_texts << box->text();
        m_details << box->informativeText();
        m_icons << box->icon();
        m_widths << box->width();
        QAbstractButton *button = box->button(m_answer);
        if (!button)
            button = box->buttons().value(0);
        QTimer::singleShot(m_delayMs, button, [this, button] {
            if (m_inspect)
                m_inspect();
            button->click();
        });
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
    QStringList m_texts;
    QStringList m_details;
    QList<QMessageBox::Icon> m_icons;
    QList<int> m_widths;
    int m_delayMs = 0;
    std::function<void()> m_inspect;
};
