// Reference-counted holder. The counter is a plain int on the heap, shared by
// every copy; it is not atomic, so a holder and its copies belong to one thread
// at a time. T must have a virtual destructor.
#pragma once

// GCC 12 warns (-Wuse-after-free) when two copies die in one function: it
// cannot see that the shared count keeps the second release from deleting.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#define TAVO_SMARTPOINT_POP_DIAGNOSTIC
#endif

namespace TavoCamImgSDK {

template <typename T>
class SmartPoint {
 public:
  SmartPoint() : pObject(nullptr), pRefCount(new int(1)) {}
  // Takes ownership of an object made with new.
  explicit SmartPoint(T* object) : pObject(object), pRefCount(new int(1)) {}
  // Shares the other holder's object.
  SmartPoint(const SmartPoint& other) : pObject(other.pObject), pRefCount(other.pRefCount) { ++*pRefCount; }
  // Increments first, so self-assignment keeps the object alive.
  SmartPoint& operator=(const SmartPoint& other) {
    ++*other.pRefCount;
    UnRef();
    pObject = other.pObject;
    pRefCount = other.pRefCount;
    return *this;
  }
  ~SmartPoint() { UnRef(); }

  // Releases this holder's share; the last one deletes the object and the
  // counter. The fields are left as they were: only overwrite the holder next.
  void UnRef() {
    if (--*pRefCount == 0) {
      delete pObject;
      delete pRefCount;
    }
  }

  T* Get() const { return pObject; }  // the object, or null
  T* operator->() const { return pObject; }  // the object
  T& operator*() const { return *pObject; }  // the object
  int RefCount() const { return *pRefCount; }  // holders sharing the object

 private:
  T* pObject;
  int* pRefCount;
};

}  // namespace TavoCamImgSDK

#ifdef TAVO_SMARTPOINT_POP_DIAGNOSTIC
#pragma GCC diagnostic pop
#undef TAVO_SMARTPOINT_POP_DIAGNOSTIC
#endif
