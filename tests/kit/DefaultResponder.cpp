// Linked into every test executable: a dialog that no script answers fails the test at once
// instead of waiting for a person until the test's time runs out.
#include "kit/ModalScript.h"

namespace {

const bool installed = [] {
    vz::ModalSeam::setResponder(vz::test::ModalScript::unexpectedDialog);
    return true;
}();

} // namespace
