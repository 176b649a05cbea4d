// Linked into every test executable: a dialog that no script answers fails the test at once
// instead of waiting for a person until the test's time runs out. The boxes that core and data
// ask for are shown as the program shows them.
#include "kit/ModalScript.h"
#include "widgets/Caixes.h"

namespace {

const bool installed = [] {
    vz::instalarCaixes();
    vz::ModalSeam::setResponder(vz::test::ModalScript::unexpectedDialog);
    return true;
}();

} // namespace
