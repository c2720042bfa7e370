import android.graphics.Bitmap;
import com.android.gallery3d.filtershow.filters.ImageFilterFx;
import java.util.Arrays;
import java.util.Random;

/** Calls the Fx filter's native method from a JVM, the way the gallery does. */
public final class ImageFilterFxJvmTest {
  // Codes from apfxengine.h and galleryfx.h.
  static final int PFX_ERR_EFFECT = 6;
  static final int GALLERYFX_ERR_LOCK = -1001;
  static final int GALLERYFX_ERR_SIZE = -1002;

  static int failures = 0;

  static void check(boolean ok, String what) {
    System.out.println((ok ? "ok   " : "FAIL ") + what);
    if (!ok) failures++;
  }

  static Bitmap randomBitmap(int w, int h, long seed) {
    Bitmap b = Bitmap.createBitmap(w, h);
    Random r = new Random(seed);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) b.setPixel(x, y, r.nextInt());
    return b;
  }

  interface PixelFn { int[] apply(int r, int g, int b); }

  // True when every pixel of after is fn(before), alpha kept.
  static boolean matches(byte[] before, byte[] after, PixelFn fn) {
    for (int o = 0; o < before.length; o += 4) {
      int[] want = fn.apply(before[o] & 0xff, before[o + 1] & 0xff, before[o + 2] & 0xff);
      for (int c = 0; c < 3; c++) if ((after[o + c] & 0xff) != want[c]) return false;
      if (after[o + 3] != before[o + 3]) return false;
    }
    return true;
  }

  static int[] grey(int r, int g, int b) {
    int y = (77 * r + 150 * g + 29 * b + 128) >> 8;
    return new int[] {y, y, y};
  }

  static int[] sepia(int r, int g, int b, int s) {
    int[] full = {Math.min(255, (101 * r + 197 * g + 48 * b) >> 8),
                  Math.min(255, (89 * r + 176 * g + 43 * b) >> 8),
                  Math.min(255, (70 * r + 137 * g + 34 * b) >> 8)};
    int[] in = {r, g, b};
    int[] out = new int[3];
    for (int c = 0; c < 3; c++) out[c] = (in[c] * (4 - s) + full[c] * s + 2) >> 2;
    return out;
  }

  static int gradeEntry(int i, int j, int k, int ch) {
    double[] x = {i / 16.0, j / 16.0, k / 16.0};
    double l = 0.299 * x[0] + 0.587 * x[1] + 0.114 * x[2];
    double w = l + 0.85 * (x[ch] - l);
    if (ch == 0) w += 0.04;
    if (ch == 2) w *= 0.9;
    double v = Math.max(0.0, Math.min(1.0, w));
    return (int) Math.round((0.5 * v + 0.5 * v * v * (3.0 - 2.0 * v)) * 255.0);
  }

  static float lerp(float a, float b, float f) { return a * (1.0f - f) + b * f; }

  static int[] grade(int r, int g, int b) {
    int[] in = {r, g, b};
    int[] cell = new int[3];
    float[] f = new float[3];
    for (int c = 0; c < 3; c++) {
      float t = in[c] * (16.0f / 255.0f);
      cell[c] = Math.min((int) t, 15);
      f[c] = t - cell[c];
    }
    int[] out = new int[3];
    for (int ch = 0; ch < 3; ch++) {
      float[] e = new float[8];
      for (int k = 0; k < 8; k++)
        e[k] = gradeEntry(cell[0] + (k & 1), cell[1] + ((k >> 1) & 1), cell[2] + ((k >> 2) & 1), ch);
      float b0 = lerp(lerp(e[0], e[1], f[0]), lerp(e[2], e[3], f[0]), f[1]);
      float b1 = lerp(lerp(e[4], e[5], f[0]), lerp(e[6], e[7], f[0]), f[1]);
      out[ch] = Math.min(255, (int) (lerp(b0, b1, f[2]) + 0.5f));
    }
    return out;
  }

  static void effect(ImageFilterFx fx, int effect, String name, PixelFn fn) {
    Bitmap bmp = randomBitmap(23, 17, 40 + effect);
    byte[] before = bmp.copyBytes();
    int rc = fx.apply(bmp, effect);
    check(rc == 0, name + ": returns 0 (got " + rc + ")");
    check(matches(before, bmp.copyBytes(), fn), name + ": pixels as the effect defines");
    check(bmp.getLockCount() == 0, name + ": unlocked");
  }

  public static void main(String[] args) {
    ImageFilterFx fx = new ImageFilterFx();

    effect(fx, 1, "greyscale", ImageFilterFxJvmTest::grey);
    effect(fx, 2, "sepia", (r, g, b) -> sepia(r, g, b, 2));
    effect(fx, 3, "negative", (r, g, b) -> new int[] {255 - r, 255 - g, 255 - b});
    effect(fx, 4, "colour grade", ImageFilterFxJvmTest::grade);

    Bitmap bmp = randomBitmap(8, 5, 7);
    byte[] before = bmp.copyBytes();
    int rc = fx.apply(bmp, 42);
    check(rc == PFX_ERR_EFFECT, "unknown effect: engine's code returned (got " + rc + ")");
    check(Arrays.equals(before, bmp.copyBytes()), "unknown effect: pixels unchanged");
    check(bmp.getLockCount() == 0, "unknown effect: unlocked");

    rc = fx.applySized(bmp, -8, 5, 1);
    check(rc == GALLERYFX_ERR_SIZE, "negative width refused (got " + rc + ")");
    check(Arrays.equals(before, bmp.copyBytes()) && bmp.getLockCount() == 0, "negative width: untouched");

    Bitmap heap = Bitmap.createUnlockable(4, 4);
    rc = fx.apply(heap, 1);
    check(rc == GALLERYFX_ERR_LOCK, "unlockable bitmap refused (got " + rc + ")");
    check(heap.getLockCount() == 0, "unlockable bitmap: no lock left behind");

    Bitmap empty = Bitmap.createBitmap(0, 5);
    rc = fx.apply(empty, 3);
    check(rc == 0, "empty bitmap: engine runs, returns 0 (got " + rc + ")");

    if (failures > 0) {
      System.out.println(failures + " check(s) failed");
      System.exit(1);
    }
    System.out.println("all checks passed");
  }
}
