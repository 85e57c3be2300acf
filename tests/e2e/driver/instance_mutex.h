// The program's single-instance mutex as an elevated copy leaves it for a normal one: present,
// but not to be opened by this user.
#pragma once
#include <windows.h>

#include "unique_handle.h"

namespace e2e {

inline constexpr wchar_t kInstanceMutex[] = L"Local\\QingheRide.SingleInstance";

// Creates the mutex with another owner (SYSTEM, which Wine lets anyone name: Wine lets an owner in
// whatever the access list says) and an empty access list; empty when that failed.
UniqueHandle HoldUnopenableInstanceMutex();

}  // namespace e2e
