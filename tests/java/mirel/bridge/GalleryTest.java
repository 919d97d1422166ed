package mirel.bridge;

import com.tarvo.media.common.imageproc.PvPoint;
import com.tarvo.media.common.imageproc.ZelConfiguration;
import com.tarvo.media.common.imageproc.ZelEngine;
import com.tarvo.media.common.imageproc.ZelEnginePreprocessCfg;
import com.tarvo.media.common.imageproc.ZelFace;
import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Arrays;
import javax.imageio.ImageIO;

/**
 * Drives the natives the way a gallery does. Run with -Dmirel.library, -Dmirel.reference and
 * -Dmirel.portrait naming libmirel.so, the reference library and a JPEG of a face.
 */
public final class GalleryTest {
  private static final ZelEngine ENGINE = new ZelEngine();
  private static final Checks CHECKS = new Checks();

  private static void check(boolean holds, String what) {
    CHECKS.check(holds, what);
  }

  /** The portrait, with an alpha that varies, so that a lost alpha byte shows. */
  private static HostBitmap load(String path) throws Exception {
    final BufferedImage image = ImageIO.read(new File(path));
    final HostBitmap bitmap = new HostBitmap(image.getWidth(), image.getHeight());
    final ByteBuffer pixels = bitmap.pixels();
    for (int y = 0; y < image.getHeight(); ++y) {
      for (int x = 0; x < image.getWidth(); ++x) {
        final int argb = image.getRGB(x, y);
        pixels.put((byte) (argb >> 16)).put((byte) (argb >> 8)).put((byte) argb);
        pixels.put((byte) (x * 7 + y * 13));
      }
    }
    return bitmap;
  }

  private static boolean alphaKept(byte[] before, byte[] after) {
    for (int i = 3; i < before.length; i += 4) {
      if (before[i] != after[i]) return false;
    }
    return true;
  }

  private static void beautifiesLikeTheCInterface(HostBitmap bitmap) {
    final byte[] original = bitmap.bytes();
    final int width = bitmap.getWidth();
    final int height = bitmap.getHeight();

    final long handle = ENGINE.nativeCreate(bitmap, width, height);
    check(handle != 0 && bitmap.isUnlocked(), "nativeCreate gives a handle and unlocks");
    final int count = ENGINE.nativeDetectFaces(handle);
    check(count >= 1, "the portrait's face is detected");
    final ZelFace[] faces = new ZelFace[Math.max(count, 0)];
    for (int i = 0; i < faces.length; ++i) {
      faces[i] = new ZelFace();
      check(ENGINE.nativeGetFaceByIndex(handle, i, faces[i]) == 1, "nativeGetFaceByIndex " + i);
    }
    final File dump = new File("sdcard/image.yuv");
    dump.getParentFile().mkdirs();
    dump.delete();
    check(ENGINE.nativeAnalyzeFace(handle, faces) == 0, "nativeAnalyzeFace");
    check(!dump.exists(), "analysis keeps the photograph to itself");
    for (int i = 0; i < faces.length; ++i) ENGINE.nativeGetFaceByIndex(handle, i, faces[i]);
    if (faces.length > 0) {
      final PvPoint eyeCorner = faces[0].landmarks[12];
      check(eyeCorner.x != 0 || eyeCorner.y != 0, "analysis gives the face its landmarks");
      final ZelConfiguration configuration = new ZelConfiguration();
      check(ENGINE.nativeGetRecommendedConfigurations(handle, faces[0], configuration) == 1,
          "nativeGetRecommendedConfigurations");
      check(configuration.skinSmoothingLevel > 0, "the recommendation smooths the skin");
      check(ENGINE.nativeProcess(handle, faces[0], configuration) == 1, "nativeProcess");
    }
    check(ENGINE.nativeUpdateBitmap(handle, bitmap) == 0, "nativeUpdateBitmap");
    ENGINE.nativeDestroy(handle);

    final HostBitmap reference = new HostBitmap(width, height);
    reference.pixels().put(original);
    check(Reference.beautify(reference.pixels(), width, height) == count,
        "the C interface finds as many faces");
    final byte[] result = bitmap.bytes();
    check(!Arrays.equals(result, original), "the bitmap is beautified");
    check(Arrays.equals(result, reference.bytes()), "the pixels are those of the C interface");
    check(alphaKept(original, result), "alpha is kept");
  }

