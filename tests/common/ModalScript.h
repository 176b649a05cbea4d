#pragma once
// Answers the program's modal boxes and dialogs in a test, in the order they come. A dialog
// that nobody expected is recorded and closed, so a test fails instead of hanging.

#include "core/ModalSeam.h"

#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTest>

#include <deque>
#include <functional>

namespace vz::test {

class ModalScript
{
public:
    using Step = std::function<int(QDialog &)>;

    ModalScript()
    {
        ModalSeam::setResponder([this](QDialog &d) { return answer(d); });
    }
    ~ModalScript() { ModalSeam::setResponder({}); }

    ModalScript &then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }

    // Closes the dialog with the given result.
    static Step close(int result)
    {
        return [result](QDialog &) { return result; };
    }
    // Sends one key to the dialog's focused control, as a person would.
    static Step key(Qt::Key k, const QString &text = {})
    {
        return [k, text](QDialog &d) {
            QWidget *target = d.focusWidget() ? d.focusWidget() : &d;
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
            if (d.isVisible())
                QApplication::sendEvent(target, &release);
            return int(QDialog::Rejected);
        };
    }

    // Every box shown: "title|text" for message boxes, the object name for other dialogs.
    QStringList shown;
    QStringList unexpected;
    std::size_t pending() const { return m_steps.size(); }

private:
    int answer(QDialog &d)
    {
        QString what = d.objectName();
        if (auto *box = qobject_cast<QMessageBox *>(&d))
            what = box->windowTitle() + QLatin1Char('|') + box->text();
        shown << what;
        if (m_steps.empty()) {
            unexpected << what;
            return QDialog::Rejected;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        return step(d);
    }

    std::deque<Step> m_steps;
};

} // namespace vz::test
