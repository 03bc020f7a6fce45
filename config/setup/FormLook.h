#pragma once
// The look every form of the program shares: the main window and the setup dialog.

class QWidget;

namespace ortavo {

// Gives form the program's font (MS Sans Serif at 11 px, drawn in outlines with Microsoft Sans
// Serif, Arial or Liberation Sans, which have its metrics or nearly; the fallbacks fontconfig or Qt would pick are
// wide enough to overflow the readout's field) and the button face as its background.
void ApplyFormLook(QWidget& form);

}  // namespace ortavo
