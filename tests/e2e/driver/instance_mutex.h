// The program's single-instance mutex as an elevated copy leaves it for a normal one: present,
// but not to be opened by this user.
#pragma once
#include <windows.h>

#include "settings/endpoints.h"
#include "unique_handle.h"

namespace e2e {

inline constexpr wchar_t kInstanceMutex[] = L"Local\\QingheRide.SingleInstance";
// The bus-route service's (qr::kServiceInstanceMutex): every running copy holds it, which is how
// the installer sees one.
inline constexpr const wchar_t* kServiceMutex = qr::kServiceInstanceMutex;

// True while some process holds the named object.
inline bool InstanceObjectExists(const wchar_t* name) {
  const UniqueHandle h(OpenMutexW(SYNCHRONIZE, FALSE, name));
  return static_cast<bool>(h);
}

// Creates the mutex with another owner (SYSTEM, which Wine lets anyone name: Wine lets an owner in
// whatever the access list says) and an empty access list; empty when that failed.
UniqueHandle HoldUnopenableInstanceMutex();

}  // namespace e2e
