// What the main window does with a key press before the focused control sees it: Tab walks the
// tab order, Enter presses the default button 查询 from every control, the multi-line result box
// included, except where the key has a meaning of its own.
#pragma once

namespace qr {

enum class FormKeyName { Tab, Enter, Other };

// Where the keyboard focus is when the key goes down.
enum class FormKeyPlace {
  Control,     // a text box, the button or a closed picker
  ResultBox,   // multi-line, yet Enter presses 查询 here too, as on any form with a default button
  OpenPicker,  // Enter picks the highlighted item of the dropped list
  AdStrip,     // the hosted ad page, which has already declined the key itself
};

enum class FormKeyAction { None, NextControl, PreviousControl, RunQuery };

FormKeyAction FormKeyFor(FormKeyName key, bool shift, bool ctrlOrAlt, FormKeyPlace place);

}  // namespace qr
