package mirel.bridge;

import java.nio.ByteBuffer;

/** What the library's bitmap calls ask of a bitmap, on a machine without Android. */
final class HostBitmap {
  static final int RGBA_8888 = 1;
  static final int RGB_565 = 4;

  private final int width;
  private final int height;
  private final int rowBytes;
  private final int format;
  private final ByteBuffer pixels;
  private int locks;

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

  int getFormat() {
    return format;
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
