// A JNIEnv without a JVM: just the calls libjnigraphics makes, over plain C++
// objects standing for the Java bitmap, its pixel buffer and other objects.
#pragma once

#include <jni.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace fakejni {

struct Class {
  bool bitmapFields;  // has mBuffer and mLockCount
};

struct Object {
  Class* cls = nullptr;
  Object* buffer = nullptr;  // bitmap: mBuffer
  jint lockCount = 0;  // bitmap: mLockCount
  void* direct = nullptr;  // buffer: direct address, null for a heap buffer
};

// env must stay the first member: callbacks find the Jni from the JNIEnv*.
// Objects live as long as the Jni.
struct Jni {
  JNIEnv env;
  JNINativeInterface_ table;
  bool pending = false;  // an exception is pending
  int localRefs = 0;  // handed out and not yet deleted
  Class bitmapClass{true};
  Class bufferClass{false};
  Class plainClass{false};

  Jni() {
    std::memset(&table, 0, sizeof table);  // any other call crashes the test
    table.GetObjectClass = &GetObjectClass;
    table.GetFieldID = &GetFieldID;
    table.GetObjectField = &GetObjectField;
    table.GetIntField = &GetIntField;
    table.SetIntField = &SetIntField;
    table.GetDirectBufferAddress = &GetDirectBufferAddress;
    table.DeleteLocalRef = &DeleteLocalRef;
    table.ExceptionClear = &ExceptionClear;
    table.ExceptionCheck = &ExceptionCheck;
    env.functions = &table;
  }
  Jni(const Jni&) = delete;
  Jni& operator=(const Jni&) = delete;

  // A bitmap over bytes (direct) or over a heap buffer (direct == false).
  Object* NewBitmap(std::vector<uint8_t>& bytes, bool direct = true) {
    objects_.push_back(Object{&bufferClass, nullptr, 0, direct ? bytes.data() : nullptr});
    Object* buf = &objects_.back();
    objects_.push_back(Object{&bitmapClass, buf, 0, nullptr});
    return &objects_.back();
  }
  Object* NewBitmapWithoutBuffer() {
    objects_.push_back(Object{&bitmapClass, nullptr, 0, nullptr});
    return &objects_.back();
  }
  Object* NewPlain() {
    objects_.push_back(Object{&plainClass, nullptr, 0, nullptr});
    return &objects_.back();
  }

  // Public like the rest, so that Jni stays standard-layout.
  std::deque<Object> objects_;

 private:
  static Jni* Of(JNIEnv* e) { return reinterpret_cast<Jni*>(e); }
  static Object* Obj(jobject o) { return reinterpret_cast<Object*>(o); }
  static char bufferField_, lockField_;

  static jclass GetObjectClass(JNIEnv* e, jobject o) {
    ++Of(e)->localRefs;
    return reinterpret_cast<jclass>(Obj(o)->cls);
  }
  static jfieldID GetFieldID(JNIEnv* e, jclass c, const char* name, const char* sig) {
    if (reinterpret_cast<Class*>(c)->bitmapFields) {
      if (!std::strcmp(name, "mBuffer") && !std::strcmp(sig, "Ljava/nio/ByteBuffer;"))
        return reinterpret_cast<jfieldID>(&bufferField_);
      if (!std::strcmp(name, "mLockCount") && !std::strcmp(sig, "I")) return reinterpret_cast<jfieldID>(&lockField_);
    }
    Of(e)->pending = true;  // NoSuchFieldError
    return nullptr;
  }
  static jobject GetObjectField(JNIEnv* e, jobject o, jfieldID f) {
    if (f != reinterpret_cast<jfieldID>(&bufferField_) || Obj(o)->buffer == nullptr) return nullptr;
    ++Of(e)->localRefs;
    return reinterpret_cast<jobject>(Obj(o)->buffer);
  }
  static jint GetIntField(JNIEnv*, jobject o, jfieldID f) {
    return f == reinterpret_cast<jfieldID>(&lockField_) ? Obj(o)->lockCount : -999;
  }
  static void SetIntField(JNIEnv*, jobject o, jfieldID f, jint v) {
    if (f == reinterpret_cast<jfieldID>(&lockField_)) Obj(o)->lockCount = v;
  }
  static void* GetDirectBufferAddress(JNIEnv*, jobject o) { return Obj(o)->direct; }
  static void DeleteLocalRef(JNIEnv* e, jobject o) {
    if (o != nullptr) --Of(e)->localRefs;
  }
  static void ExceptionClear(JNIEnv* e) { Of(e)->pending = false; }
  static jboolean ExceptionCheck(JNIEnv* e) { return Of(e)->pending ? JNI_TRUE : JNI_FALSE; }
};

inline char Jni::bufferField_;
inline char Jni::lockField_;

inline jobject J(Object* o) { return reinterpret_cast<jobject>(o); }

}  // namespace fakejni
