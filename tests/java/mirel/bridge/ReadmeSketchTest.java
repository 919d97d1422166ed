package mirel.bridge;

import com.example.gallery.Beautifier;
import com.tarvo.media.common.imageproc.PvRect;
import com.tarvo.media.common.imageproc.ZelEngine;
import com.tarvo.media.common.imageproc.ZelFace;
import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.ByteBuffer;
import javax.imageio.ImageIO;

/**
 * Runs the class of README.md, which loads the library by its name, on two portraits side by
 * side. Run with -Djava.library.path naming the folder of libmirel.so and -Dmirel.portrait a JPEG
 * of a face.
 */
public final class ReadmeSketchTest {
  private static final int BAND_ROWS = 16;
  private static final int BAND_COLUMNS = 64;
  private static final Checks CHECKS = new Checks();

  private static void check(boolean holds, String what) {
    CHECKS.check(holds, what);
  }

  /** The pixels of host bitmaps, as Android's copyPixelsToBuffer and copyPixelsFromBuffer. */
  private static final Beautifier.Pixels PIXELS =
      new Beautifier.Pixels() {
        @Override
        public void copyOut(Object bitmap, ByteBuffer pixels) {
          final ByteBuffer from = ((HostBitmap) bitmap).pixels().duplicate();
          from.rewind();
          pixels.put(from);
        }

        @Override
        public void copyIn(ByteBuffer pixels, Object bitmap) {
          final ByteBuffer to = ((HostBitmap) bitmap).pixels().duplicate();
          to.rewind();
          to.put(pixels);
        }
      };

  /**
   * The portrait twice, side by side, with a band of white in its top left corner, which no
   * feature changes: skin toning of the whole picture leaves white alone.
   */
  private static HostBitmap twoPortraits(String path) throws Exception {
    final BufferedImage image = ImageIO.read(new File(path));
    final int width = 2 * image.getWidth();
    final HostBitmap bitmap = new HostBitmap(width, image.getHeight());
    final ByteBuffer pixels = bitmap.pixels();
    for (int y = 0; y < image.getHeight(); ++y) {
      for (int x = 0; x < width; ++x) {
        final int argb = image.getRGB(x % image.getWidth(), y);
        final boolean band = y < BAND_ROWS && x < BAND_COLUMNS;
        pixels.put((byte) (band ? 255 : argb >> 16));
        pixels.put((byte) (band ? 255 : argb >> 8));
        pixels.put((byte) (band ? 255 : argb));
        pixels.put((byte) 255);
      }
    }
    return bitmap;
  }

  /** The mean of how far R, G and B moved between the bitmaps, over the columns from `from`. */
  private static double meanChange(byte[] before, byte[] after, int width, int from, int to) {
    long sum = 0;
    long count = 0;
    for (int i = 0; i < before.length; i += 4) {
      final int x = i / 4 % width;
      if (x < from || x >= to) continue;
      for (int c = 0; c < 3; ++c) sum += Math.abs((before[i + c] & 0xff) - (after[i + c] & 0xff));
      count += 3;
    }
    return (double) sum / count;
  }

  /** The most that R, G or B moved in the band. */
  private static int mostChangeInBand(byte[] before, byte[] after, int width) {
    int most = 0;
    for (int y = 0; y < BAND_ROWS; ++y) {
      for (int i = 4 * y * width; i < 4 * (y * width + BAND_COLUMNS); ++i) {
        if (i % 4 != 3) most = Math.max(most, Math.abs((before[i] & 0xff) - (after[i] & 0xff)));
      }
    }
    return most;
  }

  private static ZelFace[] detect(ZelEngine engine, HostBitmap bitmap) {
    final long handle = engine.nativeCreate(bitmap, bitmap.getWidth(), bitmap.getHeight());
    final ZelFace[] faces = new ZelFace[Math.max(0, engine.nativeDetectFaces(handle))];
    for (int i = 0; i < faces.length; ++i) {
      engine.nativeGetFaceByIndex(handle, i, faces[i] = new ZelFace());
    }
    engine.nativeDestroy(handle);
    return faces;
  }

  private static PvRect box(int left, int top, int side) {
    final PvRect box = new PvRect();
    box.left = left;
    box.top = top;
    box.width = box.height = side;
    return box;
  }

  public static void main(String[] args) throws Exception {
    final HostBitmap bitmap = twoPortraits(System.getProperty("mirel.portrait"));
    final int width = bitmap.getWidth();
    final int height = bitmap.getHeight();
    final byte[] original = bitmap.bytes();

    final int count =
        new Beautifier().beautify(bitmap, new HostBitmap(width, height), width, height, PIXELS);
    check(count == 2, "both portraits are found (" + count + ")");
    final byte[] result = bitmap.bytes();
    final double left = meanChange(original, result, width, 0, width / 2);
    final double right = meanChange(original, result, width, width / 2, width);
    check(left > 0.2 && right > 0.2, "both portraits are beautified (" + left + ", " + right + ")");
    check(Math.abs(left - right) < 0.25 * Math.max(left, right),
        "both portraits are beautified alike (" + left + ", " + right + ")");
    check(mostChangeInBand(original, result, width) == 0, "white that no feature reaches is kept");

    // The way through YUV alone moves them, which the class keeps out of the result.
    final ZelEngine engine = new ZelEngine();
    final HostBitmap roundTrip = new HostBitmap(width, height);
    roundTrip.pixels().put(original);
    final long handle = engine.nativeCreate(roundTrip, width, height);
    engine.nativeUpdateBitmap(handle, roundTrip);
    engine.nativeDestroy(handle);
    final byte[] converted = roundTrip.bytes();
    check((converted[0] & 0xff) == 252, "the conversion there and back gives 252 for white");
    check(meanChange(original, converted, width, 0, width) > 1, "the conversion moves the picture");

    // The faces of a detection of the result are those of the original, by overlap.
    final ZelFace[] before = detect(engine, twoPortraits(System.getProperty("mirel.portrait")));
    final ZelFace[] after = detect(engine, bitmap);
    check(before.length == 2 && after.length == 2, "the result has the two faces");
    for (ZelFace face : before) {
      int matches = 0;
      for (ZelFace other : after) matches += Beautifier.sameFace(face.rcFace, other.rcFace) ? 1 : 0;
      check(matches == 1, "a face of the original is one face of the result");
    }
    check(Beautifier.sameFace(box(100, 100, 80), box(120, 100, 80)), "a box moved by a quarter");
    check(!Beautifier.sameFace(box(100, 100, 80), box(140, 100, 80)), "a box moved by a half");
    check(!Beautifier.sameFace(box(100, 100, 80), box(300, 100, 80)), "boxes apart");

    CHECKS.exit();
  }
}
