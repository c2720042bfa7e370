package android.graphics;

import java.nio.ByteBuffer;

/**
 * Host stand-in of the platform bitmap: 4 bytes a pixel (R, G, B, A), rows
 * exactly width * 4 bytes apart, in a direct buffer that libjnigraphics locks.
 */
public final class Bitmap {
  private final int mWidth;
  private final int mHeight;
  private final ByteBuffer mBuffer; // read by libjnigraphics
  private int mLockCount; // kept by libjnigraphics

  private Bitmap(int width, int height, ByteBuffer buffer) {
    mWidth = width;
    mHeight = height;
    mBuffer = buffer;
  }

  public static Bitmap createBitmap(int width, int height) {
    if (width < 0 || height < 0 || (long) width * height * 4 > Integer.MAX_VALUE) {
      throw new IllegalArgumentException("bad bitmap size " + width + "x" + height);
    }
    return new Bitmap(width, height, ByteBuffer.allocateDirect(width * height * 4));
  }

  /** A bitmap whose pixels cannot be locked (heap buffer), for failure paths. */
  public static Bitmap createUnlockable(int width, int height) {
    return new Bitmap(width, height, ByteBuffer.allocate(width * height * 4));
  }

  public int getWidth() { return mWidth; }
  public int getHeight() { return mHeight; }
  public int getLockCount() { return mLockCount; }

  /** Pixel (x, y) as R, G, B, A bytes packed 0xAARRGGBB. */
  public int getPixel(int x, int y) {
    int o = (y * mWidth + x) * 4;
    int r = mBuffer.get(o) & 0xff, g = mBuffer.get(o + 1) & 0xff;
    int b = mBuffer.get(o + 2) & 0xff, a = mBuffer.get(o + 3) & 0xff;
    return (a << 24) | (r << 16) | (g << 8) | b;
  }

  public void setPixel(int x, int y, int argb) {
    int o = (y * mWidth + x) * 4;
    mBuffer.put(o, (byte) (argb >> 16));
    mBuffer.put(o + 1, (byte) (argb >> 8));
    mBuffer.put(o + 2, (byte) argb);
    mBuffer.put(o + 3, (byte) (argb >>> 24));
  }

  /** Copy of all pixel bytes, row after row. */
  public byte[] copyBytes() {
    byte[] out = new byte[mWidth * mHeight * 4];
    mBuffer.duplicate().position(0).get(out);
    return out;
  }
}
