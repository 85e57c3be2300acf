#include "win/accessible_names_win.h"

#include <oleacc.h>

namespace qr {

AccessibleNames::AccessibleNames() {
  ole_.emplace();  // COM for this thread, shared with the browser controls' OLE
  // Not there (Wine may lack it): the controls keep the names the system finds for them.
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                              reinterpret_cast<void**>(service_.put()))))
    service_.reset();
}

AccessibleNames::~AccessibleNames() { service_.reset(); }

bool AccessibleNames::Set(HWND control, const std::wstring& name) {
  if (!service_ || !control) return false;
  return SUCCEEDED(service_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                            name.c_str()));
}

}  // namespace qr
