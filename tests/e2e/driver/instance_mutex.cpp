/*
 * Builds a security descriptor owned by the local-system SID, with an access list that has no
 * entries, and creates the instance mutex with it, so the name exists while opening it is denied.
 */
#include "instance_mutex.h"

namespace e2e {

UniqueHandle HoldUnopenableInstanceMutex() {
  alignas(SID) BYTE system[SECURITY_MAX_SID_SIZE];
  DWORD systemSize = sizeof system;
  ACL acl{};
  SECURITY_DESCRIPTOR sd{};
  if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize) ||
      !InitializeAcl(&acl, sizeof acl, ACL_REVISION) ||
      !InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&sd, system, FALSE) || !SetSecurityDescriptorDacl(&sd, TRUE, &acl, FALSE))
    return UniqueHandle();
  SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
  return UniqueHandle(CreateMutexW(&sa, FALSE, kInstanceMutex));
}

}  // namespace e2e