  private static void refusesBitmapsThatDoNotFit(HostBitmap portrait) {
    final int width = portrait.getWidth();
    final int height = portrait.getHeight();
    check(ENGINE.nativeCreate(new HostBitmap(width, height, HostBitmap.RGB_565, 0), width, height)
            == 0,
        "an RGB 565 bitmap gives no handle");
    check(ENGINE.nativeCreate(portrait, width + 2, height) == 0, "a wrong width gives no handle");
    check(ENGINE.nativeCreate(null, width, height) == 0, "no bitmap gives no handle");

    final long handle = ENGINE.nativeCreate(portrait, width, height);
    final HostBitmap smaller = new HostBitmap(width - 2, height);
    smaller.pixels().put(0, (byte) 42);
    check(ENGINE.nativeUpdateBitmap(handle, smaller) < 0 && smaller.pixels().get(0) == 42,
        "a bitmap of another size is refused and left alone");
    check(ENGINE.nativeUpdateBitmap(handle, null) < 0, "no bitmap to update is refused");

    final ZelFace stranger = new ZelFace();
    stranger.id = 77;
    final ZelConfiguration configuration = new ZelConfiguration();
    check(ENGINE.nativeProcess(handle, stranger, configuration) == 0, "an unknown face is not processed");
    check(ENGINE.nativeGetRecommendedConfigurations(handle, stranger, configuration) == 0,
        "an unknown face gets no recommendation");
    check(ENGINE.nativeProcess(handle, null, null) == 0, "a missing face is not processed");
    check(ENGINE.nativePreprocess(handle, null) == 0, "a missing preprocessing setting fails");
    check(ENGINE.nativeAnalyzeFace(handle, new ZelFace[0]) == 0, "a short face array is harmless");
    ENGINE.nativeDestroy(handle);

    check(ENGINE.nativeDetectFaces(handle) == 0, "a destroyed handle detects nothing");
    check(ENGINE.nativeGetFaceByIndex(handle, 0, new ZelFace()) == 0,
        "a destroyed handle has no faces");
    check(ENGINE.nativePreprocess(handle, new ZelEnginePreprocessCfg()) == 0,
        "a destroyed handle is not corrected");
    ENGINE.nativeDestroy(handle);
    ENGINE.nativeDestroy(0);
  }

  /** A bitmap whose rows are padded, filled with a pattern, its padding with 0x5a. */
  private static HostBitmap patterned(int width, int height, int padding) {
    final HostBitmap bitmap = new HostBitmap(width, height, HostBitmap.RGBA_8888, padding);
    final ByteBuffer pixels = bitmap.pixels();
    for (int i = 0; i < pixels.capacity(); ++i) {
      final boolean inRow = i % bitmap.getRowBytes() < 4 * width;
      pixels.put(i, inRow ? (byte) (i * 31 + (i >> 9) * 7) : (byte) 0x5a);
    }
    return bitmap;
  }

  /** The row bytes of a bitmap, without its padding. */
  private static byte[] rows(HostBitmap bitmap) {
    final byte[] all = bitmap.bytes();
    final int rowBytes = 4 * bitmap.getWidth();
    final byte[] rows = new byte[rowBytes * bitmap.getHeight()];
    for (int y = 0; y < bitmap.getHeight(); ++y) {
      System.arraycopy(all, y * bitmap.getRowBytes(), rows, y * rowBytes, rowBytes);
    }
    return rows;
  }

