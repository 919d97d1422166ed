package com.tarvo.media.common.imageproc;

/**
 * The natives of libmirel.so, as a gallery declares them. The class loads nothing: the app calls
 * System.loadLibrary("mirel") first, which finds the library in the app's jniLibs on Android and
 * in the folders of java.library.path elsewhere. A handle comes from nativeCreate and goes with
 * nativeDestroy. A handle belongs to one thread at a time: a call with it must have returned
 * before another thread calls with it. A nativeDestroy that comes while another thread's call is
 * still using the handle kills the handle at once and frees what it held when that call returns.
 */
public final class ZelEngine {
  public native long nativeCreate(Object bitmap, int width, int height);

  public native int nativeDetectFaces(long handle);

  public native int nativeGetFaceByIndex(long handle, int index, ZelFace face);

  public native int nativePreprocess(long handle, ZelEnginePreprocessCfg config);

  public native int nativeAnalyzeFace(long handle, ZelFace[] faces);

  public native int nativeGetRecommendedConfigurations(
      long handle, ZelFace face, ZelConfiguration configuration);

  public native int nativeProcess(long handle, ZelFace face, ZelConfiguration configuration);

  public native int nativeUpdateBitmap(long handle, Object bitmap);

  public native void nativeDestroy(long handle);
}
