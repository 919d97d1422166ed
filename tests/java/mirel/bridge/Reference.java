package mirel.bridge;

import java.nio.ByteBuffer;

/** The gallery's sequence through the library's C interface, for comparison. */
final class Reference {
  /**
   * Detects, analyses, recommends for the largest face and processes it, on tightly packed RGBA
   * pixels, in place. Gives the number of faces, or a negative result code.
   */
  static native int beautify(ByteBuffer rgba, int width, int height);

  private Reference() {}
}
