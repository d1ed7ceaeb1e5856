// Named owners for Windows resources, in the manner of WIL's unique_* types:
// each resource kind has exactly one owner type here. An owner's release has
// no result, so a release whose result decides what follows is called by
// hand: a hook's removal (the hook slots let go of their owner only once it
// succeeded) and a power request's close (desktop/power_win.cpp; the sleep
// guard, logic that builds on Linux too, holds the request as a number and
// keeps it recorded when the close fails).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qv::win {

// An owner of one value of type T, released by Close when it holds one. The
// values that mean "none" are given as integers, as WIL's handle kinds give
// theirs (INVALID_HANDLE_VALUE is no constant expression): the first is what
// an empty owner holds, and Close is never called on any of them.
template <typename T, auto Close, intptr_t Empty = 0, intptr_t... AlsoEmpty>
class unique_any {
 public:
  unique_any() noexcept = default;
  explicit unique_any(T value) noexcept : value_(value) {}
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;
  unique_any(unique_any&& other) noexcept : value_(other.release()) {}
  unique_any& operator=(unique_any&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~unique_any() { reset(); }

  T get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return Holds(value_); }
  T release() noexcept { return std::exchange(value_, EmptyValue()); }
  void reset(T value = EmptyValue()) noexcept {
    T old = std::exchange(value_, value);
    if (Holds(old)) Close(old);
  }
  void swap(unique_any& other) noexcept { std::swap(value_, other.value_); }
  // For out-parameters: releases the current value first.
  T* put() noexcept {
    reset();
    return &value_;
  }

 private:
  static intptr_t AsInteger(T value) noexcept {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<intptr_t>(value);
    } else {
      return static_cast<intptr_t>(value);
    }
  }
  static T EmptyValue() noexcept {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<T>(Empty);
    } else {
      return static_cast<T>(Empty);
    }
  }
  static bool Holds(T value) noexcept {
    const intptr_t v = AsInteger(value);
    return v != Empty && ((v != AlsoEmpty) && ...);
  }

  T value_ = EmptyValue();
};

template <typename T, auto Close, intptr_t... Empty>
void swap(unique_any<T, Close, Empty...>& a, unique_any<T, Close, Empty...>& b) noexcept {
  a.swap(b);
}

namespace detail {
inline void close_handle(HANDLE h) noexcept { ::CloseHandle(h); }
inline void unhook_windows_hook(HHOOK h) noexcept { ::UnhookWindowsHookEx(h); }
inline void unhook_win_event(HWINEVENTHOOK h) noexcept { ::UnhookWinEvent(h); }
inline void kill_thread_timer(UINT_PTR id) noexcept { ::KillTimer(nullptr, id); }
inline void free_bstr(BSTR s) noexcept { ::SysFreeString(s); }
inline void destroy_safearray(SAFEARRAY* a) noexcept { ::SafeArrayDestroy(a); }
inline void free_local(wchar_t* p) noexcept { ::LocalFree(p); }
inline void unmap_view(void* p) noexcept { ::UnmapViewOfFile(p); }
void close_nt_handle(HANDLE h) noexcept;    // NtClose, resolved at run time
void close_wlan_handle(HANDLE h) noexcept;  // WlanCloseHandle, wlanapi loaded at run time
void free_wlan_memory(void* p) noexcept;    // WlanFreeMemory, wlanapi loaded at run time
void unregister_dll_notification(void* cookie) noexcept;  // LdrUnregisterDllNotification, run time
}  // namespace detail

// INVALID_HANDLE_VALUE as the owners' template takes it.
constexpr intptr_t kInvalidHandleValue = -1;

// Kernel handles whose "none" is null (processes, threads, events, mutexes).
using unique_handle = unique_any<HANDLE, detail::close_handle>;
// Kernel handles whose "none" is INVALID_HANDLE_VALUE (files, toolhelp
// snapshots). Null is no handle either: a failed call of another kind may
// have filled it.
using unique_hfile = unique_any<HANDLE, detail::close_handle, kInvalidHandleValue, 0>;
// Handles opened through the native interface (NtOpenKey, NtOpenDirectoryObject, ...).
using unique_nt_handle = unique_any<HANDLE, detail::close_nt_handle>;
// A WLAN client handle (WlanOpenHandle) and a block the WLAN API allocated.
using unique_wlan_handle = unique_any<HANDLE, detail::close_wlan_handle>;
template <typename T>
using unique_wlan_memory = unique_any<T*, detail::free_wlan_memory>;
// A library-load notification registration (LdrRegisterDllNotification).
using unique_dll_notification = unique_any<void*, detail::unregister_dll_notification>;
using unique_hhook = unique_any<HHOOK, detail::unhook_windows_hook>;
using unique_hwineventhook = unique_any<HWINEVENTHOOK, detail::unhook_win_event>;
// A timer of the calling thread, without a window (SetTimer(nullptr, ...)):
// killed on that thread.
using unique_thread_timer = unique_any<UINT_PTR, detail::kill_thread_timer>;
using unique_bstr = unique_any<BSTR, detail::free_bstr>;
using unique_safearray = unique_any<SAFEARRAY*, detail::destroy_safearray>;
// A block from the process heap (buffers handed to NT calls): unique_heap_block, win/heap_block.h.

// A view of a section mapped with MapViewOfFile.
using unique_mapped_view = unique_any<void*, detail::unmap_view>;
// Text the system allocated with LocalAlloc (FormatMessage's buffer).
using unique_hlocal_string = unique_any<wchar_t*, detail::free_local>;

// A COM interface pointer; Release on reset.
template <typename T>
class com_ptr {
 public:
  com_ptr() noexcept = default;
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;
  com_ptr(com_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  com_ptr& operator=(com_ptr&& o) noexcept {
    if (this != &o) reset(std::exchange(o.p_, nullptr));
    return *this;
  }
  ~com_ptr() { reset(); }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset(T* p = nullptr) noexcept {
    T* old = std::exchange(p_, p);
    if (old) old->Release();
  }
  T** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

 private:
  T* p_ = nullptr;
};

// A VARIANT cleared on destruction.
class unique_variant {
 public:
  unique_variant() noexcept { ::VariantInit(&v_); }
  unique_variant(const unique_variant&) = delete;
  unique_variant& operator=(const unique_variant&) = delete;
  ~unique_variant() { ::VariantClear(&v_); }
  VARIANT* put() noexcept {
    ::VariantClear(&v_);
    return &v_;
  }
  const VARIANT& get() const noexcept { return v_; }

 private:
  VARIANT v_;
};

// Balances one successful CoInitializeEx with CoUninitialize.
class unique_couninitialize_call {
 public:
  unique_couninitialize_call() noexcept = default;
  explicit unique_couninitialize_call(bool armed) noexcept : armed_(armed) {}
  unique_couninitialize_call(const unique_couninitialize_call&) = delete;
  unique_couninitialize_call& operator=(const unique_couninitialize_call&) = delete;
  unique_couninitialize_call(unique_couninitialize_call&& o) noexcept
      : armed_(std::exchange(o.armed_, false)) {}
  ~unique_couninitialize_call() { reset(); }
  void reset() noexcept {
    if (std::exchange(armed_, false)) ::CoUninitialize();
  }

 private:
  bool armed_ = false;
};

}  // namespace qv::win
