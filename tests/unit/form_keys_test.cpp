/*
 * Checks FormKeyFor, which turns a key, its Shift and Ctrl/Alt state and the place holding focus
 * into one form action. A table of cases spans the Tab and Enter keys and one other key, across
 * plain controls, the result box, an open picker and the ad strip. Ctrl or Alt always gives no
 * action. Enter never runs the query from the picker or the strip.
 */
#include <gtest/gtest.h>

#include "app/form_keys.h"

namespace qr {
namespace {

TEST(FormKeys, TabWalksEverywhereEnterQueriesFromEveryControlButTheOpenListAndTheStrip) {
  using K = FormKeyName;
  using P = FormKeyPlace;
  using A = FormKeyAction;
  // One row gives the inputs to FormKeyFor and the action it must return.
  struct Case {
    K key;
    // ctrlOrAlt stands for either modifier. The function cannot tell Ctrl from Alt.
    bool shift, ctrlOrAlt;
    P place;
    A action;
  } cases[] = {
      {K::Tab, false, false, P::Control, A::NextControl},
      {K::Tab, true, false, P::Control, A::PreviousControl},
      {K::Tab, false, false, P::ResultBox, A::NextControl},
      {K::Tab, false, false, P::AdStrip, A::NextControl},  // the page had no further link
      {K::Tab, true, false, P::AdStrip, A::PreviousControl},
      {K::Tab, false, true, P::Control, A::None},  // Ctrl+Tab, Alt+Tab
      {K::Enter, false, false, P::Control, A::RunQuery},
      {K::Enter, true, false, P::Control, A::RunQuery},
      {K::Enter, false, true, P::Control, A::None},
      {K::Enter, false, false, P::ResultBox, A::RunQuery},  // no line break: 查询 is the default button
      {K::Enter, false, false, P::OpenPicker, A::None},  // picks the item
      {K::Enter, false, false, P::AdStrip, A::None},     // follows the page's link
      {K::Enter, true, false, P::AdStrip, A::None},
      {K::Other, false, false, P::Control, A::None},
      {K::Other, false, false, P::AdStrip, A::None},
  };
  // The enums are printed as integers, so a failing row can be told apart from the others.
  for (const Case& c : cases)
    EXPECT_EQ(FormKeyFor(c.key, c.shift, c.ctrlOrAlt, c.place), c.action)
        << static_cast<int>(c.key) << " shift " << c.shift << " ctrl/alt " << c.ctrlOrAlt << " at "
        << static_cast<int>(c.place);
}

}  // namespace
}  // namespace qr