  private static byte[] roundTrip(HostBitmap bitmap) {
    final long handle = ENGINE.nativeCreate(bitmap, bitmap.getWidth(), bitmap.getHeight());
    check(handle != 0, "a " + bitmap.getWidth() + "-pixel-wide bitmap gives a handle");
    check(ENGINE.nativeUpdateBitmap(handle, bitmap) == 0, "the bitmap is written back");
    ENGINE.nativeDestroy(handle);
    return rows(bitmap);
  }

  private static void honoursStridesAndOddWidths() {
    for (int width : new int[] {301, 302}) {
      final HostBitmap padded = patterned(width, 40, 12);
      final HostBitmap tight = new HostBitmap(width, 40);
      tight.pixels().put(rows(padded));
      check(Arrays.equals(roundTrip(padded), roundTrip(tight)),
          "padded rows of width " + width + " convert like tight ones");
      boolean paddingKept = true;
      final ByteBuffer pixels = padded.pixels();
      for (int i = 0; i < pixels.capacity(); ++i) {
        if (i % padded.getRowBytes() >= 4 * width) paddingKept &= pixels.get(i) == 0x5a;
      }
      check(paddingKept, "the padding of width " + width + " is left alone");
    }
  }

  /**
   * A bitmap that another thread reconfigures between the bridge's look and its lock is taken as
   * it is once locked: with rows that shrink it converts like a tight one, and one that narrows
   * is refused and left alone.
   */
  private static void takesBitmapsAsTheyAreWhenLocked() {
    final int width = 302;
    final HostBitmap tight = patterned(width, 40, 0);
    final byte[] expected = roundTrip(patterned(width, 40, 0));

    tight.reconfigure(width, 64);
    tight.reconfigureAfterNextLook(width, 0);
    final long handle = ENGINE.nativeCreate(tight, width, 40);
    check(handle != 0 && tight.isUnlocked(), "a bitmap whose rows shrink at the lock is taken");
    tight.reconfigure(width, 64);
    tight.reconfigureAfterNextLook(width, 0);
    check(ENGINE.nativeUpdateBitmap(handle, tight) == 0 && tight.isUnlocked(),
        "a bitmap whose rows shrink at the lock is written");
    check(Arrays.equals(rows(tight), expected),
        "rows that shrink at the lock convert like tight ones");

    final HostBitmap narrowing = patterned(width, 40, 64);
    narrowing.reconfigureAfterNextLook(width - 2, 0);
    check(ENGINE.nativeCreate(narrowing, width, 40) == 0 && narrowing.isUnlocked(),
        "a bitmap that narrows at the lock gives no handle");
    narrowing.reconfigure(width, 64);
    narrowing.reconfigureAfterNextLook(width - 2, 0);
    final HostBitmap untouched = patterned(width, 40, 64);
    untouched.reconfigure(width - 2, 0);
    check(ENGINE.nativeUpdateBitmap(handle, narrowing) < 0 && narrowing.isUnlocked(),
        "a bitmap that narrows at the lock is refused");
    check(Arrays.equals(narrowing.bytes(), untouched.bytes()),
        "a bitmap that narrows at the lock is left alone");
    ENGINE.nativeDestroy(handle);
  }

