// Time marks of the start, for the start-up benchmark: when the environment names a file in
// QR_TIME_MARKS, each mark notes the milliseconds since the process was created, and
// WriteTimeMarks puts them there as "name ms" lines. Otherwise a mark costs a test of a flag.
#pragma once

namespace qr {

// `name` is a literal: only its address is kept.
void TimeMark(const char* name);
// Once, when the start is over; later marks are not written.
void WriteTimeMarks();

}  // namespace qr
