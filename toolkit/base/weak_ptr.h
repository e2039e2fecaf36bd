// Typed weak references: a WeakPtr<T> points at an object that may be
// destroyed before the pointer is used; once its WeakPtrFactory is gone
// (or has invalidated its pointers) every WeakPtr from it gives null.
//
// The object owns a WeakPtrFactory<T> as its last member, so the pointers
// expire before any other member is destroyed:
//
//   class Page {
//     ...
//     tk::WeakPtrFactory<Page> weakFactory_{this};
//   };
//   loop->PostTask(tk::BindWeak(weakFactory_.GetWeakPtr(), [](Page& page) { page.Step(); }));
//
// Thread: a WeakPtr may be copied, moved and destroyed on any thread (the
// flag it shares is reference counted atomically), but it may be
// dereferenced, and the factory made, invalidated and destroyed, only on
// the object's own thread: a check on another thread could race with the
// object's destruction. Tasks bound with BindWeak therefore belong on the
// object's thread.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "toolkit/base/task.h"

namespace tk {

template <class T>
class WeakPtrFactory;

template <class T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}  // NOLINT: a null WeakPtr reads like a null pointer
  // From a weak pointer to a derived class.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  WeakPtr(const WeakPtr<U>& other)  // NOLINT: converts like a raw pointer
      : flag_(other.flag_), ptr_(other.ptr_) {}

  // The object, or null once it is gone.
  T* get() const { return flag_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = WeakPtr(); }

 private:
  template <class U>
  friend class WeakPtr;
  friend class WeakPtrFactory<T>;
  WeakPtr(std::weak_ptr<const void> flag, T* ptr) : flag_(std::move(flag)), ptr_(ptr) {}

  std::weak_ptr<const void> flag_;
  T* ptr_ = nullptr;
};

template <class T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* object) : object_(object) {}
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  WeakPtr<T> GetWeakPtr() const { return WeakPtr<T>(flag_, object_); }
  // Every pointer handed out so far gives null from now on; later ones
  // work again.
  void InvalidateWeakPtrs() { flag_ = std::make_shared<const char>(0); }

 private:
  T* object_;
  std::shared_ptr<const char> flag_ = std::make_shared<const char>(0);
};

// A task that runs `task` only while `object` is alive. `task` takes no
// argument or the object itself (T&).
template <class T, class F>
Task BindWeak(WeakPtr<T> object, F task) {
  return [object = std::move(object), task = std::move(task)]() mutable {
    T* alive = object.get();
    if (!alive) return;
    if constexpr (std::is_invocable_v<F&, T&>) task(*alive);
    else task();
  };
}

}  // namespace tk
