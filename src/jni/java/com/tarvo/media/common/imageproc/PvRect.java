package com.tarvo.media.common.imageproc;

/** A rectangle in pixels of the picture. */
public final class PvRect {
  public int left;
  public int top;
  public int width;
  public int height;
}
