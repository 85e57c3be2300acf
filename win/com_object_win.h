// The reference count of a COM object this program implements: one count for all its interfaces,
// the object deleted at the last Release. QueryInterface stays with each object, which alone
// knows what it offers.
#pragma once
#include <windows.h>
#include <unknwn.h>

namespace qr {

template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Only Release deletes: objects live on the heap and start with their creator's reference.
  virtual ~ComObject() = default;

 private:
  ULONG refs_ = 1;  // one thread only: both objects live on the window's thread
};

}  // namespace qr
