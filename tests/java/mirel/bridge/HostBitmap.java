package mirel.bridge;

import java.nio.ByteBuffer;

/** What the library's bitmap calls ask of a bitmap, on a machine without Android. */
final class HostBitmap {
  static final int RGBA_8888 = 1;
  static final int RGB_565 = 4;

  private int width;
  private final int height;
  private int rowBytes;
  private final int format;
  private ByteBuffer pixels;
  private int locks;
  private Runnable afterLook;

  HostBitmap(int width, int height, int format, int padding) {
    this.width = width;
    this.height = height;
    this.format = format;
    this.rowBytes = width * (format == RGBA_8888 ? 4 : 2) + padding;
    this.pixels = ByteBuffer.allocateDirect(rowBytes * height);
  }

  HostBitmap(int width, int height) {
    this(width, height, RGBA_8888, 0);
  }

  int getWidth() {
    return width;
  }

  int getHeight() {
    return height;
  }

  int getRowBytes() {
    return rowBytes;
  }

  /** A caller's look at the bitmap asks for the format last. */
  int getFormat() {
    final Runnable change = afterLook;
    afterLook = null;
    if (change != null) change.run();
    return format;
  }

  /**
   * Takes another width and padding once a caller has looked at the bitmap, as when another thread
   * reconfigures it between that look and the lock. The rows keep what they can of their bytes.
   */
  void reconfigureAfterNextLook(int newWidth, int newPadding) {
    afterLook = () -> reconfigure(newWidth, newPadding);
  }

  void reconfigure(int newWidth, int newPadding) {
    final int newRowBytes = 4 * newWidth + newPadding;
    final ByteBuffer newPixels = ByteBuffer.allocateDirect(newRowBytes * height);
    final int kept = 4 * Math.min(width, newWidth);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < newRowBytes; ++x) {
        newPixels.put(y * newRowBytes + x, x < kept ? pixels.get(y * rowBytes + x) : (byte) 0x5a);
      }
    }
    width = newWidth;
    rowBytes = newRowBytes;
    pixels = newPixels;
  }

  ByteBuffer lockPixels() {
    ++locks;
    return pixels;
  }

  void unlockPixels() {
    --locks;
  }

  /** Whether every lock was undone. */
  boolean isUnlocked() {
    return locks == 0;
  }

  ByteBuffer pixels() {
    return pixels;
  }

  byte[] bytes() {
    final byte[] copy = new byte[pixels.capacity()];
    pixels.duplicate().rewind().get(copy);
    return copy;
  }
}
