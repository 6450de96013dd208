// The objects behind the handles one DLL hands out, so that every entry
// point can tell its own live objects from NULL, foreign or closed handles.
//
// A handle is the object's address (a profile handle must point at the
// profile's path, which the CMM reads). Callers get a shared reference for
// the length of a call: an object removed while another thread still uses
// it is freed when that thread lets go, never under it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace cmshim {

template <class T>
class LiveObjects {
 public:
  // Takes `object` in and returns its handle; null when memory is short
  // (the object is then dropped).
  void* Add(std::shared_ptr<T> object) {
    void* handle = object.get();
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      objects_[handle] = std::move(object);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return handle;
  }

  // The object of a live handle, or null.
  std::shared_ptr<T> Find(const void* handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }

  // Takes a live handle out; the object lives on while references remain.
  std::shared_ptr<T> Remove(const void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<T> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  mutable std::mutex mutex_;
  std::map<const void*, std::shared_ptr<T>> objects_;
};

}  // namespace cmshim
