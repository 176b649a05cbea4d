#pragma once
// Every message box and modal dialog of the program is run through here. A test installs a
// responder that answers the dialog instead of a person, so no test waits on a modal window.

#include <QDialog>

#include <functional>

namespace vz {

class ModalSeam
{
public:
    // Shows the dialog modally and returns its result (QDialog::exec's value).
    static int exec(QDialog &dialog);

    // The responder gets the dialog already shown; it may send it keys or clicks. When it
    // returns with the dialog still open, the dialog is closed with the returned value.
    using Responder = std::function<int(QDialog &)>;
    static void setResponder(Responder responder);
    static bool hasResponder();

    // Once the program is ending, no new modal window opens: exec returns Rejected at once
    // (a window opened now would hold the ending program on a question nobody may answer).
    static void setClosing(bool closing);
    static bool closing();
};

} // namespace vz
