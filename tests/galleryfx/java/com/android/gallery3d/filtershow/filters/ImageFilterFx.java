package com.android.gallery3d.filtershow.filters;

import android.graphics.Bitmap;

/** The gallery's Fx filter as far as its native side is concerned. */
public class ImageFilterFx {
  static {
    System.loadLibrary("jni_gallery_fx");
  }

  native int nativeApplyFilter(Bitmap bitmap, int w, int h, int effect);

  public int apply(Bitmap bitmap, int effect) {
    return nativeApplyFilter(bitmap, bitmap.getWidth(), bitmap.getHeight(), effect);
  }

  /** For failure paths: a size of the caller's choosing. */
  public int applySized(Bitmap bitmap, int w, int h, int effect) {
    return nativeApplyFilter(bitmap, w, h, effect);
  }
}
