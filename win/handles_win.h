// Move-only owners of Win32 resources and COM references, one per kind of release call.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace qr {

// Owns a handle of type T released by Close; `Null` is the value that owns nothing.
template <typename T, typename Close, T Null = T{}>
class UniqueWin {
 public:
  UniqueWin() = default;
  explicit UniqueWin(T value) : value_(value) {}
  UniqueWin(const UniqueWin&) = delete;
  UniqueWin& operator=(const UniqueWin&) = delete;
  UniqueWin(UniqueWin&& other) noexcept : value_(std::exchange(other.value_, Null)) {}
  UniqueWin& operator=(UniqueWin&& other) noexcept {
    if (this != &other) reset(std::exchange(other.value_, Null));
    return *this;
  }
  ~UniqueWin() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != Null; }
  void reset(T value = Null) {
    if (value_ != Null) Close{}(value_);
    value_ = value;
  }
  T release() { return std::exchange(value_, Null); }

 private:
  T value_ = Null;
};

struct CloseKernelHandle {
  // A failed close leaves nothing we could retry.
  void operator()(HANDLE h) const { (void)CloseHandle(h); }
};
struct DeleteGdiObject {
  // Fails only for a selected or stock object, which we never own.
  void operator()(HGDIOBJ h) const { (void)DeleteObject(h); }
};
struct DestroyWin {
  void operator()(HWND h) const { (void)DestroyWindow(h); }  // gone already is fine
};

using UniqueHandle = UniqueWin<HANDLE, CloseKernelHandle>;
using UniqueFont = UniqueWin<HGDIOBJ, DeleteGdiObject>;
using UniqueWindow = UniqueWin<HWND, DestroyWin>;

// One COM reference.
template <typename I>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(I* adopted) : p_(adopted) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~ComRef() { reset(); }

  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  I** put() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_) (void)std::exchange(p_, nullptr)->Release();  // the count is of no use to us
  }

 private:
  I* p_ = nullptr;
};

}  // namespace qr
