#include "app/form_keys.h"

namespace qr {

FormKeyAction FormKeyFor(FormKeyName key, bool shift, bool ctrlOrAlt, FormKeyPlace place) {
  // Ctrl+Tab, Alt+Enter and the like belong to the focused control.
  if (ctrlOrAlt) return FormKeyAction::None;
  // Tab leaves every place, the ad strip included once its page has no further link to go to.
  if (key == FormKeyName::Tab) return shift ? FormKeyAction::PreviousControl : FormKeyAction::NextControl;
  // Enter in the ad page follows the page's link; it is no request for a bus query. Enter in the
  // dropped list picks its item.
  if (key == FormKeyName::Enter && (place == FormKeyPlace::Control || place == FormKeyPlace::ResultBox))
    return FormKeyAction::RunQuery;
  return FormKeyAction::None;
}

}  // namespace qr