  /**
   * Numbers that the bridge did not hand out, and handles that it destroyed, get each native's
   * answer for no handle, and nothing is read through them.
   */
  private static void answersHandlesThatAreNotLive(HostBitmap portrait) {
    final int width = portrait.getWidth();
    final int height = portrait.getHeight();
    final long live = ENGINE.nativeCreate(portrait, width, height);
    final long destroyed = ENGINE.nativeCreate(portrait, width, height);
    ENGINE.nativeDestroy(destroyed);
    final byte[] pixels = portrait.bytes();
    final ZelFace face = new ZelFace();
    face.id = 1;
    for (long handle : new long[] {0x12345678L, -1L, 8L, Long.MIN_VALUE, destroyed, live ^ 1}) {
      final String name = "handle 0x" + Long.toHexString(handle);
      check(handle != live, name + " is another than the live one");
      check(ENGINE.nativeDetectFaces(handle) == 0, name + " detects nothing");
      check(ENGINE.nativeGetFaceByIndex(handle, 0, new ZelFace()) == 0, name + " has no faces");
      check(ENGINE.nativePreprocess(handle, new ZelEnginePreprocessCfg()) == 0,
          name + " is not corrected");
      ENGINE.nativeAnalyzeFace(handle, new ZelFace[] {face});  // Always 0: it must not crash.
      check(ENGINE.nativeGetRecommendedConfigurations(handle, face, new ZelConfiguration()) == 0,
          name + " gets no recommendation");
      check(ENGINE.nativeProcess(handle, face, new ZelConfiguration()) == 0,
          name + " is not processed");
      check(ENGINE.nativeUpdateBitmap(handle, portrait) == 0, name + " writes nothing");
      ENGINE.nativeDestroy(handle);
    }
    check(Arrays.equals(portrait.bytes(), pixels), "no stray handle wrote into the bitmap");
    check(ENGINE.nativeDetectFaces(live) >= 1, "the live handle outlives the others");
    ENGINE.nativeDestroy(live);
  }

  private static long residentKilobytes() throws Exception {
    for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
      if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
    }
    throw new IllegalStateException("no VmRSS");
  }

  /**
   * How many kilobytes the process grows by in create/destroy cycles of engines for the bitmap,
   * once the JVM and the allocator have settled in warm-up cycles; checks that every create gives
   * a handle. The figure may be below zero: the allocator gives back what it held before.
   */
  private static long growthOfCycles(HostBitmap bitmap, int warmUp, int cycles, String created)
      throws Exception {
    final int width = bitmap.getWidth();
    final int height = bitmap.getHeight();
    for (int i = 0; i < warmUp; ++i) {
      ENGINE.nativeDestroy(ENGINE.nativeCreate(bitmap, width, height));
    }
    final long before = residentKilobytes();
    boolean allCreated = true;
    for (int i = 0; i < cycles; ++i) {
      final long handle = ENGINE.nativeCreate(bitmap, width, height);
      allCreated &= handle != 0;
      ENGINE.nativeDestroy(handle);
    }
    final long grown = residentKilobytes() - before;
    check(allCreated, created);
    return grown;
  }

  private static void cyclesLeakNoBuffers() throws Exception {
    final long grown =
        growthOfCycles(new HostBitmap(1024, 768), 20, 1000, "a thousand engines are created");
    // Each cycle holds 3 MB of pixels: a leak would show as gigabytes.
    check(grown < 64 * 1024, "a thousand cycles leak no buffers (grew " + grown + " KB)");
  }

  private static void destroyedHandlesLeaveNothingBehind() throws Exception {
    final long grown = growthOfCycles(
        new HostBitmap(16, 16), 10000, 100000, "a hundred thousand engines are created");
    System.out.println("100000 create/destroy cycles: the process grew by " + grown + " KB");
    // A wrapper record kept for each cycle would add more than 10 MB.
    check(grown < 2048, "a hundred thousand cycles keep nothing (grew " + grown + " KB)");
  }

  public static void main(String[] args) throws Exception {
    System.load(System.getProperty("mirel.library"));
    System.load(System.getProperty("mirel.reference"));
    final HostBitmap portrait = load(System.getProperty("mirel.portrait"));
    beautifiesLikeTheCInterface(portrait);
    refusesBitmapsThatDoNotFit(portrait);
    honoursStridesAndOddWidths();
    takesBitmapsAsTheyAreWhenLocked();
    cyclesLeakNoBuffers();
    answersHandlesThatAreNotLive(portrait);
    destroyedHandlesLeaveNothingBehind();
    CHECKS.exit();
  }
}
